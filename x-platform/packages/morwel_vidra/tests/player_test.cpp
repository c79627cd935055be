// The movie player on writer-made movies in memory, on a clock that moves only when told: the first
// picture and the frame counter, pictures paced by the movie clock, the error filter that pulls the
// clock toward the sound (steady 33 ms never, 34 ms after 24 updates, 100 ms after 3, 300 ms at
// once), an external clock at 0, pauses, and with the sound library running the sound channel's
// hold, speed and volume; with sound off no sound chunk reaches a tap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "av/AVPlayer.h"
#include "drv/snddrv.h"
#include "file/stream.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "platform/os.h"
#include "snd/sndstream.h"
#include "testing/movie_writer.h"
#include "testing/sound_stream_writer.h"
#include "vidra_fixture.h"

namespace {

using Testing::MovieWriter;
using Testing::YuvPicture;
using Vidra::AV_PLAYER;

// The host's sound clock set by hand: a test writes ms and finished, and the player reads them
// through the interface. The player takes ms 0 as sound that has not started, so a test that wants
// the clock followed must keep it above 0.
class HostClock final : public Vidra::iAV_PLAYER_ExternalAudioSync {
public:
    u32 GetStreamCurrentTime() override { return ms; }
    bool IsAudioFinished() override { return finished; }
    void Pause() override {}
    void UnPause() override {}
    u32 ms = 0;
    bool finished = false;
};

// A 25 fps movie of `pictures` 32 x 16 key pictures, with a sound chunk request between the first two
// pictures when asked.
std::string Movie(int pictures, bool sound = false) {
    // 25 / 1 pictures a second, so one picture lasts 40 ms.
    MovieWriter writer(32, 16, 25, 1);
    for (int k = 0; k < pictures; ++k) {
        // The brightness steps by 10 from picture to picture: 30, 40, 50 and on. It fits a byte up
        // to the 23rd picture, which has 250.
        writer.KeyPicture(YuvPicture::Flat(32, 16, static_cast<u8>(30 + 10 * k), 128, 128));
        if (sound && k == 0) {
            Testing::SoundStreamWriter s;
            // Two channels of 960 samples each; the sound test below reads the channel count back
            // from the stream's format.
            s.Request({std::vector<s16>(960, 100), std::vector<s16>(960, 100)}, 32000, 480);
            writer.Chunks(s.Build());
        }
    }
    return writer.Build();
}

class MoviePlayer : public ::testing::Test {
protected:
    // The time source is global, so the one in force before is kept for TearDown to put back.
    void SetUp() override { mPrevious = Platform::SetTimeSource(&mClock); }
    void TearDown() override {
        // The player is destroyed while the stepped clock is still the time source. mHost is a
        // member and goes only after TearDown, so the player's memory can still be handed back
        // through it.
        mPlayer.reset();
        Platform::SetTimeSource(mPrevious);
    }
    void Open(const std::string& movie, AV_PLAYER::SOUND_ENUM sound = AV_PLAYER::SOUND_OFF) {
        mData = static_cast<u8*>(VidraTest::ConsoleAlloc(static_cast<u32>(movie.size())));
        std::memcpy(mData, movie.data(), movie.size());
        // When a test opens a second movie, the new player is built before the old one is
        // destroyed.
        mPlayer = std::make_unique<AV_PLAYER>(mData, static_cast<u32>(movie.size()), 256 * 1024, nullptr, 0, 0,
                                              AV_PLAYER::FROM_MEM, sound);
    }
    // Multiplying before dividing keeps the fraction of a tick from being cut off for each
    // millisecond.
    void Advance(s64 ms) { mClock.AdvanceTicks(ms * OS_TIMER_CLOCK / 1000); }
    // One sound-time update `difference` ms ahead of the movie clock, `step` ms after the last.
    s32 UpdateAhead(s32 difference, s32 step = 10) {
        Advance(step);
        const u32 before = mPlayer->m_refms;
        // Movie time is GetTime() - m_refms, and the host gets that plus the difference: at movie
        // time 40 with 34 ahead it reads 74. The step before it makes the reading a new one, since
        // the player ignores a sound time it has already seen.
        mHostClock.ms = static_cast<u32>(static_cast<s32>(Morwel::Clocks::Time::GetTime() - mPlayer->m_refms) + difference);
        mPlayer->SyncedAudioTime();
        // m_refms moving back means the movie clock jumped forward by as much; 0 means no
        // correction was made.
        return static_cast<s32>(before - mPlayer->m_refms);
    }

