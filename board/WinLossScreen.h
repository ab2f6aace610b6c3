#pragma once
// The results screen of both board scenes: a win panel for the user, or a loss panel with the
// standings. One per board scene; Instance refers to it while it is enabled. It keeps no counts of
// its own: it shows what it is handed, the offline standings or a plain results record (the
// online ranking's).

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "board/PlayerUI.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "board/MatchResults.h"

namespace tolvani {

struct LosserUI {
    engine::Element* Parent = nullptr;
    engine::Text* txtName = nullptr;
    engine::Text* txtWinamount = nullptr;
    engine::Image* ProfilePic = nullptr;
};

class WinLossScreen : public engine::Behaviour {
public:
    WinLossScreen();
    ~WinLossScreen() override;
    WinLossScreen(const WinLossScreen&) = delete;
    WinLossScreen& operator=(const WinLossScreen&) = delete;

    static inline WinLossScreen* Instance = nullptr;

    engine::Element* WinUI = nullptr;
    engine::Text* txtwinuserrank = nullptr;
    engine::Text* txtwinuseramount = nullptr;
    engine::Text* txtwinroomcode = nullptr;
    engine::ParticleEffect* WinParticle = nullptr;
    engine::Element* LossUI = nullptr;
    std::vector<LosserUI> lossers;
    engine::Text* txtlossroomcode = nullptr;
    // Inside the win card and the loss card: whether the match's dice checked out (online only).
    std::array<engine::Text*, 2> txtDiceVerdict{};

    void OnEnable() override;
    void OnDisable() override;

    // Results of an offline match: `winners` are seats in finishing order.
    void ShowLocalWinnerLosser(const std::vector<int>& winners, int localSeat, const std::array<PlayerUI, 4>& seatPanels,
                               int tableSize);
    // Results of an online match, as the server's ranking worked them out. `seatPictures` are
    // the pictures shown on the panels of server seats 0..3 (any may be null).
    void ShowLocalWinnerLosserOnline(const MatchResults& results, const std::array<engine::Image*, 4>& seatPictures);

    bool WinShowing() const { return WinUI && WinUI->Active(); }
    bool LossShowing() const { return LossUI && LossUI->Active(); }

private:
    static void FillRow(LosserUI& row, const PlayerUI& panel, bool withName);
};

// Builds the results screen under `root` as an element named "WinLossScreen" holding "WinUI" and
// "LossUI", both hidden. `onHome` is what their Home buttons do.
WinLossScreen* BuildWinLossScreen(engine::Element& root, std::function<void()> onHome);

}  // namespace tolvani
