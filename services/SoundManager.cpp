/*
 * Plays the game's cues on separate audio channels and ties the master volume to a stored on/off
 * switch. The first object constructed claims liveInstance, creates the channels and starts the
 * music; calls that need a channel or the store check IsInstance() first. Cues pass through Cue(),
 * which sets the clip, plays it and then records what the channel reports. Switching sound off
 * lowers the master volume to 0 and leaves the channels running.
 */
#include "services/SoundManager.h"

#include <charconv>

#include "engine/EventLog.h"
#include "engine/Log.h"

namespace tolvani {

namespace {

// Not owning. It is claimed in the constructor alone, so an inert copy is not promoted when the
// live manager goes; a manager built after that can claim it.
SoundManager* liveInstance = nullptr;

}  // namespace

SoundManager::SoundManager(engine::AudioSystem& audio, engine::RoutineRunner& runner, engine::KeyValueStore& store)
    : audio_(audio), runner_(runner), store_(store) {
    // Returning here leaves the channel pointers null, which is why methods test IsInstance()
    // before they dereference one.
    if (liveInstance) {
        engine::Log::Debug("a second SoundManager was made; it stays silent");
        return;
    }
    liveInstance = this;

    ADSButtons = audio_.CreateChannel("ADSButtons");
    ADSSling = audio_.CreateChannel("ADSSling");
    ADSExtra = audio_.CreateChannel("ADSExtra");
    ADSPlayerMove = audio_.CreateChannel("ADSPlayerMove");
    ADSPlayerKill = audio_.CreateChannel("ADSPlayerKill");
    ADSVocal = audio_.CreateChannel("ADSVocal");
    ADSClock = audio_.CreateChannel("ADSClock");
    BG = audio_.CreateChannel("BG");

    // The stored switch is applied before the music starts, so a player who turned sound off
    // hears nothing at start-up either. The title screen applies it again once it runs.
    SoundStateMusic = StoredSoundStateMusic(store_);
    audio_.SetMasterVolume(SoundStateMusic ? 1.0f : 0.0f);

    BG->SetClip(MusicClip);
    BG->SetLoop(true);
    BG->SetVolume(MusicVolume);
    // Started even when the switch is off, because SetSoundStateMusic() changes the master volume
    // and does not start the loop.
    BG->Play();
}

SoundManager::~SoundManager() {
    // An inert copy must leave the pointer to the live manager alone when it goes.
    if (IsInstance()) liveInstance = nullptr;
}

SoundManager* SoundManager::Instance() { return liveInstance; }

// "0" gives false, and "1" or "-3" gives true. "0x" stops at the x, so last != end and the result
// is true; empty or overflowing text also gives true through error.
bool SoundManager::StoredSoundStateMusic(const engine::KeyValueStore& store) {
    const std::optional<std::string> stored = store.Get(SoundStateMusicKey);
    if (!stored) return true;
    int value = 1;
    const char* end = stored->data() + stored->size();
    auto [last, error] = std::from_chars(stored->data(), end, value);
    // Anything but a whole integer reads as the default, sound on.
    if (error != std::errc() || last != end) return true;
    return value != 0;
}

void SoundManager::Cue(engine::AudioChannel* channel, const char* channelName, const std::string& clip,
                       const char* cueName) {
    if (!IsInstance()) return;
    channel->SetClip(clip);
    channel->Play();
    RecordSound(cueName, channelName, *channel, "play");
}

// Volumes are read at the moment of the call, so callers act on the channel first and record
// afterwards.
void SoundManager::RecordSound(const char* cueName, const char* channelName, const engine::AudioChannel& channel,
                               const char* action) const {
    engine::EventLog::Instance().Record("sound", std::string(cueName),
                                        {{"channel", channelName},
                                         {"clip", channel.Clip()},
                                         {"action", action},
                                         {"volume", channel.Volume()},
                                         {"master", audio_.MasterVolume()}});
}

void SoundManager::PlayTapSound() { Cue(ADSButtons.get(), "ADSButtons", ClickSounds, "PlayTapSound"); }
void SoundManager::PlayDiceSound() { Cue(ADSSling.get(), "ADSSling", clipDice, "PlayDiceSound"); }
void SoundManager::PlayPlayerMove() { Cue(ADSPlayerMove.get(), "ADSPlayerMove", clipMove, "PlayPlayerMove"); }
void SoundManager::PlayPlayerKill() { Cue(ADSPlayerKill.get(), "ADSPlayerKill", clipKill, "PlayPlayerKill"); }

// Shares ADSSling with the dice, so a roll still sounding when the delay ends is replaced.
// clipHome is read when the delayed call runs, not when it is scheduled.
void SoundManager::PlayHome() {
    if (!IsInstance()) return;
    // Owned by this manager, so the delayed call dies with it.
    runner_.Delay(HomeDelaySeconds, [this] { Cue(ADSSling.get(), "ADSSling", clipHome, "PlayHome"); }, &tasks_);
}

// ADSExtra is shared with PlayOtherTurn() at another volume (0.2 here, 0.7 there), so both set it
// before playing or they would inherit the other's level.
void SoundManager::PlayYourTurn() {
    if (!IsInstance()) return;
    ADSExtra->SetVolume(YourTurnVolume);
    Cue(ADSExtra.get(), "ADSExtra", clipYourTurn, "PlayYourTurn");
}

void SoundManager::PlayOtherTurn() {
    if (!IsInstance()) return;
    ADSExtra->SetVolume(OtherTurnVolume);
    Cue(ADSExtra.get(), "ADSExtra", clipOtherTurn, "PlayOtherTurn");
}

// The five spoken cues share ADSVocal, so a new phrase replaces one still being spoken instead of
// overlapping it.
void SoundManager::PlayYouMissIt() { Cue(ADSVocal.get(), "ADSVocal", clipYouMissit, "PlayYouMissIt"); }
void SoundManager::Play6Dice1() { Cue(ADSVocal.get(), "ADSVocal", clipSoGood, "Play6Dice1"); }
void SoundManager::PlayOhNo() { Cue(ADSVocal.get(), "ADSVocal", clipOhNo, "PlayOhNo"); }
void SoundManager::PlayBeQuick() { Cue(ADSVocal.get(), "ADSVocal", clipBeQuick, "PlayBeQuick"); }
void SoundManager::PlayTokenTurn() { Cue(ADSVocal.get(), "ADSVocal", clipTokenTurn, "PlayTokenTurn"); }

void SoundManager::TimerSoundOn() {
    if (!IsInstance()) return;
    ADSClock->SetLoop(true);
    Cue(ADSClock.get(), "ADSClock", clipclock, "TimerSoundOn");
}

// The pause is recorded even if the clock was not running, so a log can hold a pause without a
// matching play.
void SoundManager::TimerSoundoff() {
    if (!IsInstance()) return;
    ADSClock->Pause();
    RecordSound("TimerSoundoff", "ADSClock", *ADSClock, "pause");
}

// The event follows the volume change so that its "master" value is the new one. If saving fails,
// the switch still holds for this run.
void SoundManager::SetSoundStateMusic(bool value) {
    if (!IsInstance()) return;
    SoundStateMusic = value;
    audio_.SetMasterVolume(value ? 1.0f : 0.0f);
    engine::EventLog::Instance().Record("sound-master", nlohmann::json(value), {{"master", audio_.MasterVolume()}});
    store_.Set(SoundStateMusicKey, value ? "1" : "0");
    if (!store_.Save()) engine::Log::Warning("the sound setting could not be saved");
}

}  // namespace tolvani
