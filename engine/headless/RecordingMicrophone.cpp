/*
 * Plays the part of a microphone with a queue of prepared samples. Feeding fills fed_, Advance
 * moves samples from there to captured_ at the capture rate, and TakeSamples hands them to the
 * caller. Stop discards what was captured but leaves the fed queue for the next capture.
 */
#include "engine/headless/RecordingMicrophone.h"

#include <cmath>

#include "engine/WavFile.h"

namespace tolvani::engine {

bool RecordingMicrophone::OpenDevice(int sampleRate, std::string& error) {
    if (!devicePresent_) {
        error = "no input device";
        return false;
    }
    // The rates are compared only while fed samples still wait; an empty queue fits any rate.
    if (fedRate_ != 0 && !fed_.empty() && fedRate_ != sampleRate) {
        error = "the fed sound is at " + std::to_string(fedRate_) + " Hz, capture at " + std::to_string(sampleRate);
        return false;
    }
    capturing_ = true;
    carry_ = 0;
    return true;
}

void RecordingMicrophone::Stop() {
    capturing_ = false;
    captured_.clear();
}

std::vector<std::int16_t> RecordingMicrophone::TakeSamples() {
    std::vector<std::int16_t> out;
    // The swap leaves captured_ empty, so a sample is handed out once.
    out.swap(captured_);
    return out;
}

std::string RecordingMicrophone::FeedFromFile(const std::string& path) {
    std::string error;
    auto audio = ReadPcmFile(path, capturing_ ? SampleRate() : 16000, &error);
    if (!audio) return error;
    std::vector<std::int16_t> mono;
    if (audio->channels == 2) {
        // The sum is made in int, so two loud samples cannot overflow before halving.
        for (std::size_t i = 0; i + 1 < audio->samples.size(); i += 2)
            mono.push_back(static_cast<std::int16_t>((audio->samples[i] + audio->samples[i + 1]) / 2));
    } else {
        mono = std::move(audio->samples);
    }
    if (capturing_ && audio->sampleRate != SampleRate())
        return "the file is at " + std::to_string(audio->sampleRate) + " Hz, capture at " + std::to_string(SampleRate());
    Feed(mono, audio->sampleRate);
    return {};
}

void RecordingMicrophone::Feed(const std::vector<std::int16_t>& samples, int sampleRate) {
    fedRate_ = sampleRate;
    fed_.insert(fed_.end(), samples.begin(), samples.end());
}

void RecordingMicrophone::Advance(double seconds) {
    if (!capturing_) return;
    // At 16000 Hz a step of 1/60 s is 266.67 samples: 266 move now, 0.67 is carried, and the next
    // step moves 267.
    const double exact = seconds * SampleRate() + carry_;
    const auto count = static_cast<std::size_t>(std::floor(exact));
    carry_ = exact - static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        captured_.push_back(fed_.empty() ? std::int16_t{0} : fed_.front());
        if (!fed_.empty()) fed_.pop_front();
    }
    const auto limit = static_cast<std::size_t>(SampleRate() * kMaximumBufferedSeconds);
    // The oldest samples are dropped, so a slow reader gets the latest sound.
    if (captured_.size() > limit) captured_.erase(captured_.begin(), captured_.begin() + static_cast<long>(captured_.size() - limit));
}

}  // namespace tolvani::engine
