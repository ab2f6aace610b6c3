/*
 * Keeps the element tree consistent while behaviours run, and turns anchors into rects and
 * transforms. Changes that would disturb a walk are deferred: Destroy sets a flag that
 * RemoveDestroyed acts on later, and SetParent and SetSiblingIndex hand their request to the scene
 * while it is walking. Visibility notices travel down from the element whose flag changed and stop
 * at inactive children. Geometry is worked out on demand by going up through the parents, with
 * nothing cached, so a changed field shows in the next call.
 */
#include "engine/Element.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Behaviour.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace tolvani::engine {

const char* KindName(ElementKind kind) {
    switch (kind) {
        case ElementKind::Panel: return "panel";
        case ElementKind::Image: return "image";
        case ElementKind::Text: return "text";
        case ElementKind::Button: return "button";
        case ElementKind::Toggle: return "toggle";
        case ElementKind::InputField: return "input";
        case ElementKind::Dropdown: return "dropdown";
        case ElementKind::ScrollList: return "scroll";
        case ElementKind::ParticleEffect: return "particles";
        case ElementKind::Line: return "line";
    }
    return "panel";
}

// A Weak holds only a weak_ptr to this token, so it expires with the element's members, after the
// destructor's body has run. Whoever copies the shared_ptr from Life() would keep it from
// expiring.
Element::Element(std::string name) : name_(std::move(name)), life_(std::make_shared<const bool>(true)) {}

Element::~Element() {
    // The behaviours' routines and tweens end first, while the whole subtree is still there for
    // what their locals' destructors may touch.
    for (auto& behaviour : behaviours_) behaviour->EndTasks();
    // Children next, last-first, then this element's behaviours: a behaviour may still look at
    // its own element while it goes.
    while (!children_.empty()) children_.pop_back();
    while (!behaviours_.empty()) behaviours_.pop_back();
}

Element* Element::Attach(std::unique_ptr<Element> child) {
    if (!child) return nullptr;
    child->parent_ = this;
    child->SetScene(scene_);
    children_.push_back(std::move(child));
    return children_.back().get();
}

std::unique_ptr<Element> Element::Detach(Element* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Element> detached = std::move(*it);
    children_.erase(it);
    // Only the parent link is cleared; the scene pointers of the detached subtree stay as they
    // were until Attach sets them anew.
    detached->parent_ = nullptr;
    return detached;
}

void Element::SetParent(Element* newParent) {
    // An element without a parent is not owned by the tree, so there is no unique_ptr here that
    // could be moved.
    if (!parent_ || !newParent || newParent == parent_) return;
    for (Element* up = newParent; up; up = up->parent_)
        if (up == this) return;  // would make a cycle
    // The move changes a child list on each side, so a walk in either scene is enough to postpone
    // it.
    for (Scene* scene : {scene_, newParent->scene_}) {
        if (scene && scene->Walking()) {
            scene->QueueReparent(*this, *newParent);
            return;
        }
    }
    // Attach appends, so the element becomes the last child of its new parent.
    auto self = parent_->Detach(this);
    newParent->Attach(std::move(self));
}

int Element::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Element::SetSiblingIndex(int index) {
    if (!parent_) return;
    if (scene_ && scene_->Walking()) {
        scene_->QueueSiblingIndex(*this, index);
        return;
    }
    auto& siblings = parent_->children_;
    const int from = SiblingIndex();
    // The index counts places after the removal: with A, B, C, D, moving A to 2 first leaves B, C,
    // D and then gives B, C, A, D.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from == index) return;
    auto self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + index, std::move(self));
}

void Element::SetAsLastSibling() {
    // The largest index is clamped to the last place when the move is made, which may be later.
    if (parent_) SetSiblingIndex(std::numeric_limits<int>::max());
}
void Element::SetAsFirstSibling() { SetSiblingIndex(0); }

// Empty parts are skipped, so "/a//b/" finds the same as "a/b", and an empty path returns this
// element. Of several children with the same name the first unmarked one is taken, and the search
// does not come back to try the next if the rest of the path fails below it.
Element* Element::Find(std::string_view path) const {
    const Element* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Element* next = nullptr;
        for (const auto& child : at->children_)
            if (!child->pendingDestroy_ && child->name_ == part) {
                next = child.get();
                break;
            }
        at = next;
    }
    return const_cast<Element*>(at);
}

Element* Element::FindDescendant(std::string_view name) const {
    if (name_ == name && !pendingDestroy_) return const_cast<Element*>(this);
    for (const auto& child : children_)
        if (Element* found = child->FindDescendant(name)) return found;
    return nullptr;
}

std::string Element::Path() const {
    if (!parent_) return name_;
    std::string parentPath = parent_->Path();
    // A root with an empty name is left out, so its child "LobbyUI" has the path "LobbyUI" and not
    // "/LobbyUI".
    return parentPath.empty() ? name_ : parentPath + "/" + name_;
}

void Element::Destroy() {
    if (pendingDestroy_) return;
    // The notice goes out before the flags change, so OnDisable still finds the element active and
    // unmarked. Afterwards SetActive refuses a marked element, so it cannot be shown again.
    if (active_ && ActiveInHierarchy()) NotifyVisibility(false);
    pendingDestroy_ = true;
    active_ = false;
}

