#pragma once
// Screen elements: a tree of named elements, owned parent to child.
//
// Every element has a name, an active flag, a local position, size, scale, rotation, colour and
// anchors. Positions are in reference units (the portrait 1080 x 1920 canvas, y up). The rect of
// an element is `size` plus the parent's size times (anchorMax - anchorMin); its pivot sits at
// the anchor reference point plus `localPosition`.
//
// Ownership: a parent owns its children. Anything that lives across frames (tweens, routines,
// handlers) holds a Weak<T>, which reads null once the element is gone. Destroy() only marks an
// element; the tree removes marked elements at the end of the frame, never during a walk, and
// moves asked for during a walk wait for the end of the frame too.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"

namespace tolvani::engine {

class Behaviour;
class Scene;

enum class ElementKind { Panel, Image, Text, Button, Toggle, InputField, Dropdown, ScrollList, ParticleEffect, Line };

const char* KindName(ElementKind kind);

class Element {
public:
    explicit Element(std::string name);
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    virtual ElementKind Kind() const { return ElementKind::Panel; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // ---- Tree ----
    template <typename T = Element, typename... Args>
    T* Add(std::string name, Args&&... args) {
        auto child = std::make_unique<T>(std::move(name), std::forward<Args>(args)...);
        T* raw = child.get();
        Attach(std::move(child));
        return raw;
    }
    Element* Attach(std::unique_ptr<Element> child);
    // Takes a child out of the tree; not for use while the tree is walked.
    std::unique_ptr<Element> Detach(Element* child);
    // Moves this element under another parent, keeping its local values. Moves asked for while
    // the scene walks its tree (in a behaviour's Update, Start, OnEnable, pause or focus notice)
    // are made at the end of the frame, so the walk neither misses nor repeats an element.
    void SetParent(Element* newParent);
    Element* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Element>>& Children() const { return children_; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // A slash-separated path of child names below this element ("LobbyUI/btnPlay").
    Element* Find(std::string_view path) const;
    // The first element with this name in this subtree, depth first (this element included).
    Element* FindDescendant(std::string_view name) const;
    template <typename T>
    T* FindAs(std::string_view path) const {
        return dynamic_cast<T*>(Find(path));
    }
    // The path from the root to this element.
    std::string Path() const;

    // Marks the element for removal at the end of the frame; it is hidden at once.
    void Destroy();
    bool PendingDestroy() const { return pendingDestroy_; }
    // Removes marked children of this subtree; the scene calls it at the end of every frame.
    void RemoveDestroyed();
    void DestroyChildren();

    // ---- State ----
    bool Active() const { return active_; }
    void SetActive(bool active);
    bool ActiveInHierarchy() const;

    Vec2 localPosition;
    Vec2 size{100, 100};
    Vec2 scale{1, 1};
    float rotation = 0;  // degrees, counter-clockwise
    Color color;
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // Whether the element catches pointer input (and so blocks what lies beneath it).
    bool raycastTarget = false;
    // Children drawn outside the rect are cut off (scroll lists).
    bool clipChildren = false;
    // Drawn before its parent's own picture instead of after it (a glow or a shadow under an
    // image); it still moves, scales and hides with the parent.
    bool drawBehindParent = false;

    // Anchors to all four edges of the parent, with margins.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    void SetAnchor(Vec2 anchor) { anchorMin = anchorMax = anchor; }

    // ---- Geometry ----
    Vec2 RectSize() const;
    Rect LocalRect() const;  // in the element's own frame, origin at the pivot
    Affine LocalTransform() const;
    Affine WorldTransform() const;  // element frame -> reference canvas
    Vec2 WorldPosition() const;     // the pivot on the reference canvas
    void SetWorldPosition(Vec2 world);
    bool ContainsWorldPoint(Vec2 world) const;

    // ---- Behaviours ----
    template <typename T, typename... Args>
    T* AddBehaviour(Args&&... args) {
        auto behaviour = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = behaviour.get();
        AttachBehaviour(std::move(behaviour));
        return raw;
    }
    template <typename T>
    T* GetBehaviour() const {
        for (auto& behaviour : behaviours_)
            if (auto* found = dynamic_cast<T*>(behaviour.get())) return found;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Behaviour>>& Behaviours() const { return behaviours_; }

    Scene* OwnerScene() const { return scene_; }

    // The life token that Weak<T> watches.
    const std::shared_ptr<const bool>& Life() const { return life_; }

protected:
    // Called when the element's own flag changes the visibility of its subtree.
    virtual void OnVisibilityChanged(bool visible) {}

private:
    void AttachBehaviour(std::unique_ptr<Behaviour> behaviour);
    void SetScene(Scene* scene);
    void NotifyVisibility(bool visible);

    std::string name_;
    Element* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    std::shared_ptr<const bool> life_;
    bool active_ = true;
    bool pendingDestroy_ = false;

    friend class Scene;
    friend class App;
};

// A non-owning reference that knows when its element is gone.
template <typename T>
class Weak {
public:
    Weak() = default;
    Weak(T* element) : pointer_(element) {  // NOLINT: implicit on purpose, like a pointer
        if (element) life_ = element->Life();
    }
    T* Get() const { return life_.expired() ? nullptr : pointer_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Weak& o) const { return Get() == o.Get(); }

private:
    std::weak_ptr<const bool> life_;
    T* pointer_ = nullptr;
};

}  // namespace tolvani::engine
