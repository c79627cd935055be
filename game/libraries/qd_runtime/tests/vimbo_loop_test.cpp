// The reaction toy launched through the shell on the test disc's Vimbo stream: a player's score finds
// its panel locator and sparkle there, and the beat sequencer, begun on the game's music handler and
// stepped with the program's logic steps, calls an action on beats 5, 9 and 13 of every 16-beat level
// section at 120 beats a minute, the same in a second run. The track is scripted behind the engine's
// calls and follows the game clock: this fixture launches the game straight from boot-up, without the
// global chapter whose front-end music takes channel 0, so the toy's own music would land on channel 0
// and not on the sequencer's channel 1. The disc's music through the engine is VimboDiscMusic's, and
// the program's whole game.
#include <gtest/gtest.h>

#include <vector>

#include "../../quorvane_games/tests/vimbo_scripted_track.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboSequencer.h"
#include "framework/toolkits/time/Clocks.h"
#include "hosted_game_fixture.h"
#include "hybrid_system/Hybrid.h"
#include "testing/test_disc.h"
#include "testing/audio_root.h"

namespace {

struct VimboLoopCall {
    u32 cue;
    int beat;
    s32 time;
    bool operator==(const VimboLoopCall&) const = default;
};

struct VimboLoopRun {
    std::vector<VimboLoopCall> calls;
    std::vector<int> sectionBeats;  // the track's node count at each section change
    float speed = 0.0f;
};

class VimboLoopTest : public HostedGameTest {
protected:
    static s32 GameClockMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].Milliseconds(); }
    static void OnCall(VimboLoopTest* test, s32 time) {
        test->mRun.calls.push_back({test->mTrack->PlayingCue(), test->mTrack->BeatInNode(), time});
    }
    static void OnSection(VimboLoopTest* test, eSequenceTempo) {
        test->mRun.sectionBeats.push_back(test->mTrack->Nodes());
    }

    // The pop song from its intro for `steps` logic steps of the running game.
    VimboLoopRun PlaySong(u32 steps) {
        audio::MusicHandler own;
        const Testing::ScopedAudioRoot root(true);
        audio::MusicHandler* handler = gAudioMain->GetMusicHandler();
        if (handler == nullptr) {
            gAudioMain->SetMusicHandler(&own);
            handler = &own;
        }
        VimboScriptedTrack track(*handler);
        track.SetNumBeats(Morwel::Framework::AudioMain::MakeHash("vimbo_pop_fill_1"), 4);
        mTrack = &track;
        mRun = VimboLoopRun{};
        cVimboSequencer sequencer;
        sequencer.Init(0);
        sequencer.Begin(MakeCallback(&OnCall, this));
        sequencer.m_SectionChangedCallback = MakeCallback(&OnSection, this);
        s32 last = GameClockMs();
        for (u32 step = 0; step < steps; ++step) {
            StepLogic(1);
            const s32 now = GameClockMs();
            track.Advance(now - last);
            last = now;
            sequencer.Update(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
        }
        mRun.speed = sequencer.m_RelativeSpeed;
        sequencer.Deinit();
        if (handler == &own) {
            gAudioMain->SetMusicHandler(nullptr);
        }
        mTrack = nullptr;
        return mRun;
    }

    VimboScriptedTrack* mTrack = nullptr;
    VimboLoopRun mRun;
};

TEST_F(VimboLoopTest, ScoresFindTheirLocatorsAndTheSequencerCallsOnTheBars) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eVIMBO));
    // The game's camera shot and the mascot's locator are on the stream.
    const Vimbo* game = Vimbo::ms_pInstance;
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->mKrumpleLocator.GetpHybrid(), nullptr) << "KrumpleLocator";
    HybridRef camera;
    camera.Register(Testing::TestDisc::kVimboCamera);
    EXPECT_NE(camera.GetpHybrid(), nullptr) << "VimboCamera";
    camera.UnRegister();
    VimboPlayer player;
    player.Init(1, e_LOCAL_PLAYER, EScoreType_Highest, 0, 1, nullptr);
    player.RegisterAll();
    const Hybrid* locator = player.mStandardScoring.mVFXTargetLocator.GetpHybrid();
    ASSERT_NE(locator, nullptr) << "VimboVFXTargetLocatorP2 on the Vimbo stream";
    EXPECT_FLOAT_EQ(locator->mPosition.GetAxisW().x, Testing::TestDisc::kVimboLocatorX[1]);
    EXPECT_EQ(player.mStandardScoring.mActiveScorePool[14].mTallyClones.Size(), 5u) << "five sparkles an award";

    // Intro of 4 beats, then three level sections of 16 beats at 500 ms a beat, in logic steps of 40 ms.
    const u32 steps = (4 + 3 * 16) * 500 / 40 - 10;
    const VimboLoopRun first = PlaySong(steps);
    const u32 level = Morwel::Framework::AudioMain::MakeHash("vimbo_pop_level_1");
    std::vector<VimboLoopCall> expected;
    for (int section = 0; section < 3; ++section) {
        for (int beat : {5, 9, 13}) {
            expected.push_back({level, beat, 2000});
        }
    }
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(first.sectionBeats, (std::vector<int>{1, 2, 3, 4})) << "a section change as each node starts";
    EXPECT_FLOAT_EQ(first.speed, 1.0f);

    const VimboLoopRun second = PlaySong(steps);
    EXPECT_EQ(second.calls, first.calls);
    EXPECT_EQ(second.sectionBeats, first.sectionBeats);
    EXPECT_EQ(GameState(), "GamePlay");
}

}  // namespace
