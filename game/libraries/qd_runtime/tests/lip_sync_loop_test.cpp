// Lip sync in the booted program's loop: the hub's seated clone speaks a line whose speech stream
// carries "LIP1" data, handed over as the stream's user data; its jaw follows the line's entries by the
// stream's time, and damaged data plays the babble instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/SpeechPlayer.h"
#include "framework/toolkits/time/Clocks.h"
#include "services/AudioObjects.h"
#include "held_line.h"
#include "hub_loop_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridSittingClone.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "testing/lip_sync_writer.h"
#include "testing/speech_user_data_writer.h"

namespace {

s32 GameMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1].mTicks / cTime::kTicksPerMillisecond; }

using Testing::LipSyncWriter;
using Testing::SpeechUserDataWriter;

constexpr u32 kLine = 0x4C1E0001u;

class LipSyncLoopTest : public ShellLoop::HubLoopTest {
protected:
    // The hub's script seats the clone some seconds in, and its greeting would take the speech emitter
    // from the test's line.
    LipSyncLoopTest() { discOptions.withoutAssets = {Testing::TestDisc::kHubScriptEntity}; }
    void TearDown() override {
        Speech().Stop(0);
        if (mProgramsEmitter != nullptr) Speech().m_pEmitter = mProgramsEmitter;
        SpeechEmitter::ms_StreamTime = nullptr;
        PluginLipSync::ms_GlobalLipSyncBuffer.Reset();
        HubLoopTest::TearDown();
    }

    static SpeechEmitter& Speech() { return gAudioManager.mSpeechPlayer.m_MainEmitter; }
    // Starts the line with the speaker bound, as a conversation that names its participant binds it.
    bool Say(Hybrid* speaker) {
        // The test's line stands in for the program's speech emitter while it plays.
        if (mProgramsEmitter == nullptr) mProgramsEmitter = Speech().m_pEmitter;
        Speech().m_pEmitter = &mLine;
        SpeechEmitter::ms_StreamTime = [](const SpeechEmitter& e) { return e.IsPlaying() ? GameMs() - e.m_PlayTime : -1; };
        if (!Speech().PlayInternal(kLine, static_cast<CharacterId::ECharacterId>(0), static_cast<CharacterId::ECharacterId>(0))) {
            return false;
        }
        Speech().m_Speaker.Register(speaker);
        return true;
    }
    static void Hand(const std::vector<std::uint8_t>& block) {
        gAudioManager.mSpeechPlayer.m_SpeechUserDataHandler.UserDataNotify(block.data(), static_cast<s32>(block.size()));
    }
    static const StaticLipSyncBuffer::SpeakerBuffer& Slot() { return PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0]; }

    // The hub's clone once its lip sync works.
    cHybridSittingClone* BootToTheClone() {
        if (!BootToTheHub()) {
            return nullptr;
        }
        const auto clone = [] {
            return cHybridSittingClone::GetSittingClone(gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubClone, 0));
        };
        const bool ready = PollShellUntil([&] { return clone() != nullptr && clone()->m_LipSync.m_WorkingSteps > 0; });
        EXPECT_TRUE(ready) << "the clone came with the hub and its lip sync set up";
        return ready ? clone() : nullptr;
    }

    HeldLine mLine;
    audio::IEmitter* mProgramsEmitter = nullptr;

    // Steps until the lip sync has stepped again and gives the stream's time at that step; false when it
    // did not step within the poll's bound.
    bool NextUpdate(const PluginLipSync& lip, s32& streamMs) {
        const u32 before = lip.m_WorkingSteps;
        if (!PollShellUntil([&] { return lip.m_WorkingSteps != before; })) {
            return false;
        }
        streamMs = Speech().GetStreamCurrentTime();
        return true;
    }

    // The line lasts under a second, far fewer lip-sync steps than this: a stream time that stops
    // advancing fails the test instead of stepping for ever.
    static constexpr int kMaxSteps = 200;
};

