#pragma once
// The list of open public tables of one size: a title, one row per table with its fee and how
// many players sit there, and OK and close buttons that hide it. Rows are 60 units high.

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

struct OnlinePlayerData {
    std::string tablePrice;
    std::string noOfPlayers;
};

class OnlinePlayerScreen : public engine::Behaviour {
public:
    static constexpr float kRowHeight = 60;

    // Builds the panel under `parent` and attaches the screen; the panel starts hidden.
    static OnlinePlayerScreen& Create(engine::Element& parent);

    // Shows the panel with a copy of the list and the title, rebuilds the rows and hides the
    // loading indicator.
    void Show(const std::vector<OnlinePlayerData>& list, const std::string& title);
    void OnOkButtonClick();
    void OnCloseButtonClick();
    bool Shown() const;

    std::vector<OnlinePlayerData> OnlinePlayerData_;
    engine::Weak<engine::Element> panel;
    engine::Weak<engine::Text> noOfPlayers;
    engine::Weak<engine::ScrollList> scroll;
    // Shown instead of rows when no table is open.
    engine::Weak<engine::Text> emptyHint;

private:
    void RebuildRows();
};

}  // namespace tolvani
