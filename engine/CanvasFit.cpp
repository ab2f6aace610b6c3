#include "engine/CanvasFit.h"

#include <algorithm>
#include <cmath>

namespace tolvani::engine {

CanvasFit FitCanvas(float screenWidth, float screenHeight, float matchWidthOrHeight) {
    if (!(screenWidth > 0) || !(screenHeight > 0)) return {};
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float byWidth = screenWidth / kReferenceWidth;
    const float byHeight = screenHeight / kReferenceHeight;
    const float matched = std::exp2(std::lerp(std::log2(byWidth), std::log2(byHeight), match));
    // Larger than the smaller ratio would cut the reference layout on the other axis.
    const float scale = std::min(matched, std::min(byWidth, byHeight));
    return CanvasFit{{screenWidth / scale, screenHeight / scale}, scale};
}

}  // namespace tolvani::engine
