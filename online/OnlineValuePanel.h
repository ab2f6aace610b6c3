#pragma once
// The online board's value panel as it is shown: the values offered above the tapped token, the
// row kept on screen (again a frame after it opens, once its layout has settled), and hidden with
// the phase. It drives the panel both boards build (board/BoardView); the board fills the element
// fields after it is made, so the panel reads them where they are.

#include <array>
#include <functional>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani {

class OnlineValuePanel {
public:
    struct Elements {
        engine::Element* const& panel;
        engine::Element* const& container;
        engine::Element* const& leftHandle;
        engine::Element* const& rightHandle;
        const float& minScreenX;
        const float& maxScreenX;
        // How far above the tapped token the panel opens, in reference units.
        const float& raise;
        const std::array<engine::Button*, 3>& buttons;
    };

    // The frame-later adjustment is a routine of `owner`, so it ends with it.
    OnlineValuePanel(engine::Behaviour& owner, Elements elements) : owner_(owner), elements_(elements) {}

    // One button per value, tappable where `usable` says so, calling `choose`; the panel opens
    // above `over` when there is one.
    void Show(const std::vector<int>& values, const engine::Element* over, const std::function<bool(int)>& usable,
              const std::function<void(int)>& choose);
    void Hide();
    bool Shown() const { return shown_; }
    // The row moved back inside minScreenX..maxScreenX where a handle is outside.
    void AdjustValueContainerPopup();

private:
    engine::Routine AdjustNextFrame();

    engine::Behaviour& owner_;
    Elements elements_;
    bool shown_ = false;
};

}  // namespace tolvani
