#include "os_fiber.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <xmmintrin.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace FiberSwitchTest {
namespace {

using Platform::OsDetail::FiberContext;

// Three contexts and the test's own stack hand over round a ring; each writes its letter and keeps a
// count in a local, which must survive every switch away from its stack.
struct Ring {
    FiberContext host;
    FiberContext contexts[3];
    std::string order;
    int rounds = 0;
};
Ring* gRing = nullptr;

template <int kIndex>
void RingEntry(void*) {
    int seen = 0;  // on this context's stack
    for (int round = 0; round < gRing->rounds; ++round) {
        gRing->order += static_cast<char>('a' + kIndex);
        ++seen;
        FiberContext& next = kIndex == 2 ? gRing->host : gRing->contexts[kIndex + 1];
        FiberContext::Switch(gRing->contexts[kIndex], next);
    }
    gRing->order += std::to_string(seen);
    FiberContext::Leave(gRing->contexts[kIndex], kIndex == 2 ? gRing->host : gRing->contexts[kIndex + 1]);
}

TEST(OsFiberTest, ContextsTakeTurnsInTheOrderTheyHandOverAndKeepTheirStacks) {
    Ring ring;
    ring.rounds = 3;
    gRing = &ring;
    ring.host.AdoptCallersStack();
    ASSERT_TRUE(ring.contexts[0].Create(64 * 1024, RingEntry<0>, nullptr));
    ASSERT_TRUE(ring.contexts[1].Create(64 * 1024, RingEntry<1>, nullptr));
    ASSERT_TRUE(ring.contexts[2].Create(64 * 1024, RingEntry<2>, nullptr));
    for (int round = 0; round <= ring.rounds; ++round) {
        ring.order += '|';
        FiberContext::Switch(ring.host, ring.contexts[0]);
    }
    EXPECT_EQ(ring.order, "|abc|abc|abc|333");
    gRing = nullptr;
}

// Each context keeps its own rounding: the control words go with the context, not the host thread.
struct Rounding {
    FiberContext host;
    FiberContext other;
    float thirdsHere[2]{};
    float thirdsThere[2]{};
};
Rounding* gRounding = nullptr;

float Third(float x) {
    volatile float divisor = 3.0f;
    return x / divisor;
}

void RoundingEntry(void*) {
    _MM_SET_ROUNDING_MODE(_MM_ROUND_UP);
    gRounding->thirdsThere[0] = Third(1.0f);
    FiberContext::Switch(gRounding->other, gRounding->host);
    gRounding->thirdsThere[1] = Third(1.0f);
    FiberContext::Leave(gRounding->other, gRounding->host);
}

TEST(OsFiberTest, EachContextKeepsItsOwnFloatingPointControl) {
    Rounding rounding;
    gRounding = &rounding;
    const unsigned int before = _MM_GET_ROUNDING_MODE();
    _MM_SET_ROUNDING_MODE(_MM_ROUND_DOWN);
    rounding.host.AdoptCallersStack();
    ASSERT_TRUE(rounding.other.Create(64 * 1024, RoundingEntry, nullptr));
    FiberContext::Switch(rounding.host, rounding.other);
    rounding.thirdsHere[0] = Third(1.0f);
    FiberContext::Switch(rounding.host, rounding.other);
    rounding.thirdsHere[1] = Third(1.0f);
    const unsigned int after = _MM_GET_ROUNDING_MODE();
    _MM_SET_ROUNDING_MODE(before);
    EXPECT_EQ(after, static_cast<unsigned int>(_MM_ROUND_DOWN));
    // 1/3 rounded down and up: the two neighbours of the exact third, one unit in the last place apart.
    EXPECT_LT(rounding.thirdsHere[0], rounding.thirdsThere[0]);
    EXPECT_EQ(rounding.thirdsHere[0], rounding.thirdsHere[1]);
    EXPECT_EQ(rounding.thirdsThere[0], rounding.thirdsThere[1]);
    EXPECT_EQ(std::nextafter(rounding.thirdsHere[0], 1.0f), rounding.thirdsThere[0]);
    gRounding = nullptr;
}

// A switch is a jump: many of them cost the host no system time and the thread no wait. The C
// library's switch makes two system calls each (the signal mask), tens of milliseconds over these.
struct PingPong {
    FiberContext host;
    FiberContext other;
    int left = 0;
};
PingPong* gPingPong = nullptr;

void PingPongEntry(void*) {
    while (gPingPong->left > 0) {
        --gPingPong->left;
        FiberContext::Switch(gPingPong->other, gPingPong->host);
    }
    FiberContext::Leave(gPingPong->other, gPingPong->host);
}

std::chrono::microseconds SystemTime(const rusage& usage) {
    return std::chrono::seconds(usage.ru_stime.tv_sec) + std::chrono::microseconds(usage.ru_stime.tv_usec);
}

TEST(OsFiberTest, ASwitchMakesNoSystemCall) {
    PingPong pingPong;
    gPingPong = &pingPong;
    pingPong.host.AdoptCallersStack();
    ASSERT_TRUE(pingPong.other.Create(64 * 1024, PingPongEntry, nullptr));
    constexpr int kSwitches = 200000;
    pingPong.left = kSwitches;
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    while (pingPong.left > 0) {
        FiberContext::Switch(pingPong.host, pingPong.other);
    }
    FiberContext::Switch(pingPong.host, pingPong.other);  // its end
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(after.ru_nvcsw, before.ru_nvcsw) << "waits";
    EXPECT_LT(SystemTime(after) - SystemTime(before), std::chrono::milliseconds(20)) << "system time";
    gPingPong = nullptr;
}

}  // namespace
}  // namespace FiberSwitchTest
