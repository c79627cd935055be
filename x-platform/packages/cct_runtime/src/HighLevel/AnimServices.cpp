/*
 * Supplies the shared services that tree evaluation leans on: per-instance variable slots,
 * frame-count changes, transition timing, host variables, random numbers and motion events.
 * Several of them keep module-wide state, namely the two adjustment totals, the random position
 * and the registered variable table, so all instances share it. Events run from a motion's list
 * through the test of which frames a step passed, then the exclusion history, and last to the
 * handlers.
 */
#include <array>
#include <cmath>

#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlAnimTree.h"

// Sum of old count minus new count over the changes made under the backwards flag.
f32 gNumFramesAdjust = 0.0f;
// Sum of the frame shifts that rescaling nodes report through
// ChrCntl_AnimView_AddNumFramesFrameRateAdjust.
f32 gNumFramesFrameRateAdjust = 0.0f;
u32 RandTablePos = 0;

namespace {

ChrCntl_VariableFnTableEntry* spChrCntl_AnimVariableTable = nullptr;
s32 sChrCntl_NumVariableFns = 0;

// Fixed values in [0, 1]: the quoted head, then a linear congruential sequence, with both ends present.
constexpr std::array<f32, 1024> MakeRandTable() {
    std::array<f32, 1024> table{};
    constexpr f32 kHead[6] = {0.941957f, 0.94622f, 0.379023f, 0.99384f, 0.097407f, 0.926601f};
    for (u32 i = 0; i < 6; ++i) table[i] = kHead[i];
    u32 x = 0x2545F491u;
    for (u32 i = 6; i < table.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Drops the low 8 bits; the remaining 24 fit a float exactly and divide into 0 to 1.
        table[i] = f32(x >> 8) / f32(0xFFFFFF);
    }
    table[500] = 0.0f;
    table[777] = 1.0f;
    return table;
}

// A reversed branch inside backwards play runs forwards again, hence the exclusive or.
bool Backwards(s32 flags) { return ((flags & CHRCNTL_EVAL_BACKWARDS) != 0) != ((flags & CHRCNTL_EVAL_REVERSED) != 0); }

// The ring of previous states: the entry filled last.
const ChrCntl_PrevStateInfo& NewestPrevState(const ChrCntl_AnimViewInfo_s* view) {
    const s32 head = view->prevStateHeadIndex;
    // The head is the slot to fill next. For head 0 the sum is -1 + 3, which gives slot 2 instead
    // of a negative index.
    return view->prevState[((head - 1) % 3 + 3) % 3];
}

// The last frame coincides with the first of the next loop: length 30 and prev 31 give 2.
f32 WrapPrevious(f32 prev, f32 length) {
    if (length == 1.0f) return prev - std::trunc(prev);
    if (prev > length - 1.0f) return prev - (length - 1.0f) * std::trunc(prev / (length - 1.0f));
    return prev;
}

bool Passed(f32 f, f32 prev, f32 frame, bool backwards) {
    if (!backwards) {
        // A step covers the frames after prev up to and including frame, so adjoining steps do not
        // fire an event twice. The extra term lets an event at 0 fire when play starts exactly
        // there.
        if (prev < frame) return (prev < f && f <= frame) || (f == 0.0f && prev <= 0.0f && 0.0f <= frame);
        // The step wrapped: from 28 to 2, events at 29 and 1 pass and one at 10 does not.
        return f <= frame || f > prev;
    }
    if (frame < prev) return frame <= f && f < prev;
    return f < prev || f >= frame;
}

}  // namespace

// Converting NaN or an out-of-range float to an integer is undefined in C++, so NaN gives 0 and
// the rest clamp.
s32 ChrCntl_TruncToS32(f32 value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return 0x7FFFFFFF;
    if (value <= -2147483648.0f) return s32(0x80000000u);
    return s32(value);
}

constinit const std::array<f32, 1024> Rand01Table = MakeRandTable();

