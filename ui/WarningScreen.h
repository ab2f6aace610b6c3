#pragma once
// The message box: a title (optional), a message, an OK button that can run a list of actions,
// and a close button that only dismisses it.
//
// The actions of one Show are forgotten by the next Show without actions. An action that throws
// is logged and the others still run. The box is hidden when it is made, and a box still up when
// the scene it was shown in goes away is hidden and its actions dropped: they belong to objects
// of that scene, which no longer exist.
//
// Contract: frame thread only. `instance` is the latest box made that still exists: when a
// scene's own box goes with its scene, the app root's box is the instance again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class WarningScreen : public engine::Behaviour {
public:
    using Actions = std::vector<std::function<void()>>;

    // Builds the box's elements under `parent` and attaches the message box to them.
    static WarningScreen& Create(engine::Element& parent);

    WarningScreen();
    ~WarningScreen() override;
    WarningScreen(const WarningScreen&) = delete;
    WarningScreen& operator=(const WarningScreen&) = delete;

    static inline WarningScreen* instance = nullptr;

    void Update(double deltaSeconds) override;

    void Show(const std::string& title, const std::string& message);
    void Show(const std::string& warningMessage);
    void Show(const std::string& warningMessage, Actions actions);
    void Show(const std::string& title, const std::string& message, Actions actions);

    void OnOkButtonClick();
    void OnCloseButtonClick();
    void Hide();

    // Whether the box is up.
    bool Shown() const;

    engine::Weak<engine::Text> title;
    engine::Weak<engine::Text> warningText;
    engine::Weak<engine::Element> canvas;
    Actions actions;

private:
    void Present(const std::string* titleText, const std::string& message, Actions newActions);

    // Every live box, oldest first.
    static inline std::vector<WarningScreen*> live_;

    // The root of the scene that was current when the box was shown.
    std::weak_ptr<const bool> shownInScene_;
    bool shownWithScene_ = false;
};

}  // namespace tolvani
