// A whole timed game of the reaction toy in the booted program's loop on the test disc's Vimbo stream:
// two seats on remotes 0 and 1, the music scripted behind the engine's calls and following the game
// clock. Remote 0 presses A every few steps (it takes the ready prompt, starts play and answers the
// Vimbo calls); remote 1 is held rolled every other second (it answers the TwistIt calls) and presses A
// at the end of each second. In timed play wrong gestures are ignored and right ones score; the clock,
// started with the first call, ends play and the shell's results follow. Game-show rounds end by their
// own rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../quorvane_games/tests/vimbo_scripted_track.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameReport.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "services/AudioObjects.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "held_line.h"
#include "hosted_game_fixture.h"
#include "testing/audio_root.h"

namespace {

class VimboGameLoopTest : public HostedGameTest {
protected:
    static s32 GameClockMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].Milliseconds(); }

    // What remote `chan` does in logic step `step` of play. Remote 0 presses A one step in six; remote 1,
    // in steps of 50, is left alone for 24, presses A, is held rolled for 24 and presses A rolled. Step
    // 0 is quiet on both: the logic step that play begins in may be read by one loop step or by two.
    static Testing::RemoteFrame FrameAt(s32 chan, u32 step) {
        Testing::RemoteFrame frame;
        if (chan == 0) {
            return step % 6 == 3 ? frame.Buttons(WPAD_BUTTON_A) : frame;
        }
        const u32 phase = step % 50;
        if (phase >= 25) {
            frame.Accel(512, 0, 0);
        }
        return phase == 24 || phase == 49 ? frame.Buttons(WPAD_BUTTON_A) : frame;
    }

    // Logic step `step` of play with the remotes as FrameAt gives them. Each loop step reads the frame of
    // the logic step it belongs to, however many loop steps that takes, so a press meets the same step
    // of the game whatever the host's load (frames handed out as they were read let a press straddle
    // two logic steps).
    void StepPlay(u32 step) {
        const u32 until = KVS::MainLoop::Logic::FrameNumber() + 1;
        for (u32 loops = 0; KVS::MainLoop::Logic::FrameNumber() < until && loops < 8; ++loops) {
            for (const s32 chan : {0, 1}) {
                if (remote.FramesLeft(chan) == 0) {
                    remote.Add(chan, FrameAt(chan, step));
                }
            }
            StepShell();
        }
    }

    // Well after the boot on any host, so that every run launches with the same seed.
    static constexpr u32 kLaunchStep = 40;

    struct Outcome {
        bool clockStarted = false;
        u32 steps = 0;
        std::string state;
    };

    // Launches the game with two seats on remotes 0 and 1 and steps it, the music scripted, until it
    // leaves its play state or `maxSteps` run out. `beforeLaunch` runs with the audio root present.
    Outcome PlayTwoSeats(VimboOptions options, u32 maxSteps, const std::function<void()>& beforeLaunch = {}) {
        Outcome outcome;
        audio::MusicHandler own;
        const Testing::ScopedAudioRoot root(true);
        if (beforeLaunch) {
            beforeLaunch();
        }
        const bool installed = gAudioMain->GetMusicHandler() == nullptr;
        if (installed) {
            gAudioMain->SetMusicHandler(&own);
        }
        {
            VimboScriptedTrack track(*gAudioMain->GetMusicHandler());
            options.numLocalPlayers = 2;
            options.numAiPlayers = options.numNetworkPlayers = 0;
            options.playerTypes[0] = QuorvaneGameOptions::kLocalPlayerType;
            options.playerTypes[1] = QuorvaneGameOptions::kLocalPlayerType + 1;
            for (u32 seat = 2; seat < QuorvaneGameOptions::kSeats; ++seat) {
                options.playerTypes[seat] = 0;
            }
            launchStep = kLaunchStep;
            LaunchGame(eVIMBO, &options, "GamePlay", 2);
            Vimbo* game = Vimbo::ms_pInstance;
            // The program's boot starts the game audio's step with the global stream; this boot loads none.
            const bool audioStarted = !gAudioInterface.IsInitialised();
            if (audioStarted) {
                gAudioInterface.Initialise();
            }
            s32 last = GameClockMs();
            for (; game != nullptr && outcome.steps < maxSteps && GameState() == "GamePlay"; ++outcome.steps) {
                StepPlay(outcome.steps);
                const s32 now = GameClockMs();
                track.Advance(now - last);
                last = now;
                if (Vimbo::ms_pInstance == game && game->mVimboGame != nullptr) {
                    outcome.clockStarted = outcome.clockStarted || game->mVimboGame->mStartedTimer;
                }
            }
            outcome.state = GameState();
            if (audioStarted) {
                gAudioInterface.DeInitialise();
            }
        }
        if (installed) {
            gAudioMain->SetMusicHandler(nullptr);
        }
        return outcome;
    }
};