TEST_F(LipSyncLoopTest, TheClonesJawFollowsTheLinesEntries) {
    cHybridSittingClone* clone = BootToTheClone();
    ASSERT_NE(clone, nullptr);
    PluginLipSync& lip = clone->m_LipSync;
    ASSERT_TRUE(lip.m_UseBlendshapes);
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime(0)) << "silent until a line comes";

    // The entry shown at stream time s ms has the first end time (centiseconds) at least (s + 120) / 10.
    // Ends fall between the 4-centisecond steps of the stream's keys.
    const std::vector<std::uint8_t> lip1 = LipSyncWriter(3)
                                               .Entry(100, 8, 22)    // AAAOOW: jaw 0.5 up to 100 ms
                                               .Entry(100, 13, 46)   // AW: 0.65 from 110 to 340 ms
                                               .Entry(60, 15, 70)    // l: 0.6 x 0.3 = 0.18 from 350 to 580 ms
                                               .Entry(0, 40, 94)     // neutral: 0 from 590 to 820 ms
                                               .Bytes();
    ASSERT_TRUE(Say(clone));
    Hand(SpeechUserDataWriter().Entry("SUB3", {1, 2, 3}).Entry("LIP1", lip1).Bytes());
    ASSERT_NE(lip.m_LipSyncStartTime, cTime(0));
    EXPECT_FALSE(lip.m_BackgroundLipSync);
    ASSERT_EQ(Slot().m_CurrentSpeakerRef.GetpHybrid(), clone);
    ASSERT_EQ(Slot().m_Buffer.m_NumEntries, 4);
    // At once the first entry, half blended in from a closed jaw.
    EXPECT_NEAR(lip.m_CurrentJaw, 0.25f, 1e-6f);

    struct Check {
        s32 fromMs;      // the first step at or after this stream time
        float jaw;
        s32 untilMs;     // which must still show the same entry
    };
    // Each entry is fully blended in from its second step; a change shows halfway between the two.
    const Check checks[] = {{60, 0.5f, 100}, {110, 0.575f, 140}, {260, 0.65f, 340}, {500, 0.18f, 580}, {740, 0.0f, 820}};
    s32 played = 0;
    s32 previous = 0;
    int steps = 0;
    for (const Check& check : checks) {
        while (played < check.fromMs) {
            ASSERT_LT(++steps, kMaxSteps) << "the stream's time stays at " << played << " ms";
            previous = played;
            ASSERT_TRUE(NextUpdate(lip, played)) << "the lip sync stopped stepping at " << previous << " ms";
            ASSERT_NE(lip.m_LipSyncStartTime, cTime(0)) << "stopped at " << played << " ms";
        }
        ASSERT_LE(played, check.untilMs) << "a step of the stream's time was missed";
        EXPECT_NEAR(lip.m_CurrentJaw, check.jaw, 1e-6f) << "at " << played << " ms";
        if (check.fromMs == 110) {
            EXPECT_LE(previous, 100) << "the step before the change showed the first entry";
        }
    }
    // Past the last end the line's lip sync stops: the slot is free and the jaw closed.
    while (played <= 820) {
        ASSERT_LT(++steps, kMaxSteps) << "the stream's time stays at " << played << " ms";
        ASSERT_TRUE(NextUpdate(lip, played)) << "the lip sync stopped stepping at " << played << " ms";
    }
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime(0)) << "at " << played << " ms";
    EXPECT_EQ(Slot().m_CurrentSpeakerRef.GetpHybrid(), nullptr);
    EXPECT_EQ(lip.m_CurrentJaw, 0.0f);
}

TEST_F(LipSyncLoopTest, DamagedDataPlaysTheBabble) {
    cHybridSittingClone* clone = BootToTheClone();
    ASSERT_NE(clone, nullptr);
    PluginLipSync& lip = clone->m_LipSync;
    const std::vector<std::uint8_t> good = LipSyncWriter(3).Entry(100, 8, 22).Bytes();

    // Without a speaker, or in a block that is not "ADAT" version 2, nothing starts.
    Hand(SpeechUserDataWriter().Entry("LIP1", good).Bytes());
    ASSERT_TRUE(Say(clone));
    Hand(SpeechUserDataWriter().Version(1).Entry("LIP1", good).Bytes());
    Hand(SpeechUserDataWriter().Tag("ADAX").Entry("LIP1", good).Bytes());
    // A block or an entry longer than the bytes handed over is not read.
    Hand(SpeechUserDataWriter().Entry("LIP1", good).Length(400).Bytes());
    Hand(SpeechUserDataWriter().Entry("LIP1", good).Count(2).Bytes());
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime(0));
    EXPECT_EQ(Slot().m_CurrentSpeakerRef.GetpHybrid(), nullptr);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> lip1;
    };
    const Case cases[] = {
        {"entry count past the chunk", LipSyncWriter(3).Entry(100, 8, 22).Count(5).Bytes()},
        {"sample count past the chunk", LipSyncWriter(1).Sample(100, 8).Count(9).Bytes()},
        {"version 2", LipSyncWriter(2).Entry(100, 8, 22).Bytes()},
        {"version 0", LipSyncWriter(0).Entry(100, 8, 22).Bytes()},
        {"shorter than its head", {0, 3, 0}},
    };
    const LipSyncEntries& babble = StaticLipSyncBuffer::ms_RandomBabbleBuffer;
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        Hand(SpeechUserDataWriter().Entry("LIP1", damaged.lip1).Bytes());
        ASSERT_NE(lip.m_LipSyncStartTime, cTime(0)) << "speech goes on with the babble";
        EXPECT_FALSE(lip.m_BackgroundLipSync);
        ASSERT_EQ(Slot().m_CurrentSpeakerRef.GetpHybrid(), clone);
        ASSERT_EQ(Slot().m_Buffer.m_NumEntries, 151);
        // The babble's opening: (0, 0, 4), (43, 25, 8), (75, 5, 12), (47, 32, 16), (47, 32, 20).
        const std::uint8_t opening[5][3] = {{0, 0, 4}, {43, 25, 8}, {75, 5, 12}, {47, 32, 16}, {47, 32, 20}};
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(Slot().m_Buffer.m_Entry[n].m_Intensity, opening[n][0]);
            EXPECT_EQ(Slot().m_Buffer.m_Entry[n].m_Viseme, opening[n][1]);
            EXPECT_EQ(Slot().m_Buffer.m_Entry[n].m_EndTime, opening[n][2]);
        }
        EXPECT_EQ(Slot().m_Buffer.m_Entry[150].m_EndTime, babble.m_Entry[150].m_EndTime);
        // At stream time 0 the key is 12: (75, 5), a jaw drop of 0.5 at 75 %, half blended in.
        EXPECT_NEAR(lip.m_CurrentJaw, 0.1875f, 1e-6f);
        lip.StopLipSync();
    }
}

}  // namespace
