#pragma once
// Music maps ("VKDx" 5.2): one interactive-music project, used in place. Every multi-byte field is
// big-endian; tables hold word indices (a record at word index k starts at map + 4k). The engine writes
// into a map in one place only, the current values of named values, through the field types below.
// A map is checked once, when it is registered (PathMap::Check): every record the engine reaches by an
// index or offset lies inside the map's bytes, so the look-ups below need no further range checks except
// where an index comes from the running music (node, segment and named-value indices).
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

namespace Path {

using Zeph::Endian::BigS16;
using Zeph::Endian::BigS32;
using Zeph::Endian::BigU16;
using Zeph::Endian::BigU32;

constexpr s32 kMapSections = 9;

struct PATHMAPHEADER {
    char magic[4];  // "VKDx"
    u8 major;       // 5
    u8 minor;       // 2
    u8 unread6[4];
    BigU16 build;  // equal in every loaded copy of one project id
    u8 projectid;  // 0-3
    u8 numtracks;
    u8 unread14;
    u8 numevents;
    u8 unread16;
    u8 numnamedvalues;
    BigU16 numnodes;
    BigU32 sections[kMapSections];  // S0 nodes, S2 events, S4 named values, S5 routes, S6 tracks, S8 segments
    BigU32 segmentend;              // end offset of S8
};
static_assert(sizeof(PATHMAPHEADER) == 60 && offsetof(PATHMAPHEADER, build) == 10 &&
              offsetof(PATHMAPHEADER, numnodes) == 18 && offsetof(PATHMAPHEADER, sections) == 20 &&
              offsetof(PATHMAPHEADER, segmentend) == 56);

enum MapSection : s32 { S_NODES = 0, S_EVENTS = 2, S_NAMEDVALUES = 4, S_ROUTES = 5, S_TRACKS = 6, S_SEGMENTS = 8 };

// Node kinds (word 0 bits 16-31, signed); above 0 a segment node playing segment kind - 1.
constexpr s32 NODE_PARTHEAD = 0;
constexpr s32 NODE_LOOPCOUNT = -1;
constexpr s32 NODE_RANDOM = -2;
constexpr s32 NODE_EVENT = -3;

struct PATHBRANCH {
    s8 low;  // selector range, signed, inclusive
    s8 high;
    BigS16 destination;  // node index
};
static_assert(sizeof(PATHBRANCH) == 4);

// A 16-byte head followed by its branches.
struct PATHNODE {
    BigU32 word[4];

    s32 Kind() const { return static_cast<s16>(word[0].Get() >> 16); }
    s32 Track() const { return static_cast<s32>((word[0].Get() >> 11) & 0x1F); }
    s32 PartId() const { return static_cast<s32>((word[0].Get() >> 5) & 0x3F); }
    s32 LoopCount() const { return static_cast<s32>(word[0].Get() << 27) >> 27; }  // signed 5-bit
    s32 RouteSet() const { return static_cast<s32>(word[1].Get() >> 20); }           // 1-based, 0 none
    s32 NumBranches() const { return static_cast<s32>((word[1].Get() >> 15) & 0x1F); }
    s32 RandomMode() const { return static_cast<s32>((word[1].Get() >> 12) & 7); }
    s32 BeatsPerBar() const { return static_cast<s32>((word[1].Get() >> 8) & 0xF); }
    s32 Bars() const { return static_cast<s32>(word[1].Get() & 0xFF); }
    s32 PartHead() const { return static_cast<s16>(word[2].Get() >> 16); }  // negative on an unsynchronised head
    s32 BeatNote() const { return static_cast<s32>((word[2].Get() >> 4) & 0xF); }
    s32 SynchMode() const { return static_cast<s32>((word[2].Get() >> 2) & 3); }
    bool SynchToMaster() const { return (word[3].Get() >> 31) != 0; }
    bool BeatStepping() const { return ((word[3].Get() >> 30) & 1) != 0; }
    u32 EventId() const { return word[3].Get() >> 8; }
    const PATHBRANCH* Branches() const { return reinterpret_cast<const PATHBRANCH*>(this + 1); }
};
static_assert(sizeof(PATHNODE) == 16);

struct PATHSEGMENT {
    BigU32 position;  // bank: sub-bank << 16 | first patch; stream: 128-byte units
    BigU32 duration;  // ms
};
static_assert(sizeof(PATHSEGMENT) == 8);

struct PATHSUBBANKINFO {
    BigU32 muschecksum;
    BigS32 priority;  // evicted lowest first under purge mode 2
    BigU32 aramsize;  // KB
    BigU32 mramsize;  // KB
};
static_assert(sizeof(PATHSUBBANKINFO) == 16);

// Handed to the track's back end unchanged.
struct PATHTRACKINFO {
    BigU32 startingsample;  // index in S8 of the track's first segment
    BigU16 numsubbanks;
    BigU16 purgemode;  // 0 never evict, 1 least recently played, 2 lowest priority
    BigU32 muschecksum;
    BigU32 maxaram;  // KB, 0 = no budget
    BigU32 maxmram;  // KB, 0 = no budget

