// The music conductor's states over a recording set of music channels and a stepped game clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_module_end.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "audio/music/MusicConductor.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

// Drives the music conductor through its idle, wander, scripted and combat states with a fake set
// of channels in place of real sound. The fixture installs the fake and a game clock at 1000 ms
// before the audio module starts, and ends the module before it takes the fake away. A test gives
// the conductor events, moves time on with Step, and compares the conductor's state, its end time
// or the text list of commands the channels received. Whether music is heard is set by hand
// through the fake, so playing an event alone does not make it audible.
u32 ConductorHash(const char* name) { return audio::helper::MakeHash(name); }

// Channels 0 and 1 hold the tracks "TqlMusic" and "HubMusic"; every call is written down.
class ConductorChannels final : public audio::helper::IMusicChannels {
public:
    // A track other than these two gets -1, meaning no channel.
    s32 GetChannel(u32 track) override { return track == ConductorHash("TqlMusic") ? 0 : track == ConductorHash("HubMusic") ? 1 : -1; }
    void PlayEvent(s32 channel, u32 event) override { mCalls.push_back("play " + std::to_string(channel) + " " + Name(event)); }
    void StopChannel(s32 channel) override { mCalls.push_back("stop " + std::to_string(channel)); }
    void SetIntensity(s32 channel, u32 value) override {
        mCalls.push_back("intensity " + std::to_string(channel) + " " + std::to_string(value));
    }
    bool IsPlaying() override { return mPlaying; }
    // A hash can't be turned back into text, so each known name is hashed and compared. An event
    // missing from this list is recorded as "?", so a test that expects a new event must add its
    // name here.
    static std::string Name(u32 event) {
        for (const char* name : {"Fadeout3s", "Fadeout1s", "Intro", "Theme", "Combat_Light_Start", "Combat_Light_Win",
                                 "Combat_Duel1_Start", "Stroll"}) {
            if (ConductorHash(name) == event) return name;
        }
        return "?";
    }
    // Holds commands in the order they arrive; GetChannel and IsPlaying are queries and leave no
    // entry. Tests clear it to compare one phase alone.
    std::vector<std::string> mCalls;
    // PlayEvent doesn't touch this: until a test sets it, the conductor finds silence on the step
    // after a play.
    bool mPlaying = false;
};

class MusicConductorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        audio::helper::SetMusicChannels(&mChannels);
        gAudioManager.PreInit();
        gAudioManager.Init();
        // Borrowed from the audio manager, so it is read only after Init and must not be used once
        // the module has ended.
        mConductor = gAudioManager.mpMusicConductor;
    }
    void TearDown() override {
        Testing::EndAudioModule();
        // The global hook points into this fixture, so it must be cleared before the fixture is
        // destroyed. The module ends first, while the channels are still there to be called.
        audio::helper::SetMusicChannels(nullptr);
        Morwel::Clocks::m_GameClock[0] = cTime(0);
    }
    // The clock moves before the update, so the global clock and the time passed in agree. From
    // the 1000 ms start, one Step(40) updates the conductor at 1040.
    void Step(s32 ms) {
        Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(ms);
        mConductor->SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
    ConductorChannels mChannels;
    MusicConductor* mConductor = nullptr;
};

using ConductorCalls = std::vector<std::string>;

TEST_F(MusicConductorTest, ScriptedMusicStopsTheOtherTracksChannelAndCombatIgnoresIt) {
    Step(40);
    EXPECT_EQ(mConductor->mState, MusicConductor::eWander) << "idle becomes wander on the first step";
    mConductor->PlayMusicEvent(ConductorHash("TqlMusic"), ConductorHash("Intro"));
    EXPECT_EQ(mConductor->mState, MusicConductor::eScripted);
    mConductor->PlayMusicEvent(ConductorHash("HubMusic"), ConductorHash("Theme"));
    mConductor->PlayMusicEvent(ConductorHash("HubMusic"), ConductorHash("Intro"));
    // Channel 0 is stopped only when the track changes; the second HubMusic event stays on channel
    // 1 and needs no stop.
    EXPECT_EQ(mChannels.mCalls, (ConductorCalls{"play 0 Intro", "stop 0", "play 1 Theme", "play 1 Intro"}));

    mChannels.mCalls.clear();
    // Event 0 starts combat and event 1 wins it. Combat plays on channel 0, and no stop is sent to
    // channel 1, where HubMusic last played.
    mConductor->CombatEvent(0);
    EXPECT_EQ(mConductor->mState, MusicConductor::eCombat);
    EXPECT_EQ(mChannels.mCalls, (ConductorCalls{"play 0 Combat_Light_Start"}));
    mConductor->PlayMusicEvent(ConductorHash("HubMusic"), ConductorHash("Theme"));
    EXPECT_EQ(mChannels.mCalls.size(), 1u) << "combat keeps its music";
    mConductor->CombatEvent(1);
    EXPECT_EQ(mChannels.mCalls.back(), "play 0 Combat_Light_Win");
    EXPECT_EQ(mConductor->mState, MusicConductor::eScripted) << "the state before combat comes back";

    mChannels.mCalls.clear();
    // The combat type picks the start event: "duel1" gives Combat_Duel1_Start where the earlier
    // fight gave Combat_Light_Start. StopMusic then plays a fade event on the channel instead of
    // stopping it outright.
    mConductor->SetCombatType("duel1");
    mConductor->StartCombat();
    mConductor->StopMusic();
    EXPECT_EQ(mChannels.mCalls, (ConductorCalls{"play 0 Combat_Duel1_Start", "play 0 Fadeout3s"}));
}

