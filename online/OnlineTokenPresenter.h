#pragma once
// The online board's token moves as the players see them. The model (board/Match) takes every
// move the moment it is known, from the server's relay or from the acknowledgement of the local
// player's own move, so the board's record never waits for an animation; this presenter then shows
// the model's events on the drawn tokens through the shared walker, starting in the frame that
// handled the event. A move that arrives for a token still being shown first puts that token where
// its earlier move ended.

#include <array>
#include <vector>

#include "board/GridElement.h"
#include "board/Match.h"
#include "board/Player.h"
#include "board/PlayerUI.h"
#include "board/SetChild.h"
#include "board/TokenWalker.h"
#include "engine/Behaviour.h"
#include "engine/Routine.h"
#include "online/OnlineSeatsView.h"

namespace tolvani {

class OnlineTokenPresenter {
public:
    // The board's elements it draws on; the scene builder fills them after the board is made.
    struct Elements {
        const OnlineSeatsView::CornerTokens& cornerTokens;
        const std::array<std::vector<GridElement*>, 4>& cornerWays;
        SetChild* const& setChild;
        engine::Element* const& topLayer;
        std::array<PlayerUI, 4>& panels;
    };

    // The walker's pieces are sequences of `owner`, so they end with it.
    OnlineTokenPresenter(engine::Behaviour& owner, Elements elements, const Match& match, const OnlineSeatsView& seats,
                         const int& localSeat)
        : walker_(owner), elements_(elements), match_(match), seats_(seats), localSeat_(localSeat) {}
    OnlineTokenPresenter(const OnlineTokenPresenter&) = delete;
    OnlineTokenPresenter& operator=(const OnlineTokenPresenter&) = delete;

    // Shows what the model did: entries, walks and captures walk on the board.
    void Present(const MatchEvents& events);
    // The model has re-placed a token (a token list, a snapshot): it is drawn there at once, unless
    // the list agreed with a move still being shown, which then finishes.
    void Replaced(int seat, int token, bool agreed);
    // Draws a token where the model has it, at once: the one record of where a token stands is the
    // model, and the drawn token (its cell, its Index and flags) follows from it.
    void DrawToken(int seat, int token);
    bool Moving(int seat, int token) const;
    bool AnyMoving() const { return walker_.AnyMoving(); }

private:
    TokenWalker& Walker();
    Player* Shown(int seat, int token) const { return elements_.cornerTokens[seats_.CornerOf(seat)][token]; }
    void ShowMoveEvent(const MatchEvent& event);
    // Draws it at `index` (-1 home): only where an earlier move still being shown was going, just
    // before the next move starts from there.
    void DrawTokenAt(int seat, int token, int index);
    engine::Routine EnterToken(int seat, int token, TokenWalker::Pace pace);
    engine::Routine WalkToken(int seat, int token, int from, int to, TokenWalker::Pace pace);
    engine::Routine SendTokenHome(int seat, int token, int from);

    TokenWalker walker_;
    Elements elements_;
    const Match& match_;
    const OnlineSeatsView& seats_;
    const int& localSeat_;
};

}  // namespace tolvani
