#include "path/pathmap.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace Path {

namespace {

bool Inside(u64 offset, u64 bytes, u32 size) { return offset <= size && bytes <= size - offset; }

}  // namespace

s32 MapRefused(const char* why) {
    PlatformTrace("PATH_addmapfile - map refused: %s\n", why);
    return -1;
}

u32 PathMap::Word(s32 section, s32 index, s32 width) const {
    return Zeph::Endian::big_get(mBytes + Section(section) + static_cast<u32>(index * width), width);
}

s32 PathMap::NumSegments() const {
    const u32 start = Section(S_SEGMENTS);
    const u32 end = Header().segmentend;
    return end > start ? static_cast<s32>((end - start) / sizeof(PATHSEGMENT)) : 0;
}

const PATHNODE* PathMap::Node(s32 index) const {
    if (index < 0 || index >= NumNodes()) {
        return nullptr;
    }
    return reinterpret_cast<const PATHNODE*>(mBytes + 4 * Word(S_NODES, index, 2));
}

const PATHSEGMENT* PathMap::Segment(s32 index) const {
    if (index < 0 || index >= NumSegments()) {
        return nullptr;
    }
    return reinterpret_cast<const PATHSEGMENT*>(mBytes + Section(S_SEGMENTS)) + index;
}

PATHTRACKINFO* PathMap::TrackInfo(s32 track) const {
    if (track < 0 || track >= NumTracks()) {
        return nullptr;
    }
    return reinterpret_cast<PATHTRACKINFO*>(mBytes + 4 * static_cast<u64>(Word(S_TRACKS, track, 4)));
}

PATHEVENT* PathMap::Event(s32 index) const {
    if (index < 0 || index >= NumEvents()) {
        return nullptr;
    }
    return reinterpret_cast<PATHEVENT*>(mBytes + 4 * Word(S_EVENTS, index, 2));
}

PATHNAMEDVALUE* PathMap::NamedValue(s32 index) const {
    if (index < 0 || index >= NumNamedValues()) {
        return nullptr;
    }
    return reinterpret_cast<PATHNAMEDVALUE*>(mBytes + Section(S_NAMEDVALUES)) + index;
}

const BigU32* PathMap::Routes(s32 set, s32* count) const {
    *count = 0;
    if (set <= 0) {
        return nullptr;
    }
    const u32 first = Word(S_ROUTES, set - 1, 4);
    const u32 last = Word(S_ROUTES, set, 4);
    *count = static_cast<s32>(last - first);
    return reinterpret_cast<const BigU32*>(mBytes + 4 * static_cast<u64>(first));
}

s32 PathMap::CheckNode(s32 index) const {
    const u64 at = 4 * static_cast<u64>(Word(S_NODES, index, 2));
    if (!Inside(at, sizeof(PATHNODE), mSize)) {
        return MapRefused("a node lies outside the map");
    }
    const auto* node = reinterpret_cast<const PATHNODE*>(mBytes + at);
    if (!Inside(at + sizeof(PATHNODE), 4 * static_cast<u64>(node->NumBranches()), mSize)) {
        return MapRefused("a node's branches lie outside the map");
    }
    const s32 set = node->RouteSet();
    if (set == 0) {
        return 0;
    }
    if (!Inside(Section(S_ROUTES), 4 * (static_cast<u64>(set) + 1), mSize)) {
        return MapRefused("a route set lies outside the route index");
    }
    const u64 first = Word(S_ROUTES, set - 1, 4);
    const u64 last = Word(S_ROUTES, set, 4);
    if (last < first || !Inside(4 * first, 4 * (last - first), mSize)) {
        return MapRefused("a route set's records lie outside the map");
    }
    return 0;
}

s32 PathMap::Check() const {
    if (mBytes == nullptr || mSize < sizeof(PATHMAPHEADER)) {
        return MapRefused("too short for a header");
    }
    const PATHMAPHEADER& h = Header();
    if (std::memcmp(h.magic, "VKDx", 4) != 0 || h.major != 5 || h.minor != 2) {
        return MapRefused("not a VKDx 5.2 map");
    }
    const struct {
        s32 section;
        u64 bytes;
    } tables[] = {{S_NODES, 2u * NumNodes()},
                  {S_EVENTS, 2u * NumEvents()},
                  {S_NAMEDVALUES, u64{sizeof(PATHNAMEDVALUE)} * NumNamedValues()},
                  {S_ROUTES, 0},
                  {S_TRACKS, 4u * NumTracks()},
                  {S_SEGMENTS, 0}};
    for (const auto& t : tables) {
        if (!Inside(Section(t.section), t.bytes, mSize)) {
            return MapRefused("a section lies outside the map");
        }
    }
    if (h.segmentend < Section(S_SEGMENTS) || h.segmentend > mSize) {
        return MapRefused("the segment table lies outside the map");
    }
    for (s32 n = 0; n < NumNodes(); ++n) {
        if (CheckNode(n) != 0) {
            return -1;
        }
    }
    for (s32 e = 0; e < NumEvents(); ++e) {
        const u64 at = 4 * static_cast<u64>(Word(S_EVENTS, e, 2));
        if (!Inside(at, sizeof(PATHEVENT), mSize) ||
            !Inside(at, static_cast<u64>(reinterpret_cast<const PATHEVENT*>(mBytes + at)->Size()), mSize)) {
            return MapRefused("an event lies outside the map");
        }
    }
    for (s32 t = 0; t < NumTracks(); ++t) {
        const u64 at = 4 * static_cast<u64>(Word(S_TRACKS, t, 4));
        if (!Inside(at, sizeof(PATHTRACKINFO), mSize) ||
            !Inside(at + sizeof(PATHTRACKINFO),
                    u64{sizeof(PATHSUBBANKINFO)} * reinterpret_cast<const PATHTRACKINFO*>(mBytes + at)->numsubbanks,
                    mSize)) {
            return MapRefused("a track record lies outside the map");
        }
    }
    return 0;
}

}  // namespace Path
