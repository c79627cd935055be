/*
 * Runs events, which are short programs of three-word actions carried out for the tracks of the
 * current project. Posting copies the event from the map into a project's pool and lists the copy
 * as running. Each service pass then drops finished, timed out or outranked entries and runs the
 * others until an action is not done. Done bits, wait state and the current action are written
 * into the copy itself, so the map's event stays reusable. The internal functions work on
 * curproject and take no lock; PATH_event and PATH_clearallevents lock and select the project
 * first.
 */
#include <climits>
#include <cstring>

#include "path/pathi.h"

using namespace Path;

namespace {

constexpr s32 OP_CONDITION = 1;
constexpr s32 OP_WAITTIME = 2;
constexpr s32 OP_WAITBEAT = 3;
constexpr s32 OP_GOTO = 4;
constexpr s32 OP_VOLUMEFADE = 5;
constexpr s32 OP_DRYFADE = 6;
constexpr s32 OP_FXFADE = 7;
constexpr s32 OP_SETVALUE = 8;
constexpr s32 OP_POST = 9;
constexpr s32 OP_CALLBACK = 13;
constexpr s32 OP_ARITHMETIC = 14;
constexpr s32 OP_PAUSE = 15;
constexpr s32 OP_SUBBANK = 16;
constexpr s32 OP_PITCHFADE = 17;
constexpr s32 OP_STRETCHFADE = 18;

constexpr s32 KIND_WHILE = 0;
constexpr s32 KIND_IF = 1;
constexpr s32 KIND_ELSEIF = 2;
constexpr s32 KIND_ELSE = 3;
constexpr s32 KIND_END = 4;

// Set in the action's own word 1, next to its authored fields, so progress travels with the
// running copy.
constexpr u32 DONE = 1u << 16;

// Word 1 holds, from the top, the opcode in bits 17 to 23, the done bit, source A, source B, the
// condition kind, the comparison and the nesting level in bits 3 to 5.
s32 Opcode(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 17) & 0x7F); }
bool Done(const PATHACTION& a) { return (a.word[1].Get() & DONE) != 0; }
void SetDone(PATHACTION& a, bool on) { a.word[1] = on ? a.word[1].Get() | DONE : a.word[1].Get() & ~DONE; }
s32 SourceA(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 14) & 3); }
s32 SourceB(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 12) & 3); }
s32 Kind(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 9) & 7); }
s32 Comparison(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 6) & 7); }
s32 Level(const PATHACTION& a) { return static_cast<s32>((a.word[1].Get() >> 3) & 7); }
// Three bits are kept, so a nesting level of 8 is stored as 0.
void SetLevel(PATHACTION& a, s32 level) { a.word[1] = (a.word[1].Get() & ~0x38u) | (static_cast<u32>(level & 7) << 3); }
bool IsCondition(const PATHACTION& a, s32 kind) { return Opcode(a) == OP_CONDITION && Kind(a) == kind; }

// Both halves are sign-extended: 0xFFFF reads as -1, not 65535.
s32 Hi(u32 w) { return static_cast<s16>(w >> 16); }
s32 Lo(u32 w) { return static_cast<s16>(w & 0xFFFF); }

// The event's flags hold the current action in the top byte, the signed priority in bits 16 to 19
// and the not-postable mark in bit 14.
s32 CurrentAction(const PATHEVENT* e) { return static_cast<s32>(e->flags.Get() >> 24); }
void SetCurrentAction(PATHEVENT* e, s32 i) { e->flags = (e->flags.Get() & 0x00FFFFFFu) | (static_cast<u32>(i & 0xFF) << 24); }
// The left shift puts the four priority bits at the top so that the right shift extends their
// sign: a stored 0xF reads as -1.
s32 Priority(const PATHEVENT* e) { return static_cast<s32>(e->flags.Get() << 12) >> 28; }
void SetPriority(PATHEVENT* e, s32 p) { e->flags = (e->flags.Get() & ~0xF0000u) | (static_cast<u32>(p & 0xF) << 16); }
bool NotPostable(const PATHEVENT* e) { return ((e->flags.Get() >> 14) & 1) != 0; }
s32 Magnitude(s32 v) { return v < 0 ? -v : v; }
s32 Clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The event whose actions are running and the track they act for.
struct Context {
    PATHEVENT* event;
    PATHTRACK* track;
    u32 handle;
};

PATHSTATUS Status(PATHTRACK* track) {
    PATHSTATUS status{};
    PATHI_status(track, &status);
    return status;
}

