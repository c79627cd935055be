/*
 * Stores an object's animation scripts: a track array, a time-ordered event list and a name whose
 * hash is the ID. Scripts come from a shared pool, while tracks and events sit in plain arrays
 * that are reallocated when their count changes, so pointers into them do not survive an insertion
 * or a resize. Lookups go by identifier or track offset, not by position. The fallback scripts at
 * the end are built through the same calls and kept in one list.
 */
#include "FEngModule/FEng/FEScript.h"

#include <new>

constinit ObjectPool<FEScript, 32> FEScript::NodePool;

// Because this is noexcept, a null from the pool makes the new expression skip the constructor and
// yield null, which is what callers test for.
void* FEScript::operator new(std::size_t) noexcept { return NodePool.Alloc(); }
void FEScript::operator delete(void* record) noexcept { NodePool.Free(record); }

// [SECTION] Events

FEEventList& FEEventList::operator=(const FEEventList& src) {
    if (this != &src && SetCount(src.Count) && Count != 0) {
        FEngMemCpy(pEvents, src.pEvents, sizeof(FEEvent) * src.Count);
    }
    return *this;
}

// The new array is filled before the old one is freed, so running out of memory returns false with
// the list unchanged.
bool FEEventList::SetCount(u32 n) {
    if (n == Count) {
        return true;
    }
    FEEvent* events = nullptr;
    if (n != 0) {
        events = static_cast<FEEvent*>(FEngMalloc(sizeof(FEEvent) * n));
        if (events == nullptr) {
            return false;
        }
        for (u32 i = 0; i < n; ++i) {
            events[i] = i < Count ? pEvents[i] : FEEvent{};
        }
    }
    FEngFree(pEvents);
    pEvents = events;
    Count = n;
    return true;
}

s32 FEEventList::AddEvent(u32 id, u32 target, s32 time) {
    u32 index = 0;
    // Needs the list already in ascending order. Adding time 10 to 0, 10, 10, 20 stops at index 3,
    // behind the equal times.
    while (index < Count && pEvents[index].tTime <= time) {
        ++index;
    }
    if (!Insert(index)) {
        return -1;
    }
    pEvents[index] = FEEvent{id, target, time};
    return static_cast<s32>(index);
}