    VidraTest::Host mHost;
    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    HostClock mHostClock;
    u8* mData = nullptr;
    std::unique_ptr<AV_PLAYER> mPlayer;
};

// After the first picture the counter stands at 2, and 2 x 40 ms puts the next picture at 80 ms:
// at 79 it is not due, at 81 it is.
TEST_F(MoviePlayer, FirstPictureCountsTheHeadAndTheNextIsDuePastEightyMilliseconds) {
    Open(Movie(3));
    Vidra::FRAME* first = mPlayer->GetFirstFrame(1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mPlayer->m_CurFrame, 2u);
    // A picture belongs to the codec and is given back before the next one is asked for.
    mPlayer->m_pdecoder->m_codec->ReleaseFrame(first);
    Advance(79);
    EXPECT_FALSE(mPlayer->IsTimeForDecode());
    Advance(2);
    EXPECT_TRUE(mPlayer->IsTimeForDecode());
    Vidra::FRAME* next = mPlayer->GetFrame(mPlayer->m_GoalFrame);
    ASSERT_NE(next, nullptr);
    mPlayer->m_pdecoder->m_codec->ReleaseFrame(next);
    EXPECT_EQ(mPlayer->m_CurFrame, 3u);
    // The third and last picture; the request after it runs into the end of the movie and gets
    // null.
    EXPECT_NE(mPlayer->GetFrame(3.0f), nullptr);
    EXPECT_EQ(mPlayer->GetFrame(4.0f), nullptr) << "the movie has ended";
    EXPECT_TRUE(mPlayer->IsAudioFinished()) << "no sound: finished";
    EXPECT_TRUE(mPlayer->IsAudioStarted());
    EXPECT_EQ(mPlayer->GetSubtitle(), nullptr);
}

TEST_F(MoviePlayer, ErrorFilterPullsTheClockOnlyPastItsThreshold) {
    struct Case {
        s32 difference;
        int updatesToMove;  // 0: never within 200 updates
    };
    for (const Case& c : {Case{33, 0}, Case{34, 24}, Case{100, 3}, Case{300, 1}}) {
        SCOPED_TRACE(c.difference);
        // A new player for each case starts with a fresh filter and fresh statistics, so no error
        // carries over from the case before.
        Open(Movie(1));
        mPlayer->m_ExternalAudioSync = &mHostClock;
        mPlayer->GetFirstFrame(1, 0);
        int moved = 0;
        // The loop ends at the first correction, which is why exactly 1 is counted below. With 33
        // ms it runs through all 200 updates, 2000 ms of movie time, and moved stays 0.
        for (int update = 1; update <= 200 && moved == 0; ++update) {
            if (UpdateAhead(c.difference) != 0) moved = update;
        }
        EXPECT_EQ(moved, c.updatesToMove);
        if (moved != 0) {
            EXPECT_EQ(mPlayer->m_Stats.corrections, 1u);
        }
    }
}

TEST_F(MoviePlayer, StaleSoundTimeChangesNothingAndAnExternalClockAtZeroRebases) {
    Open(Movie(1));
    mPlayer->m_ExternalAudioSync = &mHostClock;
    mPlayer->GetFirstFrame(1, 0);
    EXPECT_FALSE(mPlayer->IsAudioStarted());
    Advance(500);
    // The host still reads 0, so the 500 ms that went by do not count: m_refms is brought up to
    // now and the movie time is 0 again.
    EXPECT_EQ(mPlayer->SyncedAudioTime(), 0);
    EXPECT_EQ(mPlayer->m_refms, Morwel::Clocks::Time::GetTime()) << "re-based while the host's sound has not started";
    // Movie time is 10 after the step, so the host reads 210.
    UpdateAhead(200);
    const s32 error = mPlayer->m_filterederror;
    const u32 ref = mPlayer->m_refms;
    // The movie goes on by 10 ms while the host still reads 210. Taken as a new reading, that
    // would feed the filter a gap 10 ms smaller than the true one.
    Advance(10);
    mPlayer->SyncedAudioTime();  // the same sound time again
    EXPECT_EQ(mPlayer->m_filterederror, error);
    EXPECT_EQ(mPlayer->m_refms, ref);
    mHostClock.finished = true;
    EXPECT_TRUE(mPlayer->IsAudioFinished());
}

TEST_F(MoviePlayer, FiveSecondsOfPauseLeaveTheMovieTime) {
    Open(Movie(1));
    mPlayer->GetFirstFrame(1, 0);
    Advance(300);
    const s32 before = mPlayer->SyncedAudioTime();
    mPlayer->Pause();
    EXPECT_TRUE(mPlayer->IsPaused());
    Advance(5000);
    // The reference must move on by the 5000 ms spent paused, or the time read next would be 5000
    // too high.
    mPlayer->UnPause();
    EXPECT_EQ(mPlayer->SyncedAudioTime(), before);
}

TEST_F(MoviePlayer, WithSoundOffNoSoundChunkReachesATap) {
    // The movie runs picture, sound chunks, picture, so the second picture is reached only by
    // getting past the chunks.
    Open(Movie(2, true));
    ASSERT_NE(mPlayer->GetFirstFrame(2, 0), nullptr);
    EXPECT_EQ(mPlayer->m_ap, nullptr);
    EXPECT_EQ(STREAM_gettable(STREAM_taphandle(mPlayer->m_VideoStream, 2)), 0);
    EXPECT_NE(mPlayer->GetFrame(0.0f), nullptr) << "the picture after the sound chunks";
}

// The sound library started as the audio services start it.
class MovieWithSound : public MoviePlayer {
protected:
    // The clock is in place before the sound library starts, and the voices, heap and output mode
    // are set before Init.
    void SetUp() override {
        MoviePlayer::SetUp();
        Platform::AudioReset();
        Snd::ResetForTests();
        SNDSYS_linkmaincpumixer();
        Snd::System::SetVoices(0, 8);
        Snd::System::SetVoices(2, 48);
        // Taken once and used again by later tests in the same process; TearDown does not free it.
        static void* heap = VidraTest::ConsoleAlloc(0x25800);
        Snd::Memory::SetHeap(0, heap, 0x25800);
        Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
        ASSERT_EQ(Snd::System::Init(0x90D01), 0);
    }
    void TearDown() override {
        // The player holds a sound stream, so it must go before the library is reset. The base
        // TearDown then finds the pointer already empty.
        mPlayer.reset();
        Snd::ResetForTests();
        Platform::AudioReset();
        MoviePlayer::TearDown();
    }
};

TEST_F(MovieWithSound, SoundIsHeldUntilThePictureThenFollowsSpeedAndVolume) {
    Open(Movie(2, true), AV_PLAYER::SOUND_ON);
    ASSERT_NE(mPlayer->GetFirstFrame(2, 0), nullptr);
    ASSERT_NE(mPlayer->m_ap, nullptr);
    const s32 channel = mPlayer->m_ap->m_sndstreamhandle;
    ASSERT_GE(channel, 0);
    EXPECT_EQ(mPlayer->m_trackingaudio, 1);
    // The stream is serviced by hand; after these two rounds the request's status reads 2.
    SNDSTRMI_service();
    SNDSTRMI_service();
    s32 request[4] = {};
    SNDSTRM_requeststatus(mPlayer->m_ap->m_sndrequesthandle, request);
    EXPECT_EQ(request[0], 2) << "released from its hold: the sound plays";
    EXPECT_EQ(SNDSTRMI_format(channel).channels, 2);
    EXPECT_EQ(SNDSTRMI_pitchmultof(channel), 4096);
    mPlayer->SetSpeed(0x8000);
    EXPECT_EQ(SNDSTRMI_pitchmultof(channel), 0x4000);
    mPlayer->Pause();
    EXPECT_EQ(SNDSTRMI_pitchmultof(channel), 0);
    // UnPause brings the multiplier back to 4096, not to the 0x4000 that was in force when Pause
    // set it to 0.
    mPlayer->UnPause();
    EXPECT_EQ(SNDSTRMI_pitchmultof(channel), 4096);
    for (auto [volume, expected] : {std::pair{127u, 1.0f}, {0u, 0.0f}}) {
        mPlayer->SetVol(volume);
        for (s32 speaker = 0; speaker < 6; ++speaker) EXPECT_FLOAT_EQ(SNDSTRMI_speakervolume(channel, speaker), expected);
    }
    EXPECT_FALSE(mPlayer->IsAudioFinished());
}

}  // namespace