// A number with no case here reads as itself. Tracks reaching this through ServiceAction have an
// implementation, yet several cases still give a fallback for a null one.
s32 ReadTrackVariable(const Context& c, s32 n) {
    PATHTRACK* t = c.track;
    IPathTrack* imp = t->imp;
    const PATHNODE* node = curproject->map.Node(t->currentnode);
    switch (n) {
        case 1: return t->PartValue();
        case 2: return t->currentnode;
        case 3: return node != nullptr ? node->PartHead() : -1;
        case 4: return node != nullptr ? node->PartId() : -1;
        case 5: return static_cast<s32>(c.event->timeout.Get());
        case 6: return Priority(c.event);
        case 7: return t->Bus();
        case 8: return t->dry;
        case 9: return t->fxsend;
        case 10: return t->Flag(TRACK_MAINVOICE) ? 1 : 0;
        case 11: {
            const s32 next = PATHI_nextnode(t->currentnode, t->PartValue(), false);
            return PATHI_enternode(t->currentnode, next, t->PartValue(), false);
        }
        case 12: return t->Flag(TRACK_LOCKED) ? 1 : 0;
        case 13: return Status(t).nodeduration;
        case 14: return t->Flag(TRACK_PAUSED) ? 1 : 0;
        case 15: return imp != nullptr ? imp->GetPitchMult() : 1;
        case 16: return Status(t).playingnode;
        case 17: return PATHI_trackstatus(t);
        case 18: return static_cast<s32>((PATHI_random() / 23) & 0xFFFF);
        case 19: return static_cast<s32>(PATHI_now());
        case 20: return Status(t).timeleftinbeat;
        case 21: return Status(t).timeleftinbar;
        case 22: return Status(t).timeleftinnode;
        // PATHI_startfade sets the track's volume to the target at once, so while a fade runs the
        // present level has to come from the implementation.
        case 23: return t->fades[FADE_VOLUME].curve >= 0 && imp != nullptr ? imp->GetVolume() : t->Volume();
        case 24: return imp != nullptr ? imp->GetStretchMult() : 1;
        case 25: return Status(t).barduration;
        case 26: return Status(t).beatduration;
        default: return n;
    }
}

// Numbers without a case are ignored, which makes the remaining variables read-only. The
// implementation is used without a null test because ServiceAction skips tracks that have none.
void WriteTrackVariable(const Context& c, s32 n, s32 v) {
    PATHTRACK* t = c.track;
    IPathTrack* imp = t->imp;
    switch (n) {
        case 1: t->SetPartValue(v); break;
        case 5: c.event->timeout = static_cast<u32>(v); break;
        case 6: SetPriority(c.event, Clamp(v, -7, 7)); break;
        case 7: t->SetBus(v); break;
        case 8:
            // Clamping comes before the narrowing, so -5 is stored as 0 instead of wrapping to a
            // large unsigned value.
            t->dry = static_cast<u16>(Clamp(v, 0, 127));
            imp->SetDryLevel(t->dry);
            break;
        case 9:
            t->fxsend = static_cast<u16>(Clamp(v, 0, 127));
            imp->SetFXSendLevel(t->Bus(), t->fxsend);
            break;
        case 10: PATHI_mainvoice(t, v != 0); break;
        case 12: t->SetFlag(TRACK_LOCKED, v != 0); break;
        case 14:
            t->SetFlag(TRACK_PAUSED, v != 0);
            imp->Pause(v != 0 ? 1 : 0);
            break;
        case 15: imp->SetPitchMult(v); break;
        case 23: PATHI_volume(t, Clamp(v, 0, 127)); break;
        case 24: imp->SetStretchMult(v); break;
        default: break;
    }
}

// A value source; false when it names a named value the map does not have.
bool GetValue(const Context& c, s32 source, s32 index, s32* out) {
    // Source 1 reads a track variable and source 2 a named value; the other sources take the index
    // itself as the constant, so source 0 with index 4 yields 4.
    if (source == 1) {
        *out = ReadTrackVariable(c, index);
    } else if (source == 2) {
        const PATHNAMEDVALUE* record = curproject->map.NamedValue(index);
        if (record == nullptr) {
            return false;
        }
        *out = record->value;
    } else {
        *out = index;
    }
    return true;
}

// Writes to a constant source are dropped. A named value is written in each loaded project with
// the same project bits, which keeps their separate maps in agreement.
void SetValue(const Context& c, s32 source, s32 index, s32 value) {
    if (source == 1) {
        WriteTrackVariable(c, index, value);
    } else if (source == 2) {
        for (PATHPROJECT* p : projects) {
            if (p == nullptr || p->ProjectBits() != curproject->ProjectBits()) {
                continue;
            }
            if (PATHNAMEDVALUE* record = p->map.NamedValue(index); record != nullptr) {
                record->value = value;
            }
        }
    }
}

