// The sound-bank runtime playing category events in the booted program: a 2-D one-shot, a looping 3-D
// tone moved past the listener, a multi with start and stop sounds, a stitched XA sequence on a packet
// stream, a streamed sample whose "ADAT" user data reaches the game's notifier, and a looping stream.
// The runtime's update runs on a runtime clock of its own, 9 ms (three audio frames) a step; the first
// 405 ms, before the streams start, match golden windows and sound the same after a second boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/RuntimeClock.h"
#include "Engine/SoundManager.h"
#include "Engine/SystemCommand/SysCommand.h"
#include "PlaceHolders/PlaceHolderAllocator.h"
#include "PlaceHolders/RuntimeRandom.h"
#include "StreamReaderPro/SASModule.h"
#include "Slots/GlobalSlotManager.h"
#include "VorskMain.h"
#include "disc_block.h"
#include "audio/AudioOutputReport.h"
#include "report/ReportFacts.h"
#include "drv/snddrv.h"
#include "file/filesys.h"
#include "audio/AudioManager.h"
#include "services/AudioServicesHandler.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "services/SharedBuffer.h"
#include "shell_loop_fixture.h"
#include "snd/sndi.h"
#include "testing/disc_folder.h"
#include "testing/golden_audio.h"
#include "testing/test_disc.h"

