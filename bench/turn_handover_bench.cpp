// What handing the turn over costs in fast-forward, beside the two floors it is judged against. Ours:
// the main thread and one console thread taking turns, each sending the other a message and waiting for
// the next (one round trip is two hand-overs; the console thread, started during the turns, runs as a
// context of the main thread's host thread, so each is a switch), and, in the printed costs, two
// console threads started during the turns handing over to each other. Theirs:
// two host threads doing nothing but wake the other through a futex and wait (the least any hand-over
// between host threads costs), and two user-mode contexts on one host thread switching to each other
// (what a hand-over would cost if the threads taking turns were contexts of one host thread). Prints the
// ratios of wall time, then the processor time (user + system) and the host's context switches a
// hand-over costs on each side, from getrusage over a fixed number of round trips: once answered at
// once, and once with the partner busy for a while before it answers, as in a run, where the turn comes
// back only after the other thread's work and a waiter's spin gives up before then (the busy time itself
// left out of the figures).
#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_times.h"
#include "platform/fast_forward.h"
#include "platform/os.h"

namespace {

OSMessage Msg(uintptr_t value) { return reinterpret_cast<OSMessage>(value); }

// How long the partner works before it answers, when it does (set between measurements only).
std::atomic<long> gBusyNs{0};

void Work() {
    const long busy = gBusyNs.load(std::memory_order_relaxed);
    if (busy == 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(busy);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The console thread answers each message with the same value on the main thread's queue.
struct Echo {
    OSThread thread{};
    OSMessage inSlots[2]{};
    OSMessage outSlots[2]{};
    OSMessageQueue in{};
    OSMessageQueue out{};
    uintptr_t sent = 0;
    uintptr_t wrong = 0;  // answers that were not the value sent

    static void* Main(void* param) {
        auto* self = static_cast<Echo*>(param);
        for (;;) {
            OSMessage message = nullptr;
            OSReceiveMessage(&self->in, &message, OS_MESSAGE_BLOCK);
            Work();
            OSSendMessage(&self->out, message, OS_MESSAGE_BLOCK);
            if (message == Msg(0)) return nullptr;
        }
    }

    void Start() {
        OSInitMessageQueue(&in, inSlots, 2);
        OSInitMessageQueue(&out, outSlots, 2);
        OSCreateThread(&thread, Main, this, nullptr, 0, 16, 0);
        OSResumeThread(&thread);
    }

    void RoundTrip() {
        const uintptr_t value = ++sent;
        OSSendMessage(&in, Msg(value), OS_MESSAGE_BLOCK);
        OSMessage answer = nullptr;
        OSReceiveMessage(&out, &answer, OS_MESSAGE_BLOCK);
        if (answer != Msg(value)) ++wrong;
    }

    void Stop() {
        OSSendMessage(&in, Msg(0), OS_MESSAGE_BLOCK);
        OSMessage answer = nullptr;
        OSReceiveMessage(&out, &answer, OS_MESSAGE_BLOCK);
        OSJoinThread(&thread, nullptr);
    }
};

// Two console threads started during the turns, which run as contexts of one host thread: a driver
// makes the round trips with an echo of its own when the main thread asks (the main thread asleep
// meanwhile), so that the processor time and context switches measured around it are theirs.
struct ContextTurns {
    OSThread driver{};
    OSMessage askSlots[1]{};
    OSMessage answerSlots[1]{};
    OSMessageQueue ask{};
    OSMessageQueue answer{};
    Echo echo;

    static void* Main(void* param);

    void Start() {
        OSInitMessageQueue(&ask, askSlots, 1);
        OSInitMessageQueue(&answer, answerSlots, 1);
        echo.Start();
        OSCreateThread(&driver, Main, this, nullptr, 0, 16, 0);
        OSResumeThread(&driver);
    }

    // Runs `trips` round trips between the two.
    void Run(int trips) {
        OSSendMessage(&ask, Msg(static_cast<uintptr_t>(trips)), OS_MESSAGE_BLOCK);
        OSReceiveMessage(&answer, nullptr, OS_MESSAGE_BLOCK);
    }

    void Stop() {
        OSSendMessage(&ask, Msg(0), OS_MESSAGE_BLOCK);
        OSJoinThread(&driver, nullptr);
        echo.Stop();
    }
};

void* ContextTurns::Main(void* param) {
    auto* self = static_cast<ContextTurns*>(param);
    for (;;) {
        OSMessage message = nullptr;
        OSReceiveMessage(&self->ask, &message, OS_MESSAGE_BLOCK);
        const auto trips = reinterpret_cast<uintptr_t>(message);
        if (trips == 0) return nullptr;
        for (uintptr_t i = 0; i < trips; ++i) self->echo.RoundTrip();
        OSSendMessage(&self->answer, nullptr, OS_MESSAGE_BLOCK);
    }
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Two host threads: the caller moves `ping` on and waits for `pong`; the partner does the reverse.
// No spin: each hand-over blocks, as a turn waited for past its spin does.
struct FutexPair {
    std::atomic<uint32_t> ping{0};
    std::atomic<uint32_t> pong{0};
    std::atomic<bool> quit{false};
    std::thread partner;

    void Start() {
        partner = std::thread([this] {
            uint32_t seen = 0;
            for (;;) {
                while (ping.load() == seen) FutexWait(ping, seen);
                seen = ping.load();
                if (quit.load()) return;
                Work();
                pong.fetch_add(1);
                FutexWake(pong);
            }
        });
    }

    void RoundTrip() {
        const uint32_t seen = pong.load();
        ping.fetch_add(1);
        FutexWake(ping);
        while (pong.load() == seen) FutexWait(pong, seen);
    }

    void Stop() {
        quit.store(true);
        ping.fetch_add(1);
        FutexWake(ping);
        partner.join();
    }
};

// Two contexts of the calling host thread. The C library's switch also saves and restores the signal
// mask, a system call each way that a switch of its own would leave out.
struct ContextPair {
    ucontext_t caller{};
    ucontext_t partner{};
    std::vector<char> stack = std::vector<char>(64 * 1024);
    uint64_t switches = 0;

    static void PartnerMain(unsigned high, unsigned low) {
        auto* self = reinterpret_cast<ContextPair*>((static_cast<uintptr_t>(high) << 32) | low);
        for (;;) {
            Work();
            ++self->switches;
            swapcontext(&self->partner, &self->caller);
        }
    }

    void Start() {
        getcontext(&partner);
        partner.uc_stack.ss_sp = stack.data();
        partner.uc_stack.ss_size = stack.size();
        partner.uc_link = nullptr;
        const auto address = reinterpret_cast<uintptr_t>(this);
        makecontext(&partner, reinterpret_cast<void (*)()>(PartnerMain), 2, static_cast<unsigned>(address >> 32),
                    static_cast<unsigned>(address & 0xffffffffu));
    }

    void RoundTrip() { swapcontext(&caller, &partner); }
};

struct Usage {
    double cpuSeconds;
    long switches;
};

Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

// The processor time and context switches of one hand-over (half a round trip), over `trips`, less
// the partner's work.
template <typename Pair>
void PrintCost(const char* what, Pair& pair, int trips) {
    const Usage before = Now();
    for (int i = 0; i < trips; ++i) pair.RoundTrip();
    const Usage after = Now();
    const double handOvers = 2.0 * trips;
    const double work = static_cast<double>(gBusyNs.load()) * 1e-9 * trips;
    std::printf("%s, the partner busy %ld us: %.2f us of processor time and %.2f context switches a hand-over (%d round trips)\n",
                what, gBusyNs.load() / 1000, (after.cpuSeconds - before.cpuSeconds - work) * 1e6 / handOvers,
                static_cast<double>(after.switches - before.switches) / handOvers, trips);
}

// The same for two console threads that are contexts of one host thread.
void PrintCost(const char* what, ContextTurns& pair, int trips) {
    const Usage before = Now();
    pair.Run(trips);
    const Usage after = Now();
    const double handOvers = 2.0 * trips;
    const double work = static_cast<double>(gBusyNs.load()) * 1e-9 * trips;
    std::printf("%s, the partner busy %ld us: %.2f us of processor time and %.2f context switches a hand-over (%d round trips)\n",
                what, gBusyNs.load() / 1000, (after.cpuSeconds - before.cpuSeconds - work) * 1e6 / handOvers,
                static_cast<double>(after.switches - before.switches) / handOvers, trips);
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Platform::FastForwardStart();
    Echo echo;
    echo.Start();
    FutexPair futexes;
    futexes.Start();
    ContextPair contexts;
    contexts.Start();
    ContextTurns contextTurns;
    contextTurns.Start();

    const Bench::Side turns{"turn handed to a console thread and back",
                            [&] { echo.RoundTrip(); },
                            [&] { echo.wrong = 0; },
                            [&](std::uint64_t) {
                                return echo.wrong == 0 ? std::string() : std::to_string(echo.wrong) + " answers wrong";
                            }};
    const Bench::Side hosts{"futex wake and wait to a host thread and back", [&] { futexes.RoundTrip(); }};
    uint64_t switchesBefore = 0;
    const Bench::Side user{"user-mode switch to a context and back",
                           [&] { contexts.RoundTrip(); },
                           [&] { switchesBefore = contexts.switches; },
                           [&](std::uint64_t iterations) {
                               return contexts.switches - switchesBefore == iterations ? std::string()
                                                                                        : std::string("a switch went missing");
                           }};
    const Bench::Result againstHosts = Bench::Compare("hand-over, ours against two host threads", turns, hosts,
                                                      Bench::Ratio::kOurTime, options);
    const Bench::Result againstUser = Bench::Compare("hand-over, ours against two contexts of one host thread", turns,
                                                     user, Bench::Ratio::kOurTime, options);

    for (const long busy : {0L, 50000L}) {
        gBusyNs.store(busy);
        const int trips = options.minSampleSeconds > 0 ? (busy == 0 ? 20000 : 4000) : 200;
        PrintCost("turns between console threads", echo, trips);
        PrintCost("turns between two console threads started during the turns", contextTurns, trips);
        PrintCost("futexes between host threads", futexes, trips);
        PrintCost("switches between contexts", contexts, trips);
    }

    echo.Stop();
    contextTurns.Stop();
    futexes.Stop();
    Platform::FastForwardStop();
    return againstHosts.ok && againstUser.ok && echo.wrong == 0 && contextTurns.echo.wrong == 0 ? 0 : 1;
}