// Looks only at the current project's map. OP_SETVALUE uses it to give up the whole write, other
// projects included, when the record is absent here.
bool NamedValueMissing(s32 source, s32 index) { return source == 2 && curproject->map.NamedValue(index) == nullptr; }

PATHACTION* Actions(PATHEVENT* e) { return e->Actions(); }

// The index of the end closing the condition at `at`, or the last action when it is never closed.
s32 MatchingEnd(PATHEVENT* e, s32 at) {
    // PATHI_addevent gives an end the level of its opener, so inner ends are passed over. With
    // levels 0, 1, 1, 0 for if, if, end, end, the search from the first finds index 3.
    PATHACTION* a = Actions(e);
    for (s32 i = at + 1; i < e->NumActions(); ++i) {
        if (IsCondition(a[i], KIND_END) && Level(a[i]) == Level(a[at])) {
            return i;
        }
    }
    return e->NumActions() - 1;
}

// Both bounds are included, and the range stops at the last action.
void MarkDone(PATHEVENT* e, s32 from, s32 to, bool done) {
    for (s32 i = from; i <= to && i < e->NumActions(); ++i) {
        SetDone(Actions(e)[i], done);
    }
}

// The caller must test valid as well as the result: when an operand cannot be read its value stays
// 0, and the comparison may still come out true.
bool Compare(const Context& c, const PATHACTION& a, bool* valid) {
    const u32 w = a.word[2];
    s32 v1 = 0;
    s32 v2 = 0;
    *valid = GetValue(c, SourceA(a), Hi(w), &v1) && GetValue(c, SourceB(a), Lo(w), &v2);
    switch (Comparison(a)) {
        case 0: return true;
        case 1: return v1 == v2;
        case 2: return v1 != v2;
        case 3: return v1 > v2;
        case 4: return v1 < v2;
        case 5: return v1 >= v2;
        case 6: return v1 <= v2;
        default:
            // The done bit can already be set here when Condition has run the same action for an
            // earlier track in this pass.
            return Done(a) || (SourceA(a) == 1 && Hi(w) == 17 && SourceB(a) == 0 && v2 == 4 && v1 == 1);
    }
}

// Branches are chosen by marking actions done, since ServiceEvent steps over those without running
// them. For if, action, else, action, end at indices 0 to 4, a true test marks 2 to 4 done, while
// a false one marks 1 done and leaves the else to be run. False is returned only when a loop jumps
// back.
bool Condition(const Context& c, s32 at) {
    PATHEVENT* e = c.event;
    PATHACTION* a = Actions(e);
    const s32 kind = Kind(a[at]);
    // An else is run only if no earlier branch was taken, because a taken branch has marked it
    // done. Its body follows as ordinary actions.
    if (kind == KIND_ELSE) {
        SetDone(a[at], true);
        return true;
    }
    if (kind == KIND_END) {
        SetDone(a[at], true);
        // The nearest condition of the same level tells what this end closes; anything but a while
        // needs no further work.
        for (s32 i = at - 1; i >= 0; --i) {
            if (Opcode(a[i]) != OP_CONDITION || Level(a[i]) != Level(a[at])) {
                continue;
            }
            if (Kind(a[i]) != KIND_WHILE) {
                return true;
            }
            // Jumping back clears the done bits from the while to this end, so the test and the
            // body run again.
            SetCurrentAction(e, i);
            MarkDone(e, i, at, false);
            // ServiceEvent leaves an event alone while its start lies in the future, so this extra
            // millisecond stops the loop from starting another round within the same tick.
            if (e->actionstart.Get() == static_cast<u32>(milliseconds)) {
                e->actionstart = e->actionstart.Get() + 1;
            }
            return false;
        }
        return true;
    }
    bool valid = true;
    const bool truth = Compare(c, a[at], &valid);
    const s32 end = MatchingEnd(e, at);
    if (kind == KIND_WHILE) {
        if (!truth || !valid) {
            // The end is marked too; otherwise it would run and send the event back to the while.
            MarkDone(e, at + 1, end, true);
        }
    } else if (truth && valid) {
        for (s32 i = at + 1; i < end; ++i) {
            if ((IsCondition(a[i], KIND_ELSEIF) || IsCondition(a[i], KIND_ELSE)) && Level(a[i]) == Level(a[at])) {
                MarkDone(e, i, end, true);
                break;
            }
        }
    } else {
        s32 i = at + 1;
        for (; i < e->NumActions(); ++i) {
            const bool marker = Opcode(a[i]) == OP_CONDITION && Kind(a[i]) >= KIND_ELSEIF && Kind(a[i]) <= KIND_END &&
                                Level(a[i]) == Level(a[at]);
            if (marker) {
                // An end is passed over, but an elseif or else has its done bit cleared so that it
                // gets its turn.
                SetDone(a[i], Kind(a[i]) == KIND_END);
                break;
            }
            SetDone(a[i], true);
        }
    }
    SetDone(a[at], true);
    return true;
}