TEST_F(VimboGameLoopTest, ATimedGameForTwoPlaysToItsResults) {
    VimboOptions options = gVimboOptions;
    options.gameMode = 0;
    options.optionMultiPlayer = 1;  // a minute of timed play
    const Outcome outcome = PlayTwoSeats(options, 3000);
    EXPECT_TRUE(outcome.clockStarted) << "the clock started with the first call";
    EXPECT_EQ(outcome.state, "ResultsScreen") << "after " << outcome.steps << " steps";
    ASSERT_GE(Games::PlayCount(), 1u);
    const Games::PlayReport* play = Games::GetPlay(Games::PlayCount() - 1);
    EXPECT_STREQ(play->name, "Vimbo");
    EXPECT_EQ(play->mode, 0u);
    EXPECT_EQ(std::string(play->seats, 4), "LL--");
    EXPECT_GT(play->scores[0] + play->scores[1], 0) << "right gestures scored";
    EXPECT_EQ(play->scores[2] + play->scores[3], 0);
    // A unique highest score wins; equal ones draw.
    const s32 expected = play->scores[0] > play->scores[1] ? 0 : play->scores[1] > play->scores[0] ? 1 : Games::kResultDraw;
    EXPECT_EQ(play->result, expected);
}

// The one speech manager outlives a game. A game left in the middle of a line leaves that line's emitter
// (here one whose event plays until stopped) and the lines still queued: the next game must start with a
// voice of its own, or its ready prompt waits for the old line for ever and play never starts.
TEST_F(VimboGameLoopTest, AGameAfterOneLeftInTheMiddleOfALinePlaysToItsResults) {
    VimboOptions options = gVimboOptions;
    options.gameMode = 0;
    options.optionMultiPlayer = 1;
    HeldLine endless;
    audio::IEmitter* line = nullptr;
    const Outcome outcome = PlayTwoSeats(options, 3000, [&line, &endless] {
        line = &endless;
        ASSERT_TRUE(line->PlayEvent(audio::helper::MakeHash("twist_it")));
        g_VimboSpeechManager.mEmitter = line;
        g_VimboSpeechManager.mVimboSpeechPlayer.m_pEmitter = line;
        g_VimboSpeechManager.RequestEvent(eSpeechTwistIt);
        g_VimboSpeechManager.RequestEvent(eSpeechEndBad);
        ASSERT_TRUE(g_VimboSpeechManager.IsPlaying());
    });
    if (g_VimboSpeechManager.mEmitter == &endless) g_VimboSpeechManager.mEmitter = nullptr;
    if (g_VimboSpeechManager.mVimboSpeechPlayer.m_pEmitter == &endless) g_VimboSpeechManager.mVimboSpeechPlayer.m_pEmitter = nullptr;
    EXPECT_TRUE(outcome.clockStarted) << "the clock started with the first call";
    EXPECT_EQ(outcome.state, "ResultsScreen") << "after " << outcome.steps << " steps";
}

// Game-show rounds for two end by their own rules: head to head on its clock, checkpoint when the last
// player's clock runs out, and watch it match it (voice and colour), last one standing, follow my lead,
// colour confusion and round trip on a miss with two players left (a wrong gesture or a late one). Each
// passes the toy between the players on the way, and a toy passed on must come back for the next call.
class VimboShowRoundLoopTest : public VimboGameLoopTest, public ::testing::WithParamInterface<u32> {};

TEST_P(VimboShowRoundLoopTest, ARoundForTwoEndsWithItsResults) {
    VimboOptions options = gVimboOptions;
    options.gameMode = GetParam();
    options.isGameShowMiniGame = true;
    options.reasonForGameShowMiniGame = eReasonForMiniGame_Normal;
    // Within about two minutes of game time.
    const Outcome outcome = PlayTwoSeats(options, 3200);
    EXPECT_NE(outcome.state, "GamePlay") << "after " << outcome.steps << " steps";
    ASSERT_GE(Games::PlayCount(), 1u);
    EXPECT_EQ(Games::GetPlay(Games::PlayCount() - 1)->mode, GetParam());
}

INSTANTIATE_TEST_SUITE_P(GameModes, VimboShowRoundLoopTest, ::testing::Values(2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u));

}  // namespace
