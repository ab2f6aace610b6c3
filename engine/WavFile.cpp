/*
 * Turns WAV or headerless sample files into 16-bit samples in memory and writes such samples back
 * as WAV. ReadPcmFile loads the file and picks the route by its name; ParseWav walks the chunks
 * until it meets the data, which has to come after the format. Numbers are put together byte by
 * byte, so the result does not depend on the machine's byte order. Refusals go through one helper
 * that fills the optional error text and returns nothing.
 */
#include "engine/WavFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tolvani::engine {
namespace {

constexpr std::size_t kMaximumFileBytes = 64u << 20;

// The caller must have checked that four bytes exist from `at`. The cast through unsigned char
// stops bytes of 0x80 and above from being sign-extended into the higher bits.
std::uint32_t Le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::vector<std::int16_t> Samples(const std::string& bytes, std::size_t from, std::size_t count) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(Le16(bytes, from + 2 * i));
    return out;
}

std::optional<PcmAudio> Refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::optional<PcmAudio> ParseWav(const std::string& bytes, std::string* error) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return Refuse(error, "not a WAV file");
    PcmAudio audio;
    bool haveFormat = false;
    std::size_t at = 12;
    // A chunk's id and size take eight bytes; having them also keeps bytes.size() - body from
    // wrapping around.
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint64_t size = Le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            // A data chunk cut short (a recording that was stopped) keeps what is there.
            if (id != "data") return Refuse(error, "WAV chunk '" + id + "' runs past the end of the file");
        }
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - body));
        if (id == "fmt ") {
            // Fields up to offset 15 are read, so 16 bytes are the minimum; a longer format chunk
            // is accepted and its rest skipped.
            if (available < 16) return Refuse(error, "WAV format chunk too short");
            const std::uint16_t format = Le16(bytes, body);
            audio.channels = Le16(bytes, body + 2);
            audio.sampleRate = static_cast<int>(Le32(bytes, body + 4));
            const std::uint16_t bits = Le16(bytes, body + 14);
            if (format != 1 || bits != 16) return Refuse(error, "only 16-bit integer PCM WAV files are read");
            if (audio.channels < 1 || audio.channels > 2) return Refuse(error, "WAV files of one or two channels only");
            if (audio.sampleRate < 8000 || audio.sampleRate > 192000) return Refuse(error, "WAV sample rate out of range");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return Refuse(error, "WAV data before its format");
            // An odd last byte is dropped: 7 available bytes give 3 samples. Chunks after the data
            // are not looked at.
            audio.samples = Samples(bytes, body, available / 2);
            return audio;
        }
        // Chunks are padded to an even length: a 5-byte body moves on by 6.
        at = body + available + (available & 1);
    }
    return Refuse(error, haveFormat ? "WAV file without data" : "WAV file without a format");
}

std::optional<PcmAudio> ReadPcmFile(const std::string& path, int rawRate, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Refuse(error, "cannot read " + path);
    std::string bytes;
    // One byte more than the limit is asked for, so a file of exactly 64 MB passes and a larger
    // one is noticed without reading all of it.
    bytes.resize(kMaximumFileBytes + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaximumFileBytes) return Refuse(error, path + " is larger than 64 MB");
    // The endings are case-sensitive; a file with another name is parsed as WAV.
    const bool raw = path.size() > 4 && (path.ends_with(".pcm") || path.ends_with(".raw"));
    if (!raw) return ParseWav(bytes, error);
    PcmAudio audio;
    audio.sampleRate = rawRate;
    audio.channels = 1;
    audio.samples = Samples(bytes, 0, bytes.size() / 2);
    return audio;
}

bool WriteWav(const std::string& path, const PcmAudio& audio) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
    std::string out = "RIFF";
    // 36 is the 4 bytes of WAVE, the 24 of the format chunk and the 8 of the data header. 100
    // samples give 236.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(audio.channels));
    Put32(out, static_cast<std::uint32_t>(audio.sampleRate));
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    Put32(out, static_cast<std::uint32_t>(audio.sampleRate * audio.channels * 2));
    Put16(out, static_cast<std::uint16_t>(audio.channels * 2));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (std::int16_t s : audio.samples) Put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace tolvani::engine
