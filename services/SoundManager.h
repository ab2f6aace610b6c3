#pragma once
// Every sound of the app, and the app's master sound switch.
//
// One SoundManager lives in the app root for the whole run and is reached through Instance().
// Each cue sets its channel's clip and plays it from the beginning, replacing what that channel
// was playing; different channels play at the same time. A second SoundManager (a scene that
// carries its own copy) never becomes the instance: it creates no channels and ignores every
// call, so only one set of sounds ever plays.
//
// Clips are names of files in assets/sounds (NAME.ogg), made by scripts/make-sounds.sh:
//   ClickSounds   tap          the button tap
//   clipDice      dice         a dice roll
//   clipMove      move         one token step
//   clipKill      kill         a token knocked home
//   clipHome      home         a token reaching home
//   clipYourTurn  your_turn    chime and "Your turn!"
//   clipOtherTurn other_turn   chime for another player's turn
//   clipclock     clock        one second of tick-tock, looped by the turn timer
//   clipOhNo      oh_no        "Oh no!"
//   clipSoGood    so_good      "So good!"
//   clipBeQuick   be_quick     "Be quick!"
//   clipYouMissit you_missed_it "You missed it!"
//   clipTokenTurn token_turn   "Move your token."
//   music         music        the background loop
//
// Every cue is recorded in the event log as ("sound", cue name) when its sound starts or its
// channel pauses, with the channel, clip, action ("play" or "pause"), channel volume and master
// volume beside it, so automation can hear what a player would. The master switch is recorded
// as ("sound-master", on or off).
//
// Contract: frame thread only. The audio system, the runner and the store must outlive it.

#include <memory>
#include <string>

#include "engine/Audio.h"
#include "engine/KeyValueStore.h"
#include "engine/Routine.h"

namespace tolvani {

class SoundManager {
public:
    SoundManager(engine::AudioSystem& audio, engine::RoutineRunner& runner, engine::KeyValueStore& store);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The live sound manager, or null before the first one is made and after it is gone.
    static SoundManager* Instance();
    // The master sound switch: on means master volume 1, off means 0.
    static inline bool SoundStateMusic = true;

    // The key of the stored switch: a plain integer, 1 on, 0 off, missing reads as on.
    static constexpr const char* SoundStateMusicKey = "SoundStateMusic";
    // Reads the stored switch as the title screen does at its start.
    static bool StoredSoundStateMusic(const engine::KeyValueStore& store);

    void PlayTapSound();
    void PlayDiceSound();
    void PlayPlayerMove();
    void PlayPlayerKill();
    // Plays 0.1 s after the call, on the dice channel.
    void PlayHome();
    void PlayYourTurn();
    void PlayOtherTurn();
    void PlayYouMissIt();
    void Play6Dice1();
    void PlayOhNo();
    void PlayBeQuick();
    void PlayTokenTurn();
    // Starts the looping tick of the turn timer from its beginning.
    void TimerSoundOn();
    // Pauses the tick; the next TimerSoundOn starts it again from the beginning.
    void TimerSoundoff();

    // Sets the switch and the master volume, stores the switch and saves the store.
    void SetSoundStateMusic(bool value);

    // Whether this is the live instance; a later copy is inert.
    bool IsInstance() const { return Instance() == this; }

    // The clips the cues play (names in assets/sounds), set before the cues are used.
    std::string ClickSounds = "tap";
    std::string clipDice = "dice";
    std::string clipMove = "move";
    std::string clipKill = "kill";
    std::string clipHome = "home";
    std::string clipYourTurn = "your_turn";
    std::string clipOtherTurn = "other_turn";
    std::string clipclock = "clock";
    std::string clipOhNo = "oh_no";
    std::string clipSoGood = "so_good";
    std::string clipBeQuick = "be_quick";
    std::string clipYouMissit = "you_missed_it";
    std::string clipTokenTurn = "token_turn";

    // The channels, null in an inert copy.
    std::unique_ptr<engine::AudioChannel> ADSButtons;
    std::unique_ptr<engine::AudioChannel> ADSSling;
    std::unique_ptr<engine::AudioChannel> ADSExtra;
    std::unique_ptr<engine::AudioChannel> ADSPlayerMove;
    std::unique_ptr<engine::AudioChannel> ADSPlayerKill;
    std::unique_ptr<engine::AudioChannel> ADSVocal;
    std::unique_ptr<engine::AudioChannel> ADSClock;
    std::unique_ptr<engine::AudioChannel> BG;

    static constexpr const char* MusicClip = "music";
    static constexpr float MusicVolume = 0.5f;
    static constexpr float YourTurnVolume = 0.2f;
    static constexpr float OtherTurnVolume = 0.7f;
    static constexpr double HomeDelaySeconds = 0.1;

private:
    void Cue(engine::AudioChannel* channel, const char* channelName, const std::string& clip, const char* cueName);
    // One entry in the event log: the cue, and what its channel was asked (play or pause) at
    // which channel volume and master volume.
    void RecordSound(const char* cueName, const char* channelName, const engine::AudioChannel& channel,
                     const char* action) const;

    engine::AudioSystem& audio_;
    engine::RoutineRunner& runner_;
    engine::KeyValueStore& store_;
    // Last, so that the delayed cues end before the channels they play on go.
    engine::TaskOwner tasks_;
};

}  // namespace tolvani
