#pragma once
// Colours and pictures shared by the UI kit's panels, so they look like one family.

#include "engine/Geometry.h"

namespace tolvani::look {

inline constexpr engine::Color kDim = engine::Color::Rgba(0x000000a6);
inline constexpr engine::Color kCard = engine::Color::Rgb(0x1f2a44);
inline constexpr engine::Color kAccent = engine::Color::Rgb(0xffc83d);
inline constexpr engine::Color kRingTrack = engine::Color::Rgba(0xffffff33);
inline constexpr engine::Color kLightText = engine::Color::Rgb(0xffffff);
inline constexpr engine::Color kDarkText = engine::Color::Rgb(0x1f2a44);
inline constexpr engine::Color kPaper = engine::Color::Rgb(0xfdf6e3);
inline constexpr engine::Color kOkButton = engine::Color::Rgb(0x2e9e4f);
inline constexpr engine::Color kCloseButton = engine::Color::Rgb(0xd9453b);
inline constexpr engine::Color kToast = engine::Color::Rgba(0x222222e0);
// The boards: the shade behind their panels, the ink on their light cards and dialogs, and the
// brown outline of gold titles.
inline constexpr engine::Color kBoardDim = engine::Color::Rgba(0x000000b0);
inline constexpr engine::Color kCardInk = engine::Color::Rgb(0x3e2723);
inline constexpr engine::Color kDialogInk = engine::Color::Rgb(0x2b2340);
inline constexpr engine::Color kTitleOutline = engine::Color::Rgb(0x5d2a00);

inline constexpr const char* kRingSprite = "ui/loader_ring";
inline constexpr const char* kCloseSprite = "ui/close";

}  // namespace tolvani::look
