/*
 * Draws the default profile picture pixel by pixel and encodes it as a PNG in memory. Build
 * collects the rows from PixelAt, wraps them in a zlib stream and writes the three chunks a
 * minimal PNG needs, in their required order. DefaultProfilePicture keeps the result for later
 * calls.
 */
#include "ui/DefaultPicture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tolvani {

namespace {

// Width and height in pixels. The figure in PixelAt uses fixed pixel offsets and radii, so
// changing this resizes the tile but not the figure.
constexpr int kSide = 128;

// The CRC-32 that PNG prescribes, taken a byte at a time through a table built on the first call.
// Both the all-ones start and the final inversion are part of the standard.
std::uint32_t Crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The length counts the data alone, while the checksum covers type and data. `type` must have at
// least four characters.
void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBigEndian(png, Crc32(typed));
}

// zlib with stored (uncompressed) blocks: the picture is small, and no compressor is needed.
std::string ZlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets its final block. The picture's 65664
    // raw bytes exceed the 16-bit block length and make two blocks, 65535 and 129.
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        // Length, then its complement, each low byte first: 129 gives 81 00 7e ff.
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, stored high byte first, unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Measures from pixel centres, hence the 0.5, with y growing downwards. The tile test comes first,
// so it also trims the shoulders to the round edge.
Rgba PixelAt(int x, int y) {
    const double cx = x + 0.5 - kSide / 2.0, cy = y + 0.5 - kSide / 2.0;
    const double radius = kSide / 2.0;
    if (cx * cx + cy * cy > radius * radius) return {0, 0, 0, 0};
    const Rgba tile{0x3b, 0x5b, 0x9a, 0xff};
    const Rgba figure{0xe8, 0xee, 0xf8, 0xff};
    // Head: a disc above the centre; shoulders: the top of a wide disc at the bottom.
    const double hx = cx, hy = cy + 14;
    // The head covers y 26 to 74 and the shoulders begin at 76, leaving a thin strip of tile
    // between them.
    if (hx * hx + hy * hy < 24.0 * 24.0) return figure;
    const double sx = cx, sy = cy - 58;
    if (sx * sx + sy * sy < 46.0 * 46.0) return figure;
    return tile;
}

std::string Build() {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(kSide) * (kSide * 4 + 1));
    for (int y = 0; y < kSide; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < kSide; ++x) {
            const Rgba p = PixelAt(x, y);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
            raw.push_back(static_cast<char>(p.a));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, kSide);
    PutBigEndian(header, kSide);
    // The explicit length is needed because the text holds zero bytes, which would otherwise end
    // it early.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", ZlibStored(raw));
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace

const std::string& DefaultProfilePicture() {
    static const std::string bytes = Build();
    return bytes;
}

}  // namespace tolvani
