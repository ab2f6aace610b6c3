/*
 * Drives the sound manager against a recording audio backend, a stepped routine runner and an
 * in-memory store, with no real time or sound. The first live manager becomes the process-wide
 * instance and sets up the channels; a cue then starts a clip on a channel and adds an entry to
 * the shared event log. Tests check both ends, the channel state and the log. The instance
 * pointer, the music flag and the log outlive a single test, so the fixture clears the log and
 * builds a new manager each time.
 */
#include "services/SoundManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EventLog.h"
#include "engine/MemoryKeyValueStore.h"
#include "engine/Routine.h"
#include "engine/headless/RecordingAudio.h"

namespace tolvani {
namespace {

using engine::RecordedChannel;
using engine::RecordedStart;

std::vector<std::string> SoundEvents() {
    std::vector<std::string> cues;
    for (const auto& entry : engine::EventLog::Instance().Peek()) {
        // The kind is tested before the detail is read as a string: a "sound-master" entry carries
        // a boolean there, and get<std::string>() would throw on it.
        if (entry.at("kind") == "sound") cues.push_back(entry.at("detail").get<std::string>());
    }
    return cues;
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by the whole process, so entries of earlier tests would otherwise be
        // counted.
        engine::EventLog::Instance().Clear();
        runner.Step(now);
        sound.emplace(audio, runner, store);
        // Drops the start of the background music made during construction, so tests see just the
        // starts they cause.
        audio.ClearStarts();
    }

    // Returns a reference to the recorder's own channel, so a test may hold it and see later
    // changes. A missing channel fails the test but still yields a static default object, since a
    // fatal assertion cannot be used in a function that returns a value.
    const RecordedChannel& ChannelState(const std::string& name) const {
        const RecordedChannel* channel = audio.Channel(name);
        EXPECT_NE(channel, nullptr) << name;
        static const RecordedChannel missing;
        return channel ? *channel : missing;
    }

    // Lets the sounds play on, then runs the frame at the new time, so a sound started by that
    // frame is at its beginning.
    void Advance(double seconds) {
        audio.Advance(seconds);
        now += seconds;
        runner.Step(now);
    }