// Waits in one of two ways. Variables 20 to 22 already count down, so the wait ends when they
// reach zero; any other value is a length in milliseconds measured from actionstart.
void WaitTime(const Context& c, PATHACTION& a) {
    const u32 w = a.word[2];
    s32 T = 0;
    if (!GetValue(c, SourceB(a), Hi(w), &T)) {
        SetDone(a, true);
        return;
    }
    const s32 cap = Lo(w);
    // For the countdown variables the low half holds the previous reading. A larger reading means
    // that the beat, bar or node was passed between two services: after 300 and 120, a reading of
    // 480 counts as zero and ends the wait.
    if (cap > 0 && T > cap) {
        T = 0;
    }
    bool done = false;
    if (SourceB(a) == 1 && Hi(w) >= 20 && Hi(w) <= 22) {
        if (T > 0) {
            a.word[2] = (w & 0xFFFF0000u) | static_cast<u32>(T > 0x7FFF ? 0x7FFF : T);
        } else {
            done = true;
        }
    } else {
        done = T <= static_cast<s32>(PATHI_now() - c.event->actionstart.Get());
    }
    if (done) {
        SetDone(a, true);
        // Clearing the stored reading lets the wait start afresh if a while loop brings the event
        // back here.
        a.word[2] = a.word[2].Get() & 0xFFFF0000u;
    }
}

// The high half of word 2 holds the wait in milliseconds, with 0 meaning not yet worked out. It is
// computed once and compared with the elapsed time on later passes; without beat information the
// action ends at once.
void WaitBeat(const Context& c, PATHACTION& a) {
    const u32 w = a.word[2];
    s32 wait = Hi(w);
    if (wait == 0) {
        c.track->imp->UpdateStatus();
        PATHBEATINFO beat{};
        if (PATHI_beatinfo(c.track, &beat) < 0) {
            SetDone(a, true);
            return;
        }
        const s32 interval = static_cast<s32>((w >> 12) & 0xF);
        // The note is stored as a power of two, so 2 stands for 4. These fields sit in the low
        // half, which the computed wait leaves intact.
        const s32 note = 1 << ((w >> 8) & 0xF);
        const s32 offset = static_cast<s32>((w >> 4) & 0xF);
        wait = Clamp(PATHI_calcwaitbeat(interval, note, offset, beat), -1, 0x7FFF);
        // A computed wait of 0 would look like one not yet worked out, so it becomes -1, which any
        // elapsed time from 0 up satisfies.
        wait = wait == 0 ? -1 : wait;
        a.word[2] = (w & 0xFFFFu) | (static_cast<u32>(wait & 0xFFFF) << 16);
    }
    if (static_cast<s32>(PATHI_now() - c.event->actionstart.Get()) >= wait) {
        // The -1 left here makes the action finish for a later track in the same pass, instead of
        // having it work out a new wait.
        a.word[2] = (a.word[2].Get() & 0xFFFFu) | 0xFFFF0000u;
        SetDone(a, true);
    }
}

// The node a go-to action names: a node index, or the n-th part head of a part.
s32 GoToTarget(s32 target, s32 part) {
    // With a negative part the target is a plain node index. Otherwise part heads are counted from
    // 1 in node order, and -2 reports that there are too few, distinct from the -1 that GoTo lets
    // through unchecked.
    if (target < 0 || part < 0) {
        return target;
    }
    s32 seen = 0;
    for (s32 i = 0; i < curproject->map.NumNodes(); ++i) {
        const PATHNODE* node = curproject->map.Node(i);
        if (node != nullptr && node->Kind() == NODE_PARTHEAD && node->PartId() == part && ++seen == target) {
            return i;
        }
    }
    return -2;
}

