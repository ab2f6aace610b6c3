#pragma once
// Picture bombs for the tests, made on the spot (never stored): whole, valid files of huge
// pictures that weigh little, as an attacker would send them.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvani::testing {

inline std::uint32_t PngCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline void PutBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

inline void PutPngChunk(std::string& png, const char* type, const std::string& data) {
    const std::string chunk = type + data;
    PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    png += chunk;
    PutBigEndian32(png, PngCrc(chunk));
}

// A grey PNG of width x height black pixels: about 4 KB a megapixel, since deflate packs the
// rows of zeros. Empty if zlib fails.
inline std::string PngBomb(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    PutPngChunk(png, "IHDR", header);
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) return {};
    const std::string row(width + 1, '\0');  // the filter byte and the pixels
    std::string compressed;
    std::vector<unsigned char> buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    PutPngChunk(png, "IDAT", compressed);
    PutPngChunk(png, "IEND", "");
    return png;
}

}  // namespace tolvani::testing
