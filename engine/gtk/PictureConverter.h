#pragma once
// Turns a picked picture into the PNG the game uploads: PNG, JPEG or WebP in, decoded by
// gdk-pixbuf, turned upright by its EXIF orientation, scaled down so the longest side is at most
// `maxSide` pixels, written as PNG. No display is needed.
//
// The size is read from the header before anything is decoded. A JPEG is decoded straight to
// the target size (libjpeg scales while it decodes, so a 100-megapixel photo costs a few
// megabytes); PNG and WebP are decoded whole, so they are refused above kMaxWholePixels.

#include <string>

#include "engine/gtk/DesktopServices.h"

namespace tolvani::engine {

class PictureConverter {
public:
    static constexpr int kMaxSide = 1024;
    // Pictures larger than this are refused before decoding: a small file can claim a huge size.
    static constexpr long long kMaxPixels = 100LL * 1000 * 1000;
    // PNG and WebP are decoded at full size before they are scaled: about 100 MB at this bound.
    static constexpr long long kMaxWholePixels = 24LL * 1000 * 1000;
    // A gallery photo is a few megabytes; the whole file is read into memory, so a bound is kept.
    static constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;

    // The PNG is written next to `destination` first and renamed over it, so a reader never sees
    // half a file and a failure leaves an earlier picture there untouched.
    static ConvertedPicture Convert(const std::string& source, const std::string& destination, int maxSide = kMaxSide);

    // The size of a picture that fits `maxSide`, keeping the aspect ratio (3000 x 2000 gives
    // 1024 x 683); a picture that already fits keeps its size.
    static void FittedSize(int width, int height, int maxSide, int& fittedWidth, int& fittedHeight);
};

}  // namespace tolvani::engine