// Leaves the action undone when the node belongs to another track, the track is locked or the
// request cannot be queued, so it is tried again on the next pass unless another track completes
// it.
void GoTo(const Context& c, PATHACTION& a) {
    const u32 w = a.word[2];
    PATHTRACK* t = c.track;
    s32 target = 0;
    s32 part = 0;
    if (!GetValue(c, SourceA(a), Hi(w), &target) ||
        !GetValue(c, SourceB(a), static_cast<s8>((w >> 8) & 0xFF), &part)) {
        SetDone(a, true);
        return;
    }
    target = target < -1 || target > curproject->map.NumNodes() ? -1 : target;
    const s32 node = GoToTarget(target, part);
    // A target of -1 names no node, so there is no owning track to compare.
    if (node != -1) {
        const PATHNODE* n = curproject->map.Node(node);
        if (n == nullptr || n->Track() != t->Number()) {
            return;
        }
    }
    if (t->Flag(TRACK_LOCKED)) {
        return;
    }
    // Stopping the track and entering the node can change it before the queueing is known to work.
    // A failed attempt puts the track back and resets the count, which drops events appended to
    // this project's list meanwhile.
    const PATHTRACK saved = *t;
    const s32 savedEvents = curproject->runningevents;
    if ((w & 0x80) != 0) {
        PATHI_stop(t);
    }
    if (t->pendingsubbank < 0 && t->imp->ReadyForNewRequest() != 0) {
        t->SetEntryBeat(-1);
        t->currentnode = static_cast<s16>(PATHI_enternode(t->currentnode, node, t->PartValue(), true));
        if (PATHI_queuenode(t) >= 0) {
            SetDone(a, true);
            return;
        }
    }
    *t = saved;
    curproject->runningevents = savedEvents;
}

void Fade(const Context& c, PATHACTION& a, FadeKind kind) {
    const u32 w = a.word[2];
    s32 time = 0;
    // Volume, dry and FX fades pack an 8-bit target, a 7-bit curve and a 16-bit time. Pitch and
    // stretch need a wider range and use a 14-bit target, a 3-bit curve and a 14-bit time. Both
    // curves are signed, so all bits set gives -1, which keeps the slot's present curve.
    const bool levels = Opcode(a) < OP_SETVALUE;
    const s32 index = levels ? static_cast<s32>(w & 0xFFFF) : static_cast<s32>(w & 0x3FFF);
    if (GetValue(c, SourceB(a), index, &time)) {
        const s32 to = levels ? static_cast<s8>(w >> 24) : static_cast<s32>(w >> 18);
        const s32 curve = levels ? static_cast<s32>(w << 8) >> 25 : static_cast<s32>(w << 14) >> 29;
        PATHI_startfade(c.track, kind, to, static_cast<u32>(time), curve);
    }
    SetDone(a, true);
}

// Sums, differences and products are formed unsigned so that overflow wraps: INT_MAX plus 1 gives
// INT_MIN.
s32 Arithmetic(s32 op, s32 x, s32 y) {
    const u32 ux = static_cast<u32>(x);
    const u32 uy = static_cast<u32>(y);
    switch (op) {
        case 1: return static_cast<s32>(ux + uy);
        case 2: return static_cast<s32>(ux - uy);
        case 3: return static_cast<s32>(ux * uy);
        // A division with no defined quotient keeps x.
        case 4: return y == 0 || (x == INT_MIN && y == -1) ? x : x / y;
        // The same two cases keep x for the remainder, so 7 by 0 leaves 7.
        case 5: return y == 0 || (x == INT_MIN && y == -1) ? x : x % y;
        default: return x;
    }
}

