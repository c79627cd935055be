// The reaction toy's voice, hint timers and rewards: one line at a time, urgent lines first, optional
// lines only when shorter than the time to the next beat event, negative remarks clearing what else
// waits; the watch-the-mascot timer after two failures; the achievements each player earned.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GameShowManager.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/VimboHintsManager.h"
#include "Games/Vimbo/VimboRewardsManager.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"
#include "audio_pool_reset.h"
#include "sound_stage.h"

namespace {

// Drives the speech manager over a simulated sound stage in which each line of eventTable has a
// sample, and checks which requests play, wait or are dropped. The fixture's Step moves the stage,
// the in-game clock, the audio facade and the manager by the same 40 ms, and Playing reads the
// result back from the facade's emitter slots. This bank, gAudioInterface and the clock are
// global, so SetUp fills them and TearDown empties them or sets them back. The hint and reward
// tests use their managers directly, without the fixture.
QuorvaneAudio::Samples gVimboSpeechBank[kVimboSpeechLines + 1] = {};

class VimboSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRandom.Initialise();
        Voice();
        for (s32 i = 0; i < kVimboSpeechLines; ++i) {
            gVimboSpeechBank[i] = {"vimbo_speech", eventTable[i].name};
        }
        // The extra entry closes the bank with null names, since Reset is given no count.
        gVimboSpeechBank[kVimboSpeechLines] = {nullptr, nullptr};
        gAudioInterface.Reset(gVimboSpeechBank);
        At(0);
    }
    // The speech bank as sound data: each line's sample as long as the line's table says, but for
    // the lines given longer ones.
    void Voice(const std::vector<std::pair<std::string, u32>>& longer = {}) {
        // The old stage is destroyed before the new one is built, so a test can call this again
        // after SetUp to change sample lengths. The durations in eventTable stay as they are; only
        // the sound data gets longer.
        mStage.reset();
        std::vector<SoundTest::Sound> sounds;
        for (s32 i = 0; i < kVimboSpeechLines; ++i) {
            u32 ms = static_cast<u32>(eventTable[i].durationMs);
            // Compares by text and keeps the table's length unless a name matches; were a name
            // listed twice, the last length would win.
            for (const auto& [name, length] : longer) ms = name == eventTable[i].name ? length : ms;
            sounds.push_back({eventTable[i].name, ms});
        }
        mStage.emplace(std::initializer_list<SoundTest::Category>{{"vimbo_speech", sounds}});
        QuorvaneAudioTest::ResetAudioPool();
    }
    void TearDown() override {
        // The slots hold emitter pointers, so they are emptied before the pool is reset, and the
        // stage goes last.
        for (auto& slot : gAudioInterface.m_Emitter) {
            slot = QuorvaneAudio::AudioEmitterInstance{};
        }
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        mStage.reset();
        At(0);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    // One logic step of 40 ms.
    void Step() {
        // Order matters: the stage ends a sample first, the facade then notices it in Process, and
        // the manager updates last. A line started in Update therefore gets its first 40 ms on the
        // following step.
        mStage->Advance(40);
        mNow += 40;
        At(mNow);
        gAudioInterface.Process();
        mSpeech.Update(cTime::FromMilliseconds(40));
    }
    // Turns the event hash of the manager's playing slot back into a line name. It gives an empty
    // string and not null when nothing plays, so the string assertions can always compare it.
    const char* Playing() const {
        for (const auto& slot : gAudioInterface.m_Emitter) {
            if (slot.m_eState == QuorvaneAudio::AES_PLAYING && slot.m_pEmitter == mSpeech.mEmitter) {
                for (s32 i = 0; i < kVimboSpeechLines; ++i) {
                    if (audio::helper::MakeHash(eventTable[i].name) == slot.m_CatEvent.event) {
                        return eventTable[i].name;
                    }
                }
            }
        }
        return "";
    }

    std::optional<SoundTest::Stage> mStage;
    RandomNumberManager mRandom;
    VimboSpeechManager mSpeech;
    s32 mNow = 0;
};