namespace sound_playback_loop {

using namespace audio::VorskRT;
using Testing::TestDisc;

// The audio lines as the report prints them.
std::string AudioLinesPrinted() {
    Quorvane::ReportFacts report;
    AudioOutputReportLines(report);
    return report.Text();
}

int gBreaks = 0;
int QuietTrace(const char*, ...) { return 0; }
void CountBreak(const char*, ...) { ++gBreaks; }

u32 gNow = 0;
u32 StepClock() { return gNow; }

class Notifier final : public audio::IUserDataNotifier {
public:
    void UserDataNotify(void* data, int size) override {
        block.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    std::string block;
};

// The booted game's listener hands the runtime 15 game units a metre, so the event's distances (metres)
// are 15 times the tone's place in game units.
constexpr f32 kUnitsPerMetre = 15.0f;

// The streams start once the 3-D tone has left its range: their user data is read by file requests that
// the runtime's update starts and looks at in the same pass, so their first sound falls on a step that
// depends on the host.
constexpr int kStreamStep = 45;

struct Heard {
    std::vector<s16> sound;
    std::string userData;
    std::vector<u32> multi;          // the samples of the multi's children, in order
    std::vector<int> nearVolume;     // the 3-D tone's volume byte at x = 0, 10 and 20
    u32 stitchedSamples = 0;
    bool stitchedGone = false, voiceGone = false, loopStreaming = false;
    std::string report;
};

class SoundPlaybackLoopGolden : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        StopRuntime();
        SetRuntimeClock(nullptr);
        StopStreaming();
        ShellLoop::ShellLoopTest::TearDown();
    }
    void BootWithAudioSlots() {
        BootShellWithGameStreams(mDisc, {{SAS::SlotGroupId("SSGAudio"), 200, 0x32000, 2, 0, 0},
                                         {SAS::SlotGroupId("SSGGame"), 950, 0x10000, 1, 0x8000, 0}});
        ASSERT_TRUE(Snd::System::IsInited());
    }
    void StopRuntime() {
        audio::RegisterUserDataNotifier(nullptr);
        // The whole audio stack stops before the data registered with its runtime goes.
        ShutDownAudioRoot();
        for (DiscBlock& block : mBlocks) block.Free();
        mBlocks.clear();
    }
    s32 RegisterCategory(const char* name) {
        ReadWhole(name, "SoundPlaybackLoop", mBlocks.emplace_back());
        s32 slot = 0;
        TRegisterCategoryDataInfo info{nullptr, mBlocks.back().data, mBlocks.back().size, &slot, 0};
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::FixUpCategoryData(&info)));
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterFixedUpCategoryData(&info)));
        return slot;
    }

    Heard PlayEverything() {
        Heard heard;
        EXPECT_TRUE(gVorskMain.IsUp());  // started by the program's audio services
        gVorskMain.SystemCommand(TbSysCommand::SetDebugTraceFunction(QuietTrace));
        gVorskMain.SystemCommand(TbSysCommand::SetDebugBreakFunction(CountBreak));
        gVorskMain.SystemCommand(TbSysCommand::SetBankType(""));
        gBreaks = 0;
        gNow = 1000;
        SetRuntimeClock(StepClock);
        RuntimeSrand(1);
        gPlaceholderHandleIndex = 0;
        audio::RegisterUserDataNotifier(&mNotifier);
        mNotifier.block.clear();

        const s32 play = RegisterCategory(TestDisc::kRuntimePlayCategory);
        const s32 streamed = RegisterCategory(TestDisc::kRuntimeStreamCategory);
        ReadWhole(TestDisc::kRuntimePlayBank, "SoundPlaybackLoop", mBlocks.emplace_back());
        s32 bankSlot = -1, headerSlot = -1;
        TRegisterBankDataInfo bank{"audio/runtime/play", mBlocks.back().data, mBlocks.back().size, &bankSlot};
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterMemoryBankData(&bank)));
        ReadWhole(TestDisc::kRuntimeStreamHeader, "SoundPlaybackLoop", mBlocks.emplace_back());
        TRegisterBankHeaderInfo header{"audio/runtime/stream", mBlocks.back().data, &headerSlot, mBlocks.back().size};
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterStreamingBankHeader(&header)));

        VorskPlayer& player = *gVorskMain.GetVorskPlayer();
        PlaceHolderManager& holders = *gVorskMain.GetPlaceHolderManager();
        // The listener handler's start-up already set this orientation, so the call may report no change.
        player.SetListenerOrientation(0, 1, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
        EXPECT_EQ(player.mListenerFrontDirection[0].z, 1.0f);
        EXPECT_EQ(player.mListenerTopDirection[0].y, 1.0f);
        auto playEvent = [&](s32 slot, u32 event, TbSoundPosition at = {}, bool stream = false) {
            TbAudioEvent request(static_cast<u32>(slot), event);
            request.mPosition = at;
            request.mStreamed = stream;
            return player.PlayEvent(0, request);
        };

        // The driver brings its voices up to date every third audio frame. The sound library lives as
        // long as the process, and the frames a shut-down's ticking clock played since the last boot
        // leave that cycle anywhere: the capture starts where the cycle begins, as at the first boot.
        for (int frame = 0; frame < 3 && SNDDRV_framecount() != 0; ++frame) Platform::AudioPump(1);
        EXPECT_EQ(SNDDRV_framecount(), 0u);
        Platform::AudioCaptureStart();
        const u32* e = TestDisc::kRuntimePlayEvents;
        const u32 flat = playEvent(play, e[0]);
        EXPECT_EQ(gpSoundManager->mDistanceMultiplier, kUnitsPerMetre);
        const u32 moving = playEvent(play, e[1], {-25.0f * kUnitsPerMetre, 0.0f, 20.0f * kUnitsPerMetre});
        const u32 multi = playEvent(play, e[2]);
        const u32 stitched = playEvent(play, e[3]);
        for (u32 handle : {flat, moving, multi, stitched}) EXPECT_NE(handle, 0u);
        u32 voice = 0, loop = 0;
        PlaceHolder* multiPh = holders.FindPlaceHolder(multi);
        PlaceHolder* stitchedPh = holders.FindPlaceHolder(stitched);
        std::vector<u32> children;
        for (int step = 0; step < 200; ++step) {
            if (step == kStreamStep) {
                voice = playEvent(streamed, TestDisc::kRuntimeStreamEvents[0], {}, true);
                loop = playEvent(streamed, TestDisc::kRuntimeStreamEvents[1], {}, true);
                EXPECT_NE(voice, 0u);
                EXPECT_NE(loop, 0u);
            }
            // The tone passes the listener two metres a step, 20 metres in front.
            const f32 x = static_cast<f32>(step - 11) * 2.0f * kUnitsPerMetre;
            player.UpdateEvent(moving, {x, 0.0f, 20.0f * kUnitsPerMetre}, {});
            gNow += 9;
            gVorskMain.Process();
            // Three audio frames, the disc's reads (user data, stream chunks) finished before each: the
            // same frames hear the same data on every run.
            for (int frame = 0; frame < 3; ++frame) {
                EXPECT_TRUE(Platform::WaitUntilSettled(std::chrono::seconds(5)));
                Platform::AudioPump(1);
            }
            if (step == 11 || step == 16 || step == 21) {
                PlaceHolder* tone = holders.FindPlaceHolder(moving);
                heard.nearVolume.push_back(tone != nullptr ? tone->mProperties.mVoiceVolume : -1);
            }
            for (PlaceHolder* p = holders.mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
                if (p->mProperties.mpParent != multiPh || p->mProperties.mPhHandle == 0) continue;
                if (std::find(children.begin(), children.end(), p->mProperties.mPhHandle) != children.end()) continue;
                children.push_back(p->mProperties.mPhHandle);
                heard.multi.push_back(p->mProperties.mpSampleData->mNameHash);
            }
            if (stitchedPh != nullptr && holders.FindPlaceHolder(stitched) == stitchedPh) heard.stitchedSamples = stitchedPh->mSoundManager.mPlayedCount;
        }
        heard.sound = Platform::AudioCaptureTake();
        heard.userData = mNotifier.block;
        heard.stitchedGone = holders.FindPlaceHolder(stitched) == nullptr;
        heard.voiceGone = holders.FindPlaceHolder(voice) == nullptr;
        const PlaceHolder* loopPh = holders.FindPlaceHolder(loop);
        heard.loopStreaming = loopPh != nullptr && gVorskMain.GetTarnModule()->mStreamPlayer.IsStreamPlaying(loopPh->mProperties.mVoiceHandle);
        const std::string report = AudioLinesPrinted();
        const std::size_t at = report.find("quorvane: sound runtime playback:");
        heard.report = at == std::string::npos ? "" : report.substr(at, report.find('\n', at) - at);
        EXPECT_EQ(gBreaks, 0);
        StopRuntime();
        return heard;
    }

    Testing::DiscFolder mDisc;
    Notifier mNotifier;
    std::vector<DiscBlock> mBlocks;
};