    double now = 0;
    engine::RecordingAudio audio;
    engine::RoutineRunner runner;
    engine::MemoryKeyValueStore store;
    // Declared last so that it is destroyed first, while the audio, runner and store it works with
    // still exist. Being optional, it can also be ended in the middle of a test.
    std::optional<SoundManager> sound;
};

TEST_F(SoundManagerTest, FirstManagerBecomesTheInstanceAndStartsTheLoopingMusic) {
    EXPECT_EQ(SoundManager::Instance(), &*sound);
    // Together with the eight names looked up below, this count rules out any further channel.
    EXPECT_EQ(audio.ChannelCount(), 8u);
    for (const char* name :
         {"ADSButtons", "ADSSling", "ADSExtra", "ADSPlayerMove", "ADSPlayerKill", "ADSVocal", "ADSClock", "BG"}) {
        EXPECT_NE(audio.Channel(name), nullptr) << name;
    }
    const RecordedChannel& music = ChannelState("BG");
    EXPECT_EQ(music.clip, SoundManager::MusicClip);
    EXPECT_TRUE(music.playing);
    EXPECT_TRUE(music.loop);
    EXPECT_FLOAT_EQ(audio.MasterVolume(), 1.0f);
    EXPECT_TRUE(SoundManager::SoundStateMusic);
}

TEST_F(SoundManagerTest, LaterManagerIsInertAndTheInstanceEndsWithTheFirst) {
    {
        engine::RecordingAudio otherAudio;
        // Shares the runner and store with the live manager but has its own audio, so anything it
        // does would show in one of the checks below.
        SoundManager copy(otherAudio, runner, store);
        EXPECT_EQ(SoundManager::Instance(), &*sound);
        EXPECT_FALSE(copy.IsInstance());
        EXPECT_EQ(otherAudio.ChannelCount(), 0u);
        copy.PlayTapSound();
        copy.PlayHome();
        copy.SetSoundStateMusic(false);
        // Long enough for a delayed home sound to come due, had the copy scheduled one.
        Advance(1);
        EXPECT_TRUE(otherAudio.Starts().empty());
        EXPECT_TRUE(SoundEvents().empty());
        EXPECT_FALSE(store.Has("SoundStateMusic"));
    }
    // The copy going away leaves the live instance alone.
    EXPECT_EQ(SoundManager::Instance(), &*sound);
    sound.reset();
    EXPECT_EQ(SoundManager::Instance(), nullptr);
}

// One row of the cue table: the name expected in the log, the member function to call, and the
// channel, clip and loop flag it should produce.
struct CueCase {
    const char* cue;
    std::function<void(SoundManager&)> play;
    const char* channel;
    const char* clip;
    bool loop;
};

// PlayHome is not in the table because it starts later than its call, and the loop expects a start
// at once. Its delay has a test of its own.
TEST_F(SoundManagerTest, EachCueStartsItsClipOnItsChannelAndIsRecorded) {
    const std::vector<CueCase> cases = {
        {"PlayTapSound", &SoundManager::PlayTapSound, "ADSButtons", "tap", false},
        {"PlayDiceSound", &SoundManager::PlayDiceSound, "ADSSling", "dice", false},
        {"PlayPlayerMove", &SoundManager::PlayPlayerMove, "ADSPlayerMove", "move", false},
        {"PlayPlayerKill", &SoundManager::PlayPlayerKill, "ADSPlayerKill", "kill", false},
        {"PlayYourTurn", &SoundManager::PlayYourTurn, "ADSExtra", "your_turn", false},
        {"PlayOtherTurn", &SoundManager::PlayOtherTurn, "ADSExtra", "other_turn", false},
        {"PlayYouMissIt", &SoundManager::PlayYouMissIt, "ADSVocal", "you_missed_it", false},
        {"Play6Dice1", &SoundManager::Play6Dice1, "ADSVocal", "so_good", false},
        {"PlayOhNo", &SoundManager::PlayOhNo, "ADSVocal", "oh_no", false},
        {"PlayBeQuick", &SoundManager::PlayBeQuick, "ADSVocal", "be_quick", false},
        {"PlayTokenTurn", &SoundManager::PlayTokenTurn, "ADSVocal", "token_turn", false},
        {"TimerSoundOn", &SoundManager::TimerSoundOn, "ADSClock", "clock", true},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.cue);
        // Cleared for each row, so exactly one start and one log entry belong to the cue under
        // test.
        audio.ClearStarts();
        engine::EventLog::Instance().Clear();
        c.play(*sound);
        ASSERT_EQ(audio.Starts().size(), 1u);
        EXPECT_EQ(audio.Starts()[0].channel, c.channel);
        EXPECT_EQ(audio.Starts()[0].clip, c.clip);
        const RecordedChannel& channel = ChannelState(c.channel);
        EXPECT_TRUE(channel.playing);
        EXPECT_EQ(channel.loop, c.loop);
        EXPECT_EQ(SoundEvents(), std::vector<std::string>{c.cue});
        // Automation hears where and how loud, not only which cue.
        const auto& entry = engine::EventLog::Instance().Peek().back();
        EXPECT_EQ(entry.at("channel"), c.channel);
        EXPECT_EQ(entry.at("clip"), c.clip);
        EXPECT_EQ(entry.at("action"), "play");
        // Compared with the channel's current volume instead of a constant, because the turn cues
        // set their own.
        EXPECT_FLOAT_EQ(entry.at("volume").get<float>(), channel.volume);
        EXPECT_FLOAT_EQ(entry.at("master").get<float>(), audio.MasterVolume());
    }
    // The music never stopped for any of them.
    EXPECT_TRUE(ChannelState("BG").playing);
}

TEST_F(SoundManagerTest, APausedTimerAndTheMasterSwitchAreRecordedWithTheirChannelAndVolume) {
    sound->PlayYourTurn();
    sound->TimerSoundOn();
    // Discards the entries of the two cues above, leaving the pause and the switch as the two that
    // are counted.
    engine::EventLog::Instance().Clear();
    sound->TimerSoundoff();
    sound->SetSoundStateMusic(false);
    const auto& entries = engine::EventLog::Instance().Peek();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].at("detail"), "TimerSoundoff");
    EXPECT_EQ(entries[0].at("channel"), "ADSClock");
    EXPECT_EQ(entries[0].at("action"), "pause");
    EXPECT_EQ(entries[1].at("kind"), "sound-master");
    EXPECT_EQ(entries[1].at("detail"), false);
    EXPECT_FLOAT_EQ(entries[1].at("master").get<float>(), 0.0f);
    // The turn chime plays at its own volume, which the entry of its cue carries.
    engine::EventLog::Instance().Clear();
    sound->PlayYourTurn();
    EXPECT_FLOAT_EQ(engine::EventLog::Instance().Peek().back().at("volume").get<float>(), SoundManager::YourTurnVolume);
    // Cues are still logged while the master volume is 0, and the channel's own volume is reported
    // unchanged beside it.
    EXPECT_FLOAT_EQ(engine::EventLog::Instance().Peek().back().at("master").get<float>(), 0.0f);
}

