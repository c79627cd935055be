// The music engine in the booted program, installed as the audio services install it: a map of our own
// with a bank track (two ".mus" sub-banks on the disc) and a stream track (a stream file on the disc).
// The stream track loops a part of two one-bar regions and is the master; the bank track enters its part
// on the master's next beat, later swaps to a part of its other sub-bank the same way, and the stream
// track fades out. The 100 Hz pass runs on the sound driver's thread and the task pass from the
// runtime's sync tasks; the states follow a table, the sound matches golden windows, and a second boot
// gives the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Allocator/TagValuePair.h"
#include "Allocator/IAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "path/IPathTrack.h"
#include "path/PATH.h"
#include "path/PathTrackSnd.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "shell_loop_fixture.h"
#include "snd/snd.h"
#include "snd/sndi.h"
#include "testing/disc_folder.h"
#include "testing/golden_audio.h"
#include "testing/music_map_writer.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_stream_writer.h"
#include "thread/thread.h"

namespace music_engine_loop {

constexpr int kRate = 32000;
constexpr int kProject = 0x11000000;  // instance 0 of project 0
constexpr int kBankTrack = kProject | 1;
constexpr int kStreamTrack = kProject | 2;
constexpr int kStepMs = 3;  // one audio frame of 96 samples
// The second stream region's position in 128-byte units: past the first's 64,000 bytes of samples and
// its chunk and header bytes.
constexpr std::uint32_t kSecondRegion = 506;

// A square wave of `frames` frames swinging ±`level` every `half` frames.
std::vector<s16> Square(int frames, s16 level, int half) {
    std::vector<s16> wave(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) wave[static_cast<std::size_t>(i)] = (i / half) % 2 == 0 ? level : static_cast<s16>(-level);
    return wave;
}

// Sub-bank files for the bank track ("music/loop.mvk": "music/loop0.mus", "music/loop1.mus"), each one
// patch of a second, and the stream track's file with two regions of a second.
void WriteMusic(const Testing::DiscFolder& disc) {
    for (int bank = 0; bank < 2; ++bank) {
        const Testing::SoundTimbre tone = Testing::SoundTimbre{}.Pcm16({Square(kRate, 3000, bank == 0 ? 32 : 20)}, kRate);
        const std::vector<u8> file = Testing::MusicSubBankFile(Testing::SoundBankWriter{}.Patch({tone}).Build());
        disc.Write("music/loop" + std::to_string(bank) + ".mus", std::string(file.begin(), file.end()));
    }
    Testing::SoundStreamWriter first, second;
    first.Request({Square(kRate, 2000, 40)}, kRate, 800);
    second.Request({Square(kRate, 2000, 50)}, kRate, 800);
    std::vector<std::uint32_t> positions;
    const std::vector<u8> stream = Testing::MusicStreamFile({first.Build(), second.Build()}, &positions);
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, kSecondRegion}));
    disc.Write("music/loop.str", std::string(stream.begin(), stream.end()));
}

// Nodes: 0-1-6 the stream track's part (two bars of four beats, looping), 2-3 the bank track's first
// part and 4-5 its second, each head entering with its beat 1 on the master's next beat. Events 1-3 send
// the tracks into those parts; event 4 fades the stream track to silence over a second.
std::vector<u8> MusicMap() {
    Testing::MusicMapWriter w;
    w.nodes = {
        {.kind = 0, .track = 1, .partHead = 0, .branches = {{0, 127, 1}}},
        {.kind = 3, .track = 1, .partHead = 0, .branches = {{0, 127, 6}}},
        {.kind = 0, .track = 0, .partHead = 2, .synchMode = 3, .branches = {{0, 127, 3}}},
        {.kind = 1, .track = 0, .partHead = 2, .branches = {{0, 127, 3}}},
        {.kind = 0, .track = 0, .partHead = 4, .synchMode = 3, .branches = {{0, 127, 5}}},
        {.kind = 2, .track = 0, .partHead = 4, .branches = {{0, 127, 5}}},
        {.kind = 4, .track = 1, .partHead = 0, .branches = {{0, 127, 1}}},
    };
    // With two regions the stream's bytes a millisecond come from the map: (506 x 128) / 1000, 64.
    w.segments = {{0u << 16, 1000}, {1u << 16, 1000}, {0, 1000}, {kSecondRegion, 1000}};
    w.tracks = {{.startingSample = 0, .subBanks = {{0, 80, 0}, {0, 80, 0}}}, {.startingSample = 2, .subBanks = {}}};
    auto goTo = [](std::uint32_t id, std::uint32_t mask, std::uint32_t node) {
        return Testing::MusicEvent{.id = id, .actions = {Testing::MakeMusicAction(mask, 1, 4, (node << 16) | 0xFF00u)}};
    };
    w.events = {goTo(1, 2, 0), goTo(2, 1, 2), goTo(3, 1, 4),
                {.id = 4, .actions = {Testing::MakeMusicAction(2, 1, 5, (1u << 17) | 1000u)}}};
    return w.Write();
}

