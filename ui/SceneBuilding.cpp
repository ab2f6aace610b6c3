/*
 * Shared building blocks for scene layouts: each helper adds one element under a given parent,
 * sets its place and look, and returns it for further changes. AddCard is put together from
 * AddImage, AddText and AddButton, and is meant to go into an overlay from AddOverlay. The parent
 * owns nothing that must be released by the caller; the returned pointers are only for use.
 */
#include "ui/SceneBuilding.h"

#include "ui/UiLook.h"

namespace tolvani::ui {

using namespace engine;

Text* AddText(Element& parent, const std::string& name, const std::string& text, float fontSize, Vec2 at, Vec2 size,
              Color color, bool bold) {
    auto* label = parent.Add<Text>(name, text, fontSize);
    label->localPosition = at;
    label->size = size;
    label->color = color;
    label->bold = bold;
    return label;
}

Image* AddImage(Element& parent, const std::string& name, const std::string& sprite, Vec2 at, Vec2 size) {
    auto* image = parent.Add<Image>(name);
    image->sprite = sprite;
    image->localPosition = at;
    image->size = size;
    return image;
}

Button* AddButton(Element& parent, const std::string& name, const std::string& sprite, const std::string& caption, Vec2 at,
                  Vec2 size, float fontSize, Vec2 captionInset) {
    auto* button = parent.Add<Button>(name);
    button->sprite = sprite;
    button->localPosition = at;
    button->size = size;
    if (!caption.empty()) {
        auto* label = button->Add<Text>("Label", caption, fontSize);
        // The inset applies to opposite edges alike, so a button of 380 by 130 with the inset {20,
        // 8} leaves 340 by 114 for its caption.
        label->Stretch(captionInset.x, captionInset.y, captionInset.x, captionInset.y);
        label->bold = true;
        label->outline = look::kCaptionOutline;
    }
    return button;
}

Element* AddOverlay(Element& parent, const std::string& name) {
    auto* overlay = parent.Add<Element>(name);
    overlay->Stretch();
    // Added before any card, so that the shade lies behind what the caller puts into the overlay.
    auto* dim = overlay->Add<Image>("Dim");
    dim->Stretch();
    dim->color = look::kBoardDim;
    dim->raycastTarget = true;
    overlay->SetActive(false);
    return overlay;
}

Image* AddCard(Element& overlay, const std::string& header, Vec2 size, std::function<void()> onClose) {
    auto* card = AddImage(overlay, "Panel", "title/panel", {0, 0}, size);
    AddText(*card, "Header", header, 64, {0, size.y / 2 - 110}, {size.x - 240, 100}, look::kAccent)->outline =
        look::kTitleOutline;
    AddButton(*card, "btnClose", "board/button_exit", "", {size.x / 2 - 80, size.y / 2 - 90}, {100, 100})
        ->AddListener(std::move(onClose));
    return card;
}

}  // namespace tolvani::ui
