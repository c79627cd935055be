// The reaction toy's beat sequencer on a scripted music track: action calls once a bar of a level
// section from its second bar, the fill between two intensities, the tutorial's return, the speed and
// the guards against music data the event table has no room for.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Games/Vimbo/VimboSequencer.h"
#include "AudioMain.h"
#include "random_number_manager/RandomNumberManager.h"
#include "vimbo_scripted_track.h"
#include "testing/audio_root.h"

namespace {

// Runs cVimboSequencer against a VimboScriptedTrack on a real music handler, so what the sequencer
// queues decides which cue the track plays next. Step moves the track, then the sequencer; the
// callbacks attached in Begin record what comes back in mEvents, mBarMs and mSectionChanges. A
// test begins, steps to a known cue, clears or notes those records, then steps an exact number of
// beats and compares. At 500 ms a beat and 40 ms a step, 16 beats are 200 steps.
u32 VimboCue(const char* name) { return Morwel::Framework::AudioMain::MakeHash(name); }

class VimboSequencerTest : public ::testing::Test {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    // The fills get four beats, 2000 ms or 50 steps; a cue given no length here, such as the
    // levels and the tutorial, falls back to the track's 16.
    void SetUp() override {
        mRandom.Initialise();
        gAudioMain->SetMusicHandler(&mHandler);
        for (const char* fill : {"vimbo_pop_fill_1", "vimbo_pop_fill_2", "vimbo_pop_fill_3"}) {
            mTrack.SetNumBeats(VimboCue(fill), 4);
        }
        mSequencer.Init(0);
    }
    // The sequencer is shut down while the handler is still attached and the track's engine still
    // set; the engine goes later, with mTrack's destructor.
    void TearDown() override {
        mSequencer.Deinit();
        gAudioMain->SetMusicHandler(nullptr);
    }

    // The cue and beat are read from the track and not from the sequencer, so a miscounted beat in
    // the sequencer shows up as a wrong event.
    static void OnEvent(VimboSequencerTest* test, s32 time) {
        test->mEvents.push_back({test->mTrack.PlayingCue(), test->mTrack.BeatInNode(), time});
    }
    static void OnSection(VimboSequencerTest* test, eSequenceTempo) { ++test->mSectionChanges; }
    static void OnBeat(VimboSequencerTest* test, s32 barMs) { test->mBarMs.push_back(barMs); }

    void Begin() {
        mSequencer.Begin(MakeCallback(&OnEvent, this));
        mSequencer.m_SectionChangedCallback = MakeCallback(&OnSection, this);
        mSequencer.m_PerBeatCallback = MakeCallback(&OnBeat, this);
    }
    // One logic step of 40 ms: the engine moves on, then the game's update.
    void Step(u32 steps = 1) {
        for (u32 i = 0; i < steps; ++i) {
            // The first advance after a cue is queued on an idle track only starts the node and
            // drops its 40 ms, so the intro begins exactly on a beat. Its 2000 ms then end on a
            // step boundary, and the first level also starts with nothing left over.
            mTrack.Advance(40);
            mSequencer.Update(cTime());
        }
    }
    // The limit of 2000 steps is 80 seconds of music, so a cue that is never queued fails the test
    // instead of hanging it. The assertion returns from this helper alone, hence the
    // ASSERT_NO_FATAL_FAILURE around its calls.
    void StepUntilCue(u32 cue, u32 limit = 2000) {
        for (u32 i = 0; i < limit && mTrack.PlayingCue() != cue; ++i) {
            Step();
        }
        ASSERT_EQ(mTrack.PlayingCue(), cue);
    }

    struct Event {
        u32 cue;
        int beat;
        s32 time;
        bool operator==(const Event&) const = default;
    };

