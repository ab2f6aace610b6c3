#pragma once
// Turns pointer and text input into taps, drags, scrolls and edits of elements.

#include <functional>

#include "engine/Elements.h"
#include "engine/Input.h"

namespace tolvani::engine {

class App;

class EventSystem {
public:
    // The smallest touch target of a control on each side, in reference units: the 48
    // density-independent pixels a thumb needs, on a phone whose 1080-unit-wide canvas is 360 dp
    // wide. A control drawn smaller takes taps in a margin around it up to this size.
    static constexpr float kMinimumTouchTarget = 144;

    explicit EventSystem(App& app) : app_(app) {}

    // The canvas area that takes taps for this control: the area its drawn rect covers, grown
    // evenly to at least the minimum touch target on each side.
    static Rect TouchTarget(const Element& control);
    // The control a tap at this point goes to: the control under it; else the nearest control
    // whose touch target holds the point, drawn above what lies under the point, and on top where
    // it is drawn nearest the point. Null when no control takes the tap.
    Element* ControlAt(Vec2 point) const;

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
    // The area of a drop-down's pop-up on the reference canvas: below the drop-down where all its
    // entries fit, else above it where they fit, else on the side with more room, as many whole
    // entries high as fit there (at least one). Entries beyond it scroll into view with a drag or
    // the wheel.
    Rect DropdownPopupRect(const Dropdown& dropdown) const;
    // The rect of entry `index` of an open drop-down's pop-up, on the reference canvas, where the
    // pop-up's scroll puts it (it may lie outside the pop-up's area, which cuts it off).
    Rect DropdownEntryRect(const Dropdown& dropdown, int index) const;
    // How far the open pop-up's entries are scrolled up, in reference units.
    float DropdownScroll() const { return popupScroll_; }
    static constexpr float kDropdownEntryHeight = 110;

    // Called by backends that show an on-screen keyboard or native text entry.
    std::function<void(bool editing)> textEntryChanged;

private:
    Element* Interactive(Element* hit) const;
    void OpenPopup(Dropdown& dropdown);
    void ScrollPopup(float distance);
    struct MarginSearch {
        Vec2 point;
        const Element* hit = nullptr;  // what lies under the point; only controls drawn after it count
        bool pastHit = false;
        Element* best = nullptr;
        float bestDistance = kMinimumTouchTarget;
    };
    void SearchMargins(Element& element, MarginSearch& search) const;
    ScrollList* ScrollAncestor(Element* hit) const;

    App& app_;
    Weak<Element> pressed_;
    Weak<ScrollList> dragging_;
    Weak<InputField> focused_;
    Weak<Dropdown> openDropdown_;
    float popupScroll_ = 0;
    bool popupPressed_ = false;
    Vec2 pressPosition_;
    Vec2 lastPosition_;
    bool dragged_ = false;
};

}  // namespace tolvani::engine
