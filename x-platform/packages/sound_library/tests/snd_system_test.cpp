// The system layer: options and their clamps, the heap, the client tables, the timers, random numbers,
// results and the critical section.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>

#include "Common/PlatformTraceCapture.h"
#include "platform/os.h"
#include "snd_fixture.h"

namespace {

using SndTest::Library;

TEST_F(Library, OptionsBeforeAnySetHoldTheDefaults) {
    // Nothing has been applied yet, so these are the library's own defaults. The output period of
    // -1 is a value to be read back as it stands, not clamped.
    SNDSYSOPTS opts;
    ASSERT_EQ(SNDSYS_getopts(&opts), 0);
    EXPECT_EQ(opts.set.maxbanks, 16);
    EXPECT_EQ(opts.set.devvoices[0], 8);
    EXPECT_EQ(opts.set.devvoices[4], 96);
    EXPECT_EQ(opts.set.maxstreams, 8);
    EXPECT_EQ(opts.set.stealequal, 1);
    EXPECT_EQ(opts.set.outchannels, 2);
    EXPECT_EQ(opts.set.outputrate, 32000);
    EXPECT_EQ(opts.set.vtimerperiod, -1.0f);
    EXPECT_EQ(opts.set.devheapsize, 1280u);
    EXPECT_EQ(opts.caps.maxchannels, 4);
}

TEST_F(Library, AppliedOptionsAreClampedToTheCapabilities) {
    struct Case {
        u8 dev0, dev2, streams, channels;
        u8 wantDev0, wantDev2, wantStreams, wantChannels;
    };
    // The first row exceeds every limit and is cut to 32, 96, 32 and 4. The second sits on the
    // voice and stream limits but asks for 0 channels, which is raised to 1, so channels have a
    // lower bound too. The third lies inside all ranges and must come back unchanged.
    const Case cases[] = {
        {40, 100, 40, 6, 32, 96, 32, 4},
        {32, 96, 32, 0, 32, 96, 32, 1},
        {3, 10, 5, 2, 3, 10, 5, 2},
    };
    for (const Case& c : cases) {
        SNDSYSOPTS opts;
        SNDSYS_getopts(&opts);
        opts.set.devvoices[0] = c.dev0;
        opts.set.devvoices[4] = c.dev2;
        opts.set.maxstreams = c.streams;
        opts.set.outchannels = c.channels;
        // A rate the platform does not offer is replaced rather than refused: 48000 reads back as
        // 32000 in every case.
        opts.set.outputrate = 48000;
        SNDSYS_setopts(&opts);
        SNDSYS_getopts(&opts);
        EXPECT_EQ(opts.set.devvoices[0], c.wantDev0);
        EXPECT_EQ(opts.set.devvoices[4], c.wantDev2);
        EXPECT_EQ(opts.set.maxstreams, c.wantStreams);
        EXPECT_EQ(opts.set.outchannels, c.wantChannels);
        EXPECT_EQ(opts.set.outputrate, 32000);
        // Before the start the total follows each applied set at once, as the sum of both device
        // counts: 32 + 96 = 128 for the first row, 3 + 10 = 13 for the last.
        EXPECT_EQ(sndgs.totalvoices, c.wantDev0 + c.wantDev2);
    }
}

TEST_F(Library, DevicesAndOutputModesOutsideThePlatformAreRefused) {
    EXPECT_EQ(Snd::System::SetVoices(1, 4), -5);
    EXPECT_EQ(Snd::System::SetVoices(3, 4), -5);
    EXPECT_EQ(Snd::Memory::SetHeap(1, nullptr, 0), -5);
    const struct {
        s32 mode;
        bool supported;
    } modes[] = {{Snd::OUTPUTMODE_MONO, true},       {Snd::OUTPUTMODE_STEREO, true},  {Snd::OUTPUTMODE_4POINT0, false},
                 {Snd::OUTPUTMODE_5POINT1, false},   {Snd::OUTPUTMODE_PROLOGIC, false}, {Snd::OUTPUTMODE_PROLOGIC2, true}};
    for (const auto& m : modes) {
        // Seeded with the opposite of the expected answer, so a call that returned 0 without
        // writing the flag would fail the next check.
        bool out = !m.supported;
        // Asking about an unsupported mode is not an error: the call returns 0 and the answer is
        // in the flag. Only setting such a mode gives -5.
        EXPECT_EQ(Snd::System::CapOutputMode(m.mode, &out), 0);
        EXPECT_EQ(out, m.supported) << m.mode;
        EXPECT_EQ(Snd::System::SetOutputMode(m.mode), m.supported ? 0 : -5) << m.mode;
    }
}

TEST_F(Library, ChangesAfterStartAreOnlyRecorded) {
    Start();
    EXPECT_EQ(sndgs.totalvoices, 56);
    // The call succeeds although nothing running changes. The requested 20 waits in gVoicesNext
    // with its pending mark, while the options keep reporting the 8 voices in use.
    EXPECT_EQ(Snd::System::SetVoices(0, 20), 0);
    EXPECT_EQ(Snd::System::SetMaxStreams(20), 0);
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    EXPECT_EQ(sndgs.totalvoices, 56);
    EXPECT_EQ(opts.set.devvoices[0], 8);
    EXPECT_EQ(opts.set.maxstreams, 8);
    EXPECT_EQ(Snd::gVoicesNext[0].count, 20);
    EXPECT_EQ(Snd::gVoicesNext[0].pending, 1);
}

TEST_F(Library, RestoreWhenStoppedChangesNothing) {
    EXPECT_EQ(SNDSYS_restore(), -14);
    // The raw code -14 becomes the class result -4, the same pair as in the mapping table below.
    EXPECT_EQ(Snd::SndErrToResult(SNDSYS_restore()), -4);
    EXPECT_FALSE(Snd::System::IsInited());
}

TEST(SndResults, LibraryCodesMapToClassResults) {
    const struct {
        s32 code, result;
    } table[] = {{0, 0},    {-19, -1}, {-18, -7}, {-15, -8}, {-14, -4}, {-10, -9}, {-9, -2},
                 {-6, -2},  {-8, -10}, {-7, -11}, {-1, -6},  {-5, -6},  {-20, -6}, {-11, -6}};
    // The mapping is many to one: -9 and -6 both give -2, and four codes give -6, so a class
    // result cannot be turned back into its library code.
    for (const auto& row : table) EXPECT_EQ(Snd::SndErrToResult(row.code), row.result) << row.code;
}

TEST(SndRandom, SeedZeroDrawsTheKnownWords) {
    // Seeding resets the generator's whole state, which is what makes the next three words
    // repeatable whatever was drawn before.
    SNDI_randomseed(0);
    EXPECT_EQ(iSNDrandom(), 0x559A51EDu);
    EXPECT_EQ(iSNDrandom(), 0x274EA7F5u);
    EXPECT_EQ(iSNDrandom(), 0xE827F7E0u);
    // randrange stays in [-n, n) and clips n to 0 .. 65536.
    SNDI_randomseed(7);
    for (int i = 0; i < 200; ++i) {
        const s32 r = randrange(100);
        ASSERT_GE(r, -100);
        ASSERT_LT(r, 100);
    }
    // With n clipped to 0 the half-open range would be empty, and the call returns 0.
    EXPECT_EQ(randrange(-5), 0);
}

TEST(SndNumbers, HelpersFollowTheirRules) {
    // Halves round away from zero here, so 2.5 gives 3 and -2.5 gives -3. The conversion to s16
    // further down treats ties differently.
    EXPECT_EQ(SNDI_ftoiround(2.5f), 3);
    EXPECT_EQ(SNDI_ftoiround(-2.5f), -3);
    EXPECT_EQ(SNDI_ftoiround(-2.4f), -2);
    // The root is cut down to a whole number: 99 has a root of about 9.95 and gives 9.
    EXPECT_EQ(SNDI_cheapsqrt(99), 9);
    EXPECT_EQ(SNDI_cheapsqrt(100), 10);
    EXPECT_EQ(SNDI_findprime(1000, 24), 29);  // smallest prime not below 24
    EXPECT_EQ(SNDI_findprime(1, 1), 3);
    // 400 is 25 blocks of 16, and the next prime from 25 is 29, giving 16 × 29 = 464.
    EXPECT_EQ(SNDI_findmult16(1000, 400), 16 * 29);
    EXPECT_NEAR(SNDI_sin(1.0f), 0.841471f, 1e-5f);
    EXPECT_NEAR(SNDI_cos(7.0f), 0.753902f, 1e-4f);  // reduced by 2 pi first
    EXPECT_NEAR(SNDI_rootof1plusx(0.21f), 1.1f, 1e-5f);
    // One input for each case: a fraction that rounds to 0, a negative that rounds away from it,
    // one value beyond each end of the s16 range, which must saturate and not wrap, and an exact
    // tie.
    f32 in[] = {0.4f, -1.6f, 40000.0f, -40000.0f, 12.5f};
    s16 out[5];
    Snd::floattoshort(in, out, 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    EXPECT_EQ(out[4], 12);  // ties to even, as the float addition rounds
    // The shift must round towards minus infinity: -13981 / 65536 is about -0.21, which a division
    // would turn into 0.
    EXPECT_EQ(Snd::ShiftRight(-13981, 16), -1);
}

// The heap's records are read back through its public calls only.
TEST(SndHeap, FirstFitIn16ByteStepsWithRecordsAtTheEnd) {
    // The alignment makes the expected addresses exact, since block + 24 rounds up to block + 32
    // only from a 16-byte boundary. Static storage also stays valid after the test returns with
    // the heap still set to it.
    alignas(16) static u8 block[4096];
    SNDMEMI_init(block, sizeof block);
    EXPECT_EQ(SNDMEM_gethighwater(), 0);
    auto* a = static_cast<u8*>(SNDMEMI_allocz(1));
    auto* b = static_cast<u8*>(SNDMEMI_allocz(1));
    auto* c = static_cast<u8*>(SNDMEMI_allocz(40));
    auto* d = static_cast<u8*>(SNDMEMI_allocz(16));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, block + 32);  // block + 24 rounded up to 16
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, b + 16);
    EXPECT_EQ(d, c + 48);
    SNDMEMI_free(c);
    // 33 bytes round up to 48, exactly the size of the gap left by c, so first fit must reuse that
    // address.
    EXPECT_EQ(SNDMEMI_allocz(33), c);       // the freed middle gap comes first
    SNDMEMI_free(block + 5);                 // not one of its blocks: ignored
    EXPECT_EQ(SNDMEMI_allocz(16), d + 16);   // the gap is full again
    // Four records so far: the limit is 4096 - 47 - 5 × 8 = 4009 from the base; the area ends there.
    const s32 left = 4009 - static_cast<s32>(d + 32 - a);
    // The area used so far is 112 bytes from a, so left is 4009 - 112 = 3897, and one byte more
    // must be refused.
    EXPECT_EQ(SNDMEMI_allocz(left + 1), nullptr);
    // The new block needs its own 8-byte record, and up to 15 bytes go to rounding: 3897 - 23 =
    // 3874 rounds up to 3888, which fits in the 3889 left after the record.
    void* last = SNDMEMI_allocz(left - 8 - 15);
    EXPECT_NE(last, nullptr);
    EXPECT_GT(SNDMEM_gethighwater(), 95);
}

