#pragma once
// Pictures that arrive while the app runs (profile and seat pictures downloaded by URL), kept as
// encoded bytes under a sprite name so that any Image can show them like an asset picture.
//
// A picture is only taken when the decoder reads it: the drawing backend installs one that
// really decodes; without one (headless runs) the bytes must carry a PNG, JPEG or WebP signature.
// Frame thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tolvani::engine {

class PictureStore {
public:
    using Decoder = std::function<bool(const std::string& bytes)>;

    // Stores or replaces the picture; false, and nothing changed, when the bytes are not one.
    bool Put(const std::string& name, std::string bytes);
    // The bytes, or nullptr when no picture has that name.
    const std::string* Find(const std::string& name) const;
    // Counts the replacements of a name, so a drawing backend knows when to decode again.
    std::uint64_t Generation(const std::string& name) const;
    void SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

    static bool HasPictureSignature(const std::string& bytes);
    // A sprite name for a picture address: stable, and free of the address's own characters.
    static std::string NameForUrl(const std::string& url);

private:
    struct Entry {
        std::string bytes;
        std::uint64_t generation = 0;
    };
    std::map<std::string, Entry> pictures_;
    Decoder decoder_;
};

}  // namespace tolvani::engine