// Reading a slot past the end grows the storage and zeroes the new slots. A negative index turns
// into a huge unsigned one and gives 0, as does a failed resize.
f32 ChrCntl_InstVars_Get(ChrCntl_InstVars* vars, s32 index) {
    const u32 slot = u32(index);
    if (vars == nullptr || slot > u32(Zeph::CCT::kMaxInstVarSlot)) return 0.0f;
    ManagedArray<float>& storage = vars->mStorage;
    if (slot >= storage.Size()) {
        const u32 old = storage.Size();
        if (!storage.resize(slot + 1)) return 0.0f;
        for (u32 i = old; i <= slot; ++i) storage[i] = 0.0f;
    }
    return storage[slot];
}

void ChrCntl_InstVars_Set(ChrCntl_InstVars* vars, s32 index, f32 value) {
    // Called for its side effect of growing the storage; if the slot still does not exist, the
    // value is dropped.
    ChrCntl_InstVars_Get(vars, index);
    const u32 slot = u32(index);
    if (vars != nullptr && slot < vars->mStorage.Size()) vars->mStorage[slot] = value;
}

// Going from 30 to 40 frames, forward play keeps its frame, while backwards play jumps to 39, the
// new last frame.
f32 ChrCntl_AnimView_ChangeNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                     f32 newCount, f32 oldCount, f32 frame, s32 flags) {
    if (newCount == oldCount) return frame;
    if ((flags & CHRCNTL_EVAL_BACKWARDS) != 0) gNumFramesAdjust += oldCount - newCount;
    if (Backwards(flags)) frame = newCount - 1.0f;
    view->flags |= CHRCNTL_VIEWFLAG_COUNT_CHANGED | CHRCNTL_VIEWFLAG_RECOUNT;
    ChrCntl_InstVars_Set(vars, node->numFramesInstVarIndex, newCount);
    return frame;
}

void ChrCntl_AnimView_AddNumFramesFrameRateAdjust(f32 delta) { gNumFramesFrameRateAdjust += delta; }

f32 ChrCntl_Transition_numFramesTransitionDo(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                             ChrCntl_InstVars* vars, const ChrCntl_TransitionInfo_s* info) {
    const u8 type = node->Type();
    const f32 n = type < CHRCNTL_NODE_TYPE_COUNT ? animFnTableFrames[type](view, node, vars) : 1.0f;
    ChrCntl_InstVars_Set(vars, node->numFramesInstVarIndex, n);
    const f32 delay = info->delay;
    const f32 duration = info->duration;
    // For a target of 20 frames, delay 5 and duration 10, holding the first frame gives 35, since
    // the target starts after the blend. Otherwise it runs during the blend and the result is 25.
    if (s32{info->inType} == CHRCNTL_HOLD_FIRST) return n + delay + duration;
    return delay + (duration > n ? duration : n);
}

f32 ChrCntl_Transition_PrevNodeFrameNum(const ChrCntl_TransitionInfo_s* info, f32 frameAtChange, f32 count, f32 elapsed) {
    switch (s32{info->outType}) {
        case CHRCNTL_HOLD:
            return frameAtChange;
        case CHRCNTL_LOOP:
            // Not wrapped here; the caller brings it back into the loop.
            return frameAtChange + elapsed;
        default: {
            // Last frame of the loop that was playing at the change: frame 65 of a 30-frame count
            // gives 30 * 3 - 1 = 89.
            const f32 last = count * (std::trunc(frameAtChange / count) + 1.0f) - 1.0f;
            const f32 played = frameAtChange + elapsed;
            return played < last ? played : last;
        }
    }
}

// Keeps the pointer and copies nothing, so the table must stay alive while registered. A null
// table or a count below 1 leaves no variables.
void ChrCntl_RegisterVariableFnTable(ChrCntl_VariableFnTableEntry* table, s32 count) {
    spChrCntl_AnimVariableTable = table;
    sChrCntl_NumVariableFns = table != nullptr && count > 0 ? count : 0;
}

