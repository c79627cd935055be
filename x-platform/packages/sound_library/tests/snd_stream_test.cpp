// Streamed channels over a runtime stream of writer-made requests, played by pulling the voices'
// filter chains as the mixer does: the header starts the voice, a same-format request continues on
// it, another channel count restarts it once every frame has played, holds, request status, pans and
// the data-rate and multiplier rules; damaged data chunks and 3-channel headers are given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/stream.h"
#include "mix/mixi.h"
#include "snd/sndpktplay.h"
#include "snd/sndspeaker.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"
#include "Common/PlatformTrace.h"
#include "testing/sound_stream_writer.h"

namespace {

using Testing::SoundStreamWriter;

// Collects trace lines while it lives.
struct TraceLines {
    TraceLines() {
        Morwel::SetPlatformTraceSink([](void* self, const char* line) { static_cast<TraceLines*>(self)->text += line; }, this);
    }
    ~TraceLines() { Morwel::SetPlatformTraceSink(nullptr, nullptr); }
    std::string Text() const { return text; }
    std::string text;
};

std::vector<s16> Tone(std::size_t frames, s16 value) { return std::vector<s16>(frames, value); }

class StreamedChannel : public SndTest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        Start();
        Snd::System::SetMaxStreams(4);
    }
    void TearDown() override {
        if (mStream >= 0) SNDSTRM_destroy(mStream);
        Library::TearDown();
    }
    // A stream with its own runtime stream of `ring` bytes of buffer.
    void Create(s32 requests = 4, s32 packets = 8, s32 ring = 64 * 1024) {
        SNDPLAYOPTS opts{};
        SNDplaysetdef(&opts);
        const s32 size = SNDSTRM_overhead(requests, packets) + ring;
        void* memory = OSAllocFromMEM1ArenaLo(static_cast<u32>(size), 32);
        mStream = SNDSTRM_create(&opts, requests, packets, memory, size);
        ASSERT_GE(mStream, 0);
    }
    s32 QueueBytes(const std::string& bytes, s32 hold = 0) {
        mSources.push_back(SndTest::Place(std::vector<u8>(bytes.begin(), bytes.end())));
        return SNDSTRM_queuemem(mStream, hold, mSources.back(), 0);
    }
    // As the driver runs it: inside the critical section, which keeps the driver thread's own pass out.
    void Service() {
        SNDSYS_entercritical();
        SNDSTRMI_service();
        SNDSYS_leavecritical();
    }
    // Pulls `frames` frames through every sub-voice's chain and delivers the player's events; the
    // first sub-voice's last output sample.
    f32 Play(s32 frames) { return Play(frames, true); }
    // The same; without `deliver` the player's events wait, as they do until the driver's next pass.
    f32 Play(s32 frames, bool deliver) {
        SNDSYS_entercritical();
        f32 last = 0.0f;
        const s32 handle = SNDSTRMI_voice(mStream);
        const s32 master = handle >= 0 ? SNDVOICEI_get(handle) : -1;
        std::vector<f32> in(512), out(512);
        for (s32 left = frames; master >= 0 && left > 0; left -= 96) {
            for (s32 c = 0; c < SNDSTRMI_format(mStream).channels; ++c) {
                const s32 voice = c == 0 ? master : sndgs.voices[master].chan[c];
                SNDMIXVOICE* v = MIXI_voice(voice - SNDI_dspvoices());
                if (v == nullptr || v->state != 2) continue;
                v->chain->process(v->chain, std::min(left, 96), in.data(), out.data(), 0);
                if (c == 0) last = out[std::min(left, 96) - 1];
            }
        }
        if (deliver) SNDPKTPLAYI_flushcallbackdata();
        SNDSYS_leavecritical();
        return last;
    }
    s32 Outstanding() {
        s32 status[3];
        SNDSTRM_status(mStream, status);
        return status[2];
    }
    std::vector<s32> RequestStatus(s32 id) {
        std::vector<s32> out(4, -1);
        EXPECT_EQ(SNDSTRM_requeststatus(id, out.data()), 0);
        return out;
    }

    s32 mStream = -1;
    std::vector<u8*> mSources;
};