// Carries out one action for one track; the action's done bit afterwards.
bool Execute(const Context& c, s32 at) {
    PATHACTION& a = Actions(c.event)[at];
    const u32 w = a.word[2];
    s32 v1 = 0;
    s32 v2 = 0;
    switch (Opcode(a)) {
        case OP_CONDITION: return Condition(c, at);
        case OP_WAITTIME: WaitTime(c, a); break;
        case OP_WAITBEAT: WaitBeat(c, a); break;
        case OP_GOTO: GoTo(c, a); break;
        case OP_VOLUMEFADE: Fade(c, a, FADE_VOLUME); break;
        case OP_DRYFADE: Fade(c, a, FADE_DRY); break;
        case OP_FXFADE: Fade(c, a, FADE_FXSEND); break;
        case OP_PITCHFADE: Fade(c, a, FADE_PITCH); break;
        case OP_STRETCHFADE: Fade(c, a, FADE_STRETCH); break;
        case OP_SETVALUE:
            if (GetValue(c, SourceB(a), Hi(w), &v1) && !NamedValueMissing(SourceA(a), static_cast<s32>((w >> 8) & 0xFF))) {
                SetValue(c, SourceA(a), static_cast<s32>((w >> 8) & 0xFF), v1);
            }
            SetDone(a, true);
            break;
        case OP_POST:
            if (GetValue(c, SourceA(a), static_cast<s32>(w >> 8), &v1)) {
                // A value equal to the number in the action is taken as a full 24-bit event id.
                // One that came from a variable is matched on its low 16 bits alone, so 5 finds an
                // event whose id ends in 0x0005 whatever its upper byte.
                PATHI_postevent(static_cast<u32>(v1), static_cast<u32>(v1) == (w >> 8) ? 0xFFFFFFu : 0xFFFFu);
            }
            SetDone(a, true);
            break;
        case OP_CALLBACK:
            if (GetValue(c, SourceB(a), static_cast<s32>(w & 0xFFFF), &v1) && GetValue(c, SourceA(a), Hi(w), &v2)) {
                // The pointer is loaded once, so the one tested is the one called even if it is
                // replaced in between.
                if (PATHCALLBACKACTION callback = eventaction.load(); callback != nullptr) {
                    callback(static_cast<int>(c.handle), v1, v2);
                }
            }
            SetDone(a, true);
            break;
        case OP_ARITHMETIC: {
            const s32 x = static_cast<s32>(w >> 24);
            if (GetValue(c, SourceA(a), x, &v1) && GetValue(c, SourceB(a), Lo(w), &v2)) {
                // The first operand is also the destination. If it is a constant, SetValue drops
                // the result.
                SetValue(c, SourceA(a), x, Arithmetic(static_cast<s32>((w >> 16) & 0xFF), v1, v2));
            }
            SetDone(a, true);
            break;
        }
        case OP_PAUSE:
            if (GetValue(c, SourceB(a), static_cast<s32>(w >> 16), &v1)) {
                // Bit 15 selects pause or resume. A delay of 0 or less acts now; otherwise the due
                // time is stored in the track, so 250 at millisecond 1000 gives 1250.
                const bool pause = (w & 0x8000) != 0;
                if (v1 <= 0) {
                    c.track->SetFlag(TRACK_PAUSED, pause);
                    c.track->imp->Pause(pause ? 1 : 0);
                } else {
                    (pause ? c.track->pausetime : c.track->resumetime) = static_cast<u32>(milliseconds + v1);
                }
            }
            SetDone(a, true);
            break;
        case OP_SUBBANK:
            if (GetValue(c, SourceB(a), static_cast<s32>(w >> 24), &v1)) {
                if (((w >> 16) & 0xFF) == 0) {
                    PATHI_loadbank(c.track, v1);
                } else {
                    PATHI_unloadbank(c.track, v1);
                }
            }
            SetDone(a, true);
            break;
        // An unknown opcode counts as done, so it cannot hold up the event.
        default: SetDone(a, true); break;
    }
    return Done(a);
}

// Word 0 selects who the action is for: tracks in the low bits, projects in bits 24 to 27 and a
// main voice filter above them. If nothing is selected the done bit stays as it was, and an undone
// action keeps the event waiting.
bool ServiceAction(PATHEVENT* e, s32 at) {
    PATHACTION& a = Actions(e)[at];
    const u32 w0 = a.word[0];
    const u32 projectBits = w0 & 0x0F000000u & curproject->ProjectBits();
    // While, else and end steer the event as a whole, so the first selected track decides for all.
    // An if or elseif is evaluated for each selected track.
    const bool firstOnly = Opcode(a) == OP_CONDITION && Kind(a) != KIND_IF && Kind(a) != KIND_ELSEIF &&
                           Kind(a) < 5;
    for (s32 t = 0; t < kTracks && projectBits != 0; ++t) {
        PATHTRACK* track = curproject->tracks[t];
        if ((w0 & (1u << t)) == 0 || track == nullptr || track->imp == nullptr) {
            continue;
        }
        const bool main = track->Flag(TRACK_MAINVOICE);
        // Bit 28 keeps main voices only, any higher bit keeps only the others, and a top nibble of
        // 0 accepts both.
        if (((w0 >> 28) & 1) != 0 ? !main : ((w0 >> 29) != 0 && main)) {
            continue;
        }
        const Context c{e, track, curproject->InstanceBits() | projectBits | (1u << t)};
        const bool done = Execute(c, at);
        if (firstOnly) {
            return done;
        }
    }
    return Done(a);
}

s32 ServiceEvent(s32 slot) {
    PATHEVENT* e = curproject->events[slot];
    const u32 now = static_cast<u32>(milliseconds);
    // The signed difference keeps the order right when the millisecond counter wraps.
    if (static_cast<s32>(now - e->actionstart.Get()) < 0) {
        return 0;
    }
    s32 passed = 0;
    while (CurrentAction(e) < e->NumActions()) {
        const s32 at = CurrentAction(e);
        if (!Done(Actions(e)[at]) && !ServiceAction(e, at)) {
            break;
        }
        SetCurrentAction(e, at + 1);
        // Restarting the clock makes a following wait count from the moment the previous action
        // was passed.
        e->actionstart = now;
        ++passed;
    }
    return passed;
}