// Music that was heard sets the end time when it stops; music never heard leaves it.
TEST_F(MusicConductorTest, TheEndOfMusicIsTakenOnlyWhenItWasHeard) {
    Step(40);
    // Taken after the first step so that any change made on leaving idle is already included.
    const u32 ended = mConductor->mTimeMusicEnded;
    mConductor->PlayMusicEvent(ConductorHash("TqlMusic"), ConductorHash("Intro"));
    Step(40);
    EXPECT_EQ(mConductor->mState, MusicConductor::eWander);
    EXPECT_EQ(mConductor->mTimeMusicEnded, ended) << "never started: no end";

    mConductor->PlayMusicEvent(ConductorHash("TqlMusic"), ConductorHash("Intro"));
    mChannels.mPlaying = true;
    Step(40);
    EXPECT_EQ(mConductor->mState, MusicConductor::eScripted);
    mChannels.mPlaying = false;
    Step(40);
    EXPECT_EQ(mConductor->mState, MusicConductor::eWander);
    // Four steps of 40 ms from 1000 give 1160, the step that first finds the heard music silent.
    EXPECT_EQ(mConductor->mTimeMusicEnded, 1160u);
}

// A wander event plays on entering its location, waits for the music to end, and with the 30 s play
// delay may start again only more than 30 s later.
TEST_F(MusicConductorTest, WanderMusicRestsForMoreThanItsPlayDelay) {
    MusicWanderHandler& wander = mConductor->mMusicWanderHandler;
    mConductor->AddWanderEvent(0xFFFF, MusicEvent("TqlMusic", "Stroll"), "Garden", "NULL", 0, [] { return true; });
    Step(40);
    ASSERT_EQ(wander.mState, MusicWanderHandler::eWanderState_Ready);
    // Called on the handler itself, so the event plays at once without the test having to enter a
    // location.
    wander.PlayMusicEvent(wander.mWanderEvents[0].mEvent);
    EXPECT_EQ(mChannels.mCalls, (ConductorCalls{"play 0 Stroll"}));
    EXPECT_EQ(wander.mState, MusicWanderHandler::eWanderState_Playing);

    Step(40);  // silent: waiting, and the conductor idles
    EXPECT_EQ(wander.mState, MusicWanderHandler::eWanderState_Waiting);
    EXPECT_EQ(mConductor->mState, MusicConductor::eIdle);
    Step(40);  // the idle conductor notes the end and wanders again
    EXPECT_EQ(mConductor->mTimeMusicEnded, 1120u);
    EXPECT_EQ(mConductor->mState, MusicConductor::eWander);
    // The end was noted at 1120, so this step lands on 31120, a rest of exactly 30000 ms. The next
    // step, at 31160, makes it 30040 and passes the delay.
    Step(30000);
    EXPECT_EQ(wander.mState, MusicWanderHandler::eWanderState_Waiting) << "exactly 30 s is not more";
    Step(40);
    EXPECT_EQ(wander.mState, MusicWanderHandler::eWanderState_Ready);
}

TEST_F(MusicConductorTest, WithoutMusicNothingIsPlayedAndNothingChanges) {
    // Replaces the fake that SetUp installed, so the conductor runs with no channels at all. It
    // still goes from idle to wander, but a scripted event no longer moves it to the scripted
    // state.
    audio::helper::SetMusicChannels(nullptr);
    Step(40);
    mConductor->PlayMusicEvent(ConductorHash("TqlMusic"), ConductorHash("Intro"));
    EXPECT_EQ(mConductor->mState, MusicConductor::eWander);
    EXPECT_FALSE(audio::helper::IsMusicPlaying());
    char state[16];
    mConductor->GetConductorState(state);
    EXPECT_STREQ(state, "Wander");
}

}  // namespace
