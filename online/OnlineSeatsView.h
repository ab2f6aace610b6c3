#pragma once
// What the online board shows of each seat besides where its tokens stand: which tokens glow and
// which may be tapped, whose dice and timer are up, the dice history, the timer text, the lives
// and whether a seat's tokens are drawn at all. It drives the seat panels both boards share
// (board/PlayerUI) and remembers what it showed, so the board can be read back without elements
// (a board built only to drive the protocol has none).
//
// Seats are server seats; the tokens are drawn per screen corner, the local seat at corner 0.

#include <array>
#include <string>
#include <vector>

#include "board/Player.h"
#include "board/PlayerUI.h"

namespace tolvani {

class OnlineSeatsView {
public:
    using CornerTokens = std::array<std::array<Player*, 4>, 4>;
    // How highlighted tokens look: the local player's to tap, or another seat's shown as movable.
    enum class Glow { Tappable, Watched };

    // The panels, the drawn tokens and the local seat belong to the board, which fills and turns
    // them as it seats the players.
    OnlineSeatsView(std::array<PlayerUI, 4>& panels, const CornerTokens& cornerTokens, const int& localSeat)
        : panels_(panels), cornerTokens_(cornerTokens), localSeat_(localSeat) {}

    // The screen corner (0 bottom-left, clockwise) where server seat `seat` sits.
    int CornerOf(int seat) const { return ((seat - localSeat_) % 4 + 4) % 4; }

    void ShowTokens(int seat, bool shown);
    void ShowLife(int seat, int lives);

    // No token of the seat glows or may be tapped.
    void MakeInert(int seat);
    void MakeAllInert();
    // The tokens glow; only the local seat's may be tapped.
    void Highlight(int seat, const std::vector<int>& tokens, Glow glow);
    bool Tappable(int seat, int token) const;

    // Only this seat's dice shows; it may be tapped when it is the local seat's.
    void ShowOnlyDice(int seat);
    void ShowDiceFace(int seat, int value);
    // Only this seat's timer text shows, empty; the others' pills rest.
    void ShowOnlyTimer(int seat);
    void SetTimerText(int seat, const std::string& text);
    const std::string& TimerText(int seat) const { return timerText_[seat]; }

    // The history slots show the queue, in order.
    void ShowHistory(int seat, const std::vector<int>& queue);
    void HideHistory(int seat);
    void HideAllHistory();
    std::vector<int> History(int seat) const;
    // Hides the local seat's first shown slot of `value`; false when none shows it.
    bool CloseForMe(int value);

private:
    std::array<PlayerUI, 4>& panels_;
    const CornerTokens& cornerTokens_;
    const int& localSeat_;
    std::array<std::string, 4> timerText_;
    std::array<std::array<int, 3>, 4> historyFace_{};
    std::array<std::array<bool, 3>, 4> historyShown_{};
    std::array<std::array<bool, 4>, 4> tappable_{};
};

}  // namespace tolvani