TEST_F(SoundManagerTest, TapsRestartTheTapButLeaveTheDiceRolling) {
    sound->PlayDiceSound();
    Advance(0.1);
    sound->PlayTapSound();
    Advance(0.02);
    sound->PlayTapSound();

    const RecordedChannel& tap = ChannelState("ADSButtons");
    EXPECT_EQ(tap.starts, 2);
    // The second tap restarts its clip on its own channel, so the position is back at 0, while the
    // dice on another channel have run 0.1 + 0.02 = 0.12 seconds.
    EXPECT_DOUBLE_EQ(tap.position, 0.0);
    const RecordedChannel& dice = ChannelState("ADSSling");
    EXPECT_TRUE(dice.playing);
    EXPECT_EQ(dice.clip, "dice");
    EXPECT_EQ(dice.starts, 1);
    EXPECT_NEAR(dice.position, 0.12, 1e-9);
}

TEST_F(SoundManagerTest, TurnCuesSetTheirOwnVolumeAndTheLastOneWins) {
    sound->PlayYourTurn();
    EXPECT_FLOAT_EQ(ChannelState("ADSExtra").volume, 0.2f);
    sound->PlayOtherTurn();
    EXPECT_FLOAT_EQ(ChannelState("ADSExtra").volume, 0.7f);
    // Each start keeps the volume it began with, so the first row still says 0.2 after the shared
    // channel has moved to 0.7.
    EXPECT_EQ(audio.Starts(), (std::vector<RecordedStart>{{"ADSExtra", "your_turn", 0.2f},
                                                          {"ADSExtra", "other_turn", 0.7f}}));
}

TEST_F(SoundManagerTest, HomeSoundComesATenthOfASecondLaterAndCutsTheDice) {
    sound->PlayHome();
    // Called after PlayHome yet heard first: the home sound waits in the runner while the dice
    // start at once on the same channel.
    sound->PlayDiceSound();
    EXPECT_EQ(audio.Starts(), (std::vector<RecordedStart>{{"ADSSling", "dice", 1.0f}}));

    Advance(0.05);
    EXPECT_EQ(ChannelState("ADSSling").clip, "dice");
    EXPECT_EQ(audio.Starts().size(), 1u);

    // Brings the total to 0.1 seconds. Audio is moved on before the runner steps, so the home clip
    // begins in this frame with its position at 0.
    Advance(0.05);
    EXPECT_EQ(audio.Starts(), (std::vector<RecordedStart>{{"ADSSling", "dice", 1.0f}, {"ADSSling", "home", 1.0f}}));
    const RecordedChannel& sling = ChannelState("ADSSling");
    EXPECT_EQ(sling.clip, "home");
    EXPECT_TRUE(sling.playing);
    EXPECT_DOUBLE_EQ(sling.position, 0.0);
    // The log follows the order in which sounds start, not the order of the calls.
    EXPECT_EQ(SoundEvents(), (std::vector<std::string>{"PlayDiceSound", "PlayHome"}));
}

TEST_F(SoundManagerTest, PendingHomeSoundDiesWithTheManager) {
    sound->PlayHome();
    EXPECT_EQ(runner.Count(), 1u);
    // Destroying the manager has to remove its waiting routine from the runner; otherwise the
    // routine would come due and use a manager that is gone.
    sound.reset();
    EXPECT_EQ(runner.Count(), 0u);
    Advance(1);
    EXPECT_TRUE(audio.Starts().empty());
}