void Element::RemoveDestroyed() {
    for (std::size_t i = 0; i < children_.size();) {
        if (children_[i]->pendingDestroy_) {
            // Move out first so that the destructor never sees a half-erased vector.
            auto dying = std::move(children_[i]);
            children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
            // The index stays where it is, because the next sibling has moved into this place.
            dying.reset();
        } else {
            children_[i]->RemoveDestroyed();
            ++i;
        }
    }
}

void Element::DestroyChildren() {
    for (auto& child : children_) child->Destroy();
}

void Element::SetActive(bool active) {
    if (active == active_ || pendingDestroy_) return;
    // Under a hidden parent only the flag changes. When that ancestor is shown, its own notice
    // comes down to the children whose flag is set.
    const bool parentVisible = !parent_ || parent_->ActiveInHierarchy();
    active_ = active;
    if (parentVisible) NotifyVisibility(active);
}

bool Element::ActiveInHierarchy() const {
    for (const Element* at = this; at; at = at->parent_)
        if (!at->active_) return false;
    return true;
}

void Element::NotifyVisibility(bool visible) {
    // Held for the whole notice, so that a move asked for in OnEnable or OnDisable waits and the
    // child lists below keep their order.
    Scene::Walk walk(scene_);
    OnVisibilityChanged(visible);
    for (auto& behaviour : behaviours_) {
        if (!behaviour->started_) continue;
        try {
            // The flag makes the two calls alternate. It is set before the call, so a behaviour
            // that throws is not told the same thing twice.
            if (visible && !behaviour->enabledNotified_) {
                behaviour->enabledNotified_ = true;
                behaviour->OnEnable();
            } else if (!visible && behaviour->enabledNotified_) {
                behaviour->enabledNotified_ = false;
                behaviour->OnDisable();
            }
        } catch (const std::exception& e) {
            Log::Error("behaviour of '" + name_ + "' failed on visibility change: " + e.what());
        }
    }
    // Counts by index because a notice may add children and make the vector reallocate; children
    // appended meanwhile are reached too.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->active_) children_[i]->NotifyVisibility(visible);
}

void Element::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // Margins of left 10 and right 30 give a width of -40 and a shift of -10: in a parent 1000
    // wide the rect is 960 wide with its centre at 490, so it runs from 10 to 970.
    size = {-(left + right), -(bottom + top)};
    localPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

Vec2 Element::RectSize() const {
    const Vec2 parentSize = parent_ ? parent_->RectSize() : Vec2{kReferenceWidth, kReferenceHeight};
    return parentSize * (anchorMax - anchorMin) + size;
}

Rect Element::LocalRect() const {
    const Vec2 s = RectSize();
    return {Vec2{-pivot.x * s.x, -pivot.y * s.y}, Vec2{(1 - pivot.x) * s.x, (1 - pivot.y) * s.y}};
}

Affine Element::LocalTransform() const {
    Vec2 anchorPoint{0, 0};
    if (parent_) {
        const Rect parentRect = parent_->LocalRect();
        const Vec2 parentSize = parentRect.Size();
        // Comes to anchorMin + (anchorMax - anchorMin) * pivot: with anchors 0 and 1 and a pivot
        // of 0.25, 0.5 + 1 * (0.25 - 0.5) = 0.25. Equal anchors leave the pivot without influence.
        const Vec2 anchor = Lerp(anchorMin, anchorMax, 0.5f) + (anchorMax - anchorMin) * (pivot - Vec2{0.5f, 0.5f});
        anchorPoint = parentRect.min + parentSize * anchor;
    }
    // The rightmost factor acts first: the element scales and turns about its pivot, which is its
    // origin, and is then put in place.
    return Affine::Translation(anchorPoint + localPosition) * Affine::Rotation(rotation) * Affine::Scale(scale);
}

Affine Element::WorldTransform() const {
    Affine transform = LocalTransform();
    for (const Element* up = parent_; up; up = up->parent_) transform = up->LocalTransform() * transform;
    return transform;
}

Vec2 Element::WorldPosition() const { return WorldTransform().Apply({0, 0}); }

void Element::SetWorldPosition(Vec2 world) {
    if (!parent_) {
        localPosition = world;
        return;
    }
    // Solve for localPosition: parentWorld * (anchorPoint + localPosition) = world.
    const Vec2 inParent = parent_->WorldTransform().Inverse().Apply(world);
    // The origin maps to anchorPoint + localPosition, so adding the difference below cancels the
    // anchor point without working it out again.
    const Vec2 current = LocalTransform().Apply({0, 0});
    localPosition = localPosition + (inParent - current);
}

bool Element::ContainsWorldPoint(Vec2 world) const {
    const Affine transform = WorldTransform();
    // An element scaled to nothing (a panel about to pop in) covers no point at all.
    if (std::fabs(transform.a * transform.d - transform.b * transform.c) < 1e-9f) return false;
    return LocalRect().Contains(transform.Inverse().Apply(world));
}

void Element::AttachBehaviour(std::unique_ptr<Behaviour> behaviour) {
    behaviour->element_ = this;
    behaviours_.push_back(std::move(behaviour));
}

void Element::SetScene(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) child->SetScene(scene);
}

}  // namespace tolvani::engine
