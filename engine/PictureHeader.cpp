/*
 * Finds the width and height of a picture from its leading bytes. ReadPictureSize picks a parser
 * by signature; the PNG and WebP parsers read fixed offsets, while the JPEG parser walks from
 * segment to segment until it meets a frame header. The byte readers do not check bounds, so a
 * parser must compare the length with its furthest read before calling them. Sizes found pass
 * through Sized, which makes them fit for int.
 */
#include "engine/PictureHeader.h"

#include <cstdint>

namespace tolvani::engine {
namespace {

// Without the cast to unsigned char, a byte such as 0xff would be negative where char is signed
// and would fill the upper bits of the result.
std::uint32_t Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }
std::uint32_t BigEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) << 8 | Byte(bytes, at + 1); }
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) { return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2); }
std::uint32_t LittleEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) | Byte(bytes, at + 1) << 8; }
std::uint32_t LittleEndian24(std::string_view bytes, std::size_t at) { return LittleEndian16(bytes, at) | Byte(bytes, at + 2) << 16; }

// Only the 32-bit fields of a PNG can exceed the int range; the other formats store at most 24
// bits. A zero side counts as malformed.
std::optional<PictureSize> Sized(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PictureSize> PngSize(std::string_view bytes) {
    // Signature, then the IHDR chunk first: length 13, "IHDR", width, height.
    if (bytes.size() < 24 || BigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return Sized(BigEndian32(bytes, 16), BigEndian32(bytes, 20));
}

bool IsStartOfFrame(std::uint32_t marker) {
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PictureSize> JpegSize(std::string_view bytes) {
    // The walk starts after the two bytes FF D8, at the FF that the signature check has already
    // seen.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (Byte(bytes, at) != 0xff) return std::nullopt;
        const std::uint32_t marker = Byte(bytes, at + 1);
        // Markers may be padded with extra FF bytes. Moving one byte on lets the second FF serve
        // as the start of the marker.
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end or scan before any frame
        const std::uint32_t length = BigEndian16(bytes, at + 2);
        // The length counts its own two bytes, so a smaller value would put the next step inside
        // the length field.
        if (length < 2) return std::nullopt;
        if (IsStartOfFrame(marker)) {
            // After the length come one byte of precision, the height at +5 and the width at +7,
            // which is why a frame needs a length of at least 7 and why the arguments below are
            // read in reverse order.
            if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
            return Sized(BigEndian16(bytes, at + 7), BigEndian16(bytes, at + 5));
        }
        // The length leaves out the two marker bytes. A segment at 2 with length 16 leads to the
        // next one at 20; a length past the end of the data ends the loop with no size.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<PictureSize> WebpSize(std::string_view bytes) {
    // The furthest reads below end at byte 29, so this one check covers all three chunk kinds.
    if (bytes.size() < 30) return std::nullopt;
    const std::string_view chunk = bytes.substr(12, 4);
    if (chunk == "VP8 ") {
        // A key frame: 3 bytes of frame tag, the start code, then 14-bit width and height.
        if (Byte(bytes, 23) != 0x9d || Byte(bytes, 24) != 0x01 || Byte(bytes, 25) != 0x2a) return std::nullopt;
        // The upper two bits of each field are a scaling hint, not part of the size.
        return Sized(LittleEndian16(bytes, 26) & 0x3fff, LittleEndian16(bytes, 28) & 0x3fff);
    }
    if (chunk == "VP8L") {
        if (Byte(bytes, 20) != 0x2f) return std::nullopt;
        // Width and height, each less one, are packed in 14 bits apiece. For 640 by 480 the value
        // is 0x77C27F: the low 14 bits give 639 and the next 14 give 479.
        const std::uint32_t bits = LittleEndian16(bytes, 21) | LittleEndian16(bytes, 23) << 16;
        return Sized((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (chunk == "VP8X") return Sized(LittleEndian24(bytes, 24) + 1, LittleEndian24(bytes, 27) + 1);
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> ReadPictureSize(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return PngSize(bytes);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") return JpegSize(bytes);
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return WebpSize(bytes);
    return std::nullopt;
}

}  // namespace tolvani::engine