TEST_F(StreamedChannel, DataRatesAndMultiplierClamps) {
    const struct {
        SNDSAMPLEFORMAT format;
        s32 rate;
    } rates[] = {{{32000, 2, 7}, 128000}, {{32000, 1, 10}, 17000}, {{22050, 1, 4}, 4392},
                 {{16000, 1, 22}, 6375},  {{48000, 2, 23}, 16},     {{48000, 3, 16}, 24},
                 {{32000, 2, 18}, 0}};
    for (const auto& r : rates) EXPECT_EQ(SNDSTRMI_calcdatarate(&r.format), r.rate) << int{r.format.samplerep};
    Create();
    EXPECT_EQ(SNDSTRM_timemult(mStream, 10000), 0);
    EXPECT_EQ(SNDSTRMI_timemultof(mStream), 8192);
    SNDSTRM_timemult(mStream, 1000);
    EXPECT_EQ(SNDSTRMI_timemultof(mStream), 2048);
    EXPECT_EQ(SNDSTRM_timemult(31, 4096), SNDERR_BADHANDLE);
}

TEST_F(StreamedChannel, RequestPlaysOutThenReportsFinishedAndTheSameFormatContinuesOnOneVoice) {
    Create();
    SoundStreamWriter first;
    first.Request({Tone(192, 1000), Tone(192, -1000)}, 32000, 96);
    SoundStreamWriter second;
    second.Request({Tone(96, 2000), Tone(96, -2000)}, 32000, 96);
    const s32 a = QueueBytes(first.Build());
    const s32 b = QueueBytes(second.Build());
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 0x100) << "request ids: the stream index under a counter rising by 0x100";

    Service();
    EXPECT_EQ(SNDSTRMI_state(mStream), 1);
    const s32 voice = SNDSTRMI_voice(mStream);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(RequestStatus(a)[0], 0) << "the header was parsed, no data submitted yet";
    Service();
    EXPECT_EQ(RequestStatus(a), (std::vector<s32>{2, 0, 6, 6})) << "192 frames at 32 kHz submitted";
    EXPECT_EQ(RequestStatus(b)[0], 0) << "its header follows, its data not yet";

    EXPECT_EQ(Play(96), 1000.0f);
    Play(96);
    EXPECT_EQ(RequestStatus(a)[1], 3) << "frames count as played once the mixer has moved past them";
    Play(96);
    EXPECT_EQ(RequestStatus(a), (std::vector<s32>{3, 0, 0, 0})) << "played out";
    Service();
    EXPECT_EQ(SNDSTRMI_voice(mStream), voice) << "no restart for the same format";
    EXPECT_EQ(SNDSTRMI_state(mStream), 1);
    Service();
    EXPECT_EQ(Play(96), 2000.0f);
}

// Time-stretch data in a header is copied out of the chunk (which goes back at once) into the sound
// heap, and the voice stretches by it; a request without the data ignores the multiplier. At 2.0 (8192)
// with grains of 64 frames and splice offsets of 32, a repeated grain adds 32 frames and leaves an error
// of -32 where keeping it would leave -64, so every grain is repeated but the last (under two grains
// left, a grain is kept): 3200 + 49 x 32 = 4768 frames. The copies go with the stream.
TEST_F(StreamedChannel, HeaderTimeStretchDataStretchesTheRequestAndGoesWithTheStream) {
    // Half grain 32 (grains of 64 frames), 3200 input frames, a splice byte of 0 for each of 50 grains.
    std::string stretch = {'\0', '\x20', '\0', '\0', '\x0C', '\x80'};
    stretch.append(50, '\0');
    void* probe = SNDMEMI_allocz(16);
    SNDMEMI_free(probe);
    const struct {
        bool withData;
        s32 frames;  // output frames heard
    } cases[] = {{false, 3200}, {true, 4768}};
    for (const auto& c : cases) {
        Create();
        SNDSTRM_timemult(mStream, 8192);
        SoundStreamWriter w;
        w.Header(1, 32000, 3200, 7, c.withData ? std::vector<std::string>{stretch} : std::vector<std::string>{});
        for (int i = 0; i < 4; ++i) w.Pcm16({Tone(800, 1500)});
        w.End();
        const s32 request = QueueBytes(w.Build());
        ASSERT_GE(request, 0);
        s32 heard = 0;
        for (s32 step = 0; step < 200; ++step) {
            Service();
            const f32 last = Play(96);
            if (last != 0.0f) {
                EXPECT_EQ(last, 1500.0f) << step << ": the level kept";
                heard += 96;
            }
        }
        EXPECT_NEAR(heard, c.frames, 96) << (c.withData ? "with" : "without") << " time-stretch data";
        EXPECT_EQ(RequestStatus(request)[0], 3) << "played out";
        SNDSTRM_destroy(mStream);
        mStream = -1;
        EXPECT_EQ(SNDMEMI_allocz(16), probe) << "nothing left in the sound heap";
        SNDMEMI_free(probe);
    }
}

