#pragma once
// How the portrait reference canvas (1080 x 1920 units) is fitted to a screen of any size.
//
// The canvas scale follows the screen as a width-or-height matching weight says (0 keeps the
// reference width, 1 the reference height, between them a blend in log space), the way a phone
// layout adapts to its screen. One rule overrides the weight: the canvas never becomes narrower
// or shorter than the reference, so a layout made for 1080 x 1920 is always whole on screen; the
// spare room on a wider or taller screen becomes more canvas, which stretched elements fill and
// anchored ones sit in. The canvas covers the whole screen: there are no bars.

#include "engine/Geometry.h"

namespace tolvani::engine {

struct CanvasFit {
    Vec2 canvas{kReferenceWidth, kReferenceHeight};  // the canvas's size in reference units
    float scale = 1;                                   // screen pixels per reference unit
};

// The fit for a screen of this many pixels; a screen with no area keeps the reference canvas.
CanvasFit FitCanvas(float screenWidth, float screenHeight, float matchWidthOrHeight);

}  // namespace tolvani::engine
