// The schedulers: pairs never share a dynamic body, counts are even and bounded, and every schedulable
// constraint is scheduled exactly once unless the maximum cuts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "Zeph/StasisSolver/StasisSolver.h"

namespace {

using namespace Zeph::StasisSolver;

struct Graph {
    u32 dynamic = 0;  // iterator indices 1..dynamic are dynamic, above that not
    std::vector<std::pair<u32, u32>> constraints;
};

struct Inputs {
    explicit Inputs(const Graph& g, u32 bodies) : memory(SchedulerInputs::Bytes(bodies, u32(g.constraints.size())) + 64) {
        in.Place(memory.data(), bodies, u32(g.constraints.size()));
        in.Initialize(g.dynamic);
        for (const auto& [a, b] : g.constraints) {
            in.AddPair(a, b);
        }
    }
    std::vector<u8> memory;
    SchedulerInputs in;
};

struct Entry {
    u32 constraint, a, b;
};

enum class Algorithm { kNormal, kLinear, kWorst };

std::vector<Entry> Schedule(const Graph& g, Algorithm algorithm, u32 maximum, u32 bodies) {
    Inputs inputs(g, bodies);
    std::vector<u8> out(Schedulings::Bytes(maximum + 2) + 64, 0xCD);
    Schedulings s{out.data()};
    u32 n = 0;
    switch (algorithm) {
        case Algorithm::kNormal:
            n = ScheduleNormal(inputs.in, s, maximum);
            break;
        case Algorithm::kLinear:
            n = ScheduleLinear(inputs.in, s, maximum);
            break;
        case Algorithm::kWorst:
            n = ScheduleWorst(inputs.in, s, maximum);
            break;
    }
    std::vector<Entry> entries;
    for (u32 i = 0; i < n; ++i) {
        entries.push_back({s.GetU(i, kSchedConstraint), s.GetU(i, kSchedBodyA), s.GetU(i, kSchedBodyB)});
    }
    return entries;
}

bool IsDynamic(const Graph& g, u32 body) { return body != 0 && body <= g.dynamic; }

// Whether the algorithm must schedule the constraint when the maximum does not cut.
bool MustSchedule(const Graph& g, Algorithm algorithm, u32 c) {
    const auto [a, b] = g.constraints[c];
    switch (algorithm) {
        case Algorithm::kNormal:
            return IsDynamic(g, a) || IsDynamic(g, b);
        case Algorithm::kLinear:
        case Algorithm::kWorst:
            return a != 0 || b != 0;  // one between two null bodies reads as a blank entry
    }
    return false;
}

void CheckSchedule(const Graph& g, Algorithm algorithm, u32 maximum, const std::vector<Entry>& entries) {
    SCOPED_TRACE(::testing::Message() << "algorithm " << int(algorithm) << ", " << g.constraints.size()
                                      << " constraints, maximum " << maximum);
    EXPECT_EQ(entries.size() % 2, 0u);
    EXPECT_LE(entries.size(), maximum);
    std::map<u32, u32> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool blank = e.a == 0 && e.b == 0;
        if (!blank) {
            ASSERT_LT(e.constraint, g.constraints.size());
            EXPECT_EQ(e.a, g.constraints[e.constraint].first);
            EXPECT_EQ(e.b, g.constraints[e.constraint].second);
            ++seen[e.constraint];
        }
    }
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        for (u32 x : {entries[i].a, entries[i].b}) {
            if (IsDynamic(g, x)) {
                EXPECT_NE(x, entries[i + 1].a) << "pair " << i / 2;
                EXPECT_NE(x, entries[i + 1].b) << "pair " << i / 2;
            }
        }
    }
    for (const auto& [c, times] : seen) {
        EXPECT_EQ(times, 1u) << "constraint " << c;
    }
    const bool cut = entries.size() >= (maximum & ~1u);
    if (!cut) {
        for (u32 c = 0; c < g.constraints.size(); ++c) {
            if (MustSchedule(g, algorithm, c)) {
                EXPECT_EQ(seen.count(c), 1u) << "constraint " << c << " missing";
            }
        }
    }
}

TEST(Scheduler, MaximumScheduledConstraints) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 18}, {10, 18}, {14, 18}, {15, 20}, {20, 26}, {100, 122}, {1501, 1803}};
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(CalculateMaxScheduledConstraints(n), expected) << n;
    }
}

