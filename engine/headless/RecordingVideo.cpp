/*
 * Plays video clips as a position that moves with the time passed to Update, and logs each change
 * of state. CreatePlayer hands every player the shared live list and copies of the current probe
 * and picture source. Open must succeed before Play has an effect; after that Update adds the
 * elapsed time until the clip loops or ends. Both a natural end and FinishPlaying go through End,
 * which notifies the listener.
 */
#include "engine/headless/RecordingVideo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/EventLog.h"

namespace tolvani::engine {

namespace {

class RecordingVideoPlayer final : public VideoPlayer {
public:
    RecordingVideoPlayer(std::shared_ptr<RecordingVideoSystem::Shared> shared, RecordingVideoSystem::Probe probe,
                         RecordingVideoSystem::PictureSource pictures)
        : shared_(std::move(shared)), probe_(std::move(probe)), pictureSource_(std::move(pictures)) {
        // The list holds raw pointers, so the destructor has to take this one out again.
        shared_->live.push_back(this);
    }
    ~RecordingVideoPlayer() override { std::erase(shared_->live, this); }

    bool Open(const std::string& path) override {
        // Runs before file_ changes, so a "stop" event still names the old clip.
        Stop();
        prepared_ = false;
        file_ = path;
        facts_ = {};
        std::ifstream probeOpen(path, std::ios::binary);
        if (!probeOpen) {
            error_ = "cannot read " + path;
        } else if (probe_) {
            // A probe that fails without a reason gets a general error text; with no probe, a file
            // that can be read is enough.
            std::string why;
            if (auto facts = probe_(path, why))
                facts_ = *facts, error_.clear();
            else
                error_ = why.empty() ? "not a video: " + path : why;
        } else {
            error_.clear();
        }
        prepared_ = error_.empty();
        pictures_.reset();
        if (prepared_ && pictureSource_) {
            pictures_ = pictureSource_();
            // Without its pictures the clip still plays its length: only the screenshots miss it.
            if (pictures_ && !pictures_->Open(path)) pictures_.reset();
        }
        Record("open", {{"ok", prepared_}, {"error", error_}, {"duration", facts_.duration}});
        return prepared_;
    }
    const std::string& Error() const override { return error_; }
    bool IsPrepared() const override { return prepared_; }
    void Play() override {
        if (!prepared_ || playing_) return;
        // Playing a clip that has ended starts it again, as a phone's player does.
        if (facts_.duration > 0 && position_ >= facts_.duration) position_ = 0;
        playing_ = true;
        started_ = false;  // time counts from the next update, not from when it last played
        if (pictures_) pictures_->Play();
        Record("play");
    }
    void Pause() override {
        if (!playing_) return;
        playing_ = false;
        if (pictures_) pictures_->Pause();
        Record("pause");
    }
    void Stop() override {
        // Does nothing for a player already idle at the start, so no event is logged; a paused or
        // ended clip is still rewound.
        if (!playing_ && position_ == 0) return;
        playing_ = false;
        position_ = 0;
        if (pictures_) pictures_->Stop();
        Record("stop");
    }
    void SetLoop(bool loop) override {
        loop_ = loop;
        if (pictures_) pictures_->SetLoop(loop);
    }
    bool IsPlaying() const override { return playing_; }
    double Duration() const override { return facts_.duration; }
    double Position() const override { return position_; }
    int Width() const override { return facts_.width; }
    int Height() const override { return facts_.height; }

    void Update(double now) override {
        // The first update after Play adds nothing. If Play is followed by updates at 15.00 and
        // 15.02, the position grows by 0 and then 0.02. A time earlier than the last one counts as
        // zero, so the position never runs backwards here.
        const double step = started_ ? std::max(0.0, now - last_) : 0.0;
        started_ = true;
        last_ = now;
        // Done before the playing check, so a changed target reaches the picture player even while
        // the clip is paused.
        if (pictures_) {
            if (pictures_->Target() != Target()) pictures_->SetTarget(Target());
            pictures_->Update(now);
        }
        if (!playing_) return;
        position_ += step;
        if (facts_.duration <= 0 || position_ < facts_.duration) return;
        if (loop_) {
            // Keeps the overshoot: a 10 second clip that reaches 10.01 goes on from 0.01. A step
            // spanning several rounds logs one "loop".
            position_ = std::fmod(position_, facts_.duration);
            Record("loop");
            return;
        }
        End();
    }
    void FinishNow() override {
        if (playing_) End();
    }

private:
    void End() {
        playing_ = false;
        if (pictures_) pictures_->Pause();
        // Sets the position to exactly the duration, dropping any overshoot, which is also what
        // makes a later Play start over.
        position_ = facts_.duration;
        Record("end");
        // Must stay last: the handler may destroy this player, so no member is touched after it,
        // here or in Update and FinishNow. It also finds the clip already stopped and may play it
        // again.
        NotifyEnd();
    }
    // Logs the file name without its folder and the position to the millisecond, so 1.23456
    // becomes 1.235.
    void Record(const char* action, nlohmann::json more = nlohmann::json::object()) {
        more["action"] = action;
        more["file"] = std::filesystem::path(file_).filename().string();
        more["position"] = std::round(position_ * 1000.0) / 1000.0;
        EventLog::Instance().Record("video", more);
    }

    std::shared_ptr<RecordingVideoSystem::Shared> shared_;
    RecordingVideoSystem::Probe probe_;
    RecordingVideoSystem::PictureSource pictureSource_;
    std::unique_ptr<VideoPlayer> pictures_;
    std::string file_;
    std::string error_ = "nothing opened";
    VideoFacts facts_;
    bool prepared_ = false;
    bool playing_ = false;
    bool loop_ = false;
    bool started_ = false;
    double last_ = 0;
    double position_ = 0;
};

}  // namespace

// The probe and picture source are copied, so setting new ones affects only players created later.
std::unique_ptr<VideoPlayer> RecordingVideoSystem::CreatePlayer() {
    return std::make_unique<RecordingVideoPlayer>(shared_, probe_, pictures_);
}

int RecordingVideoSystem::FinishPlaying() {
    // An end handler may destroy players (or make new ones), so walk a copy and recheck.
    int finished = 0;
    const std::vector<VideoPlayer*> players = shared_->live;
    for (VideoPlayer* player : players) {
        if (std::find(shared_->live.begin(), shared_->live.end(), player) == shared_->live.end()) continue;
        // Checked just before each end, because an earlier handler may have stopped this player;
        // it is then not counted.
        if (!player->IsPlaying()) continue;
        player->FinishNow();
        ++finished;
    }
    return finished;
}

std::vector<VideoPlayer*> RecordingVideoSystem::Players() const { return shared_->live; }

}  // namespace tolvani::engine