TEST_F(SoundManagerTest, TimerTickPausesAndStartsAgainFromTheBeginning) {
    sound->TimerSoundOn();
    Advance(0.6);
    EXPECT_NEAR(ChannelState("ADSClock").position, 0.6, 1e-9);

    sound->TimerSoundoff();
    const RecordedChannel& clock = ChannelState("ADSClock");
    EXPECT_FALSE(clock.playing);
    EXPECT_TRUE(clock.paused);
    // Two seconds pass while the clock is paused, and its position must stay at 0.6. The next
    // TimerSoundOn starts it from 0 instead of resuming.
    Advance(2);
    EXPECT_NEAR(clock.position, 0.6, 1e-9);

    sound->TimerSoundOn();
    EXPECT_TRUE(clock.playing);
    EXPECT_TRUE(clock.loop);
    EXPECT_DOUBLE_EQ(clock.position, 0.0);
    EXPECT_EQ(clock.starts, 2);
    EXPECT_EQ(SoundEvents(), (std::vector<std::string>{"TimerSoundOn", "TimerSoundoff", "TimerSoundOn"}));
}

TEST_F(SoundManagerTest, MasterSwitchSetsVolumeFlagAndSavedSetting) {
    struct Case {
        bool value;
        float master;
        const char* stored;
    };
    // Begins with off because a manager on an empty store starts switched on, so each of the three
    // steps is a real change.
    for (const Case c : {Case{false, 0.0f, "0"}, Case{true, 1.0f, "1"}, Case{false, 0.0f, "0"}}) {
        SCOPED_TRACE(c.value);
        const int savesBefore = store.SaveCount();
        sound->SetSoundStateMusic(c.value);
        EXPECT_EQ(SoundManager::SoundStateMusic, c.value);
        EXPECT_FLOAT_EQ(audio.MasterVolume(), c.master);
        EXPECT_EQ(store.SaveCount(), savesBefore + 1);
        // Saved() is read rather than the live values, to show that the setting was written
        // through by a save and not merely set.
        ASSERT_EQ(store.Saved().count("SoundStateMusic"), 1u);
        EXPECT_EQ(store.Saved().at("SoundStateMusic"), c.stored);
        EXPECT_EQ(audio.Audible("BG"), c.value);
    }
}

TEST_F(SoundManagerTest, SwitchedOffStaysSilentAfterARestart) {
    sound->SetSoundStateMusic(false);
    // The old manager must end first, or the one built below would find an instance in place and
    // stay inert.
    sound.reset();

    // A restart: only what was saved survives, and everything else is new.
    engine::MemoryKeyValueStore restartedStore;
    for (const auto& [key, value] : store.Saved()) restartedStore.Set(key, value);
    engine::RecordingAudio restartedAudio;
    SoundManager restarted(restartedAudio, runner, restartedStore);

    EXPECT_FALSE(SoundManager::SoundStateMusic);
    EXPECT_FLOAT_EQ(restartedAudio.MasterVolume(), 0.0f);
    // The music runs even when switched off; silence comes from the master volume alone, so
    // switching on again does not need to start it.
    EXPECT_TRUE(restartedAudio.Channel("BG")->playing);
    EXPECT_FALSE(restartedAudio.Audible("BG"));
    restarted.PlayTapSound();
    EXPECT_FALSE(restartedAudio.Audible("ADSButtons"));
}

// Uses no fixture, since the fixture's live manager would make the ones built in the loop inert.
TEST(SoundManagerStoredSwitch, ReadsThePlainInteger) {
    struct Case {
        std::optional<std::string> stored;
        bool on;
    };
    // Of these, just "0" switches the sound off. Another integer such as "2" counts as on, and so
    // does a missing value or text that is not wholly an integer: "0x" is not read as 0.
    const std::vector<Case> cases = {
        {std::nullopt, true}, {"1", true}, {"0", false}, {"2", true}, {"", true}, {"off", true}, {"0x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)"));
        engine::MemoryKeyValueStore store;
        if (c.stored) store.Set("SoundStateMusic", *c.stored);
        EXPECT_EQ(SoundManager::StoredSoundStateMusic(store), c.on);

        engine::RecordingAudio audio;
        engine::RoutineRunner runner;
        // Goes out of scope at the end of each pass, so the next pass again builds the first live
        // manager.
        SoundManager sound(audio, runner, store);
        EXPECT_FLOAT_EQ(audio.MasterVolume(), c.on ? 1.0f : 0.0f);
        EXPECT_EQ(audio.Audible("BG"), c.on);
    }
}

}  // namespace
}  // namespace tolvani