TEST(Scheduler, SingleConstraintIsFollowedByOneBlank) {
    const Graph g{2, {{1, 2}}};
    for (Algorithm a : {Algorithm::kNormal, Algorithm::kLinear, Algorithm::kWorst}) {
        const std::vector<Entry> e = Schedule(g, a, 18, 4);
        ASSERT_EQ(e.size(), 2u) << int(a);
        EXPECT_EQ(e[0].constraint, 0u);
        EXPECT_EQ(e[0].a, 1u);
        EXPECT_EQ(e[0].b, 2u);
        EXPECT_EQ(e[1].a, 0u);
        EXPECT_EQ(e[1].b, 0u);
    }
}

TEST(Scheduler, TheBusiestBodyComesFirst) {
    // Body 5 has 25 constraints against static bodies (30..); the others one or two among themselves.
    Graph g{10, {{1, 2}, {3, 4}, {2, 3}}};
    for (u32 k = 0; k < 25; ++k) {
        g.constraints.push_back({5, 30 + k});
    }
    const std::vector<Entry> e = Schedule(g, Algorithm::kNormal, CalculateMaxScheduledConstraints(28), 60);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].a, 5u);
    EXPECT_EQ(e[0].constraint, 3u);  // its first constraint in order
    CheckSchedule(g, Algorithm::kNormal, CalculateMaxScheduledConstraints(28), e);
}

TEST(Scheduler, EqualCountsKeepListOrderThroughTheMergeSort) {
    std::vector<ScheduleBody> bodies(8);
    const u32 counts[] = {0, 20, 25, 20, 30, 25, 20, 0};
    for (u32 i = 1; i <= 6; ++i) {
        bodies[i].mCount = counts[i];
        bodies[i].mNext = i < 6 ? (i + 1) * 16 : 0;
    }
    u32 order[6];
    u32 at = ScheduleBodyList::MergeSort(bodies.data(), 16);
    for (u32& o : order) {
        o = at / 16;
        at = bodies[at / 16].mNext;
    }
    EXPECT_EQ(at, 0u);
    const u32 expected[] = {4, 2, 5, 1, 3, 6};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(order[i], expected[i]) << i;
    }
}

TEST(Scheduler, RandomGraphsForEveryAlgorithm) {
    std::mt19937 rng(1234);
    for (u32 round = 0; round < 300; ++round) {
        Graph g;
        g.dynamic = rng() % 12;
        const u32 bodies = g.dynamic + 1 + rng() % 6;  // the rest are static or frozen
        const u32 n = round % 10 == 0 ? 0 : rng() % 40;
        for (u32 c = 0; c < n; ++c) {
            u32 a = rng() % (bodies + 1);
            u32 b = rng() % (bodies + 1);
            if (round % 7 == 0) {
                a = g.dynamic + 1 + rng() % 6;  // static-only constraints
                b = 0;
            }
            g.constraints.push_back({a, b});
        }
        if (round % 11 == 5 && g.dynamic > 1) {
            for (u32 k = 0; k < 25; ++k) {  // one body far busier than the rest
                g.constraints.push_back({1, rng() % (bodies + 1)});
            }
        }
        // Sometimes a maximum well under what is needed.
        const u32 total = u32(g.constraints.size());
        const u32 maximum = round % 3 == 0 ? 2 + rng() % 12 : CalculateMaxScheduledConstraints(total + 1) * 2 + 2;
        for (Algorithm a : {Algorithm::kNormal, Algorithm::kLinear, Algorithm::kWorst}) {
            CheckSchedule(g, a, maximum, Schedule(g, a, maximum, bodies + 2));
        }
    }
}

