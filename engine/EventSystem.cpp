/*
 * Turns a stream of input events into taps, list scrolling and text edits. A press remembers the
 * tappable element and the scroll list under it, a move past the threshold turns the press into a
 * drag, and the release runs Activate if the same element is still under the pointer. The focused
 * field and the open drop-down outlive a single gesture. Element references are kept as Weak and
 * checked for null before use.
 */
#include "engine/EventSystem.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

namespace tolvani::engine {
namespace {
// A press that travels further than this (reference units) is a drag, not a tap.
constexpr float kDragThreshold = 24;
constexpr float kDropdownEntryHeight = 110;
}  // namespace

// Climbs from the hit element to the nearest one that takes taps, so a hit on a child of a button
// counts as the button. A scroll list met first ends the search: a press inside the list never
// reaches a button that encloses it.
Element* EventSystem::Interactive(Element* hit) const {
    for (Element* at = hit; at; at = at->Parent()) {
        switch (at->Kind()) {
            case ElementKind::Button:
            case ElementKind::Toggle:
            case ElementKind::InputField:
            case ElementKind::Dropdown: return at;
            case ElementKind::ScrollList: return nullptr;
            default: break;
        }
    }
    return nullptr;
}

// The innermost list wins when lists are nested. Unlike Interactive, the climb passes through
// buttons, so a press on a button in a list can still become a scroll.
ScrollList* EventSystem::ScrollAncestor(Element* hit) const {
    for (Element* at = hit; at; at = at->Parent())
        if (at->Kind() == ElementKind::ScrollList) return static_cast<ScrollList*>(at);
    return nullptr;
}

Rect EventSystem::DropdownEntryRect(const Dropdown& dropdown, int index) const {
    // The pop-up opens below the drop-down, the width of it, one row per entry.
    const Affine world = dropdown.WorldTransform();
    const Rect local = dropdown.LocalRect();
    const Vec2 bottomLeft = world.Apply({local.min.x, local.min.y});
    const Vec2 bottomRight = world.Apply({local.max.x, local.min.y});
    // With y up, rows count downwards: if the drop-down's bottom edge is at y = 500, entry 0 spans
    // 390 to 500 and entry 1 spans 280 to 390. The width follows the element's transform, but the
    // row height stays 110 canvas units.
    const float top = bottomLeft.y - index * kDropdownEntryHeight;
    return {Vec2{bottomLeft.x, top - kDropdownEntryHeight}, Vec2{bottomRight.x, top}};
}

// Switching fields ends the old edit before the new one begins, so textEntryChanged reports false
// and then true. Focusing the field that already has focus does nothing, and its edit is not
// restarted.
void EventSystem::Focus(InputField* field) {
    if (focused_.Get() == field) return;
    Unfocus();
    if (!field) return;
    focused_ = field;
    field->BeginEdit();
    if (textEntryChanged) textEntryChanged(true);
}

void EventSystem::Unfocus() {
    InputField* field = focused_.Get();
    // Cleared before the callbacks run, so a handler that calls Unfocus again finds nothing left
    // to end.
    focused_ = nullptr;
    if (!field) return;
    if (textEntryChanged) textEntryChanged(false);
    field->EndEdit();
}

void EventSystem::CloseDropdown() {
    if (Dropdown* open = openDropdown_.Get()) open->expanded = false;
    openDropdown_ = nullptr;
}

std::string EventSystem::Activate(Element& element) {
    if (!element.ActiveInHierarchy()) return "element '" + element.Path() + "' is hidden";
    switch (element.Kind()) {
        case ElementKind::Button: {
            auto& button = static_cast<Button&>(element);
            // Here and in the cases below, the refusal comes before Unfocus, so a tap that is
            // turned down leaves the current edit running.
            if (!button.interactable) return "button '" + element.Path() + "' is not interactable";
            // The edit ends before the click, so its end-of-edit handlers have already run when
            // the click takes effect.
            Unfocus();
            button.Click();
            return {};
        }
        case ElementKind::Toggle: {
            auto& toggle = static_cast<Toggle&>(element);
            if (!toggle.interactable) return "toggle '" + element.Path() + "' is not interactable";
            Unfocus();
            toggle.Flip();
            return {};
        }
        case ElementKind::InputField: {
            auto& field = static_cast<InputField&>(element);
            if (!field.interactable) return "input field '" + element.Path() + "' is not interactable";
            Focus(&field);
            return {};
        }
        case ElementKind::Dropdown: {
            auto& dropdown = static_cast<Dropdown&>(element);
            if (!dropdown.interactable) return "drop-down '" + element.Path() + "' is not interactable";
            Unfocus();
            // Activating an open drop-down again closes it and clears openDropdown_.
            dropdown.expanded = !dropdown.expanded;
            openDropdown_ = dropdown.expanded ? &dropdown : nullptr;
            return {};
        }
        default: return "element '" + element.Path() + "' does not take taps";
    }
}

void EventSystem::Handle(const InputEvent& event) {
    using Type = InputEvent::Type;
    switch (event.type) {
        case Type::PointerDown: {
            lastPosition_ = pressPosition_ = event.position;
            dragged_ = false;
            if (Dropdown* open = openDropdown_.Get()) {
                // A tap while a pop-up is open chooses an entry or closes it; nothing else.
                for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
                    if (DropdownEntryRect(*open, i).Contains(event.position)) {
                        // The pop-up is closed before SetValue, so whatever SetValue runs already
                        // finds no open drop-down.
                        open->expanded = false;
                        openDropdown_ = nullptr;
                        open->SetValue(i);
                        // With no pressed element, the release that follows this press does
                        // nothing.
                        pressed_ = nullptr;
                        return;
                    }
                open->expanded = false;
                openDropdown_ = nullptr;
                pressed_ = nullptr;
                return;
            }
            Element* hit = app_.HitTest(event.position);
            pressed_ = Interactive(hit);
            dragging_ = ScrollAncestor(hit);
            // A press on something that takes no taps ends the edit at once; otherwise the
            // decision waits for Activate on release.
            if (!pressed_ && focused_) Unfocus();
            break;
        }
        case Type::PointerMove: {
            const Vec2 delta = event.position - lastPosition_;
            lastPosition_ = event.position;
            // Travel is measured from the press, not from the last event: moves from y = 100 to
            // 110, 120 and 125 start a drag at the third, since 25 > 24. Only that last step of 5
            // is scrolled. Without a list under the press no drag starts, and a long swipe that
            // ends on the same button is still a tap.
            if (!dragged_ && (event.position - pressPosition_).Length() > kDragThreshold && dragging_) {
                dragged_ = true;
                pressed_ = nullptr;
            }
            if (dragged_) {
                if (ScrollList* list = dragging_.Get())
                    list->ScrollBy(list->direction == ScrollList::Direction::Vertical ? delta.y : -delta.x);
            }
            break;
        }
        case Type::PointerUp: {
            Element* pressed = pressed_.Get();
            // The gesture state is reset before Activate, so handlers run by the tap start from a
            // clear state.
            pressed_ = nullptr;
            dragging_ = nullptr;
            if (!pressed || dragged_) break;
            // The tap counts only if it ends on the element it started on.
            if (Interactive(app_.HitTest(event.position)) != pressed) break;
            std::string refused = Activate(*pressed);
            if (!refused.empty()) Log::Debug(refused);
            break;
        }
        case Type::Wheel: {
            // A positive amount means toward the start, the opposite of ScrollBy's sign, hence the
            // minus.
            if (ScrollList* list = ScrollAncestor(app_.HitTest(event.position))) list->ScrollBy(-event.amount);
            break;
        }
        case Type::TextInput: {
            // Typed text goes at the end of the value; there is no cursor position here.
            if (InputField* field = focused_.Get()) field->SetText(field->TextValue() + event.text);
            break;
        }
        case Type::Backspace: {
            if (InputField* field = focused_.Get()) {
                std::string text = field->TextValue();
                PopLastCharacter(text);
                field->SetText(text);
            }
            break;
        }
        case Type::Enter: Unfocus(); break;
        // Back, Key, pause, resume and window focus events have no effect here.
        default: break;
    }
}

}  // namespace tolvani::engine
