// The hub's clone greets in the booted program's loop: its sitting motion's "babble" event asks the
// dialogue manager for "CHARACTER_077-Greeting", the hub's data set plays one of its two takes from the
// language's speech bank on the disc, the take's stream starts and its user data reaches the speech's
// notifier, and with the clone bound as the line's speaker its "LIP1" entries open and close the jaw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/SpeechPlayer.h"
#include "babble/Babble2DataSet.h"
#include "hub_loop_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridSittingClone.h"
#include "modules/Locale/Locale.h"
#include "platform/ai.h"
#include "plugins/lip_sync/PluginLipSync.h"

namespace {

using Testing::TestDisc;

// The amplitude of a tone of `hz` over `frames` stereo frames of 32 kHz output from `from`, one channel.
double ToneAmplitude(const std::vector<s16>& stereo, std::size_t from, std::size_t frames, int channel, double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double v = stereo[2 * (from + n) + static_cast<std::size_t>(channel)];
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / 32000.0;
        re += v * std::cos(phase);
        im += v * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

class HubSpeechLoopTest : public ShellLoop::HubLoopTest {
protected:
    void TearDown() override {
        Speech().Stop(0);
        PluginLipSync::ms_GlobalLipSyncBuffer.Reset();
        HubLoopTest::TearDown();
    }
    static SNDSpeechEmitter& Speech() { return gAudioManager.mSpeechPlayer.m_MainEmitter; }
    static cHybridSittingClone* Clone() {
        return cHybridSittingClone::GetSittingClone(gHybridManager.GetpHybridFromEntityName(TestDisc::kHubClone, 0));
    }
};

TEST_F(HubSpeechLoopTest, TheClonesSittingMotionAsksForItsGreetingHeardFromTheLanguagesBank) {
    // The dialogue manager and the speech's user data count for the process: an earlier test's lines stay
    // counted.
    const u32 requestsBefore = gAudioManager.mBabbleManager.mPlayRequests;
    const u32 linesBefore = gAudioManager.mBabbleManager.mLinesPlayed;
    const u32 blocksBefore = gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler.mBlocks;
    const u32 lipSyncsBefore = gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler.mLipSyncs;
    ASSERT_TRUE(BootToTheHub());
    // A second into the hub: a lip sync started within its first steps would start at game time 0, which
    // the plugin takes for none.
    ASSERT_TRUE(PollShellUntil([] { return Clone() != nullptr && Clone()->m_LipSync.m_WorkingSteps > 25; }));
    cHybridSittingClone& clone = *Clone();
    Babble2Manager& babble = gAudioManager.mBabbleManager;
    SpeechUserDataHandler& userData = gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler;
    // The hub's script seats the clone only some seconds in: until a motion starts it is silent.
    EXPECT_EQ(babble.mPlayRequests, requestsBefore);
    EXPECT_EQ(babble.mLinesPlayed, linesBefore);

    // As a script asks the clone's animation player: the sitting motion, looping. Its first frame sends the
    // greeting's request; the take streams from "DPR/Speech/<language>_S.sdt".
    Platform::AudioCaptureStart();
    ASSERT_TRUE(clone.m_AgentAnimPlayer.PlayAnimByName(TestDisc::kHubCloneSitState, true, false, false, nullptr));
    ASSERT_TRUE(PollShellUntil([&] { return babble.mLinesPlayed > linesBefore; })) << "requests " << babble.mPlayRequests;
    EXPECT_GE(babble.mPlayRequests, requestsBefore + 1);
    const u32 line = Speech().m_LastPlayedHash;
    const u32 takes[2] = {TestDisc::HubDialogueId(TestDisc::kHubGreetingLine), TestDisc::HubDialogueId("Greeting_2")};
    ASSERT_TRUE(line == takes[0] || line == takes[1]) << std::hex << line;
    const int take = line == takes[0] ? 0 : 1;
    const std::string bank = std::string("DPR/Speech/") + Morwel::Modules::Locale::GameLanguage() + "_S.sdt";
    Babble2DataSet* set = nullptr;
    ASSERT_NE(babble.FindElement(takes[0], &set), nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->GetBankName(), nullptr);
    EXPECT_EQ(std::string(set->GetBankName()), bank);
    EXPECT_GE(set->GetBankId(), 0) << "the bank the disc registers";

    // Bound as a conversation that names its participant binds it, before the stream's user data comes.
    Speech().m_Speaker.Register(&clone);
    PluginLipSync& lip = clone.m_LipSync;
    ASSERT_TRUE(PollShellUntil([&] { return userData.mBlocks > blocksBefore; })) << "the take's user data";
    EXPECT_EQ(userData.mLipSyncs, lipSyncsBefore + 1);
    ASSERT_NE(lip.m_LipSyncStartTime, cTime(0));
    ASSERT_EQ(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_Buffer.m_NumEntries, TestDisc::kHubGreetingVisemes);
    // Open (0.5 once blended in) in the even tenths, closed in the odd ones. The lip sync runs ahead of
    // what the stream has played by its start offset.
    float most = 0.0f;
    bool closedAgain = false;
    ASSERT_TRUE(PollShellUntil([&] {
        most = std::max(most, lip.m_CurrentJaw);
        closedAgain = closedAgain || (most >= 0.5f - 1e-6f && lip.m_CurrentJaw == 0.0f);
        return lip.m_LipSyncStartTime == cTime(0);
    })) << "the lip sync ends after its last entry";
    EXPECT_NEAR(most, 0.5f, 1e-6f);
    EXPECT_TRUE(closedAgain);
    ASSERT_TRUE(PollShellUntil([&] { return !Speech().IsPlaying(); }));
    const std::vector<s16> heard = Platform::AudioCaptureTake();

    // Heard: the take's tone, centred, somewhere in what was captured; the other take's is not.
    const std::size_t window = 3200;  // 100 ms: whole periods of 520 and 680 Hz
    double loudest = 0.0, other = 0.0;
    for (std::size_t from = 0; 2 * (from + window) <= heard.size(); from += 160) {
        const double level = ToneAmplitude(heard, from, window, 0, TestDisc::kHubGreetingHz[take]);
        if (level > loudest) {
            loudest = level;
            other = ToneAmplitude(heard, from, window, 0, TestDisc::kHubGreetingHz[1 - take]);
            EXPECT_NEAR(ToneAmplitude(heard, from, window, 1, TestDisc::kHubGreetingHz[take]), level, level * 0.01 + 1.0);
        }
    }
    // The line's volume (75 of 100) through the stream's volume curve, centred: well above a third of the
    // take's level in each channel, and the other take's pitch not there.
    EXPECT_GT(loudest, TestDisc::kHubGreetingPeak / std::numbers::sqrt2 / 3.0) << "the take is heard";
    EXPECT_LT(loudest, TestDisc::kHubGreetingPeak / std::numbers::sqrt2);
    EXPECT_LT(other, loudest / 10.0);
}

// The line's time, which lip sync reads, is what its stream has played: none until the disc has
// delivered the take's first blocks, a few steps after the request, and never more than the take holds.
TEST_F(HubSpeechLoopTest, TheLinesTimeIsWhatItsStreamHasPlayed) {
    ASSERT_TRUE(BootToTheHub());
    ASSERT_TRUE(PollShellUntil([] { return Clone() != nullptr && Clone()->m_LipSync.m_WorkingSteps > 25; }));
    Babble2Manager& babble = gAudioManager.mBabbleManager;
    const u32 linesBefore = babble.mLinesPlayed;  // counted for the process
    ASSERT_TRUE(Clone()->m_AgentAnimPlayer.PlayAnimByName(TestDisc::kHubCloneSitState, true, false, false, nullptr));
    ASSERT_TRUE(PollShellUntil([&] { return babble.mLinesPlayed > linesBefore; }));
    const s32 requested = Morwel::Clocks::m_GameClock[0].Milliseconds();
    s32 latest = -1;
    s32 startedAt = -1;
    int checked = 0;
    ASSERT_TRUE(PollShellUntil([&] {
        const s32 time = Speech().GetStreamCurrentTime();
        if (time > 0) {
            if (startedAt < 0) startedAt = Morwel::Clocks::m_GameClock[0].Milliseconds() - requested;
            EXPECT_GE(time, latest);
            EXPECT_LE(time, TestDisc::kHubGreetingMs) << "past the take's end";
            latest = time;
            ++checked;
        }
        return !Speech().IsPlaying();
    }));
    EXPECT_GT(checked, 15);
    EXPECT_GE(latest, TestDisc::kHubGreetingMs - 80) << "the whole take played";
    EXPECT_GE(startedAt, 80) << "the disc delivers the take's first blocks some steps after the request";
}

}  // namespace