// Adding a step's pairs in one call lays out the same records, byte for byte, as adding them one by
// one: random graphs with static sides, self pairs, a busy body, and pairs added after a first batch.
TEST(Scheduler, PairsAddedTogetherLayOutWhatOneByOneDoes) {
    std::mt19937 rng(77);
    for (u32 round = 0; round < 200; ++round) {
        const u32 dynamic = rng() % 10;
        const u32 bodies = dynamic + 1 + rng() % 5;
        const u32 n = rng() % 48;
        std::vector<u32> pairs;
        for (u32 c = 0; c < n; ++c) {
            const u32 a = c % 9 == 4 && dynamic > 0 ? 1 : rng() % (bodies + 1);
            pairs.push_back(a);
            pairs.push_back(c % 13 == 6 ? a : rng() % (bodies + 1));
        }
        const u32 bytes = SchedulerInputs::Bytes(bodies + 2, n + 1);
        std::vector<u8> one(bytes, 0xCD), together(bytes, 0xCD);
        SchedulerInputs a, b;
        a.Place(one.data(), bodies + 2, n + 1);
        b.Place(together.data(), bodies + 2, n + 1);
        a.Initialize(dynamic);
        b.Initialize(dynamic);
        const u32 first = n / 3;
        for (u32 k = 0; k < n; ++k) {
            EXPECT_EQ(a.AddPair(pairs[2 * k], pairs[2 * k + 1]), k);
        }
        b.AddPairs(pairs.data(), first);
        b.AddPairs(pairs.data() + 2 * first, n - first);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        EXPECT_EQ(b.mPairCount, a.mPairCount);
        EXPECT_EQ(b.mUsageCount, a.mUsageCount);
        EXPECT_TRUE(one == together);
    }
}

// The normal scheduler's rule, over plain vectors: the bodies with constraints by descending count
// (ties in index order); take the first constraint, scanning bodies in list order and each body's
// constraints in order, whose other body is not dynamic or still in the list; its dynamic bodies leave
// the list and, with constraints left, wait; after each whole pair the waiting bodies (last first) go
// back, searching from after their former predecessor (from the front when that one is out) for the
// first body whose count is not above their own.
std::vector<Entry> RuleSchedule(const Graph& g, u32 maximum, u32 bodies) {
    std::vector<std::vector<u32>> usages(bodies + 1);  // constraint indices, in order
    for (u32 c = 0; c < g.constraints.size(); ++c) {
        for (u32 side : {g.constraints[c].first, g.constraints[c].second}) {
            if (IsDynamic(g, side)) {
                usages[side].push_back(c);
            }
        }
    }
    const auto count = [&](u32 b) { return u32(usages[b].size()); };
    std::vector<u32> list;
    for (u32 b = 1; b <= g.dynamic; ++b) {
        if (count(b) > 0) {
            list.push_back(b);
        }
    }
    std::stable_sort(list.begin(), list.end(), [&](u32 a, u32 b) { return count(a) > count(b); });
    std::vector<u32> before(bodies + 1, 0);
    const auto inList = [&](u32 b) { return std::find(list.begin(), list.end(), b) != list.end(); };
    std::vector<Entry> out;
    std::vector<u32> waiting;
    const u32 limit = maximum & ~1u;
    while (out.size() < limit && (!list.empty() || !waiting.empty())) {
        int found = -1;
        for (u32 b : list) {
            for (u32 c : usages[b]) {
                const u32 other = g.constraints[c].first == b ? g.constraints[c].second : g.constraints[c].first;
                if (!IsDynamic(g, other) || inList(other)) {
                    found = int(c);
                    break;
                }
            }
            if (found >= 0) {
                break;
            }
        }
        if (found >= 0) {
            const auto [a, b] = g.constraints[u32(found)];
            out.push_back({u32(found), a, b});
            for (u32 side : {a, b}) {
                if (IsDynamic(g, side)) {
                    usages[side].erase(std::find(usages[side].begin(), usages[side].end(), u32(found)));
                }
            }
            for (u32 side : {a, b}) {
                const auto at = std::find(list.begin(), list.end(), side);
                if (IsDynamic(g, side) && at != list.end()) {
                    before[side] = at == list.begin() ? 0 : *(at - 1);
                    list.erase(at);
                    if (count(side) > 0) {
                        waiting.push_back(side);
                    }
                }
            }
        } else if (out.size() % 2 != 0) {
            out.push_back({0, 0, 0});
        } else {
            break;
        }
        if (out.size() % 2 == 0) {
            while (!waiting.empty()) {
                const u32 w = waiting.back();
                waiting.pop_back();
                size_t at = 0;
                if (before[w] != 0 && inList(before[w])) {
                    at = size_t(std::find(list.begin(), list.end(), before[w]) - list.begin()) + 1;
                }
                while (at < list.size() && count(list[at]) > count(w)) {
                    ++at;
                }
                list.insert(list.begin() + std::ptrdiff_t(at), w);
            }
        }
    }
    if (out.size() % 2 != 0) {
        out.push_back({0, 0, 0});
    }
    return out;
}