// The engine's memory from the system's heap, as the program's global new gives the audio services'
// allocator (in this test binary new is the host's): streamed chunks and sub-banks must lie in console
// memory, where voices read them.
class SystemHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override {
        return Morwel::GlobalAllocator::GetSingleton()->Alloc(size, "MusicEngineLoop", 0, 32, 0);
    }
    void Free(void* block, u32) override {
        if (block != nullptr) Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

// The tracks' state at one moment.
struct Row {
    int ms;
    int bankStatus, bankNode;
    int streamStatus, streamNode;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.ms << ": bank " << r.bankStatus << " node " << r.bankNode << ", stream " << r.streamStatus << " node "
        << r.streamNode << "}";
}

struct Heard {
    std::vector<s16> sound;
    std::vector<Row> table;
    std::vector<int> volumes;  // the stream track's volume at each row
    std::vector<std::pair<int, int>> bankNodes, streamNodes;  // (ms, node) at each change of the playing node
    int firstLoad = 1, secondLoad = 1;
    int engineMs = 0;
};

// Rows well inside the master's bars (its regions play from about 30 ms on, a second each) and the bank
// track's segments, away from the moments the passes' timing decides.
constexpr int kRowTimes[] = {600, 1602, 2601, 3600, 4602, 5601, 6600};
constexpr int kRunMs = 6600;

int Peak(const std::vector<s16>& stereo, std::size_t fromMs, std::size_t toMs) {
    int peak = 0;
    for (std::size_t i = fromMs * 64; i < toMs * 64 && i < stereo.size(); ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
    return peak;
}

class MusicEngineLoopGolden : public ShellLoop::ShellLoopTest {
protected:
    void BootWithMusic() {
        Boot();
        ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGGame"), 950, 0x8000, 1, 0, 0}}));
        ASSERT_TRUE(Snd::System::IsInited());
        ASSERT_NE(Path::IPathToSnd::sndimp, nullptr) << "the audio services started the engine";
        // The driver's 100 Hz pass falls on the same frames in both boots: the library lives on from the
        // first, and its timer service (every third frame, 111 a second) starts the 100 Hz pattern again
        // at each 111th call.
        for (int i = 0; i < 1000; ++i) {
            const u32 before = sndgs.timercalls;
            Step();
            if (sndgs.timercalls != before && sndgs.timercalls % 111 == 0) break;
        }
        // Each boot starts the runtime's timer (10 ms ticks) afresh at a moment the host's speed decides,
        // while the audio clock runs on from the first: the audio clock starts again on a timer tick, so
        // that frames, passes and sync tasks meet in the same order in both boots.
        AIReset();
        for (const u32 tick = TIMER_gettick(); TIMER_gettick() == tick;) clock.AdvanceTicks(600);  // about 10 us
        AIInit(nullptr);
        // Installed as the audio services install it, again at each boot: the reset took the earlier
        // boot's heaps and sync tasks (the sound library's service task among them, which its start-up
        // adds only once a process).
        SYNCTASK_add(Snd::SNDTARN6_systemtask, 0, 1, nullptr);
        SNDSYS_entercritical();
        PATH_setallocator(&mHeap, Zeph::TagValuePair(Zeph::kTagAllocationName, "MusicEngineLoop"));
        ASSERT_NE(PATH_vectortotarn6async(), nullptr);
        ASSERT_NE(PATH_vectortosnd(), nullptr);
        PATHI_init();
        SNDSYS_leavecritical();
        // The task pass is first due 100 runtime-timer ticks after the glue registers it.
        for (int ms = 0; ms < 1200; ms += kStepMs) Step();
    }

    // One audio frame: the main thread runs the due sync tasks (the engine's task pass among them), the
    // disc's reads finish, and the clock moves on a frame, at whose end the driver mixes it (running
    // the 100 Hz pass when it is due). Settling around every frame makes the same frames hear the same
    // data, and the passes meet the same lock, on every run.
    void Step() {
        SYNCTASK_run();
        EXPECT_TRUE(Platform::WaitUntilSettled(std::chrono::seconds(5)));
        clock.AdvanceMilliseconds(kStepMs);
        EXPECT_TRUE(Platform::WaitUntilSettled(std::chrono::seconds(5)));
    }

    Row Sample(int ms) {
        PATHSTATUS bank{}, stream{};
        PATH_status(kBankTrack, &bank);
        PATH_status(kStreamTrack, &stream);
        return {ms, PATH_trackstatus(kBankTrack), bank.playingnode, PATH_trackstatus(kStreamTrack), stream.playingnode};
    }

    // An audio frame at a time, the events posted between frames.
    Heard Play() {
        Heard heard;
        mMap = MusicMap();
        EXPECT_EQ(PATH_addmapfile(mMap.data(), static_cast<u32>(mMap.size())), 0);
        EXPECT_EQ(PATH_createbanktrack(kBankTrack, "music/loop.mvk", 2), 0);
        EXPECT_NE(PATH_createbankimp(kBankTrack), nullptr);
        EXPECT_EQ(PATH_createstreamtrack(kStreamTrack, "music/loop.str", 100), 0);
        EXPECT_NE(PATH_createstreamimp(kStreamTrack, 2, 2.0f), nullptr);
        heard.firstLoad = PATH_loadbank(kBankTrack, 0);

        Platform::AudioCaptureStart();
        const int start = PATH_milliseconds();
        PATH_event(kProject, 0x01000001);
        const int* row = std::begin(kRowTimes);
        for (int ms = 0; ms < kRunMs; ms += kStepMs) {
            if (ms == 1419) PATH_event(kProject, 0x01000002);
            if (ms == 2499) heard.secondLoad = PATH_loadbank(kBankTrack, 1);
            if (ms == 3420) PATH_event(kProject, 0x01000003);
            if (ms == 5001) PATH_event(kProject, 0x01000004);
            Step();
            PATHSTATUS bank{}, stream{};
            PATH_status(kBankTrack, &bank);
            PATH_status(kStreamTrack, &stream);
            for (auto [nodes, now] : {std::pair{&heard.bankNodes, bank.playingnode}, {&heard.streamNodes, stream.playingnode}}) {
                if (nodes->empty() || nodes->back().second != now) nodes->push_back({ms + kStepMs, now});
            }
            if (row != std::end(kRowTimes) && ms + kStepMs == *row) {
                heard.table.push_back(Sample(*row++));
                Path::IPathTrack* imp = PATH_gettrackimp(kStreamTrack);
                heard.volumes.push_back(imp != nullptr ? imp->GetVolume() : -1);
            }
        }
        heard.sound = Platform::AudioCaptureTake();
        heard.engineMs = PATH_milliseconds() - start;
        EXPECT_EQ(PATH_destroy(kProject | 3), 2);
        EXPECT_EQ(PATH_numtracks(-1), 0);
        return heard;
    }

    std::vector<u8> mMap;
    SystemHeap mHeap;
};

TEST_F(MusicEngineLoopGolden, TracksEnterOnTheMastersBeatsSwapSubBanksAndFade) {
    Testing::DiscFolder disc;
    WriteMusic(disc);
    BootWithMusic();
    const Heard first = Play();
    EXPECT_EQ(first.engineMs, kRunMs) << "the engine's time is the runtime's";
    EXPECT_EQ(first.firstLoad, 0);
    EXPECT_EQ(first.secondLoad, 0) << "the first sub-bank's load had ended";

    // Status 1 stopped, 5 playing, 6 fading. The stream track (the master: the larger look-ahead)
    // alternates nodes 1 and 6, a second each. Posted at 1419, the bank track enters node 3 at the
    // master's next beat (a quarter of its bar); posted at 3420, node 5 of the other sub-bank likewise;
    // each segment a second, looping. The fade posted at 5001 runs a second.
    const std::vector<Row> expected = {
        {600, 1, -1, 5, 1}, {1602, 5, 3, 5, 6}, {2601, 5, 3, 5, 1}, {3600, 5, 5, 5, 6},
        {4602, 5, 5, 5, 1}, {5601, 5, 5, 6, 6}, {6600, 5, 5, 5, 1},
    };
    EXPECT_EQ(first.table, expected);
    // The master's bar lines are a second apart; the bank track's entries are queued five timer
    // intervals (50 ms) before the master's first beat (a quarter bar) after the event: 1419 and 3420.
    auto barStart = [&](int at) {
        int start = -1;
        for (auto [ms, node] : first.streamNodes) start = ms <= at && node >= 0 ? ms : start;
        return start;
    };
    auto entered = [&](int node) {
        for (auto [ms, n] : first.bankNodes) {
            if (n == node) return ms;
        }
        return -1;
    };
    for (std::size_t i = 2; i < first.streamNodes.size(); ++i) {
        EXPECT_NEAR(first.streamNodes[i].first - first.streamNodes[i - 1].first, 1000, 3) << i;
    }
    for (auto [node, posted] : {std::pair{3, 1419}, {5, 3420}}) {
        const int bar = barStart(posted);
        const int beat = bar + ((posted - bar) / 250 + 1) * 250;
        EXPECT_NEAR(entered(node), beat - 50, 3) << "node " << node << ", the master's bar from " << bar;
    }
    // Linear from 127 to 0 from the task pass after 5001 (every 50 ms): at 5601, 127 x (1 - 0.6) = 51
    // up to 127 x (1 - 0.55) = 57; 0 at the end.
    ASSERT_EQ(first.volumes.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(first.volumes[i], 127) << kRowTimes[i];
    EXPECT_GE(first.volumes[5], 51);
    EXPECT_LE(first.volumes[5], 57);
    EXPECT_EQ(first.volumes[6], 0);

    // Centre-panned mono sources at full volume reach each side at level x sqrt(1/2): the stream's
    // square of 2000 alone (1414), with the bank's of 3000 on top (3536), and the bank's alone once the
    // fade has ended (2121). The pan table's steps keep each within 0.5 %.
    ASSERT_GE(first.sound.size(), std::size_t{kRunMs} * 64);
    EXPECT_NEAR(Peak(first.sound, 300, 1100), 1414, 7);
    EXPECT_NEAR(Peak(first.sound, 1500, 3300), 3536, 18);
    EXPECT_NEAR(Peak(first.sound, 6200, 6500), 2121, 11);
    auto window = [&](std::size_t fromMs) {
        return std::vector<s16>(first.sound.begin() + static_cast<std::ptrdiff_t>(fromMs * 64),
                                first.sound.begin() + static_cast<std::ptrdiff_t>((fromMs + 100) * 64));
    };
    Testing::ExpectGoldenAudio("music_engine_loop_stream", window(550));
    Testing::ExpectGoldenAudio("music_engine_loop_first_part", window(1550));
    Testing::ExpectGoldenAudio("music_engine_loop_second_part", window(3550));
    Testing::ExpectGoldenAudio("music_engine_loop_fading", window(5550));

    // A second boot: the same states and the same sound.
    StopStreaming();
    ResetAll();
    BootWithMusic();
    const Heard second = Play();
    EXPECT_EQ(second.table, expected);
    EXPECT_EQ(second.volumes, first.volumes);
    EXPECT_TRUE(second.sound == first.sound);
    StopStreaming();
}

}  // namespace music_engine_loop