TEST(SndHeap, HighWaterIsTheWorstHeadroomAsAPercentage) {
    alignas(16) static u8 block[4096];
    SNDMEMI_init(block, sizeof block);
    void* p = SNDMEMI_allocz(1000);  // takes 1008; the limit drops to 4041; headroom 3033
    // The division drops the fraction: 1063 × 100 / 4096 gives 25.
    EXPECT_EQ(SNDMEM_gethighwater(), (4096 - 3033) * 100 / 4096);
    SNDMEMI_free(p);
    EXPECT_EQ(SNDMEMI_restore(), (4096 - 3033) * 100 / 4096);  // the worst stays
    // Given back: nothing more comes from the block, and a late free leaves it alone.
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(SNDMEMI_allocz(16), nullptr);
    SNDMEMI_free(p);
    EXPECT_EQ(std::count(std::begin(block), std::end(block), u8{0xA5}), static_cast<std::ptrdiff_t>(sizeof block));
}

std::vector<int> gCalls;
// Client functions take no argument, so each N gives a separate function that can be added and
// removed on its own and leaves its number in gCalls, making the call order visible.
template <int N>
void Client() {
    gCalls.push_back(N);
}

TEST_F(Library, FullClientTablesRefuseWithOneTraceLineAndKeepTheirClients) {
    Start();
    // The capture has to exist before the first refused call, as it counts the lines of all three
    // full tables.
    Morwel::PlatformTraceCapture trace;
    SNDCLIENTFN clients[7] = {Client<1>, Client<2>, Client<3>, Client<4>, Client<5>, Client<6>, Client<7>};
    SNDSYS_entercritical();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SNDSYS_add100hzclient(clients[i]), 0);
    EXPECT_EQ(SNDSYS_add100hzclient(clients[6]), -9);
    // Unlike the 100 Hz table, which returns 0, this one returns the slot taken, so the results
    // also prove that slots fill from 0 up.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(iSNDserveraddclient(clients[i]), i);
    EXPECT_EQ(iSNDserveraddclient(clients[6]), -9);
    SNDUSERDATAFN user = [](s32, void*, s32, s32) {};
    // The same function is added four times and takes four slots: duplicates are not merged.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SNDSYS_adduserdataclient(user), 0);
    EXPECT_EQ(SNDSYS_adduserdataclient(user), -9);
    EXPECT_EQ(trace.Lines().size(), 3u);
    EXPECT_EQ(sndgs.n100hzclients, 6);
    EXPECT_EQ(sndgs.nserviceclients, 6);
    EXPECT_EQ(sndgs.nuserdataclients, 4);
    // What follows the tables is untouched, and the clients run in order.
    EXPECT_NE(sndgs.voices, nullptr);
    gCalls.clear();
    // The same six functions sit in the 100 Hz table too, yet each appears once in gCalls, so this
    // call runs the service table alone.
    SNDSYS_service();
    EXPECT_EQ(gCalls, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Removal closes the gap in order.
    iSNDserverremoveclient(Client<3>);
    gCalls.clear();
    SNDSYS_service();
    EXPECT_EQ(gCalls, (std::vector<int>{1, 2, 4, 5, 6}));
    SNDSYS_leavecritical();
}