TEST_F(VimboSpeechTest, FourPraisesPlayOneLineAndTheRestExpireAfterFiveSeconds) {
    // Each praise line is at most 2172 ms: the first plays, the others wait while it plays.
    Voice({{"woohoo", 6000}, {"ok", 6000}, {"ace", 6000}, {"success", 6000}});
    for (int i = 0; i < 4; ++i) {
        mSpeech.RequestEvent(eSpeechPositive);
    }
    for (const auto& request : mSpeech.mRequests) {
        EXPECT_GE(request.detailsIndex, 22);
        EXPECT_LE(request.detailsIndex, 25);
    }
    // Praise is optional, so without plenty of time before the next event none of these lines
    // would start.
    mSpeech.mUntilNextEventMs = 100000;
    Step();
    EXPECT_TRUE(mSpeech.IsPlaying());
    EXPECT_EQ(mSpeech.mRequests.size(), 3u);
    // Counts from 2 because one step has already run: 124 steps are 4960 ms, and the 125th reaches
    // 5000, when a request is already too old.
    for (int step = 2; step <= 124; ++step) {
        Step();
    }
    EXPECT_EQ(mSpeech.mRequests.size(), 3u) << "4960 ms after the request";
    Step();
    EXPECT_TRUE(mSpeech.mRequests.empty()) << "5000 ms after the request";
}

TEST_F(VimboSpeechTest, ANegativeRemarkDropsEveryPendingLineThatIsNotNegative) {
    mSpeech.RequestEvent(eSpeechStart);  // urgent: plays at once and keeps the voice busy
    Step();
    ASSERT_STREQ(Playing(), "vimbo_to_start");
    // Pushed directly because a request for praise picks one of several lines; 5000 is the wait it
    // has left in ms.
    mSpeech.mRequests.push_back({22, 5000});  // "woohoo"
    mSpeech.RequestEvent(eSpeechPassPad);
    mSpeech.RequestEvent(eSpeechIncorrect);
    mSpeech.RequestEvent(eSpeechNegative);
    Step();
    // The incorrect remark counts as negative too, so it survives with the one after it while the
    // praise and the pass-the-pad line go. Both still wait because the start line holds the voice.
    ASSERT_EQ(mSpeech.mRequests.size(), 2u);
    EXPECT_EQ(mSpeech.mRequests[0].detailsIndex, 31) << "the negatives keep their order";
    EXPECT_EQ(eventTable[mSpeech.mRequests[1].detailsIndex].eventType, eSpeechNegative);
}

TEST_F(VimboSpeechTest, OptionalLinesStartOnlyWhenShorterThanTheTimeToTheNextEvent) {
    // "you_can_do_this" lasts 1400 ms.
    struct Case {
        s32 untilNextMs;
        bool starts;
    };
    // The comparison is strict: 1400 ms is not enough for a 1400 ms line, 1401 is.
    for (const Case c : {Case{0, false}, Case{1400, false}, Case{1401, true}}) {
        mSpeech.Clear();
        mSpeech.mRequests.push_back({20, 5000});
        mSpeech.mUntilNextEventMs = c.untilNextMs;
        mSpeech.Update(cTime::FromMilliseconds(40));
        EXPECT_EQ(mSpeech.mRequests.empty(), c.starts) << c.untilNextMs << " ms to the next event";
        // The time is reduced after the choice, and not below 0. Taken off first, 1401 would
        // become 1361 and the line would be refused.
        EXPECT_EQ(mSpeech.mUntilNextEventMs, c.untilNextMs > 40 ? c.untilNextMs - 40 : 0);
    }
    // An action name is urgent: it needs no time before the next event.
    mSpeech.Clear();
    mSpeech.mUntilNextEventMs = 0;
    mSpeech.RequestEvent(eSpeechTwistIt);
    Step();
    EXPECT_STREQ(Playing(), "twist_it");
}