TEST_F(SoundPlaybackLoopGolden, CategoryEventsPlayAsVoicesPacketStreamsAndStreams) {
    BootWithAudioSlots();
    const Heard first = PlayEverything();

    // The 3-D tone: 10 .. 60 metres (a tenth of its maximum), nothing left at 60: 127 × (60 − d) / 54.
    EXPECT_EQ(first.nearVolume, (std::vector<int>{94, 88, 74}));  // d = 20, √500, √800 metres
    const char* u = TestDisc::kRuntimeStreamUserData;
    std::string expected = std::string("ADAT") + std::string("\0\0\0\2\0\0\0\x14", 8) + u;
    EXPECT_EQ(first.userData, expected);
    const u32* s = TestDisc::kRuntimePlaySamples;
    EXPECT_EQ(first.multi, (std::vector<u32>{s[2], s[3], s[4]}));
    EXPECT_EQ(first.stitchedSamples, 3u);
    EXPECT_TRUE(first.stitchedGone);
    EXPECT_TRUE(first.voiceGone);
    EXPECT_TRUE(first.loopStreaming);
    // At most the 2-D and 3-D tones, the multi with its three children and the stitched sequence; left
    // at the end the looping stream and the 3-D tone, far out of range by then and silent.
    EXPECT_EQ(first.report, "quorvane: sound runtime playback: placeholders alive 2 (at most 7), filtered 1, streams 1, packet streams 0");

    ASSERT_EQ(first.sound.size(), 200u * 3 * 96 * 2);
    // Before the streams: the one-shots, the multi and the sequence, then the tone passing out of range.
    const auto before = first.sound.begin() + kStreamStep * 3 * 96 * 2;
    const auto half = first.sound.begin() + 6400 * 2;  // 200 ms of stereo
    Testing::ExpectGoldenAudio("sound_playback_start", {first.sound.begin(), half});
    Testing::ExpectGoldenAudio("sound_playback_passing", {half, before});

    // A second boot in this process: the same sound before the streams, the same values after.
    StopStreaming();
    ResetAll();
    BootWithAudioSlots();
    const Heard second = PlayEverything();
    ASSERT_EQ(second.sound.size(), first.sound.size());
    EXPECT_TRUE(std::equal(first.sound.begin(), before, second.sound.begin()));
    EXPECT_EQ(second.nearVolume, first.nearVolume);
    EXPECT_EQ(second.userData, first.userData);
    EXPECT_EQ(second.multi, first.multi);
    EXPECT_EQ(second.stitchedSamples, first.stitchedSamples);
    EXPECT_TRUE(second.stitchedGone && second.voiceGone && second.loopStreaming);
    EXPECT_EQ(second.report, first.report);
}

}  // namespace sound_playback_loop
