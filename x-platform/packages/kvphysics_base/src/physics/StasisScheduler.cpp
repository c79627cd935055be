// The three schedulers: they order two-body constraints into pairs whose two constraints never share a
// dynamic body, so that the solver's two lanes never write one body.
#include <algorithm>

#include "Zeph/StasisSolver/StasisSolver.h"

namespace Zeph::StasisSolver {

namespace {

constexpr u32 kRecord = 16;
constexpr u32 kBuckets = 20;

void Emit(Schedulings out, u32& entries, u32 constraint, u32 bodyA, u32 bodyB) {
    out.SetU(entries, kSchedConstraint, constraint);
    out.SetU(entries, kSchedBodyA, bodyA);
    out.SetU(entries, kSchedBodyB, bodyB);
    ++entries;
}

void EmitBlank(Schedulings out, u32& entries) { Emit(out, entries, 0, 0, 0); }

// Offsets are whole records (index * 16): added to the base as bytes, a walk down the list saves the
// division and multiplication on every step of its chain of loads.
ScheduleBody& Body(ScheduleBody* bodies, u32 offset) {
    return *reinterpret_cast<ScheduleBody*>(reinterpret_cast<u8*>(bodies) + offset);
}
ScheduleUsage& Usage(ScheduleUsage* usages, u32 offset) {
    return *reinterpret_cast<ScheduleUsage*>(reinterpret_cast<u8*>(usages) + offset);
}

void UnlinkBody(ScheduleBody* bodies, u32 offset) {
    ScheduleBody& b = Body(bodies, offset);
    Body(bodies, b.mPrev).mNext = b.mNext;
    Body(bodies, b.mNext).mPrev = b.mPrev;
    b.mInList = 0;  // mPrev stays: it names the former predecessor
}

void LinkBodyBefore(ScheduleBody* bodies, u32 offset, u32 before) {
    ScheduleBody& b = Body(bodies, offset);
    ScheduleBody& next = Body(bodies, before);
    b.mPrev = next.mPrev;
    b.mNext = before;
    Body(bodies, next.mPrev).mNext = offset;
    next.mPrev = offset;
    b.mInList = 1;
}

void UnlinkUsage(ScheduleUsage* usages, u32 offset) {
    ScheduleUsage& u = Usage(usages, offset);
    Usage(usages, u.mPrev).mNext = u.mNext;
    Usage(usages, u.mNext).mPrev = u.mPrev;
}

}  // namespace

u32 CalculateMaxScheduledConstraints(u32 n) {
    if (n == 0) {
        return 0;
    }
    const u32 scaled = static_cast<u32>(static_cast<u64>(n) * 6 / 5);
    return std::max(16u, scaled) + 2;
}

void SchedulerInputs::Place(u8* memory, u32 bodies, u32 constraints) {
    mBodies = reinterpret_cast<ScheduleBody*>(memory);
    mPairs = reinterpret_cast<SchedulePair*>(memory + kRecord * (bodies + 1));
    mUsages = reinterpret_cast<ScheduleUsage*>(memory + kRecord * (bodies + 1) + kRecord * constraints);
}

void SchedulerInputs::Initialize(u32 dynamicCount) {
    mDynamicCount = dynamicCount;
    const u32 n = dynamicCount + 1;
    for (u32 b = 0; b < n; ++b) {
        mBodies[b] = {((b + n - 1) % n) * kRecord, ((b + 1) % n) * kRecord, 1, 0};
        mUsages[b] = {b * kRecord, b * kRecord, 0, 0};
    }
    mPairCount = 0;
    mUsageCount = n;
}

u32 SchedulerInputs::AddPair(u32 bodyA, u32 bodyB) {
    const u32 pair = mPairCount++;
    auto append = [&](u32 body, u32 other) -> u32 {
        if (body == 0 || body > mDynamicCount) {
            return 0;
        }
        const u32 u = mUsageCount++;
        ScheduleUsage& head = mUsages[body];
        mUsages[u] = {head.mPrev, body * kRecord, pair * kRecord, other * kRecord};
        mUsages[head.mPrev / kRecord].mNext = u * kRecord;
        head.mPrev = u * kRecord;
        ++mBodies[body].mCount;
        return u * kRecord;
    };
    const u32 usageA = append(bodyA, bodyB);
    const u32 usageB = append(bodyB, bodyA);
    mPairs[pair] = {usageA, usageB, bodyA * kRecord, bodyB * kRecord};
    return pair;
}

void SchedulerInputs::AddPairs(const u32* pairs, u32 count) {
    ScheduleBody* const bodies = mBodies;
    ScheduleUsage* const usages = mUsages;
    SchedulePair* const out = mPairs;
    const u32 dynamic = mDynamicCount;
    u32 pair = mPairCount;
    u32 u = mUsageCount;
    const auto append = [&](u32 body, u32 other) -> u32 {
        if (body == 0 || body > dynamic) {
            return 0;
        }
        ScheduleUsage& head = usages[body];
        const u32 offset = u * kRecord;
        usages[u] = {head.mPrev, body * kRecord, pair * kRecord, other * kRecord};
        Usage(usages, head.mPrev).mNext = offset;
        head.mPrev = offset;
        ++bodies[body].mCount;
        ++u;
        return offset;
    };
    for (u32 k = 0; k < count; ++k, ++pair) {
        const u32 a = pairs[2 * k];
        const u32 b = pairs[2 * k + 1];
        const u32 usageA = append(a, b);
        const u32 usageB = append(b, a);
        out[pair] = {usageA, usageB, a * kRecord, b * kRecord};
    }
    mPairCount = pair;
    mUsageCount = u;
}

u32 ScheduleBodyList::MergeSort(ScheduleBody* bodies, u32 first) {
    if (first == 0 || Body(bodies, first).mNext == 0) {
        return first;
    }
    // Split after the middle.
    u32 slow = first;
    u32 fast = Body(bodies, first).mNext;
    while (fast != 0 && Body(bodies, fast).mNext != 0) {
        slow = Body(bodies, slow).mNext;
        fast = Body(bodies, Body(bodies, fast).mNext).mNext;
    }
    u32 second = Body(bodies, slow).mNext;
    Body(bodies, slow).mNext = 0;
    u32 a = MergeSort(bodies, first);
    u32 b = MergeSort(bodies, second);
    // On equal counts the earlier body (from the first half) goes first.
    u32 head = 0;
    u32 tail = 0;
    while (a != 0 || b != 0) {
        u32 take;
        if (b == 0 || (a != 0 && Body(bodies, a).mCount >= Body(bodies, b).mCount)) {
            take = a;
            a = Body(bodies, a).mNext;
        } else {
            take = b;
            b = Body(bodies, b).mNext;
        }
        if (tail == 0) {
            head = take;
        } else {
            Body(bodies, tail).mNext = take;
        }
        tail = take;
    }
    Body(bodies, tail).mNext = 0;
    return head;
}

u32 ScheduleTwoBody(SchedulerInputs& inputs, Schedulings out, u32 maximum) {
    ScheduleBody* bodies = inputs.mBodies;
    ScheduleUsage* usages = inputs.mUsages;
    const u32 limit = maximum & ~1u;
    auto dynamicOffset = [&](u32 offset) { return offset != 0 && offset / kRecord <= inputs.mDynamicCount; };

    // A list in descending count order stays in that order, and a waiting body then goes before the
    // first body of the highest count not above its own: the first body of each count is kept in the
    // usage heads' unused constraint words (counts up to the dynamic count), which saves the walk down
    // the bodies of higher count. A list out of order, or a count past the table, walks as before.
    const u32 groups = inputs.mDynamicCount + 1;
    auto groupHead = [&](u32 count) -> u32& { return usages[count].mConstraint; };
    bool grouped = true;
    for (u32 b = bodies[0].mNext, above = ~0u; b != 0 && grouped; b = Body(bodies, b).mNext) {
        const u32 count = Body(bodies, b).mCount;
        grouped = count <= above && count < groups;
        above = count;
    }
    if (grouped) {
        for (u32 count = 0; count < groups; ++count) {
            groupHead(count) = 0;
        }
        for (u32 b = bodies[0].mNext; b != 0; b = Body(bodies, b).mNext) {
            u32& head = groupHead(Body(bodies, b).mCount);
            head = head == 0 ? b : head;
        }
    }
    // Before a body and the other of its entry leave the list: its count's first body becomes the next
    // one of that count that stays, if any.
    auto leaveGroup = [&](u32 b, u32 other) {
        if (!dynamicOffset(b) || Body(bodies, b).mInList == 0) {
            return;
        }
        const u32 count = Body(bodies, b).mCount;
        if (groupHead(count) == b) {
            u32 next = Body(bodies, b).mNext;
            if (next == other && next != 0) {
                next = Body(bodies, next).mNext;
            }
            groupHead(count) = next != 0 && Body(bodies, next).mCount == count ? next : 0;
        }
    };

    u32 entries = 0;
    u32 waiting[4];
    u32 waitingCount = 0;
    while (entries < limit && (bodies[0].mNext != 0 || waitingCount > 0)) {
        u32 found = 0xFFFFFFFFu;
        for (u32 b = bodies[0].mNext; b != 0 && found == 0xFFFFFFFFu; b = Body(bodies, b).mNext) {
            // The usage heads share the body's offset.
            for (u32 u = Usage(usages, b).mNext; u != b; u = Usage(usages, u).mNext) {
                const u32 other = Usage(usages, u).mOther;
                if (!dynamicOffset(other) || Body(bodies, other).mInList != 0) {
                    found = Usage(usages, u).mConstraint;
                    break;
                }
            }
        }
        if (found != 0xFFFFFFFFu) {
            const SchedulePair& pair = inputs.mPairs[found / kRecord];
            Emit(out, entries, found / kRecord, pair.mBodyA / kRecord, pair.mBodyB / kRecord);
            if (grouped) {
                leaveGroup(pair.mBodyA, pair.mBodyB);
                leaveGroup(pair.mBodyB, pair.mBodyA);
            }
            if (pair.mUsageA != 0) {
                UnlinkUsage(usages, pair.mUsageA);
                --Body(bodies, pair.mBodyA).mCount;
            }
            if (pair.mUsageB != 0) {
                UnlinkUsage(usages, pair.mUsageB);
                --Body(bodies, pair.mBodyB).mCount;
            }
            for (u32 side : {pair.mBodyA, pair.mBodyB}) {
                if (!dynamicOffset(side) || Body(bodies, side).mInList == 0) {
                    continue;  // not dynamic, or already taken out (a body on both sides)
                }
                UnlinkBody(bodies, side);
                if (Body(bodies, side).mCount > 0) {
                    waiting[waitingCount++] = side;
                }
            }
        } else if ((entries & 1u) != 0) {
            EmitBlank(out, entries);
        } else {
            break;  // nothing can be paired and nobody waits: the rest are not schedulable
        }
        if ((entries & 1u) == 0) {
            while (waitingCount > 0) {
                const u32 w = waiting[--waitingCount];
                u32 start = Body(bodies, w).mPrev;
                if (Body(bodies, start).mInList == 0) {
                    start = 0;
                }
                const u32 count = Body(bodies, w).mCount;
                u32 cur = 0;
                if (grouped && start != 0 && Body(bodies, start).mCount <= count) {
                    // After a body of its own count it goes next; after a lower one the order breaks.
                    grouped = Body(bodies, start).mCount == count;
                    cur = Body(bodies, start).mNext;
                } else if (grouped) {
                    for (u32 c = count + 1; c-- > 0 && cur == 0;) {
                        cur = groupHead(c);
                    }
                } else {
                    cur = Body(bodies, start).mNext;
                    while (cur != 0 && Body(bodies, cur).mCount > count) {
                        cur = Body(bodies, cur).mNext;
                    }
                }
                LinkBodyBefore(bodies, w, cur);
                if (grouped && (groupHead(count) == 0 || groupHead(count) == cur)) {
                    groupHead(count) = w;
                }
            }
        }
    }
    if ((entries & 1u) != 0) {
        EmitBlank(out, entries);
    }
    for (u32 count = 0; count < groups; ++count) {
        groupHead(count) = 0;
    }
    return entries;
}

u32 ScheduleNormal(SchedulerInputs& inputs, Schedulings out, u32 maximum) {
    ScheduleBody* bodies = inputs.mBodies;
    // Bodies without constraints leave the list; the rest go into buckets by count, in list order.
    u32 first[kBuckets] = {};
    u32 last[kBuckets] = {};
    for (u32 b = bodies[0].mNext; b != 0;) {
        const u32 next = Body(bodies, b).mNext;
        const u32 count = Body(bodies, b).mCount;
        if (count == 0) {
            Body(bodies, b).mInList = 0;
        } else {
            const u32 k = std::min(count, kBuckets - 1);
            Body(bodies, b).mNext = 0;
            if (last[k] == 0) {
                first[k] = b;
            } else {
                Body(bodies, last[k]).mNext = b;
            }
            last[k] = b;
        }
        b = next;
    }
    first[kBuckets - 1] = ScheduleBodyList::MergeSort(bodies, first[kBuckets - 1]);
    bodies[0].mNext = 0;
    bodies[0].mPrev = 0;
    for (u32 k = kBuckets - 1; k >= 1; --k) {
        for (u32 b = first[k]; b != 0;) {
            const u32 next = Body(bodies, b).mNext;
            LinkBodyBefore(bodies, b, 0);
            b = next;
        }
    }
    return ScheduleTwoBody(inputs, out, maximum);
}

u32 ScheduleLinear(const SchedulerInputs& inputs, Schedulings out, u32 maximum) {
    u32 bits[kLinearSchedulerConstraints / 32] = {};
    auto scheduled = [&](u32 i) { return (bits[i / 32] >> (i % 32) & 1u) != 0; };
    auto mark = [&](u32 i) { bits[i / 32] |= 1u << (i % 32); };
    const u32 limit = maximum & ~1u;
    // Constraints past the set's size are never scheduled, as those past the maximum.
    const u32 n = std::min(inputs.mPairCount, kLinearSchedulerConstraints);
    u32 entries = 0;
    for (u32 i = 0; i < n && entries < limit; ++i) {
        const u32 a = inputs.mPairs[i].mBodyA / kRecord;
        const u32 b = inputs.mPairs[i].mBodyB / kRecord;
        if (scheduled(i) || (a == 0 && b == 0)) {
            continue;
        }
        Emit(out, entries, i, a, b);
        mark(i);
        bool partnered = false;
        for (u32 j = i + 1; j < n; ++j) {
            const u32 c = inputs.mPairs[j].mBodyA / kRecord;
            const u32 d = inputs.mPairs[j].mBodyB / kRecord;
            auto shares = [&](u32 x) { return x != 0 && (x == a || x == b); };
            if (!scheduled(j) && !shares(c) && !shares(d)) {
                Emit(out, entries, j, c, d);
                mark(j);
                partnered = true;
                break;
            }
        }
        if (!partnered) {
            EmitBlank(out, entries);
        }
    }
    return entries;
}

u32 ScheduleWorst(const SchedulerInputs& inputs, Schedulings out, u32 maximum) {
    const u32 limit = maximum & ~1u;
    u32 entries = 0;
    for (u32 i = 0; i < inputs.mPairCount && entries < limit; ++i) {
        Emit(out, entries, i, inputs.mPairs[i].mBodyA / kRecord, inputs.mPairs[i].mBodyB / kRecord);
        EmitBlank(out, entries);
    }
    return entries;
}

}  // namespace Zeph::StasisSolver
