#pragma once
// Reading and writing plain 16-bit PCM WAV files, for feeding recorded voice into tests and
// keeping what was played. Anything but 16-bit integer PCM with one or two channels is refused
// with an error text; a file is never trusted for its sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvani::engine {

struct PcmAudio {
    int sampleRate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples;  // interleaved
};

// Reads a WAV file, or a headerless .pcm/.raw file of 16-bit little-endian mono samples at
// `rawRate`. Returns nothing and an error text when the file is not one of those.
std::optional<PcmAudio> ReadPcmFile(const std::string& path, int rawRate, std::string* error = nullptr);
// Parses WAV bytes already in memory.
std::optional<PcmAudio> ParseWav(const std::string& bytes, std::string* error = nullptr);
bool WriteWav(const std::string& path, const PcmAudio& audio);

}  // namespace tolvani::engine