    RandomNumberManager mRandom;
    audio::MusicHandler mHandler;
    // Must stay between mHandler and mSequencer: the track's destructor closes channels on the
    // handler, and the sequencer has to be destroyed before its engine is taken away.
    VimboScriptedTrack mTrack{mHandler};
    cVimboSequencer mSequencer;
    std::vector<Event> mEvents;
    std::vector<s32> mBarMs;
    int mSectionChanges = 0;
};

TEST_F(VimboSequencerTest, LevelSectionsCallOnBeatsFiveNineAndThirteenEverySixteenBeats) {
    Begin();
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_pop_fill_1")) << "the intro is the first fill";
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_1")));
    mEvents.clear();
    const int nodes = mTrack.Nodes();
    const int sections = mSectionChanges;
    // 600 steps are 24000 ms, so the third repeat ends on the last step and its restart is counted
    // in Nodes.
    Step(3 * 16 * 500 / 40);  // three sections of 16 beats at 500 ms
    const u32 level = VimboCue("vimbo_pop_level_1");
    const std::vector<Event> bar = {{level, 5, 2000}, {level, 9, 2000}, {level, 13, 2000}};
    std::vector<Event> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), bar.begin(), bar.end());
    }
    // An event falls every four beats, so 16 beats give four, on 5, 9, 13 and 17; the section
    // restarts before 17.
    EXPECT_EQ(mEvents, expected) << "the event on the section's closing beat + 1 never fires";
    EXPECT_EQ(mTrack.Nodes() - nodes, 3) << "the level section repeats";
    EXPECT_EQ(mSectionChanges - sections, 3);
    EXPECT_FLOAT_EQ(mSequencer.m_RelativeSpeed, 1.0f) << "120 beats a minute";
    ASSERT_FALSE(mBarMs.empty());
    EXPECT_EQ(mBarMs.back(), 2000);
}

TEST_F(VimboSequencerTest, RelativeSpeedFollowsTheBarAndSurvivesAnEmptyStatus) {
    Begin();
    // Speed is measured against a 2000 ms bar: 2000 / 1600 = 1.25. With a bar of 0 ms there is
    // nothing to divide by, and the last speed has to stay.
    mTrack.mBeatMs = 400;  // a 1600 ms bar
    Step(20);
    EXPECT_FLOAT_EQ(mSequencer.m_RelativeSpeed, 1.25f);
    mTrack.mBeatMs = 0;  // the status's durations not yet filled
    Step();
    EXPECT_FLOAT_EQ(mSequencer.m_RelativeSpeed, 1.25f);
}

TEST_F(VimboSequencerTest, RaisingTheIntensityPlaysTheFillThenTheNewLevel) {
    Begin();
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_1")));
    // 75 steps are 3000 ms, six beats, which leaves the level on beat 7 with its calls on 9 and 13
    // still to come.
    Step(6 * 500 / 40);  // into the second bar
    mSequencer.SetNextSectionIntensity(0);  // the current intensity
    mSequencer.SetNextSectionIntensity(5);  // beyond the five levels
    EXPECT_EQ(mSequencer.m_pNextSection, &mSequencer.m_pCurrentPart->sections[0]);
    mSequencer.SetNextSectionIntensity(2);
    Step();
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_pop_fill_3"));
    mEvents.clear();
    // The track still plays the level node to its end, through beats 9 and 13, so the empty list
    // shows that queuing the fill cancelled those calls.
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_fill_3")));
    EXPECT_TRUE(mEvents.empty()) << "the cut-short level section calls no more actions";
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_pop_level_3")) << "queued during the fill";
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_3")));
    Step(16 * 500 / 40);
    const u32 level = VimboCue("vimbo_pop_level_3");
    const std::vector<Event> expected = {{level, 5, 2000}, {level, 9, 2000}, {level, 13, 2000}};
    // The fill adds nothing to the list: its four beats give one event, on beat 5, which it never
    // reaches.
    EXPECT_EQ(mEvents, expected);
}