s32 FEEventList::FindEvent(u32 id) const {
    for (u32 i = 0; i < Count; ++i) {
        if (pEvents[i].EventID == id) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

void FEEventList::Delete(u32 index) {
    if (index >= Count) {
        return;
    }
    for (u32 i = index + 1; i < Count; ++i) {
        pEvents[i - 1] = pEvents[i];
    }
    SetCount(Count - 1);
}

bool FEEventList::Insert(u32 index) {
    if (index > Count || !SetCount(Count + 1)) {
        return false;
    }
    // Count already includes the new slot, so the shift starts at the new last element and runs
    // downwards to avoid overwriting events not yet moved.
    for (u32 i = Count - 1; i > index; --i) {
        pEvents[i] = pEvents[i - 1];
    }
    pEvents[index] = FEEvent{};
    return true;
}

void FEEventList::SortEvents() {
    for (u32 i = 1; i < Count; ++i) {
        const FEEvent e = pEvents[i];
        u32 j = i;
        for (; j > 0 && pEvents[j - 1].tTime > e.tTime; --j) {
            pEvents[j] = pEvents[j - 1];
        }
        pEvents[j] = e;
    }
}

// [SECTION] Scripts

void FEScript::Init() {
    // Nothing is freed here, so this is for a script that owns no name or tracks yet; Events is
    // left alone.
    pName = nullptr;
    ID = 0;
    Length = 0;
    Flags = 0;
    pChainTo = nullptr;
    ChainToID = 0;
    TrackCount = 0;
    pTracks = nullptr;
}

FEScript::FEScript(const FEScript& src, bool reference) {
    Init();
    pName = FEngStrDup(src.pName);
    ID = src.ID;
    Length = src.Length;
    Flags = src.Flags;
    // Only the identifier is copied. pChainTo stays null from Init and has to be resolved for the
    // copy.
    ChainToID = src.ChainToID;
    Events = src.Events;
    if (!SetTrackCount(src.TrackCount)) {
        return;
    }
    for (u32 i = 0; i < TrackCount; ++i) {
        FEKeyTrack& dst = pTracks[i];
        FEKeyTrack& from = src.pTracks[i];
        if (reference) {
            dst.ParamType = from.ParamType;
            dst.ParamSize = from.ParamSize;
            dst.InterpType = from.InterpType;
            dst.InterpAction = from.InterpAction;
            dst.Length = from.Length;
            dst.LongOffset = from.LongOffset;
            dst.BaseKey = from.BaseKey;
            dst.DeltaKeys.ReferenceList(&from.DeltaKeys);
        } else {
            dst = from;
            dst.LongOffset = from.LongOffset;
        }
    }
}

FEScript::~FEScript() {
    FreeTracks();
    FEngFree(pName);
}

void FEScript::FreeTracks() {
    for (u32 i = 0; i < TrackCount; ++i) {
        pTracks[i].~FEKeyTrack();
    }
    FEngFree(pTracks);
    pTracks = nullptr;
    TrackCount = 0;
}

// text must not be the script's own pName, which is freed before the duplicate is made.
void FEScript::SetName(const char* text) {
    FEngFree(pName);
    pName = FEngStrDup(text);
    ID = FEHashUpper(pName);
}

// Drops the present tracks first, even when the allocation then fails and leaves the script with
// none.
bool FEScript::SetTrackCount(u32 n) {
    FreeTracks();
    if (n == 0) {
        return true;
    }
    auto* tracks = static_cast<FEKeyTrack*>(FEngMalloc(sizeof(FEKeyTrack) * n));
    if (tracks == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        ::new (&tracks[i]) FEKeyTrack;
    }
    pTracks = tracks;
    TrackCount = n;
    return true;
}

bool FEScript::InsertTrack(u32 index) {
    if (index > TrackCount) {
        return false;
    }
    auto* tracks = static_cast<FEKeyTrack*>(FEngMalloc(sizeof(FEKeyTrack) * (TrackCount + 1)));
    if (tracks == nullptr) {
        return false;
    }
    // With three tracks and index 1, old track 0 stays at 0, slot 1 is left empty, and old 1 and 2
    // move to 2 and 3.
    for (u32 i = 0, from = 0; i <= TrackCount; ++i) {
        ::new (&tracks[i]) FEKeyTrack;
        if (i == index) {
            continue;
        }
        FEKeyTrack& src = pTracks[from++];
        tracks[i] = src;
        tracks[i].LongOffset = src.LongOffset;
    }
    // Saved first because FreeTracks resets TrackCount to 0.
    const u32 count = TrackCount + 1;
    FreeTracks();
    pTracks = tracks;
    TrackCount = count;
    return true;
}

FEKeyTrack* FEScript::FindTrack(u32 index) const {
    if (index >= sizeof(FETrackOffsets)) {
        return nullptr;
    }
    // index selects an entry of FETrackOffsets, not a position in pTracks, so the order of the
    // tracks does not matter.
    for (u32 i = 0; i < TrackCount; ++i) {
        if (pTracks[i].LongOffset == FETrackOffsets[index]) {
            return &pTracks[i];
        }
    }
    return nullptr;
}

// [SECTION] Common scripts

namespace {

FEScript* MakeCommonScript(const char* name, bool withColour, u32 colour) {
    auto* script = new FEScript;
    if (script == nullptr) {
        return nullptr;
    }
    script->SetName(name);
    if (withColour && script->SetTrackCount(1)) {
        FEKeyTrack& track = script->pTracks[0];
        track.ParamType = FEKeyType_Color;
        track.ParamSize = 16;
        track.BaseKey.tTime = -1;
        track.BaseKey.Val.c = FEColor(colour);
        auto* key = new FEKeyNode;
        if (key != nullptr) {
            key->Data.tTime = 0;
            key->Data.Val.c = FEColor(colour);
            track.InsertKey(key);
        }
    }
    return script;
}

}  // namespace

void FECommonScripts::Create() {
    // Purging first keeps a repeated call from stacking a second set.
    Purge();
    AddTail(MakeCommonScript("__DEFAULT", false, 0));
    AddTail(MakeCommonScript("__INVISIBLE", true, 0x00000000u));
    AddTail(MakeCommonScript("__WHITE", true, 0xFFFFFFFFu));
}

FEScript* FECommonScripts::Find(u32 id) const {
    for (FEScript* s = GetFirst(); s != nullptr; s = Next(s)) {
        if (s->ID == id) {
            return s;
        }
    }
    return nullptr;
}
