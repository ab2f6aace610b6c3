#pragma once
// The one palette: every colour the scenes and panels draw with, named by what it is for, so
// they look like one family and a colour changes in one place.

#include "engine/Geometry.h"

namespace tolvani::look {

// Shades laid over the scene behind a panel: the UI kit's and the title screens' (kDim), the
// boards' and the cards' (kBoardDim), and the light one behind the board's bottom sheets.
inline constexpr engine::Color kDim = engine::Color::Rgba(0x000000a6);
inline constexpr engine::Color kBoardDim = engine::Color::Rgba(0x000000b0);
inline constexpr engine::Color kSheetDim = engine::Color::Rgba(0x00000066);
// Fully see-through: the hit areas of text links and of taps beside a card.
inline constexpr engine::Color kClear = engine::Color::Rgba(0x00000000);

inline constexpr engine::Color kCard = engine::Color::Rgb(0x1f2a44);
// Gold titles and headers, and the brown outline they wear.
inline constexpr engine::Color kAccent = engine::Color::Rgb(0xffc83d);
inline constexpr engine::Color kTitleOutline = engine::Color::Rgb(0x5d2a00);
// The outline under button captions.
inline constexpr engine::Color kCaptionOutline = engine::Color::Rgba(0x00000055);

// Text on the dark cards: plain, softer for captions and details, fainter for hints and empty
// lists.
inline constexpr engine::Color kLightText = engine::Color::Rgb(0xffffff);
inline constexpr engine::Color kSoftText = engine::Color::Rgba(0xffffffc0);
inline constexpr engine::Color kFaintText = engine::Color::Rgba(0xffffffa0);
// Messages under a form: the server's word on a sign-in, what a payout form still needs, and a
// warning (a field that must be fixed, an unverified address).
inline constexpr engine::Color kAccountNote = engine::Color::Rgb(0xffe082);
inline constexpr engine::Color kPayoutNote = engine::Color::Rgb(0xffd0c8);
inline constexpr engine::Color kWarningText = engine::Color::Rgb(0xff8a80);

// Input fields and drop-downs: the paper they are drawn on, their ink, and the grey of one that
// cannot be edited.
inline constexpr engine::Color kPaper = engine::Color::Rgb(0xfdf6e3);
inline constexpr engine::Color kDarkText = engine::Color::Rgb(0x1f2a44);
inline constexpr engine::Color kDisabledField = engine::Color::Rgba(0xe8e8e8ff);
// The board's chat field, a lavender paper that matches its dialog card.
inline constexpr engine::Color kChatField = engine::Color::Rgb(0xf1ebff);

// Sunk into a card: boxes, strips and scrolling lists; raised: the light band behind a list row
// or a settings row.
inline constexpr engine::Color kWell = engine::Color::Rgba(0x00000040);
inline constexpr engine::Color kRowBand = engine::Color::Rgba(0xffffff1f);

// Yes and no: OK buttons, a switch that is on and a verified mark; close buttons.
inline constexpr engine::Color kOkButton = engine::Color::Rgb(0x2e9e4f);
inline constexpr engine::Color kCloseButton = engine::Color::Rgb(0xd9453b);
// A switch's track when off (also the loading ring's and bar's empty track), and its knob.
inline constexpr engine::Color kRingTrack = engine::Color::Rgba(0xffffff33);
inline constexpr engine::Color kSwitchKnob = engine::Color::Rgb(0xd0d4dc);
// The orange badge on a field that can be changed (the profile's e-mail).
inline constexpr engine::Color kEditBadge = engine::Color::Rgb(0xffa000);

// States of a payment or a player: done, a gain or online; waiting; failed, refused or a loss.
inline constexpr engine::Color kStatusGood = engine::Color::Rgb(0x4cd964);
inline constexpr engine::Color kStatusPending = engine::Color::Rgb(0xffd23f);
inline constexpr engine::Color kStatusBad = engine::Color::Rgb(0xff5a4e);

inline constexpr engine::Color kToast = engine::Color::Rgba(0x222222e0);
// The how-to-play cards: the rule pages, and the black frame of the clip before its first picture.
inline constexpr engine::Color kRulePage = engine::Color::Rgb(0x3b2f8f);
inline constexpr engine::Color kClipFrame = engine::Color::Rgb(0x000000);
// The boards: the ink on their light cards and dialogs.
inline constexpr engine::Color kCardInk = engine::Color::Rgb(0x3e2723);
inline constexpr engine::Color kDialogInk = engine::Color::Rgb(0x2b2340);

inline constexpr const char* kRingSprite = "ui/loader_ring";
inline constexpr const char* kCloseSprite = "ui/close";

}  // namespace tolvani::look
