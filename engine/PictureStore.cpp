/*
 * Put admits bytes only after the decoder, or the signature check in its absence, has accepted
 * them. It then replaces the entry and raises its generation.
 */
#include "engine/PictureStore.h"

#include <cstdio>

namespace tolvani::engine {

bool PictureStore::HasPictureSignature(const std::string& bytes) {
    auto startsWith = [&](std::string_view prefix, std::size_t at = 0) {
        return bytes.size() >= at + prefix.size() && std::string_view(bytes).substr(at, prefix.size()) == prefix;
    };
    // In a WebP file four size bytes stand between "RIFF" and "WEBP", hence offset 8. The length
    // test runs before substr, which throws when the offset lies past the end.
    return startsWith("\x89PNG\r\n\x1a\n") || startsWith("\xff\xd8\xff") || (startsWith("RIFF") && startsWith("WEBP", 8));
}

std::string PictureStore::NameForUrl(const std::string& url) {
    // FNV-1a: short, stable across runs, and never a path.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "remote/%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool PictureStore::Put(const std::string& name, std::string bytes) {
    const bool readable = decoder_ ? decoder_(bytes) : HasPictureSignature(bytes);
    if (bytes.empty() || !readable) return false;
    Entry& entry = pictures_[name];
    entry.bytes = std::move(bytes);
    // The first Put gives 1 and a replacement 2, so 0 from Generation means no such picture.
    ++entry.generation;
    return true;
}

const std::string* PictureStore::Find(const std::string& name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second.bytes;
}

std::uint64_t PictureStore::Generation(const std::string& name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? 0 : it->second.generation;
}

}  // namespace tolvani::engine
