/*
 * Walks the node graph of a music map to find the segment a track plays next, then hands it to the
 * track's back end. PATHI_seeknextnode picks a branch with PATHI_nextnode, PATHI_enternode passes
 * through control nodes to a segment node, and PATHI_queuenode works out the entry beat, length
 * and synchronisation before it calls Play. These steps read curproject, so it must point at the
 * project being served first. State passes between them in the PATHTRACK record, above all
 * currentnode, loopnode and the entry beat.
 */
#include <algorithm>
#include <iterator>

#include "Common/PlatformTrace.h"
#include "path/pathi.h"

using namespace Path;

namespace {

const PathMap& Map() { return curproject->map; }

// A walk through control nodes alone can cycle; loop counters bound a real one, so a walk longer than
// every loop count over every node is a cycle that would never reach a segment.
s32 WalkLimit() { return 32 * (Map().NumNodes() + 1); }

u32 SegmentDuration(const PATHNODE* node) {
    // A kind above 0 is a segment number counted from 1, so kind 1 is segment 0.
    const PATHSEGMENT* segment = node != nullptr ? Map().Segment(node->Kind() - 1) : nullptr;
    return segment != nullptr ? segment->duration.Get() : 0;
}

void PartStarted(s32 node) {
    // The pointer is loaded once, so the test and the call use the same callback even if it is
    // changed between them.
    if (PATHPARTSTARTED callback = songprogress.load(); callback != nullptr) {
        callback(static_cast<int>(curproject->handle), node);
    }
}

// Distance is measured to the nearer end of a range, and a tie keeps the earlier branch. With
// ranges 0-10 and 40-60, selector 30 is 20 and 10 away, so the second wins. The node must have a
// branch, which PATHI_nextnode checks first.
s32 PickClosestBranch(const PATHNODE* node, s32 selector) {
    s32 best = 127;
    s32 chosen = 0;
    for (s32 i = 0; i < node->NumBranches(); ++i) {
        const PATHBRANCH& b = node->Branches()[i];
        const s32 dLow = b.low > selector ? b.low - selector : selector - b.low;
        const s32 dHigh = b.high > selector ? b.high - selector : selector - b.high;
        const s32 distance = dLow < dHigh ? dLow : dHigh;
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return node->Branches()[chosen].destination;
}

// The control node's effect on a live walk; returns the selector for its next choice.
s32 ActControl(s32 index, const PATHNODE* node, PATHTRACK* track, s32 selector) {
    switch (node->Kind()) {
        case NODE_PARTHEAD:
            track->partnode = node;
            if (node->RandomMode() == 1) {
                selector = static_cast<s32>(PATHI_random() & 0x7F);
            }
            PartStarted(index);
            break;
        case NODE_LOOPCOUNT:
            // The counter is loaded on the first arrival. While loopnode names this node a later
            // arrival leaves it alone, or the loop would never count down.
            if (node->LoopCount() != 0 && track->loopnode != index) {
                track->SetLoopCounter(node->LoopCount());
                track->loopnode = static_cast<s16>(index);
            }
            break;
        case NODE_RANDOM:
            selector = static_cast<s32>(PATHI_random() & 0x7F);
            break;
        case NODE_EVENT:
            PATHI_postevent(node->EventId(), 0xFFFFFF);
            break;
        default:
            break;
    }
    return selector;
}

}  // namespace

namespace {
constexpr u32 kRandomStart[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
// Starts with the same words as kRandomStart, so the first draws are the same with or without a
// reset.
u32 gRandom[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
}  // namespace

void PATHI_resetrandom() { std::copy(std::begin(kRandomStart), std::end(kRandomStart), std::begin(gRandom)); }

u32 PATHI_random() {
    u32* x = gRandom;
    const u32 four = x[4];
    x[4] += x[5];
    u32 carry = x[4] < four ? 1 : 0;
    // The words form one long number with x[5] lowest. A sum smaller than the old word means it
    // wrapped, which carries into the word above; changing the order or this test changes the
    // sequence of draws.
    for (s32 i = 3; i >= 0; --i) {
        const u32 before = x[i];
        x[i] = before + x[i + 1] + carry;
        carry = x[i] < before ? 1 : 0;
    }
    for (s32 i = 5; i >= 0; --i) {
        if (++x[i] != 0) {
            break;
        }
    }
    return x[0];
}

PATHTRACK* PATHI_nodetrack(const PATHNODE* node) {
    if (node == nullptr || node->Track() >= kTracks) {
        return nullptr;
    }
    return curproject->tracks[node->Track()];
}

s32 PATHI_nextnode(s32 index, s32 selector, bool live) {
    const PATHNODE* node = Map().Node(index);
    PATHTRACK* track = PATHI_nodetrack(node);
    if (track == nullptr) {
        return -1;
    }
    // While a loop runs, its counter replaces the caller's selector. A loop count of 2 gives
    // selectors 2, 1 and 0 on three visits; the visit that sees 0 clears loopnode, so the next
    // arrival loads the counter again. A negative loop count is never counted down.
    if (track->loopnode == index) {
        const s32 counter = track->LoopCounter();
        selector = counter & 0x7F;
        if (live && node->LoopCount() > 0) {
            track->SetLoopCounter(counter - 1);
            if (counter == 0) {
                track->loopnode = -1;
            }
        }
    }
    if (node->NumBranches() == 0) {
        return -1;
    }
    for (s32 i = 0; i < node->NumBranches(); ++i) {
        const PATHBRANCH& b = node->Branches()[i];
        // Both ends of a range belong to it, and the first matching branch wins where ranges
        // overlap.
        if (b.low <= selector && selector <= b.high) {
            return b.destination;
        }
    }
    return PickClosestBranch(node, selector);
}

s32 PATHI_routenode(s32 from, s32 to) {
    const PATHNODE* node = Map().Node(from);
    if (node == nullptr || node->RouteSet() == 0) {
        return to;
    }
    s32 count = 0;
    const BigU32* records = Map().Routes(node->RouteSet(), &count);
    for (s32 i = 0; i < count; ++i) {
        const u32 record = records[i];
        // The high half of a record is the destination to replace, the low half its replacement.
        // The scan goes on with the new value, so records 5 to 7 and then 7 to 9 turn 5 into 9; in
        // the other order 5 ends as 7.
        if (static_cast<s32>(record >> 16) == to) {
            to = static_cast<s32>(record & 0xFFFF);
        }
    }
    return to;
}

// With live false this is a look ahead: no event is posted, no callback runs and no loop counter
// moves. The route set is that of the node being left, applied again after each hop.
s32 PATHI_enternode(s32 from, s32 to, s32 selector, bool live) {
    if (to < 0) {
        return -1;
    }
    s32 n = PATHI_routenode(from, to);
    const PATHNODE* node = Map().Node(n);
    PATHTRACK* track = PATHI_nodetrack(node);
    if (node == nullptr || track == nullptr) {
        return -1;
    }
    for (s32 steps = 0; steps < WalkLimit(); ++steps) {
        if (node->Kind() > 0) {
            return PATHI_routenode(from, n);
        }
        // The choice serves this one node; the next control node starts again from the caller's
        // selector, so a random draw does not carry over.
        const s32 choice = live ? ActControl(n, node, track, selector) : selector;
        s32 next = PATHI_nextnode(n, choice, live);
        if (next >= 0) {
            next = PATHI_routenode(from, next);
        }
        node = Map().Node(next);
        if (next < 0 || node == nullptr) {
            if (live && from >= 0) {
                PartStarted(next < 0 ? next : -1);
            }
            return -1;
        }
        n = next;
    }
    PlatformTrace("PATHI_enternode - node %d: control nodes lead round in a circle\n", to);
    return -1;
}

void PATHI_seeknextnode(s32 number) {
    PATHTRACK* track = curproject->tracks[number];
    if (track == nullptr || track->currentnode < 0) {
        return;
    }
    // Walking changes the loop state and the track's node before Play can refuse the segment. The
    // copy and the event count let a failed move be undone, so that the same step can be tried
    // again. PATH_BUSY keeps the new node.
    const PATHTRACK saved = *track;
    const s32 savedEvents = curproject->runningevents;
    s32 entry = track->Flag(TRACK_BANK) ? 1 : -1;
    const PATHNODE* current = Map().Node(track->currentnode);
    const s32 stored = track->EntryBeat();
    s32 result = track->currentnode;
    // A stored beat inside the current node means beat stepping is under way: the track stays on
    // its node and plays the next beat instead of choosing a branch.
    if (stored >= 1 && stored <= 15 && current != nullptr && current->BeatStepping() &&
        stored <= current->BeatsPerBar() * current->Bars()) {
        entry = stored;
    } else {
        result = PATHI_nextnode(track->currentnode, track->PartValue(), true);
        if (result < 0) {
            PartStarted(result);
        } else {
            result = PATHI_enternode(track->currentnode, result, track->PartValue(), true);
        }
    }
    track->currentnode = static_cast<s16>(result);
    track->SetEntryBeat(result < 0 ? -1 : entry);
    const s32 queued = PATHI_queuenode(track);
    if (queued < 0 && queued != PATH_BUSY) {
        *track = saved;
        curproject->runningevents = savedEvents;
    }
}

s32 PATHI_beatinfo(PATHTRACK* track, PATHBEATINFO* info) {
    const PATHNODE* node = Map().Node(track->currentnode);
    if (node == nullptr || track->imp == nullptr) {
        return -1;
    }
    PATHSTATUS status{};
    const s32 result = track->imp->GetPathStatus(&status);
    // Beats per bar take the top four bits, the beat note the next four, and the low byte of the
    // result the eight below. 4, 4 and 1 give 0x44010000. On the early return info is untouched,
    // so callers clear it first.
    info->word0 = (static_cast<u32>(node->BeatsPerBar()) << 28) | (static_cast<u32>(node->BeatNote()) << 24) |
                  ((static_cast<u32>(result) & 0xFF) << 16);
    info->beatms = status.beatduration;
    info->barms = status.barduration;
    info->duration = status.nodeduration;
    info->remaininbeat = status.timeleftinbeat;
    info->remaininbar = status.timeleftinbar;
    info->remaining = status.timeremaining;
    return result;
}

// Returns the beat to enter on, or -1 to enter unsynchronised. The time is written only when there
// is something to wait for, so the caller must set it to 0 beforehand.
s32 PATHI_choosesynchtime(s32 index, const PATHNODE* partnode, const PATHBEATINFO& beat, u32* time) {
    const PATHNODE* node = Map().Node(index);
    if (index < 0 || node == nullptr || partnode == nullptr || partnode->PartHead() < 0) {
        return 1;
    }
    const s32 beats = node->BeatsPerBar() * node->Bars();
    s32 L = static_cast<s32>(SegmentDuration(node));
    if (node->BeatsPerBar() != 0) {
        L = beats != 0 ? L / beats : 0;
    }
    if (node->BeatStepping()) {
        L = beat.beatms;
    }
    const s32 mode = partnode->SynchMode();
    const s32 B = node->BeatsPerBar();
    // Without a whole beat or a bar to count in, an entry cannot be placed: it enters unsynchronised.
    if (mode == 0 || L <= 0 || B == 0) {
        return -1;
    }
    const s32 R = beat.remaining;
    const s32 E = beat.duration - R;
    const s32 r = R / L;
    const s32 e = E / L;
    s32 t = 0;
    s32 result = 1;
    if (mode == 2) {
        if (r == 0) {
            return -1;
        }
        // Lines the end up with the master's end. With 3100 ms left, 1000 ms beats and 4 to the
        // bar, r is 3 and t is 100, and the entry is on beat 2, leaving beats 2, 3 and 4 to fill
        // the three seconds.
        t = R % (r * L);
        result = B - (r % B) + 1;
    } else {
        // Waits for the master's next beat. At 2300 ms into 1000 ms beats, e is 2 and t is 700; in
        // mode 1 with 4 beats to the bar the entry is on beat 4, in other modes on beat 1.
        t = (e + 1) * L - E;
        result = mode == 1 ? ((e + 1) % B) + 1 : 1;
    }
    if (t != 0) {
        *time = static_cast<u32>(t + milliseconds);
    }
    return result;
}

s32 PATHI_queuenode(PATHTRACK* track) {
    const s32 master = curproject->mastertrack;
    const PATHNODE* node = Map().Node(track->currentnode);
    // Having no node is a stop and not a failure, so 0 is returned and PATHI_seeknextnode does not
    // restore the old state.
    if (track->currentnode < 0 || node == nullptr) {
        track->currentnode = -1;
        track->playresult = -1;
        track->SetEntryBeat(-1);
        track->partnode = nullptr;
        return 0;
    }
    track->partnode = Map().Node(node->PartHead());
    const u32 D = SegmentDuration(node);
    const u32 beats = static_cast<u32>(node->BeatsPerBar() * node->Bars());
    track->barlength = node->Bars() != 0 ? D / static_cast<u32>(node->Bars()) : D;
    track->beatlength = beats != 0 ? D / beats : D;
    const u32 position = PATHI_sampleoffset(track->currentnode);
    if (!track->Flag(TRACK_BANK)) {
        track->SetEntryBeat(-1);
        return track->playresult = track->imp->Play(track->currentnode, position, 0, 0, D);
    }
    PATHTRACK* masterTrack = master >= 0 ? curproject->tracks[master] : nullptr;
    const bool follower = masterTrack != nullptr && masterTrack != track;
    const PATHNODE* part = track->partnode;
    const bool toMaster = follower && part != nullptr && part->SynchToMaster();
    const bool stepping = part != nullptr && part->BeatStepping();
    PATHBEATINFO beat{};
    if (follower) {
        // If the master has no node or back end, beat stays all zero, and the tests on beatms
        // below then skip the alignment.
        PATHI_beatinfo(masterTrack, &beat);
    }
    s32 entry = track->EntryBeat();
    // A negative entry means no beat has been chosen. When there is a time to wait for, the beat
    // is stored and nothing plays yet; a later call finds the stored beat and passes this block.
    if (entry < 0 && follower && part != nullptr && part->SynchMode() != 0) {
        u32 time = 0;
        const s32 chosen = PATHI_choosesynchtime(track->currentnode, part, beat, &time);
        if (time != 0) {
            track->SetEntryBeat(chosen);
            track->synchtime = time - 5 * static_cast<u32>(curproject->timerinterval);
            return 0;
        }
        entry = chosen;
    }
    const s32 interval = curproject->timerinterval;
    // With 500 ms beats and a 20 ms interval, this holds the entry back while 20 to 249 ms of the
    // master's beat remain.
    if (entry >= 0 && toMaster && beat.remaininbeat >= interval && beat.remaininbeat < beat.beatms / 2) {
        return PATH_BUSY;
    }
    entry = entry <= 0 ? 1 : entry;
    track->synchtime = 0;
    if (toMaster && beat.beatms != 0) {
        s32 t = beat.remaininbeat;
        // Less than one interval is too short to aim at, so the beat after is taken: 10 ms left of
        // a 500 ms beat counts as 510.
        t += t < interval ? beat.beatms : 0;
        track->synchtime = static_cast<u32>(milliseconds + t - 5 * interval);
    }
    u32 length = D;
    if (stepping && beats != 0) {
        // Storing 0 after the last beat ends the stepping, since PATHI_seeknextnode accepts stored
        // beats from 1 up. With 8 beats, entry 3 stores 4 and entry 8 stores 0.
        track->SetEntryBeat(static_cast<u32>(entry) >= beats ? 0 : entry + 1);
        length = D / beats;
    } else {
        track->SetEntryBeat(0);
    }
    return track->playresult = track->imp->Play(track->currentnode, position, entry, 0, length);
}

s32 PATHI_timeremaining(PATHTRACK* track) {
    s32 total = 0;
    for (s32 i = 0; i < 64; ++i) {
        // The first negative answer ends the queued requests; 64 bounds the scan.
        const s32 t = track->imp->TimeRemaining(i);
        if (t < 0) {
            break;
        }
        total += t;
    }
    return total;
}

u32 PATHI_sampleoffset(s32 index) {
    const PATHNODE* node = Map().Node(index);
    const PATHSEGMENT* segment = node != nullptr && node->Kind() > 0 ? Map().Segment(node->Kind() - 1) : nullptr;
    return segment != nullptr ? segment->position.Get() : 0;
}

s32 PATHI_bytesperms(s32 number) {
    const PATHTRACKINFO* info = Map().TrackInfo(number);
    if (info == nullptr) {
        return 0;
    }
    const PATHTRACKINFO* next = Map().TrackInfo(number + 1);
    const s64 first = info->startingsample.Get();
    const s64 end = next != nullptr ? next->startingsample.Get() : Map().NumSegments();
    s64 best = 0;
    // A segment's size is the gap to the next one's position, so a track's last segment is not
    // measured and a track with one segment gives 0.
    for (s64 i = first; i + 1 < end && i + 1 < Map().NumSegments(); ++i) {
        const PATHSEGMENT* a = Map().Segment(static_cast<s32>(i));
        const PATHSEGMENT* b = Map().Segment(static_cast<s32>(i + 1));
        const s64 duration = a != nullptr && b != nullptr ? a->duration.Get() : 0;
        if (duration == 0) {
            continue;  // a segment of no length says nothing of the rate
        }
        const s64 bytes = (static_cast<s64>(b->position.Get()) - a->position.Get()) * 128;
        // Adding half the divisor rounds to the nearest: 192000 bytes over 1100 ms give 175, not
        // 174.
        const s64 rate = (2 * bytes + duration) / (2 * duration);
        best = rate > best ? rate : best;
    }
    return static_cast<s32>(best > 0x7FFFFFFF ? 0x7FFFFFFF : best);
}

// Returns the wait until the next point of a grid that starts offset notes into the bar and
// repeats each interval notes. With a 2000 ms bar, 1100 ms gone, 250 ms notes, offset 1 and
// interval 2, the points are 250, 750 and 1250, so the wait is 150.
s32 PATHI_calcwaitbeat(s32 interval, s32 note, s32 offset, const PATHBEATINFO& beat) {
    const double u = note != 0 ? static_cast<double>(beat.BeatNote()) / note * beat.beatms : 0.0;
    const s32 C = static_cast<s32>(offset * u);
    const s32 P = beat.barms - beat.remaininbar;
    const s32 step = static_cast<s32>(interval * u);
    s32 m = C;
    if (C < P && step <= 0) {
        m = beat.barms + 1;  // no step ever passes the position: the offset in the next bar
    }
    while (C < P && step > 0 && m <= P && m < beat.barms) {
        m += step;
    }
    // A point beyond the bar line gives way to the offset in the next bar: at 1900 ms in that
    // example, 2250 is replaced by 2000 + 250, a wait of 350.
    const s32 target = m > beat.barms ? beat.barms + C : m;
    return target - P;
}