TEST_F(Library, TimerServiceAt111RunsOneTickAtOnceThen100ASecond) {
    Start();
    // The client is a plain function pointer, so its lambda can capture nothing and must count in
    // a static. The reset below keeps a repeated run of the test correct.
    static u32 ticks = 0;
    ticks = 0;
    SNDSYS_entercritical();
    SNDSYS_add100hzclient([] { ++ticks; });
    SNDSYSI_timerservice(50);  // another rate first: the counters restart on a change
    const u32 before = ticks;
    SNDSYSI_timerservice(111);
    EXPECT_EQ(ticks - before, 1u);
    // Together with the call above this makes 111 calls at rate 111, one second: 100 ticks plus
    // the immediate one.
    for (int i = 1; i < 111; ++i) SNDSYSI_timerservice(111);
    EXPECT_EQ(ticks - before, 101u);
    EXPECT_EQ(sndgs.ticks100hz, 101u);
    SNDSYS_leavecritical();
}

TEST_F(Library, DriverTicksAHundredTimesASecondOfFrames) {
    Start();
    // Atomic because the client may run on a thread other than the one that reads the count.
    static std::atomic<u32> ticks{0};
    ticks = 0;
    SNDSYS_entercritical();
    SNDSYS_add100hzclient([] { ++ticks; });
    SNDSYS_leavecritical();
    // 999 frames make 333 updates, and 333 × 100 / 111 + 1 = 301 ticks.
    Platform::AudioPump(333 * 3);  // three seconds of frames
    // One update per three frames at rate 111: calls × 100 / 111 + 1 ticks.
    EXPECT_EQ(ticks.load(), 333u * 100 / 111 + 1);
}