TEST_F(VimboSpeechTest, ColoursFollowTheRemappingAndSubtitlesEndWithTheLine) {
    cFeVimboHud_Base hud;
    hud.m_bUseSubtitles = true;
    mSpeech.mVimboSpeechPlayer.SetHud(&hud);
    mSpeech.mRemapping.mMap[eSpeechGreen] = eSpeechYellow;
    mSpeech.RequestEvent(eSpeechGreen);
    Step();
    EXPECT_STREQ(Playing(), "yellow");
    EXPECT_TRUE(hud.m_bSubtitleShown);
    // "yellow" lasts 650 ms: heard through 640 ms, gone once the runtime has ended it and the facade's
    // step has seen it (an update and a step after its end).
    for (int step = 0; step < 640 / 40; ++step) {
        // The line started at the end of the previous step, so these 16 steps play 640 of its 650
        // ms.
        Step();
        ASSERT_TRUE(mSpeech.IsPlaying()) << step;
        EXPECT_TRUE(hud.m_bSubtitleShown) << step;
    }
    for (int step = 0; step < 3; ++step) {
        Step();
    }
    EXPECT_FALSE(mSpeech.IsPlaying());
    EXPECT_FALSE(hud.m_bSubtitleShown) << "the subtitle goes with its line";
    mSpeech.mRemapping.Reset();
    mSpeech.RequestEvent(eSpeechGreen);
    Step();
    EXPECT_STREQ(Playing(), "green");
}

TEST(VimboHints, TwoFailuresInARowStartTheWatchTimer) {
    VimboHintsManager hints;
    hints.BeginGame();
    EXPECT_TRUE(hints.mGestureTimer.IsActive());
    EXPECT_TRUE(hints.mWarmUpTimer.IsActive());
    EXPECT_FALSE(hints.mRandomTimer.IsActive());
    // The count runs 1, back to 0 on the success, then 1 and 2, and only the last starts the
    // timer. It still holds its full 2000 because no update has run it down.
    hints.FailedAction(0);
    EXPECT_FALSE(hints.mWatchKrpTimer.IsActive());
    hints.CompletedAction(0);
    hints.FailedAction(0);
    EXPECT_FALSE(hints.mWatchKrpTimer.IsActive()) << "a success in between starts the count again";
    hints.FailedAction(0);
    EXPECT_EQ(hints.mWatchKrpTimer.mRemaining, 2000u);
    hints.DeInit();
    EXPECT_FALSE(hints.mWatchKrpTimer.IsActive());
    EXPECT_FALSE(hints.mStartedGame);
}

// Grants go through a plain function, so they are collected in a global, which has to be cleared
// before each check.
std::vector<std::pair<s32, s32>> gVimboGranted;
void VimboRecordGrant(AchievementManager::eAchievementId id, s32 player) { gVimboGranted.push_back({id, player}); }

TEST(VimboRewards, ThresholdsAndTheAchievementsGrantedInTableOrder) {
    VimboRewardsManager rewards;
    rewards.m_Grant = &VimboRecordGrant;
    gVimboGranted.clear();
    // Each value misses by one: a reaction counts up to 750 ms, a score from 50 and a streak from
    // 100, as the exact limits for player 2 show below.
    rewards.ReactedIn(0, 751);
    rewards.AchievedScore(0, 49);
    rewards.SetCurrentStreak(0, 99);
    rewards.GiveRewards();
    EXPECT_TRUE(gVimboGranted.empty());

    rewards.UsedExtraLife(2);
    rewards.ReactedIn(2, 750);
    rewards.AchievedScore(2, 50);
    rewards.SetCurrentStreak(2, 100);
    rewards.mLastManStanding[2] = true;
    rewards.mGamesPlayed[2] = true;
    rewards.GiveRewards();
    // Six things earned give six grants. The order is the table's and not numeric: 39 comes before
    // 38.
    const std::vector<std::pair<s32, s32>> expected = {{32, 2}, {33, 2}, {34, 2}, {37, 2}, {39, 2}, {38, 2}};
    EXPECT_EQ(gVimboGranted, expected);
    gVimboGranted.clear();
    rewards.GiveRewards();
    EXPECT_TRUE(gVimboGranted.empty()) << "granted once, then forgotten";

    gGameShowManager.SetActive(true);
    // 100 ms is well within the limit, so only the active game show can keep it from counting. The
    // flag is global and is switched off again before the check.
    rewards.ReactedIn(1, 100);
    gGameShowManager.SetActive(false);
    EXPECT_FALSE(rewards.mFastReactionTime[1]) << "the game show's reactions do not count";
}

}  // namespace
