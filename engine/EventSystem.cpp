/*
 * Routes each input event to an element, an open drop-down pop-up or the focused input field. A
 * pointer press is remembered together with the scroll list around it; later moves may turn it
 * into a drag, and the release activates the control only if no drag took over. An open pop-up is
 * served before the element tree, so presses and wheel turns don't reach what lies behind it.
 * Handle relies on press, move and release arriving in that order, because they share the pressed,
 * dragging and popup-pressed state.
 */
#include "engine/EventSystem.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

namespace tolvani::engine {
namespace {
// A press that travels further than this (reference units) is a drag, not a tap.
constexpr float kDragThreshold = 24;
// What a pop-up keeps clear of the canvas's edge.
constexpr float kPopupMargin = 12;
}  // namespace

// Climbs from the hit element to the nearest enclosing control, so a tap on a button's label
// reaches the button. A scroll list ends the climb: if the list sits inside a control, a tap on
// its items must not press that control. Controls that are not interactable are returned too;
// Activate refuses them later.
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

// The climb starts at the hit itself and stops at the first list, so with nested lists the
// innermost one scrolls.
ScrollList* EventSystem::ScrollAncestor(Element* hit) const {
    for (Element* at = hit; at; at = at->Parent())
        if (at->Kind() == ElementKind::ScrollList) return static_cast<ScrollList*>(at);
    return nullptr;
}

namespace {

// The canvas area the element's turned and scaled rect covers.
Rect CoveredArea(const Element& element) {
    const Rect local = element.LocalRect();
    const Affine world = element.WorldTransform();
    // All four corners are needed because a turned rect's extremes may lie at any of them: a 100
    // by 100 square turned by 45 degrees covers about 141 by 141.
    const Vec2 corners[4] = {world.Apply(local.min), world.Apply({local.max.x, local.min.y}), world.Apply(local.max),
                             world.Apply({local.min.x, local.max.y})};
    // Starts from a real corner; an area starting at zero would always stretch to the canvas
    // origin.
    Rect area{corners[0], corners[0]};
    for (const Vec2 corner : corners) {
        area.min = {std::min(area.min.x, corner.x), std::min(area.min.y, corner.y)};
        area.max = {std::max(area.max.x, corner.x), std::max(area.max.y, corner.y)};
    }
    return area;
}

// Must name the same kinds as EventSystem::Interactive. A kind listed only here could never win
// the margin search, which requires Interactive to return the element itself.
bool IsControl(const Element& element) {
    switch (element.Kind()) {
        case ElementKind::Button:
        case ElementKind::Toggle:
        case ElementKind::InputField:
        case ElementKind::Dropdown: return true;
        default: return false;
    }
}

}  // namespace

// Each axis grows on its own around the centre: a control covering 200 by 60 gets a target of 200
// by 144.
Rect EventSystem::TouchTarget(const Element& control) {
    Rect area = CoveredArea(control);
    const Vec2 center = area.Center();
    const Vec2 half{std::max(area.Size().x, kMinimumTouchTarget) * 0.5f, std::max(area.Size().y, kMinimumTouchTarget) * 0.5f};
    return Rect{center - half, center + half};
}

void EventSystem::SearchMargins(Element& element, MarginSearch& search) const {
    // Returning here skips the children as well, so nothing under a hidden or dying parent takes a
    // tap.
    if (!element.Active() || element.PendingDestroy()) return;
    // The walk goes in drawing order, so what comes after the element under the point is drawn
    // above it (its own children included).
    if (&element == search.hit) search.pastHit = true;
    if (search.pastHit && IsControl(element) && TouchTarget(element).Contains(search.point)) {
        const Rect drawn = CoveredArea(element);
        // Moves a coordinate to the closest one inside the drawn span, half a unit from the edge
        // so that the hit test lands within it: for a span of 100 to 200, 80 becomes 100.5. A span
        // of one unit or less uses its middle, since std::clamp needs its low bound not above its
        // high one.
        const auto inside = [](float value, float low, float high) {
            return high - low > 1 ? std::clamp(value, low + 0.5f, high - 0.5f) : (low + high) * 0.5f;
        };
        const Vec2 nearest{inside(search.point.x, drawn.min.x, drawn.max.x), inside(search.point.y, drawn.min.y, drawn.max.y)};
        const float distance = (nearest - search.point).Length();
        // The hit test confirms that the control is really on top at that point and not covered
        // there. The strict comparison keeps the earlier drawn control on a tie, and being first
        // it spares a hit test for controls that are farther away.
        if (distance < search.bestDistance && Interactive(app_.HitTest(nearest)) == &element) {
            search.best = &element;
            search.bestDistance = distance;
        }
    }
    for (const auto& child : element.Children()) SearchMargins(*child, search);
}

Element* EventSystem::ControlAt(Vec2 point) const {
    Element* hit = app_.HitTest(point);
    if (Element* control = Interactive(hit)) return control;
    // A tap on a scroll list's items but on no control is the list's, not a neighbour's.
    if (ScrollAncestor(hit)) return nullptr;
    MarginSearch search;
    search.point = point;
    search.hit = hit;
    // With nothing under the point there is no element to get past, so controls count from the
    // start of the walk.
    search.pastHit = hit == nullptr;
    // Both walks share one search, scene first. A hit found in the scene therefore leaves the
    // persistent controls counted as above it, while a hit in the persistent tree rules out the
    // scene's controls.
    if (Scene* scene = app_.CurrentScene()) SearchMargins(scene->Root(), search);
    SearchMargins(app_.Persistent().Root(), search);
    return search.best;
}

Rect EventSystem::DropdownPopupRect(const Dropdown& dropdown) const {
    const Rect field = CoveredArea(dropdown);
    const float canvasHeight = app_.Canvas().canvas.y;
    // An empty drop-down still gets a pop-up one row high.
    const float full = std::max<std::size_t>(dropdown.options.size(), 1) * kDropdownEntryHeight;
    const float below = field.min.y - kPopupMargin;
    const float above = canvasHeight - kPopupMargin - field.max.y;
    if (full <= below) return {{field.min.x, field.min.y - full}, {field.max.x, field.min.y}};
    if (full <= above) return {{field.min.x, field.max.y}, {field.max.x, field.max.y + full}};
    // With a canvas 1920 high, a field from 900 to 1000 and ten entries, 1100 units are wanted but
    // only 888 fit below and 908 above. The pop-up opens above with floor(908 / 110) = 8 rows,
    // from 1000 to 1880.
    const auto wholeRows = [](float room) { return std::max(1.0f, std::floor(room / kDropdownEntryHeight)) * kDropdownEntryHeight; };
    if (below >= above) return {{field.min.x, field.min.y - wholeRows(below)}, {field.max.x, field.min.y}};
    return {{field.min.x, field.max.y}, {field.max.x, field.max.y + wholeRows(above)}};
}

Rect EventSystem::DropdownEntryRect(const Dropdown& dropdown, int index) const {
    // One row per entry from the pop-up's top, the width of the drop-down.
    const Rect popup = DropdownPopupRect(dropdown);
    // The scroll belongs to the open pop-up alone; other drop-downs are measured unscrolled.
    const float scroll = openDropdown_.Get() == &dropdown ? popupScroll_ : 0;
    // With the pop-up's top at 1000 and a scroll of 50, entry 2 has its top at 1000 + 50 - 220 =
    // 830 and its bottom at 720.
    const float top = popup.max.y + scroll - index * kDropdownEntryHeight;
    return {Vec2{popup.min.x, top - kDropdownEntryHeight}, Vec2{popup.max.x, top}};
}

void EventSystem::OpenPopup(Dropdown& dropdown) {
    dropdown.expanded = true;
    openDropdown_ = &dropdown;
    popupScroll_ = 0;
    popupPressed_ = false;
    // The chosen entry is in view when the pop-up opens.
    const float height = DropdownPopupRect(dropdown).Size().y;
    // Scrolls until the chosen row's bottom edge meets the pop-up's. In a pop-up of 880, value 9
    // gives 1100 - 880 = 220; value 2 gives a negative distance, which ScrollPopup clamps to 0.
    // The open drop-down and the zero scroll must be set before this call, which reads both.
    ScrollPopup((dropdown.Value() + 1) * kDropdownEntryHeight - height);
}

void EventSystem::ScrollPopup(float distance) {
    Dropdown* open = openDropdown_.Get();
    if (!open) return;
    // Negative for an empty drop-down, whose pop-up is taller than its entries; the inner max then
    // keeps the clamp's range valid at zero.
    const float hidden = open->options.size() * kDropdownEntryHeight - DropdownPopupRect(*open).Size().y;
    popupScroll_ = std::clamp(popupScroll_ + distance, 0.0f, std::max(0.0f, hidden));
}

void EventSystem::Focus(InputField* field) {
    if (focused_.Get() == field) return;
    // The previous field's end-of-edit handlers run before the new field takes the focus. Passing
    // null just ends the current edit.
    Unfocus();
    if (!field) return;
    focused_ = field;
    field->BeginEdit();
    if (textEntryChanged) textEntryChanged(true);
}

void EventSystem::Unfocus() {
    InputField* field = focused_.Get();
    // Cleared before the handlers run, so one that asks for the focused field or calls Unfocus
    // again finds none and the edit doesn't end twice.
    focused_ = nullptr;
    if (!field) return;
    if (textEntryChanged) textEntryChanged(false);
    field->EndEdit();
}

void EventSystem::CloseDropdown() {
    if (Dropdown* open = openDropdown_.Get()) open->expanded = false;
    openDropdown_ = nullptr;
    popupPressed_ = false;
    popupScroll_ = 0;
}

std::string EventSystem::Activate(Element& element) {
    if (!element.ActiveInHierarchy()) return "element '" + element.Path() + "' is hidden";
    switch (element.Kind()) {
        case ElementKind::Button: {
            auto& button = static_cast<Button&>(element);
            if (!button.interactable) return "button '" + element.Path() + "' is not interactable";
            // Ends the edit first, so the click handlers run after the field's end-of-edit
            // handlers. The refusals above come earlier and leave a running edit alone.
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
            if (dropdown.expanded) {
                CloseDropdown();
                // CloseDropdown resets the flag only on the drop-down recorded as open; this
                // covers one whose flag was set without it.
                dropdown.expanded = false;
            } else {
                OpenPopup(dropdown);
            }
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
                // While a pop-up is open, a press on it chooses an entry or scrolls it (when the
                // press ends in a drag); a press anywhere else only closes it.
                pressed_ = nullptr;
                if (DropdownPopupRect(*open).Contains(event.position)) {
                    popupPressed_ = true;
                    return;
                }
                // No press is remembered, so the release that follows does nothing. Pressing the
                // open drop-down's own field thus closes the pop-up without opening it again.
                CloseDropdown();
                return;
            }
            Element* hit = app_.HitTest(event.position);
            // Inside a list both a control and the list may be remembered; the distance travelled
            // decides between tap and scroll.
            pressed_ = ControlAt(event.position);
            dragging_ = ScrollAncestor(hit);
            // A press on another control keeps the focus for now; Activate ends the edit if the
            // tap goes through.
            if (!pressed_ && focused_) Unfocus();
            break;
        }
        case Type::PointerMove: {
            const Vec2 delta = event.position - lastPosition_;
            lastPosition_ = event.position;
            if (popupPressed_) {
                if (!dragged_ && (event.position - pressPosition_).Length() > kDragThreshold) dragged_ = true;
                // Scrolls by the latest step only, not by the travel used up in reaching the
                // threshold: after three upward moves of 10, the third passes 24 and scrolls by
                // 10.
                if (dragged_) ScrollPopup(delta.y);
                break;
            }
            // Without a list under the press no drag begins, so a long movement that returns to
            // the same control is still a tap.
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
            if (popupPressed_) {
                popupPressed_ = false;
                Dropdown* open = openDropdown_.Get();
                // A drag or a release outside the pop-up chooses nothing and leaves it open.
                if (!open || dragged_ || !DropdownPopupRect(*open).Contains(event.position)) break;
                for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
                    if (DropdownEntryRect(*open, i).Contains(event.position)) {
                        // Closed before SetValue, so value handlers find no pop-up open. The loop
                        // must then end, because closing resets the scroll that the entry rects
                        // are computed from.
                        CloseDropdown();
                        open->SetValue(i);
                        break;
                    }
                break;
            }
            Element* pressed = pressed_.Get();
            // Cleared before Activate, so handlers don't run with a stale press recorded.
            pressed_ = nullptr;
            dragging_ = nullptr;
            if (!pressed || dragged_) break;
            // The tap counts only if it ends on the element it started on.
            if (ControlAt(event.position) != pressed) break;
            std::string refused = Activate(*pressed);
            if (!refused.empty()) Log::Debug(refused);
            break;
        }
        case Type::Wheel: {
            // An open pop-up takes the wheel wherever the pointer is.
            if (openDropdown_) {
                ScrollPopup(-event.amount);
                break;
            }
            if (ScrollList* list = ScrollAncestor(app_.HitTest(event.position))) list->ScrollBy(-event.amount);
            break;
        }
        case Type::TextInput: {
            // Typing adds at the end of the text. Going through SetText applies the field's limits
            // and runs its value handlers, as Backspace does too.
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
        default: break;
    }
}

}  // namespace tolvani::engine