TEST_F(Library, RestoreReleasesEveryLevelTheCallerHolds) {
    Start();
    SNDSYS_entercritical();
    SNDSYS_entercritical();
    SNDSYS_entercritical();
    EXPECT_EQ(sndgs.critnest, 3);
    // The return value carries two meanings: a negative error, or the heap's high-water percentage
    // on success.
    const s32 highwater = SNDSYS_restore();
    EXPECT_GE(highwater, 0);
    EXPECT_LT(highwater, 100);
    EXPECT_FALSE(Snd::System::IsInited());
    // Another thread can take the section now.
    std::atomic<bool> took{false};
    // The section nests on its owner, so re-entering it from this thread would prove nothing. If
    // one of the three levels were still held, the join below would never return.
    std::thread other([&] {
        SNDSYS_entercritical();
        took = true;
        SNDSYS_leavecritical();
    });
    other.join();
    EXPECT_TRUE(took.load());
}

TEST_F(Library, CriticalSectionExcludesTheDriverThread) {
    Start();
    // Deliberately not atomic: the critical section is its only protection, and the client reads
    // it from the pumping thread.
    static u32 inside = 0;
    static std::atomic<bool> overlapped{false};
    inside = 0;
    overlapped = false;
    SNDSYS_entercritical();
    SNDSYS_add100hzclient([] {
        if (inside != 0) overlapped = true;
    });
    SNDSYS_leavecritical();
    std::thread pump([] { Platform::AudioPump(60); });
    for (int i = 0; i < 200; ++i) {
        SNDSYS_entercritical();
        SNDSYS_entercritical();  // nests on one thread
        ++inside;
        // Yielding while inside is 1 gives the pumping thread its chance to run a tick, which
        // would then see the nonzero value if the section failed to keep it out.
        std::this_thread::yield();
        --inside;
        SNDSYS_leavecritical();
        SNDSYS_leavecritical();
    }
    pump.join();
    EXPECT_FALSE(overlapped.load());
}

TEST_F(Library, VariableTimersRunWhenTheirRoundedTickMoves) {
    Start();
    static u32 runs = 0;
    runs = 0;
    // The list links this very node, which lives on the stack, so it must be removed before the
    // test returns.
    Snd::VariableTimerNode node{nullptr, nullptr, [](void*) { ++runs; }, nullptr};
    SNDSYS_entercritical();
    Snd::Util::AddVariableTimerClient(&node);
    SNDSYS_leavecritical();
    // Period 20: the accumulator moves 0.5 an update (0.5, 1.0, 1.5 ... 5.0), so the rounded tick
    // reads 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 and moves five times.
    Platform::AudioPump(3 * 10);
    SNDSYS_entercritical();
    Snd::Util::RemoveVariableTimerClient(&node);
    SNDSYS_leavecritical();
    EXPECT_EQ(Snd::gVariableTimerPeriod, 20.0f);
    // The first run comes on the first update, when 0.5 rounds to 1. The others come at 1.5, 2.5,
    // 3.5 and 4.5.
    EXPECT_EQ(runs, 5u);
    EXPECT_EQ(Snd::gVariableTimerList, nullptr);
}

}  // namespace
