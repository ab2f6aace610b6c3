/*
 * Checks, decodes and keeps pictures by name, either at once or through a worker thread. A
 * background job moves from jobs_ to the worker, then to finished_, and Poll puts its result into
 * pictures_. The mutex covers the two queues and stopping_; pictures_ is used without it, because
 * the worker never touches the map. The decoder has to be installed before the first background
 * job, since the worker takes its copy when it starts.
 */
#include "engine/PictureStore.h"

#include <cstdio>

#include "engine/PictureHeader.h"

namespace tolvani::engine {

PictureStore::~PictureStore() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep. The lock is released before the join, because the worker
        // needs it to leave its loop. A decode under way is waited for; jobs still queued are
        // dropped and their `done` is not called.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool PictureStore::HasPictureSignature(const std::string& bytes) {
    auto startsWith = [&](std::string_view prefix, std::size_t at = 0) {
        return bytes.size() >= at + prefix.size() && std::string_view(bytes).substr(at, prefix.size()) == prefix;
    };
    return startsWith("\x89PNG\r\n\x1a\n") || startsWith("\xff\xd8\xff") || (startsWith("RIFF") && startsWith("WEBP", 8));
}

// Each side is tested on its own: 4096 by 4096 passes, 4097 by 1 does not.
bool PictureStore::AcceptableSize(const std::string& bytes) {
    const std::optional<PictureSize> size = ReadPictureSize(bytes);
    return size && size->width <= kMaxSide && size->height <= kMaxSide;
}

std::string PictureStore::NameForUrl(const std::string& url) {
    // FNV-1a: short, stable across runs, and never a path.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    // The padding to 16 digits gives every name the same length, 23 characters, well within the
    // buffer.
    std::snprintf(name, sizeof name, "remote/%016llx", static_cast<unsigned long long>(hash));
    return name;
}

void PictureStore::Store(const std::string& name, std::string bytes, std::shared_ptr<const DecodedPicture> decoded) {
    Entry& entry = pictures_[name];
    entry.bytes = std::move(bytes);
    entry.decoded = std::move(decoded);
    // A new entry starts at 0, so the first picture of a name has generation 1, and Generation can
    // return 0 for a name that is not there.
    ++entry.generation;
}

bool PictureStore::Put(const std::string& name, std::string bytes) {
    if (bytes.empty() || !AcceptableSize(bytes)) return false;
    std::shared_ptr<const DecodedPicture> decoded;
    if (decoder_) {
        decoded = decoder_(bytes);
        // Returning before Store leaves an earlier picture of this name, and its generation, as
        // they were.
        if (!decoded) return false;
    } else if (!HasPictureSignature(bytes)) {
        return false;
    }
    Store(name, std::move(bytes), std::move(decoded));
    return true;
}

void PictureStore::PutInBackground(const std::string& name, std::string bytes, Done done) {
    if (bytes.empty() || !AcceptableSize(bytes)) {
        // This call comes before the lock is taken, so `done` may itself queue another picture.
        if (done) done(false);
        return;
    }
    Job job{name, std::move(bytes), std::move(done), nullptr};
    std::lock_guard lock(mutex_);
    if (!decoder_) {
        // Nothing to decode: the header was the check, and the answer still comes at a frame.
        finished_.push_back(std::move(job));
        return;
    }
    jobs_.push_back(std::move(job));
    // The worker keeps the decoder it started with: the backend sets it once, before any job.
    if (!worker_.joinable()) worker_ = std::thread([this, decoder = decoder_] { Work(decoder); });
    wake_.notify_one();
}

void PictureStore::Work(const Decoder& decoder) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping as well as after waking, so a job queued before
        // the worker got here is not missed.
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job has left the queue and belongs to the worker alone, so decoding needs no lock,
        // and the frame thread can queue and poll meanwhile.
        lock.unlock();
        job.decoded = decoder(job.bytes);
        lock.lock();
        finished_.push_back(std::move(job));
    }
}

void PictureStore::Poll() {
    std::vector<Job> finished;
    {
        std::lock_guard lock(mutex_);
        if (finished_.empty()) return;
        // Taking the whole batch out lets the callbacks run unlocked. A `done` that calls
        // PutInBackground would otherwise wait for a mutex its own thread holds. Jobs that finish
        // during the loop are left for the next Poll.
        finished.swap(finished_);
    }
    for (Job& job : finished) {
        const bool stored = job.decoded || (!decoder_ && HasPictureSignature(job.bytes));
        if (stored) Store(job.name, std::move(job.bytes), std::move(job.decoded));
        if (job.done) job.done(stored);
    }
}

const std::string* PictureStore::Find(const std::string& name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second.bytes;
}

// The entry's shared_ptr keeps these pixels alive, not the returned pointer: storing the same name
// again can free them, so look them up anew after a Put or Poll.
const DecodedPicture* PictureStore::Decoded(const std::string& name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : it->second.decoded.get();
}

std::uint64_t PictureStore::Generation(const std::string& name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? 0 : it->second.generation;
}

}  // namespace tolvani::engine
