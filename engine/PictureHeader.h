#pragma once
// The size a PNG, JPEG or WebP picture gives in its header, read without decoding anything, so a
// picture can be refused before any memory is set aside for it: a small file can claim a huge
// picture.

#include <optional>
#include <string_view>

namespace tolvani::engine {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Empty when the bytes are none of the three formats, or their header is cut or malformed.
std::optional<PictureSize> ReadPictureSize(std::string_view bytes);

}  // namespace tolvani::engine