f32 ChrCntl_Variable_EvalValue(s32 index, ChrCntl_AnimViewInfo_s* view) {
    if (index < 0 || index >= sChrCntl_NumVariableFns || spChrCntl_AnimVariableTable[index].evalFn == nullptr) {
        return 0.0f;
    }
    return spChrCntl_AnimVariableTable[index].evalFn(view, index);
}

// The position is shared, so each draw shifts the sequence for all other users.
f32 ChrCntl_RandFloatZeroToOne() { return Rand01Table[RandTablePos++ & RandTableMask]; }

void ChrCntl_EventsOut_RegisterEventHandler(void (*handler)(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s*)) {
    Zeph::CCT::g_evHandler = handler;
}

void ChrCntl_EventsOut_ClearEventHistory(ChrCntl_AnimViewInfo_s* view) {
    for (ChrCntl_EventRecord_s& record : view->eventHistory) record.excludeUntil = 0.0f;
}

void ChrCntl_EventsOut_Fire(ChrCntl_AnimViewInfo_s* view, ChrCntl_EventInfo_s* event) {
    // An overlay on its way out stays quiet.
    if (view->secBlendDirection < 0) return;
    ChrCntl_EventParamBlock& block = event->paramBlock;
    const s32 slot = block.exclusionHistoryIdx;
    // An index outside the four history slots means the event has no exclusion.
    if (slot >= 0 && slot < 4) {
        ChrCntl_EventRecord_s& history = view->eventHistory[slot];
        if (history.excludeUntil > view->curTime) return;
        const s32 timeIdx = block.exclusionTimeIdx;
        if (timeIdx >= 0 && timeIdx < s32{block.numParams} && block.params.Address() != 0) {
            const f32 exclusion = block.params.Get()[timeIdx].FloatValue();
            // The parameter is in frames: 30 frames block the slot for about half a second.
            if (exclusion > 1.1920929e-07f) history.excludeUntil = view->curTime + exclusion / 59.94f;
        }
    }
    if (Zeph::CCT::g_evHandler != nullptr) Zeph::CCT::g_evHandler(view, event);
    if (view->pCCTEventHandler != nullptr) {
        view->pCCTEventHandler->HandleEvent(const_cast<char*>(event->eventName.Get()), &block);
    }
}

void ChrCntl_Motion_ProcessEvents(ChrCntl_MotionRef_s* motion, ChrCntl_AnimViewInfo_s* view, f32 frame, f32 prev,
                                  f32 count, s32 flags) {
    const s32 numEvents = motion->numEvents;
    if (numEvents <= 0 || motion->events.Address() == 0 || std::fabs(prev - frame) < 0.001f ||
        (view->flags & CHRCNTL_VIEWFLAG_EVENTS_OFF) != 0 || (flags & CHRCNTL_EVAL_NO_EVENTS) != 0) {
        return;
    }
    if (prev > count - 1.0f) {
        const ChrCntl_PrevStateInfo& newest = NewestPrevState(view);
        const bool holdFirst = s32{newest.transitionInfo.inType} == CHRCNTL_HOLD_FIRST;
        prev = WrapPrevious(prev, holdFirst ? count + f32{newest.transitionInfo.duration} : count);
    } else if (prev < 0.0f) {
        if (count == 1.0f) {
            // For a one-frame motion, -0.25 becomes 0.75.
            prev = 1.0f + (prev - std::trunc(prev));
        } else if ((flags & CHRCNTL_EVAL_INITIAL_GM) == 0) {
            // Wraps a negative start to the loop's end: with 30 frames, -1 becomes 28. Under the
            // initial flag it stays negative, so a step up from it passes frame 0.
            prev -= std::floor(prev / (count - 1.0f)) * (count - 1.0f);
        }
    }
    const bool backwards = (view->flags & CHRCNTL_VIEWFLAG_BACKWARDS) != 0 || (flags & CHRCNTL_EVAL_REVERSED) != 0;
    ChrCntl_EventInfo_s* events = motion->events.Get();
    for (s32 i = 0; i < numEvents; ++i) {
        if (Passed(events[i].frameNum, prev, frame, backwards)) ChrCntl_EventsOut_Fire(view, &events[i]);
    }
}
