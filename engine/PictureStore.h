#pragma once
// Pictures that arrive while the app runs (profile and seat pictures downloaded by URL), kept
// under a sprite name so that any Image can show them like an asset picture.
//
// A picture is refused from its header, before anything is decoded, when it is not a PNG, JPEG
// or WebP or is larger than kMaxSide pixels a side. The drawing backend installs a decoder that
// turns the bytes into pixels (scaled down as it likes); without one (headless runs) the header
// decides. PutInBackground decodes on a worker thread and hands the picture back once, at the
// next Poll on the frame thread; Put decodes at once (for pictures made by the game itself).
// Frame thread only, but for the decoder, which runs on the worker.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvani::engine {

// Pixels as the drawing backend decoded them: RGBA, 8 bits a channel, rows without padding.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class PictureStore {
public:
    static constexpr int kMaxSide = 4096;

    // Null when the bytes do not decode. Called on the worker thread for PutInBackground.
    using Decoder = std::function<std::shared_ptr<const DecodedPicture>(const std::string& bytes)>;
    using Done = std::function<void(bool stored)>;

    PictureStore() = default;
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Stores or replaces the picture; false, and nothing changed, when the bytes are not one.
    bool Put(const std::string& name, std::string bytes);
    // The same, decoded off the frame thread: `done` is called once, at a later Poll (or at once
    // when the header refuses the bytes), and the picture is in the store by then.
    void PutInBackground(const std::string& name, std::string bytes, Done done);
    // Takes the pictures decoded since the last call into the store and calls their `done`.
    void Poll();
    // The bytes, or nullptr when no picture has that name.
    const std::string* Find(const std::string& name) const;
    // The decoder's pixels, or nullptr when there is no decoder or no such picture.
    const DecodedPicture* Decoded(const std::string& name) const;
    // Counts the replacements of a name, so a drawing backend knows when to decode again.
    std::uint64_t Generation(const std::string& name) const;
    void SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

    static bool HasPictureSignature(const std::string& bytes);
    // Whether the header gives a size this store takes.
    static bool AcceptableSize(const std::string& bytes);
    // A sprite name for a picture address: stable, and free of the address's own characters.
    static std::string NameForUrl(const std::string& url);

private:
    struct Entry {
        std::string bytes;
        std::shared_ptr<const DecodedPicture> decoded;
        std::uint64_t generation = 0;
    };
    struct Job {
        std::string name;
        std::string bytes;
        Done done;
        std::shared_ptr<const DecodedPicture> decoded;
    };
    void Store(const std::string& name, std::string bytes, std::shared_ptr<const DecodedPicture> decoded);
    void Work(const Decoder& decoder);

    std::map<std::string, Entry> pictures_;
    Decoder decoder_;

    // Between the frame thread and the worker, which is started with the first background job.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Job> finished_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tolvani::engine