// Entry for entry as the rule gives it: graphs of even and of uneven counts, bodies busier than there
// are dynamic bodies, constraints of a body with itself and with static bodies, maximums that cut.
TEST(Scheduler, TheNormalScheduleFollowsItsRuleEntryForEntry) {
    std::mt19937 rng(77);
    for (u32 round = 0; round < 400; ++round) {
        Graph g;
        g.dynamic = 2 + rng() % 30;
        const u32 bodies = g.dynamic + 1 + rng() % 4;
        const u32 n = rng() % (round % 4 == 0 ? 200 : 60);
        for (u32 c = 0; c < n; ++c) {
            u32 a = 1 + rng() % bodies;
            u32 b = rng() % (bodies + 1);
            if (round % 3 == 0 && c % 9 == 0) {
                b = a;  // a body with itself
            }
            if (round % 5 == 1) {
                a = 1 + rng() % 3;  // a few bodies carry everything
            }
            g.constraints.push_back({a, b});
        }
        const u32 total = u32(g.constraints.size());
        const u32 maximum = round % 6 == 0 ? 2 + rng() % 40 : CalculateMaxScheduledConstraints(total + 1) * 2 + 2;
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << total << " constraints");
        const std::vector<Entry> got = Schedule(g, Algorithm::kNormal, maximum, bodies + 2);
        const std::vector<Entry> rule = RuleSchedule(g, maximum, bodies + 2);
        ASSERT_EQ(got.size(), rule.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].constraint, rule[i].constraint) << "entry " << i;
            ASSERT_EQ(got[i].a, rule[i].a) << "entry " << i;
            ASSERT_EQ(got[i].b, rule[i].b) << "entry " << i;
        }
    }
}

TEST(Scheduler, StarGraphOverTheMaximum) {
    // Every constraint shares body 1: one constraint per pair, so the maximum cuts the schedule.
    Graph g{1, {}};
    for (u32 k = 0; k < 30; ++k) {
        g.constraints.push_back({1, 2 + k});
    }
    const u32 maximum = CalculateMaxScheduledConstraints(30);  // 38
    for (Algorithm a : {Algorithm::kNormal, Algorithm::kLinear, Algorithm::kWorst}) {
        const std::vector<Entry> e = Schedule(g, a, maximum, 40);
        EXPECT_EQ(e.size(), 38u) << int(a);
        CheckSchedule(g, a, maximum, e);
    }
}

TEST(Scheduler, AnOddMaximumStillGivesAnEvenSchedule) {
    Graph g{40, {}};
    for (u32 k = 0; k < 30; ++k) {
        g.constraints.push_back({1 + k, 0});
    }
    for (Algorithm a : {Algorithm::kNormal, Algorithm::kLinear, Algorithm::kWorst}) {
        const std::vector<Entry> e = Schedule(g, a, 21, 44);
        EXPECT_EQ(e.size(), 20u) << int(a);
    }
}

TEST(Scheduler, NothingPairableEndsTheRunInsteadOfFillingBlanks) {
    // Body 2 has left the list without waiting, so body 1's constraint cannot be taken: the schedule
    // ends at once rather than filling the maximum with blank entries.
    const Graph g{2, {{1, 2}}};
    Inputs inputs(g, 4);
    SchedulerInputs& in = inputs.in;
    ScheduleBody& two = in.mBodies[2];
    in.mBodies[two.mPrev / 16].mNext = two.mNext;
    in.mBodies[two.mNext / 16].mPrev = two.mPrev;
    two.mInList = 0;
    std::vector<u8> out(Schedulings::Bytes(64));
    EXPECT_EQ(ScheduleTwoBody(in, Schedulings{out.data()}, 64), 0u);
}

// 9000 constraints on distinct bodies: those past 8192 stay unsolved.
bool LinearScheduleStopsAtItsSetSize() {
    Graph g{9000, {}};
    for (u32 k = 0; k < 9000; ++k) {
        g.constraints.push_back({1 + k, 0});
    }
    const std::vector<Entry> e = Schedule(g, Algorithm::kLinear, 20000, 9002);
    bool ok = e.size() == 8192u;
    for (const Entry& x : e) {
        ok = ok && x.constraint < 8192u;
    }
    return ok;
}

TEST(Scheduler, LinearSchedulerStopsAtItsSetSize) {
    // Scheduled in a child process: a constraint past the set would be marked past the scheduler's
    // bits on its stack, which fails this check instead of ending the whole test run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LinearScheduleStopsAtItsSetSize() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
