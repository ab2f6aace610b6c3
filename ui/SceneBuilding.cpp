#include "ui/SceneBuilding.h"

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
        label->Stretch(captionInset.x, captionInset.y, captionInset.x, captionInset.y);
        label->bold = true;
        label->outline = Color::Rgba(0x00000055);
    }
    return button;
}

}  // namespace tolvani::ui