// Compares the event with those after it; false means it must give way. Priority 0 takes no part.
// An odd positive priority also beats later events of its own magnitude: 3 cancels a later 3, but
// 4 and 4 run together. Between two events at -3 the later one wins.
bool TakesPriority(s32 i) {
    const s32 P = Priority(curproject->events[i]);
    const s32 plus = Magnitude(P) + P % 2;
    for (s32 j = i + 1; j < curproject->runningevents;) {
        const s32 Q = Priority(curproject->events[j]);
        if (Q != 0 && P > 0 && Magnitude(Q) < plus) {
            // The release moves later entries down into slot j, so j is not advanced.
            PATHI_releaseevent(j, PATHEVENT_CANCELLED);
            continue;
        }
        if (Q != 0 && (Q < 0 || Magnitude(Q) > Magnitude(P)) && Magnitude(P) < Magnitude(Q) + Magnitude(Q) % 2) {
            return false;
        }
        ++j;
    }
    return true;
}

bool InPool(const PATHPROJECT* p, const PATHEVENT* e) {
    const auto* b = reinterpret_cast<const u8*>(e);
    return b >= p->pool && b < p->pool + kEventPool;
}

}  // namespace

// Searching from the end makes the last entry win when several ids agree under the mask.
PATHEVENT* PATHI_findevent(u32 id, u32 mask) {
    for (s32 i = curproject->map.NumEvents() - 1; i >= 0; --i) {
        PATHEVENT* e = curproject->map.Event(i);
        if (e != nullptr && (e->Id() & mask) == (id & mask)) {
            return e;
        }
    }
    return nullptr;
}

// Places the copy after the furthest one in this pool that any project still lists. The space is
// claimed only once PATHI_addevent lists the copy; a second call before that would return the same
// place. Null means that the pool has no room.
PATHEVENT* PATHI_copyevent(const PATHEVENT* event) {
    s32 used = 0;
    for (const PATHPROJECT* p : projects) {
        for (s32 i = 0; p != nullptr && i < p->runningevents; ++i) {
            const PATHEVENT* e = p->events[i];
            if (InPool(curproject, e)) {
                const s32 end = static_cast<s32>(reinterpret_cast<const u8*>(e) - curproject->pool) + e->Size();
                used = end > used ? end : used;
            }
        }
    }
    // A 20-byte header is followed by 12 bytes per action, so three actions take 56 bytes.
    const s32 size = 20 + 12 * static_cast<s32>(event->idcount.Get() & 0xFF);
    if (used + size > kEventPool) {
        return nullptr;
    }
    auto* copy = reinterpret_cast<PATHEVENT*>(curproject->pool + used);
    std::memmove(copy, event, static_cast<std::size_t>(size));
    copy->flags = copy->flags.Get() & ~0x3800u;
    return copy;
}

int PATHI_addevent(u32 handle, PATHEVENT* copy) {
    // Numbers the nesting that Condition relies on to pair its markers: if, action, else, action,
    // end become 0, 1, 0, 1, 0.
    s32 level = 0;
    for (s32 i = 0; i < copy->NumActions(); ++i) {
        PATHACTION& a = copy->Actions()[i];
        if (Opcode(a) != OP_CONDITION || Kind(a) < KIND_ELSEIF) {
            SetLevel(a, level);
            level += Opcode(a) == OP_CONDITION ? 1 : 0;
        } else if (Kind(a) <= KIND_END) {
            SetLevel(a, level - 1);
            level -= Kind(a) == KIND_END ? 1 : 0;
        }
    }
    bool taken = false;
    const u32 top = handle & 0xFF000000u;
    for (PATHPROJECT* p : projects) {
        // The handle must cover all bits of the project's own. Matching projects receive the same
        // pointer, so they share one set of done bits and one current action.
        if (p == nullptr || (p->handle & ~top) != 0) {
            continue;
        }
        if (p->runningevents >= kEventSlots) {
            return PATH_ERR_INUSE;
        }
        const u32 now = PATHI_now();
        copy->posted = now;
        copy->actionstart = now;
        p->events[p->runningevents++] = copy;
        taken = true;
    }
    return taken ? 0 : PATH_ERR_NOTRACK;
}

