#pragma once
// Scripts: the keyframed animation an object runs, its key tracks and its timed events. Times are UI
// ticks; the end mode (Flags bits 0-1) says what happens at Length: 0 hold, 1 loop, 2 ping-pong
// (the time runs on to 2 x Length while tracks with the ping-pong action play backwards, then wraps).
#include "FEngModule/FEng/FEKeyTrack.h"

struct FEEvent {
    u32 EventID = 0;
    u32 Target = 0;  // GUID of an object of the package, a target code (-1, -4 ... -7) or 0
    s32 tTime = 0;
};

// Events in ascending time.
class FEEventList {
public:
    FEEventList() = default;
    FEEventList(const FEEventList&) = delete;
    FEEventList& operator=(const FEEventList& src);
    ~FEEventList() { SetCount(0); }

    // Resizes keeping the first events; new events are empty.
    bool SetCount(u32 n);
    // Inserted after every event not later than time; returns its index (-1 without memory).
    s32 AddEvent(u32 id, u32 target, s32 time);
    s32 FindEvent(u32 id) const;
    void Delete(u32 index);
    // Opens an empty slot at index.
    bool Insert(u32 index);
    // Ascending time, equal times keep their order.
    void SortEvents();

    u32 Count = 0;
    FEEvent* pEvents = nullptr;
};

constexpr u32 FEScriptEnd_Hold = 0;
constexpr u32 FEScriptEnd_Loop = 1;
constexpr u32 FEScriptEnd_PingPong = 2;
constexpr u32 FEScriptEnd_Mask = 3;

struct FEScript : FEMinNode {
    FEScript() { Init(); }
    // Copies name, ID, length, flags and events and the tracks; with reference the tracks share the
    // source tracks' delta keys.
    FEScript(const FEScript& src, bool reference);
    FEScript(const FEScript&) = delete;
    FEScript& operator=(const FEScript&) = delete;
    ~FEScript();

    void Init();
    void SetName(const char* text);
    bool SetTrackCount(u32 n);
    // Track index 0-10 (FETrackOffsets); null above 10 or when the script has no such track.
    FEKeyTrack* FindTrack(u32 index) const;
    // Opens an empty track at index, keeping the others.
    bool InsertTrack(u32 index);
    u32 GetEndMode() const { return Flags & FEScriptEnd_Mask; }

    static void* operator new(std::size_t) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* record) noexcept;
    static ObjectPool<FEScript, 32> NodePool;

    s32 Length = 0;
    u32 Flags = 0;
    FEScript* pChainTo = nullptr;
    u32 TrackCount = 0;
    FEKeyTrack* pTracks = nullptr;
    FEEventList Events;
    char* pName = nullptr;
    u32 ID = 0;
    u32 ChainToID = 0;  // the chained script's identifier until the reader resolves pChainTo

private:
    void FreeTracks();
};

// Script identifiers the engine itself uses.
constexpr u32 FEScriptID_Init = 0x001744B3;       // "INIT"
constexpr u32 FEScriptID_Default = 0xFB154002;    // "__DEFAULT"
constexpr u32 FEScriptID_Invisible = 0x8C4AF1E2;  // "__INVISIBLE"
constexpr u32 FEScriptID_White = 0x8883DB3E;      // "__WHITE"

// The shared fallback scripts: "__DEFAULT", "__INVISIBLE", "__WHITE".
class FECommonScripts : public FEGenericList<FEScript> {
public:
    void Create();
    FEScript* Find(u32 id) const;
};