TEST_F(VimboSequencerTest, TutorialRemembersTheSectionItInterruptedOnce) {
    Begin();
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_1")));
    const sSectionDescription* level = mSequencer.m_pCurrentSection;
    mSequencer.BeginTutorialMusic();
    // Were the interrupted section stored again here, it would be the tutorial itself and
    // EndTutorialMusic would have no level to return to.
    mSequencer.BeginTutorialMusic();
    EXPECT_EQ(mSequencer.m_pLastSection, level);
    EXPECT_EQ(mTrack.mClears, 1) << "the second request finds the tutorial current";
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_tutorial")));
    mEvents.clear();
    Step(2 * 16 * 500 / 40);
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_pop_tutorial")) << "the tutorial is left to go on";
    EXPECT_EQ(mEvents.size(), 6u) << "three calls a tutorial section";
    mSequencer.EndTutorialMusic();
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_pop_level_1"));
}

TEST_F(VimboSequencerTest, TheGenreReportedIsInitsWhicheverSongPlays) {
    mSequencer.Init(1);
    mSequencer.SetPieceToPlay("disco");
    mSequencer.SetPieceToPlay("polka");  // no such song: unchanged
    mSequencer.SetPieceToPlay(7);
    EXPECT_EQ(mSequencer.GetMusicGenre(), 1);
    Begin();
    EXPECT_EQ(mHandler.GetLastEventPlayed(), VimboCue("vimbo_disco_fill_1"));
}

// One event per four beats: 404 / 4 = 101 is cut to the table's size, and -8 / 4 = -2 becomes
// none.
TEST_F(VimboSequencerTest, EventTableHoldsFiftyEventsWhateverTheMusicSays) {
    Morwel::PlatformTraceCapture trace;
    mTrack.SetNumBeats(VimboCue("vimbo_pop_level_1"), 404);
    Begin();
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_1")));
    Step();
    EXPECT_EQ(mSequencer.m_NumGameEventsForSection, cVimboSequencer::kMaxGameEvents);
    EXPECT_TRUE(trace.Contains("404 beats give 101 events"));
    mTrack.SetNumBeats(VimboCue("vimbo_pop_level_1"), -8);
    // With a length of -8 the track's next beat already ends the node, so 1600 ms are enough to
    // restart the level and have its events counted again.
    Step(40);
    EXPECT_EQ(mSequencer.m_NumGameEventsForSection, 0);
    EXPECT_TRUE(trace.Contains("-8 beats give -2 events"));
}

TEST_F(VimboSequencerTest, WithoutAHandlerOrATrackNothingHappens) {
    gAudioMain->SetMusicHandler(nullptr);
    Begin();
    EXPECT_EQ(mSequencer.m_State, cVimboSequencer::eState_Stopped);
    EXPECT_EQ(mSequencer.m_pCurrentSection, nullptr);
    gAudioMain->SetMusicHandler(&mHandler);
    Begin();
    // The failing status returns before writing its output, while the track goes on starting nodes
    // and calling the part-started callback; the beat must stay 0 all the same.
    mTrack.mStatusFails = true;
    Step(200);
    EXPECT_EQ(mSequencer.m_CurrentBeat, 0);
    EXPECT_TRUE(mEvents.empty());
}

TEST_F(VimboSequencerTest, PartStartedFromTheEnginesThreadWaitsForTheNextUpdate) {
    mTrack.mCallbackFromThread = true;
    Begin();
    ASSERT_NO_FATAL_FAILURE(StepUntilCue(VimboCue("vimbo_pop_level_1")));
    // 3500 / 40 rounds down to 87 steps, 3480 ms, which is beat 7 and past the call on beat 5, so
    // a restart of the events is visible.
    Step(7 * 500 / 40);
    const s32 beat = mSequencer.m_CurrentBeat;
    const s32 next = mSequencer.m_NextGameEvent;
    std::thread engine(&cVimboSequencer::PathPartStartedCallback, 0, 0);
    engine.join();
    EXPECT_EQ(mSequencer.m_CurrentBeat, beat);
    EXPECT_EQ(mSequencer.m_NextGameEvent, next);
    // Update is called without moving the track, so the return to beat 1 can only come from the
    // callback made on the other thread.
    mSequencer.Update(cTime());
    EXPECT_EQ(mSequencer.m_CurrentBeat, 1) << "the events begin again at the next update";
    EXPECT_EQ(mSequencer.m_NextGameEvent, 0);
}

}  // namespace