// Takes the copy out of every project's list, then closes the gap in the pool. Copies behind it
// move, so an event pointer held across this call may no longer be right; slot numbers should be
// used to look it up again.
void PATHI_releaseevent(s32 slot, PATHEVENTRESULT) {
    PATHEVENT* copy = curproject->events[slot];
    for (PATHPROJECT* p : projects) {
        for (s32 i = 0; p != nullptr && i < p->runningevents;) {
            if (p->events[i] != copy) {
                ++i;
                continue;
            }
            std::memmove(&p->events[i], &p->events[i + 1], sizeof(PATHEVENT*) * static_cast<std::size_t>(kEventSlots - 1 - i));
            p->events[kEventSlots - 1] = nullptr;
            --p->runningevents;
        }
    }
    // A copy in another project's pool is only unlisted; that pool is left as it is.
    if (!InPool(curproject, copy)) {
        return;
    }
    // The size must be read before the move overwrites the header.
    const s32 size = copy->Size();
    u8* from = reinterpret_cast<u8*>(copy) + size;
    u8* end = curproject->pool + kEventPool;
    std::memmove(copy, from, static_cast<std::size_t>(end - from));
    for (PATHPROJECT* p : projects) {
        for (s32 i = 0; p != nullptr && i < p->runningevents; ++i) {
            auto* at = reinterpret_cast<u8*>(p->events[i]);
            if (at >= from && at < end) {
                // Other projects may list copies from this pool, so their pointers are corrected
                // too: after releasing 56 bytes, a copy at offset 200 is found at 144.
                p->events[i] = reinterpret_cast<PATHEVENT*>(at - size);
            }
        }
    }
}

// Returns the number of actions passed, not of events finished.
s32 PATHI_serviceeventqueue() {
    for (s32 i = curproject->runningevents; i < kEventSlots; ++i) {
        curproject->events[i] = nullptr;
    }
    s32 completed = 0;
    // The count is read anew each time, so an event that an action appends to this project is
    // served in the same pass.
    for (s32 slot = 0; slot < kEventSlots && slot < curproject->runningevents;) {
        PATHEVENT* e = curproject->events[slot];
        s32 result = 0;
        if (CurrentAction(e) >= e->NumActions()) {
            result = PATHEVENT_COMPLETED;
        }
        const u32 timeout = e->timeout.Get();
        // A timeout of 0 means none. Posted at 1000 with a timeout of 500, the event still runs at
        // 1500 and is dropped at 1501.
        if (timeout != 0 && static_cast<s32>(e->posted.Get() + timeout - static_cast<u32>(milliseconds)) < 0) {
            result = PATHEVENT_TIMEDOUT;
        }
        if (Priority(e) != 0 && !TakesPriority(slot)) {
            result = PATHEVENT_CANCELLED;
        }
        if (result != 0) {
            PATHI_releaseevent(slot, static_cast<PATHEVENTRESULT>(result));
            continue;
        }
        // The slot is passed instead of e because TakesPriority may have released events and moved
        // this copy.
        completed += ServiceEvent(slot);
        ++slot;
    }
    return completed;
}

// The four top bits address every instance, so all loaded projects with the current project bits
// get the event. A missing event or a full pool is passed over silently, and the not-postable mark
// is not consulted.
void PATHI_postevent(u32 id, u32 mask) {
    const PATHEVENT* event = PATHI_findevent(id, mask);
    PATHEVENT* copy = event != nullptr ? PATHI_copyevent(event) : nullptr;
    if (copy != nullptr) {
        PATHI_addevent(0xF0000000u | curproject->ProjectBits(), copy);
    }
}

int PATH_event(int handle, int code) {
    if (PATHI_lock(kLockForever) == 0) {
        return PATH_ERR_LOCK;
    }
    int result = PATH_ERR_NOTRACK;
    PATHEVENT* copy = nullptr;
    s32 copiedFrom = -1;
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (PATHI_switchproject(slot, static_cast<u32>(handle)) == 0 ||
            (static_cast<u32>(code) & curproject->ProjectBits()) == 0) {
            continue;
        }
        const PATHEVENT* event = PATHI_findevent(static_cast<u32>(code), 0xFFFFFF);
        if (event == nullptr || NotPostable(event)) {
            result = PATH_ERR_NOTRACK;
            continue;
        }
        const s32 id = curproject->map.Header().projectid;
        // Consecutive matching slots with the same project id share one copy, so their instances
        // advance the event together.
        if (copy == nullptr || copiedFrom != id) {
            copy = PATHI_copyevent(event);
            copiedFrom = id;
        }
        result = copy != nullptr ? PATHI_addevent(curproject->handle, copy) : PATH_ERR_NOTRACK;
    }
    PATHI_unlock();
    return result;
}

// Releasing also removes a copy from other projects that list it. A matching project with nothing
// running still counts as success.
int PATH_clearallevents(int handle) {
    if (PATHI_lock(kLockForever) == 0) {
        return PATH_ERR_LOCK;
    }
    bool matched = false;
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (PATHI_switchproject(slot, static_cast<u32>(handle)) == 0) {
            continue;
        }
        matched = true;
        while (curproject->runningevents > 0) {
            PATHI_releaseevent(curproject->runningevents - 1, PATHEVENT_CANCELLED);
        }
    }
    PATHI_unlock();
    return matched ? 0 : PATH_ERR_NOTRACK;
}