    const PATHSUBBANKINFO* SubBanks() const { return reinterpret_cast<const PATHSUBBANKINFO*>(this + 1); }
};
static_assert(sizeof(PATHTRACKINFO) == 20);

// 12 bytes. Word 0: track mask 0-23, project mask 24-27, main voices only 28, others only 29-31.
// Word 1: opcode 17-23, done 16, source A 14-15, source B 12-13, condition kind 9-11, comparison 6-8,
// nesting level 3-5. Word 2: operands.
struct PATHACTION {
    BigU32 word[3];
};
static_assert(sizeof(PATHACTION) == 12);

// A 20-byte head followed by its actions. Fields in brackets are the running copy's and 0 in a map.
struct PATHEVENT {
    BigU32 posted;       // [engine ms]
    BigU32 timeout;      // ms, 0 none
    BigU32 actionstart;  // [engine ms]
    BigU32 idcount;      // id 8-31, number of actions 0-7
    BigU32 flags;        // [current action 24-31], priority 16-19 (signed), not postable 14, [instance 11-13]

    u32 Id() const { return idcount.Get() >> 8; }
    s32 NumActions() const { return static_cast<s32>(idcount.Get() & 0xFF); }
    s32 Size() const { return 20 + 12 * NumActions(); }
    PATHACTION* Actions() { return reinterpret_cast<PATHACTION*>(this + 1); }
};
static_assert(sizeof(PATHEVENT) == 20);

struct PATHNAMEDVALUE {
    char name[16];  // lower case, zero-padded; empty ends the table for look-ups
    BigS32 value;   // written at run time
};
static_assert(sizeof(PATHNAMEDVALUE) == 20);

// One trace line saying why a map is refused; -1.
s32 MapRefused(const char* why);

// A registered map: its bytes and the look-ups the engine makes. Valid only after Check.
class PathMap {
public:
    PathMap() = default;
    PathMap(u8* bytes, u32 size) : mBytes(bytes), mSize(size) {}

    // 0 when the map is "VKDx" 5.2 and every section, count and word index lies inside it; else one
    // trace line and -1.
    s32 Check() const;

    const PATHMAPHEADER& Header() const { return *reinterpret_cast<const PATHMAPHEADER*>(mBytes); }
    u8* Bytes() const { return mBytes; }
    u32 Size() const { return mSize; }
    s32 NumNodes() const { return Header().numnodes; }
    s32 NumTracks() const { return Header().numtracks; }
    s32 NumEvents() const { return Header().numevents; }
    s32 NumNamedValues() const { return Header().numnamedvalues; }
    s32 NumSegments() const;

    const PATHNODE* Node(s32 index) const;  // null outside 0 .. nodes - 1
    const PATHSEGMENT* Segment(s32 index) const;
    PATHTRACKINFO* TrackInfo(s32 track) const;
    PATHEVENT* Event(s32 index) const;
    PATHNAMEDVALUE* NamedValue(s32 index) const;  // null outside 0 .. named values - 1
    // Route set r (1-based): the records from word index S5[r - 1] up to S5[r]; count 0 when none.
    const BigU32* Routes(s32 set, s32* count) const;

private:
    u32 Section(s32 s) const { return Header().sections[s]; }
    bool Fits(u64 offset, u64 bytes) const;
    u32 Word(s32 section, s32 index, s32 width) const;
    s32 CheckNode(s32 index) const;

    u8* mBytes = nullptr;
    u32 mSize = 0;
};

}  // namespace Path