// A header claiming more frames than milliseconds fit in 32 bits: the remaining time saturates at the
// largest value instead of wrapping.
TEST_F(StreamedChannel, RequestTimesSaturateForAHeaderOfTooManyFrames) {
    Create();
    SoundStreamWriter w;
    w.Header(1, 100, 0x7FFFFFF0u).Pcm16({Tone(96, 100)}).End();
    const s32 request = QueueBytes(w.Build());
    ASSERT_GE(request, 0);
    Service();
    Service();
    const std::vector<s32> status = RequestStatus(request);
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[2], 0x7FFFFFFF) << "2,147,483,632 frames at 100 Hz";
    EXPECT_EQ(status[3], 960) << "96 frames submitted at 100 Hz";
}

// The channel holds each packet's chunk until the packet after it has started, and learns of that only
// when the player's events are delivered: until then a chunk has no packet record to go with it and
// must stay on the tap. Every chunk of the request plays, in order.
TEST_F(StreamedChannel, ChunksWaitOnTheTapWhileEveryPacketRecordIsHeld) {
    Create(4, 4);
    constexpr int kChunks = 12;
    std::vector<s16> samples;
    for (int k = 1; k <= kChunks; ++k) {
        const std::vector<s16> chunk = Tone(96, static_cast<s16>(100 * k));
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    SoundStreamWriter w;
    w.Request({samples}, 32000, 96);
    const s32 id = QueueBytes(w.Build());
    std::vector<f32> heard;
    for (int block = 0; block < 3 * kChunks && heard.size() < kChunks; ++block) {
        Service();
        // Two blocks with the events held, then one that delivers them.
        const f32 level = Play(96, block % 3 == 2);
        if (level != 0.0f && (heard.empty() || heard.back() != level)) heard.push_back(level);
    }
    std::vector<f32> expected;
    for (int k = 1; k <= kChunks; ++k) expected.push_back(100.0f * static_cast<f32>(k));
    EXPECT_EQ(heard, expected);
    Play(96);
    Service();
    EXPECT_EQ(RequestStatus(id), (std::vector<s32>{3, 0, 0, 0})) << "played out";
}

TEST_F(StreamedChannel, AnotherChannelCountWaitsForEveryFrameThenRestarts) {
    Create();
    SoundStreamWriter stereo;
    stereo.Request({Tone(192, 500), Tone(192, 500)}, 32000, 96);
    SoundStreamWriter mono;
    mono.Request({Tone(96, 700)}, 32000, 96);
    QueueBytes(stereo.Build());
    QueueBytes(mono.Build());
    Service();
    Service();  // both stereo chunks, then the mono header: a change is pending
    Service();
    EXPECT_EQ(SNDSTRMI_state(mStream), 2);
    EXPECT_EQ(SNDSTRMI_format(mStream).channels, 2);
    Play(96);
    Service();
    EXPECT_EQ(SNDSTRMI_state(mStream), 2) << "frames are still outstanding";
    Play(96);
    Play(96);  // the voice runs dry: the last frames are reported played
    Service();
    EXPECT_EQ(SNDSTRMI_state(mStream), 1);
    EXPECT_EQ(SNDSTRMI_format(mStream).channels, 1);
    Service();
    EXPECT_EQ(Play(96), 700.0f);
}

TEST_F(StreamedChannel, HoldsKeepTheStreamSilent) {
    struct Case {
        const char* name;
        s32 hold;
        s32 ring;
        s32 requests;
        std::size_t frames;
        bool heldAfter;
    };
    const Case cases[] = {
        {"500 ms, a quarter second buffered", 500, 64 * 1024, 4, 8000, true},
        {"500 ms, half a second buffered", 500, 64 * 1024, 4, 16000, false},
        {"500 ms, the buffer full", 500, 8 * 1024, 4, 16000, false},
        {"500 ms, the last record in use and nothing left to read", 500, 64 * 1024, 1, 8000, false},
        {"negative", -1, 64 * 1024, 4, 16000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Create(c.requests, 8, c.ring);
        SoundStreamWriter w;
        w.Request({Tone(c.frames, 300)}, 32000, 1000);
        const s32 id = QueueBytes(w.Build(), c.hold);
        Service();  // the header: the voice starts
        Service();
        EXPECT_EQ(RequestStatus(id)[3] == 0, c.heldAfter);
        if (c.hold < 0) {
            EXPECT_EQ(SNDSTRM_modifyhold(id, 0), 0);
            Service();
            EXPECT_GT(RequestStatus(id)[3], 0);
        }
        SNDSTRM_destroy(mStream);
        mStream = -1;
    }
    EXPECT_EQ(SNDSTRM_modifyhold(0x7FFFFF00, 0), SNDERR_BADHANDLE);
}

TEST_F(StreamedChannel, RecordsRunOutAndRefusedRequestsUseNone) {
    Create(2);
    SoundStreamWriter w;
    w.Request({Tone(96, 1)}, 32000, 96);
    EXPECT_GE(QueueBytes(w.Build()), 0);
    EXPECT_GE(QueueBytes(w.Build()), 0);
    EXPECT_EQ(QueueBytes(w.Build()), -13);
    EXPECT_EQ(SNDSTRM_queuerequestid(mStream, 0, 0), -13);
    SNDSTRM_purge(mStream);
    EXPECT_EQ(SNDSTRM_queuerequestid(mStream, 0, 0), -1) << "a refused runtime request uses no record";
    EXPECT_EQ(SNDSTRM_queuerequestid(mStream, 0, 0), -1);
    EXPECT_EQ(SNDSTRM_queuefile(3, 0, "x", 0), SNDERR_BADHANDLE);
    s32 out[4] = {9, 9, 9, 9};
    EXPECT_EQ(SNDSTRM_requeststatus(-1, out), SNDERR_BADHANDLE);
    EXPECT_EQ(out[0], 0);
}

TEST_F(StreamedChannel, StereoAzimuthSpreadsAroundTheAngleAndReturnsToTheFoldDown) {
    Create();
    SoundStreamWriter w;
    w.Request({Tone(96, 1), Tone(96, 1)}, 32000, 96);
    QueueBytes(w.Build());
    Service();
    const s32 master = SNDVOICEI_get(SNDSTRMI_voice(mStream));
    ASSERT_GE(master, 0);
    const s32 right = sndgs.voices[master].chan[1];
    SNDSTRM_setazimuth(mStream, -1, 30.0f);
    // 30 degrees is 5461 of 65536; the spacings are -45 and +45 degrees (0xE0 and 0x20 turns / 256).
    EXPECT_EQ(sndgs.voices[master].azimuth, static_cast<u16>(5461 + 0xE000));
    EXPECT_EQ(sndgs.voices[right].azimuth, 5461 + 0x2000);
    SNDSTRM_setazimuth(mStream, -1, -1000000.0f);
    EXPECT_EQ(sndgs.voices[master].azimuth, Snd::gAzimuthFoldDownLut[Snd::gFoldDownTarget & 3][1][0] << 8);
    EXPECT_EQ(sndgs.voices[right].azimuth, Snd::gAzimuthFoldDownLut[Snd::gFoldDownTarget & 3][1][1] << 8);
    SNDSTRM_setvol(mStream, -1, 0.5f);
    EXPECT_FLOAT_EQ(sndgs.voices[right].level, 0.5f);
    EXPECT_EQ(SNDSTRM_getprogvol(mStream) >= 0, true);
}

TEST_F(StreamedChannel, DamagedDataChunksAndThreeChannelHeadersAreGivenBackUnplayed) {
    Create();
    SoundStreamWriter w;
    w.Header(1, 32000, 96)
        .Data(96, {0}, std::string(40, '\0'))  // 96 frames need 192 bytes: only 40 are there
        .Data(0x40000000, {0}, std::string(8, '\0'))
        .Data(4, {0xFFFFFFF0u}, std::string(8, '\0'))
        .Pcm16({Tone(96, 900)})
        .End();
    SoundStreamWriter three;
    three.Request({Tone(96, 5), Tone(96, 5), Tone(96, 5)}, 32000, 96);
    QueueBytes(w.Build());
    TraceLines capture;
    Service();
    Service();
    EXPECT_NE(capture.Text().find("reaches past"), std::string::npos) << capture.Text();
    EXPECT_EQ(Outstanding(), 3) << "only the whole chunk was submitted (96 frames, 3 ms)";
    EXPECT_EQ(Play(96), 900.0f);

    SNDSTRM_purge(mStream);
    const s32 id = QueueBytes(three.Build());
    Service();
    Service();
    EXPECT_NE(capture.Text().find("3 channels"), std::string::npos);
    EXPECT_EQ(RequestStatus(id)[0], 3);
}

}  // namespace
