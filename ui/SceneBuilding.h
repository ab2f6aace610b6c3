#pragma once
// Small helpers that scene builders share to lay out texts, pictures and captioned buttons.

#include <string>

#include "engine/Elements.h"

namespace tolvani::ui {

engine::Text* AddText(engine::Element& parent, const std::string& name, const std::string& text, float fontSize,
                      engine::Vec2 at, engine::Vec2 size, engine::Color color, bool bold);

engine::Image* AddImage(engine::Element& parent, const std::string& name, const std::string& sprite, engine::Vec2 at,
                        engine::Vec2 size);

// A button with its picture and, unless the caption is empty, a bold caption inset from its edges.
engine::Button* AddButton(engine::Element& parent, const std::string& name, const std::string& sprite,
                          const std::string& caption, engine::Vec2 at, engine::Vec2 size, float fontSize,
                          engine::Vec2 captionInset);

}  // namespace tolvani::ui
