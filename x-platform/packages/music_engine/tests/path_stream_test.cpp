// The stream back end on a started sound library: the factory's stream sizes and refusals, segments
// queued as regions of a writer-made stream file (from its memory cache, or from the file past it) on
// a streamed channel, the queue's status as the regions play, times scaled by pitch and stretch, and a
// stream track walked by the engine playing the region its node names.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "file/filesys.h"
#include "mix/mixi.h"
#include "path_library_fixture.h"
#include "snd/sndpktplay.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"
#include "testing/disc_folder.h"
#include "testing/sound_stream_writer.h"
#include "thread/thread.h"

namespace PathTest {
namespace {

constexpr int kRate = 32000;
constexpr s16 kFirstLevel = 1000;
constexpr s16 kSecondLevel = -2000;

// A mono 16-bit request of `frames` frames of one level, in chunks of 800 frames.
std::string Region(int frames, s16 level) {
    Testing::SoundStreamWriter w;
    w.Request({std::vector<s16>(static_cast<std::size_t>(frames), level)}, kRate, 800);
    return w.Build();
}

class StreamBackEnd : public LibraryBackEnd {
protected:
    void SetUp() override {
        LibraryBackEnd::SetUp();
        Snd::System::SetMaxStreams(4);
        // 100 ms of the first level, then 50 ms of the second, each at a 128-byte position.
        file = Testing::MusicStreamFile({Region(3200, kFirstLevel), Region(1600, kSecondLevel)}, &positions);
        cache = static_cast<char*>(OSAllocFromMEM1ArenaLo(static_cast<u32>(file.size()), 32));
        std::memcpy(cache, file.data(), file.size());
    }
    void TearDown() override {
        delete stream;
        stream = nullptr;
        LibraryBackEnd::TearDown();
    }
    void Make(int depth = 2) {
        Path::IPathTrack* made = nullptr;
        ASSERT_EQ(Path::IPathToSnd::sndimp->CreateStreamTrack(&made, depth, 1.0f, 0), 0);
        stream = static_cast<Path::PathTrackSndStream*>(made);
        stream->StreamCache(cache, static_cast<int>(file.size()));
    }
    // As the driver runs it: inside the critical section.
    static void Service() {
        SNDSYS_entercritical();
        SNDSTRMI_service();
        SNDSYS_leavecritical();
    }
    // Pulls `frames` frames through the channel's voice as the mixer does and delivers the player's
    // events; the last sample out (0 without a voice).
    f32 Mix(s32 frames) {
        SNDSYS_entercritical();
        f32 last = 0.0f;
        const s32 handle = SNDSTRMI_voice(stream->GetHandle());
        const s32 voice = handle >= 0 ? SNDVOICEI_get(handle) : -1;
        std::vector<f32> in(512), out(512);
        for (s32 left = frames; voice >= 0 && left > 0; left -= 96) {
            SNDMIXVOICE* v = MIXI_voice(voice - SNDI_dspvoices());
            if (v == nullptr || v->state != 2) break;
            v->chain->process(v->chain, std::min(left, 96), in.data(), out.data(), 0);
            last = out[std::min(left, 96) - 1];
        }
        SNDPKTPLAYI_flushcallbackdata();
        SNDSYS_leavecritical();
        return last;
    }
    // Services and mixes in steps of 96 frames until `ms` of sound have gone through.
    f32 PlayFor(int ms) {
        f32 last = 0.0f;
        for (int frames = 0; frames < ms * kRate / 1000; frames += 96) {
            Service();
            last = Mix(96);
        }
        return last;
    }
    PATHSTATUS Status() {
        stream->UpdateStatus();
        PATHSTATUS status{};
        EXPECT_EQ(stream->GetPathStatus(&status), 1);
        return status;
    }

