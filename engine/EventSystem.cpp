#include "engine/EventSystem.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

namespace tolvani::engine {
namespace {
// A press that travels further than this (reference units) is a drag, not a tap.
constexpr float kDragThreshold = 24;
constexpr float kDropdownEntryHeight = 110;
}  // namespace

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
    const Vec2 corners[4] = {world.Apply(local.min), world.Apply({local.max.x, local.min.y}), world.Apply(local.max),
                             world.Apply({local.min.x, local.max.y})};
    Rect area{corners[0], corners[0]};
    for (const Vec2 corner : corners) {
        area.min = {std::min(area.min.x, corner.x), std::min(area.min.y, corner.y)};
        area.max = {std::max(area.max.x, corner.x), std::max(area.max.y, corner.y)};
    }
    return area;
}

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

Rect EventSystem::TouchTarget(const Element& control) {
    Rect area = CoveredArea(control);
    const Vec2 center = area.Center();
    const Vec2 half{std::max(area.Size().x, kMinimumTouchTarget) * 0.5f, std::max(area.Size().y, kMinimumTouchTarget) * 0.5f};
    return Rect{center - half, center + half};
}

void EventSystem::SearchMargins(Element& element, MarginSearch& search) const {
    if (!element.Active() || element.PendingDestroy()) return;
    // The walk goes in drawing order, so what comes after the element under the point is drawn
    // above it (its own children included).
    if (&element == search.hit) search.pastHit = true;
    if (search.pastHit && IsControl(element) && TouchTarget(element).Contains(search.point)) {
        const Rect drawn = CoveredArea(element);
        const auto inside = [](float value, float low, float high) {
            return high - low > 1 ? std::clamp(value, low + 0.5f, high - 0.5f) : (low + high) * 0.5f;
        };
        const Vec2 nearest{inside(search.point.x, drawn.min.x, drawn.max.x), inside(search.point.y, drawn.min.y, drawn.max.y)};
        const float distance = (nearest - search.point).Length();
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
    search.pastHit = hit == nullptr;
    if (Scene* scene = app_.CurrentScene()) SearchMargins(scene->Root(), search);
    SearchMargins(app_.Persistent().Root(), search);
    return search.best;
}

Rect EventSystem::DropdownEntryRect(const Dropdown& dropdown, int index) const {
    // The pop-up opens below the drop-down, the width of it, one row per entry.
    const Affine world = dropdown.WorldTransform();
    const Rect local = dropdown.LocalRect();
    const Vec2 bottomLeft = world.Apply({local.min.x, local.min.y});
    const Vec2 bottomRight = world.Apply({local.max.x, local.min.y});
    const float top = bottomLeft.y - index * kDropdownEntryHeight;
    return {Vec2{bottomLeft.x, top - kDropdownEntryHeight}, Vec2{bottomRight.x, top}};
}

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
            if (!button.interactable) return "button '" + element.Path() + "' is not interactable";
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
                        open->expanded = false;
                        openDropdown_ = nullptr;
                        open->SetValue(i);
                        pressed_ = nullptr;
                        return;
                    }
                open->expanded = false;
                openDropdown_ = nullptr;
                pressed_ = nullptr;
                return;
            }
            Element* hit = app_.HitTest(event.position);
            pressed_ = ControlAt(event.position);
            dragging_ = ScrollAncestor(hit);
            if (!pressed_ && focused_) Unfocus();
            break;
        }
        case Type::PointerMove: {
            const Vec2 delta = event.position - lastPosition_;
            lastPosition_ = event.position;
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
            if (ScrollList* list = ScrollAncestor(app_.HitTest(event.position))) list->ScrollBy(-event.amount);
            break;
        }
        case Type::TextInput: {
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
