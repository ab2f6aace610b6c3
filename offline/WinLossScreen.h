#pragma once
// The results screen of a board scene: a win panel for the user, or a loss panel with the
// standings. One per board scene; Instance refers to it while the scene lives.

#include <array>
#include <string>
#include <vector>

#include "board/PlayerUI.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"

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

    // Results of an offline match: `winners` are seats in finishing order.
    void ShowLocalWinnerLosser(const std::vector<int>& winners, int localSeat, const std::array<PlayerUI, 4>& seatPanels,
                               int tableSize);

    bool WinShowing() const { return WinUI && WinUI->Active(); }
    bool LossShowing() const { return LossUI && LossUI->Active(); }

private:
    static void FillRow(LosserUI& row, const PlayerUI& panel, bool withName);
};

}  // namespace tolvani
