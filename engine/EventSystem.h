#pragma once
// Turns pointer and text input into taps, drags, scrolls and edits of elements.

#include <functional>

#include "engine/Elements.h"
#include "engine/Input.h"

namespace tolvani::engine {

class App;

class EventSystem {
public:
    explicit EventSystem(App& app) : app_(app) {}

    void Handle(const InputEvent& event);

    // What a tap on the element does, as the automation and the pointer both use it.
    // Returns an error text when the element cannot take a tap, or empty on success.
    std::string Activate(Element& element);

    InputField* FocusedField() const { return focused_.Get(); }
    void Focus(InputField* field);
    // Ends the edit of the focused field (its end-of-edit handlers run).
    void Unfocus();
    Dropdown* OpenDropdown() const { return openDropdown_.Get(); }
    void CloseDropdown();
    // The rect of entry `index` of an open drop-down's pop-up, on the reference canvas.
    Rect DropdownEntryRect(const Dropdown& dropdown, int index) const;

    // Called by backends that show an on-screen keyboard or native text entry.
    std::function<void(bool editing)> textEntryChanged;

private:
    Element* Interactive(Element* hit) const;
    ScrollList* ScrollAncestor(Element* hit) const;

    App& app_;
    Weak<Element> pressed_;
    Weak<ScrollList> dragging_;
    Weak<InputField> focused_;
    Weak<Dropdown> openDropdown_;
    Vec2 pressPosition_;
    Vec2 lastPosition_;
    bool dragged_ = false;
};

}  // namespace tolvani::engine
