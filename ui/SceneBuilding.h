#pragma once
// Small helpers that scene builders share to lay out texts, pictures and captioned buttons.

#include <functional>
#include <string>

#include "engine/Elements.h"
#include "ui/UiLook.h"

namespace tolvani::ui {

// A text, white and bold unless told otherwise, as the panels show most texts.
engine::Text* AddText(engine::Element& parent, const std::string& name, const std::string& text, float fontSize,
                      engine::Vec2 at, engine::Vec2 size, engine::Color color = look::kLightText,
                      bool bold = true);

engine::Image* AddImage(engine::Element& parent, const std::string& name, const std::string& sprite, engine::Vec2 at,
                        engine::Vec2 size);

// A button with its picture and, unless the caption is empty, a bold caption inset from its edges.
engine::Button* AddButton(engine::Element& parent, const std::string& name, const std::string& sprite,
                          const std::string& caption, engine::Vec2 at, engine::Vec2 size, float fontSize = 50,
                          engine::Vec2 captionInset = {20, 8});

// A full-screen holder with a dimmed backdrop that catches taps meant for what lies behind it;
// hidden until shown.
engine::Element* AddOverlay(engine::Element& parent, const std::string& name);

// A panel card with a gold header and a close button in its top right corner.
engine::Image* AddCard(engine::Element& overlay, const std::string& header, engine::Vec2 size,
                       std::function<void()> onClose);

}  // namespace tolvani::ui
