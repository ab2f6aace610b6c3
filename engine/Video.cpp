/*
 * Passes decoded pictures to a weakly held Image and runs the end-of-clip handler.
 */
#include "engine/Video.h"

#include "engine/Elements.h"

#include <atomic>

namespace tolvani::engine {

std::uint64_t VideoFrame::NextSerial() {
    static std::atomic<std::uint64_t> next{0};
    // The first serial is 1, which keeps 0 for frames that were never numbered.
    return ++next;
}

void VideoPlayer::SetTarget(Image* target) {
    target_ = Weak<Image>(target);
    if (target) target->videoScreen = true;
}

void VideoPlayer::Publish(std::shared_ptr<const VideoFrame> frame) {
    if (Image* image = target_.Get()) image->videoFrame = std::move(frame);
}

void VideoPlayer::NotifyEnd() {
    if (!onEnd) return;
    auto handler = onEnd;
    handler();
}

}  // namespace tolvani::engine