    std::vector<u8> file;
    std::vector<std::uint32_t> positions;
    char* cache = nullptr;
    Path::PathTrackSndStream* stream = nullptr;
};

// The stream's memory: seconds x 1,000 x bytes per ms (48 when none is given), raised to the glue's
// least buffer, plus the channel's overhead for the depth's requests and seconds x 15 + 1 packets.
TEST_F(StreamBackEnd, TheFactorySizesTheStreamAndRefusesWhatItCannotMake) {
    const struct {
        float seconds;
        int bytesPerMs;
        int least;
        s32 packets;
        u32 data;
    } cases[] = {{1.0f, 0, 0, 16, 48000}, {0.5f, 100, 0, 8, 50000}, {0.5f, 100, 80000, 8, 80000}, {2.0f, 32, 0, 31, 64000}};
    for (const auto& c : cases) {
        glue->minStreamBuffer = c.least;
        Path::IPathTrack* made = nullptr;
        ASSERT_EQ(Path::IPathToSnd::sndimp->CreateStreamTrack(&made, 3, c.seconds, c.bytesPerMs), 0) << c.seconds;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(arena.lastSize, c.data + static_cast<u32>(SNDSTRM_overhead(3, c.packets))) << c.seconds << " s at " << c.bytesPerMs;
        EXPECT_GE(made->GetHandle(), 0);
        delete made;
        arena.Rewind();
    }
    EXPECT_EQ(arena.live, 0) << "each back end gave its stream's memory back";

    Path::IPathTrack* made = nullptr;
    for (const auto& [depth, seconds] : {std::pair{17, 1.0f}, {2, -1.0f}, {2, std::numeric_limits<float>::quiet_NaN()}, {2, 1e9f}}) {
        EXPECT_EQ(Path::IPathToSnd::sndimp->CreateStreamTrack(&made, depth, seconds, 0), -8) << depth << ", " << seconds;
        EXPECT_EQ(made, nullptr);
    }
    // No seconds: a back end without a stream, which plays nothing and reports no node.
    ASSERT_EQ(Path::IPathToSnd::sndimp->CreateStreamTrack(&made, 2, 0.0f, 0), 0);
    ASSERT_NE(made, nullptr);
    stream = static_cast<Path::PathTrackSndStream*>(made);
    EXPECT_EQ(stream->GetHandle(), -1);
    EXPECT_LT(stream->Play(1, 0, -1, 0, 100), 0);
    const PATHSTATUS status = Status();
    EXPECT_EQ(status.playingnode, -1);
    EXPECT_EQ(status.currentnode, -1);
    EXPECT_EQ(status.readyforrequest, 0);
    EXPECT_EQ(stream->TimeRemaining(0), -8);
}

// Two regions queued: the newer is entry 0 (node last queued, its length the duration), the older
// plays; times count down as the mixer takes the frames, and a region played out leaves the queue.
TEST_F(StreamBackEnd, QueuedRegionsPlayInTurnAndTheStatusFollowsThem) {
    Make(2);
    const int a = stream->Play(1, positions[0], -1, 0, 100);
    ASSERT_GE(a, 0);
    PATHSTATUS s = Status();
    EXPECT_EQ(s.playingnode, 1);
    EXPECT_EQ(s.currentnode, 1);
    EXPECT_EQ(s.currentrequest, a);
    EXPECT_EQ(s.nodeduration, 100);
    EXPECT_EQ(s.timeleftinnode, 100) << "nothing played: the whole length";
    EXPECT_EQ(s.timeremaining, 100);
    EXPECT_EQ(s.readyforrequest, 0) << "nothing buffered yet";

    const int b = stream->Play(2, positions[1], -1, 0, 50);
    ASSERT_GE(b, 0);
    s = Status();
    EXPECT_EQ(s.playingnode, 1) << "the older region plays";
    EXPECT_EQ(s.currentnode, 2);
    EXPECT_EQ(s.currentrequest, b);
    EXPECT_EQ(s.nodeduration, 50);
    EXPECT_EQ(s.timeremaining, 150);
    EXPECT_EQ(s.readyforrequest, 0) << "two requests fill a queue of two";
    EXPECT_EQ(stream->TimeRemaining(0), 50);
    EXPECT_EQ(stream->TimeRemaining(1), 100);
    EXPECT_EQ(stream->TimeRemaining(2), -8) << "past the queue's depth";
    EXPECT_EQ(stream->TimeRemaining(-1), 150);

    EXPECT_EQ(PlayFor(60), kFirstLevel) << "the first region's sound";
    s = Status();
    EXPECT_EQ(s.playingnode, 1);
    EXPECT_NEAR(s.timeleftinnode, 40, 6) << "60 ms of 100 played";
    EXPECT_NEAR(s.timeremaining, 90, 6);

    EXPECT_EQ(PlayFor(60), kSecondLevel) << "the second region follows";
    s = Status();
    EXPECT_EQ(s.playingnode, 2);
    EXPECT_EQ(stream->TimeRemaining(1), -8) << "the played-out region left the queue";
    EXPECT_NEAR(s.timeremaining, 30, 6);

    PlayFor(60);
    s = Status();
    EXPECT_EQ(s.playingnode, -1) << "both played out";
    EXPECT_EQ(s.timeremaining, 0);
    EXPECT_EQ(s.readyforrequest, 1);
}

// The times the engine reads are the listener's: x 4,096 / pitch x stretch / 4,096; paused (pitch 0)
// they never run out. The setters keep to their ranges and reach the channel.
TEST_F(StreamBackEnd, TimesAreScaledByPitchAndStretchAndPausedNeverRunOut) {
    Make(2);
    ASSERT_GE(stream->Play(1, positions[0], -1, 0, 100), 0);
    const struct {
        int pitch, stretch;
        s32 expected;
    } cases[] = {{4096, 4096, 100}, {2048, 4096, 200}, {8192, 4096, 50}, {4096, 8192, 200}, {4096, 2048, 50}, {2048, 8192, 400}, {0, 4096, 0x7FFFFFFF}};
    for (const auto& c : cases) {
        ASSERT_EQ(stream->SetPitchMult(c.pitch), 0);
        ASSERT_EQ(stream->SetStretchMult(c.stretch), 0);
        const PATHSTATUS s = Status();
        EXPECT_EQ(s.nodeduration, c.expected) << c.pitch << " / " << c.stretch;
        EXPECT_EQ(s.timeremaining, c.expected) << c.pitch << " / " << c.stretch;
        EXPECT_EQ(s.timeleftinnode, c.expected) << c.pitch << " / " << c.stretch;
    }
    EXPECT_EQ(SNDSTRMI_pitchmultof(stream->GetHandle()), 0);
    stream->SetPitchMult(4096);
    stream->Pause(1);
    EXPECT_EQ(Status().timeremaining, 0x7FFFFFFF);
    stream->Pause(0);
    EXPECT_EQ(stream->GetPitchMult(), 4096);
    EXPECT_EQ(SNDSTRMI_pitchmultof(stream->GetHandle()), 4096);

    EXPECT_EQ(stream->SetStretchMult(1000), -8);
    EXPECT_EQ(stream->SetPitchMult(16385), -8);
    EXPECT_EQ(stream->SetVolume(128), -8);
    ASSERT_EQ(stream->SetVolume(64), 0);
    EXPECT_FLOAT_EQ(SNDSTRMI_speakervolume(stream->GetHandle(), 0), 64.0f / 127.0f);
}

class StreamBackEndFromFile : public StreamBackEnd {
protected:
    void SetUp() override {
        StreamBackEnd::SetUp();
        THREAD_init();
        mSaved = gFileSysOpts;
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &mHeap;
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
        mDisc.Write("music/song.str", std::string(file.begin(), file.end()));
    }
    void TearDown() override {
        StreamBackEnd::TearDown();
        FILE_restore();
        gFileSysOpts = mSaved;
        TarnThread::ResetTables();
    }
    // Services and mixes until the channel's voice plays, letting the drive thread read meanwhile; false
    // if nothing arrived within a few seconds.
    bool WaitForSound() {
        for (int i = 0; i < 5000; ++i) {
            Service();
            const s32 handle = SNDSTRMI_voice(stream->GetHandle());
            if (handle >= 0 && SNDVOICEI_get(handle) >= 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The file system's own memory, apart from the engine's (whose blocks the fixture counts).
    class HostHeap final : public Zeph::Allocator::IAllocator {
    public:
        void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::aligned_alloc(64, (size + 63) / 64 * 64); }
        void Free(void* block, u32) override { std::free(block); }
        s32 AddRef() override { return 1; }
        s32 Release() override { return 1; }
    } mHeap;
    Testing::DiscFolder mDisc;
    FILESYSOPTS mSaved{};
};

// The memory cache holds only the first region: a region past it is read from the stream's file on the
// disc. The cache's copy of the second region is overwritten, so playing it from memory would be heard.
TEST_F(StreamBackEndFromFile, ARegionPastTheMemoryCacheIsReadFromTheFile) {
    Make(2);
    const std::size_t second = std::size_t{positions[1]} * 128;  // positions count 128-byte blocks
    const std::string other = Region(1600, 3000);
    ASSERT_LE(second + other.size(), file.size());
    std::memcpy(cache + second, other.data(), other.size());
    stream->StreamCache(cache, static_cast<int>(second));
    char path[] = "music/song.str";
    stream->SetFilePath(path);

    ASSERT_GE(stream->Play(2, positions[1], -1, 0, 50), 0);
    ASSERT_TRUE(WaitForSound());
    EXPECT_EQ(PlayFor(20), kSecondLevel) << "the file's bytes, not the cache's";
    EXPECT_EQ(Status().playingnode, 2);

    // A region inside the cache still plays the cache's bytes, not the file's.
    const std::string first = Region(3200, 500);
    ASSERT_LE(first.size(), second);
    std::memcpy(cache, first.data(), first.size());
    ASSERT_GE(stream->Play(1, positions[0], -1, 0, 100), 0);
    EXPECT_EQ(PlayFor(60), 500);
}

// Through the engine: an event starts a stream track on its part, whose segment node names the second
// region; the back end queues that region (its sound is the second level) with no entry beat to wait
// for, and the node loops onto itself.
TEST_F(StreamBackEnd, AnEventPlaysTheRegionItsNodeNamesOnAStreamTrack) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 2, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({positions[0], 100});
    w.segments.push_back({positions[1], 50});
    w.tracks.push_back({});
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u)}});
    const std::vector<u8> map = w.Write();
    ASSERT_EQ(PATH_addmapfile(const_cast<u8*>(map.data()), static_cast<u32>(map.size())), 0);
    ASSERT_EQ(PATH_createstreamtrack(Track(0), "music/song.str", 100), 0);
    Path::IPathTrack* imp = PATH_createstreamimp(Track(0), 2, 1.0f);
    ASSERT_NE(imp, nullptr);
    imp->StreamCache(cache, static_cast<int>(file.size()));
    PATH_event(kProject0, 0x01000001);
    Pass(50);
    PATHSTATUS status{};
    ASSERT_EQ(PATH_status(Track(0), &status), 1);
    EXPECT_EQ(status.currentnode, 1);
    EXPECT_GE(status.currentrequest, 0);
    EXPECT_EQ(status.nodeduration, 50);
    stream = static_cast<Path::PathTrackSndStream*>(imp);
    EXPECT_EQ(PlayFor(20), kSecondLevel);
    stream = nullptr;  // the engine owns it
}

}  // namespace
}  // namespace PathTest
