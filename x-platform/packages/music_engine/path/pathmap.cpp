/*
 * Checks a music map when it is registered, then turns indices into pointers straight into its
 * bytes. Check goes from the header to the section bounds and on to each node, event and track
 * record, stopping at the first misfit. The look-ups test their own record again and return null
 * if it does not fit. Records of variable length are tested in two steps, since the length may be
 * read only once the fixed head is known to lie inside. Counts and offsets come from the header,
 * so a map without bytes must not be asked for anything but Check.
 */
#include "path/pathmap.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace Path {

namespace {

// Compares with the room left instead of adding, so the sum cannot wrap. With size 100, offset 96
// takes 4 bytes but not 8, and offset 100 still takes an empty range.
bool Inside(u64 offset, u64 bytes, u32 size) { return offset <= size && bytes <= size - offset; }

}  // namespace

s32 MapRefused(const char* why) {
    PlatformTrace("PATH_addmapfile - map refused: %s\n", why);
    return -1;
}

// The width is both the entry's size and the table's stride: 2 for nodes and events, 4 for tracks
// and routes.
u32 PathMap::Word(s32 section, s32 index, s32 width) const {
    // Callers check the entry lies inside the map first.
    return Zeph::Endian::big_get(mBytes + Section(section) + static_cast<u32>(index * width), width);
}

s32 PathMap::NumSegments() const {
    const u32 start = Section(S_SEGMENTS);
    const u32 end = Header().segmentend;
    // The count follows from the two offsets: 1000 to 1084 holds 10 whole segments of 8 bytes and
    // the rest is ignored. The comparison keeps the unsigned subtraction from wrapping.
    return end > start ? static_cast<s32>((end - start) / sizeof(PATHSEGMENT)) : 0;
}

// Actions write named values into the map, and a map's tables may overlap: every look-up checks its
// record against the map's bytes as they are now, not only as they were when the map was registered.
bool PathMap::Fits(u64 offset, u64 bytes) const { return Inside(offset, bytes, mSize); }

const PATHNODE* PathMap::Node(s32 index) const {
    if (index < 0 || index >= NumNodes() || !Fits(Section(S_NODES) + 2 * static_cast<u64>(index), 2)) {
        return nullptr;
    }
    // Table entries count 4-byte words, so an entry of 300 means byte 1200; a 2-byte entry can
    // reach byte 262140 at most.
    const u64 at = 4 * static_cast<u64>(Word(S_NODES, index, 2));
    if (!Fits(at, sizeof(PATHNODE))) {
        return nullptr;
    }
    const auto* node = reinterpret_cast<const PATHNODE*>(mBytes + at);
    return Fits(at + sizeof(PATHNODE), 4 * static_cast<u64>(node->NumBranches())) ? node : nullptr;
}

const PATHSEGMENT* PathMap::Segment(s32 index) const {
    // A negative index gives a meaningless offset here, but the next test rejects it before the
    // offset is used.
    const u64 at = Section(S_SEGMENTS) + sizeof(PATHSEGMENT) * static_cast<u64>(index);
    if (index < 0 || index >= NumSegments() || !Fits(at, sizeof(PATHSEGMENT))) {
        return nullptr;
    }
    return reinterpret_cast<const PATHSEGMENT*>(mBytes + at);
}

PATHTRACKINFO* PathMap::TrackInfo(s32 track) const {
    if (track < 0 || track >= NumTracks() || !Fits(Section(S_TRACKS) + 4 * static_cast<u64>(track), 4)) {
        return nullptr;
    }
    const u64 at = 4 * static_cast<u64>(Word(S_TRACKS, track, 4));
    if (!Fits(at, sizeof(PATHTRACKINFO))) {
        return nullptr;
    }
    auto* info = reinterpret_cast<PATHTRACKINFO*>(mBytes + at);
    // Covering the trailing array here lets callers index SubBanks() up to numsubbanks: three
    // sub-banks need 48 bytes after the 20-byte head.
    return Fits(at + sizeof(PATHTRACKINFO), sizeof(PATHSUBBANKINFO) * u64{info->numsubbanks.Get()}) ? info : nullptr;
}

PATHEVENT* PathMap::Event(s32 index) const {
    if (index < 0 || index >= NumEvents() || !Fits(Section(S_EVENTS) + 2 * static_cast<u64>(index), 2)) {
        return nullptr;
    }
    const u64 at = 4 * static_cast<u64>(Word(S_EVENTS, index, 2));
    if (!Fits(at, sizeof(PATHEVENT))) {
        return nullptr;
    }
    auto* event = reinterpret_cast<PATHEVENT*>(mBytes + at);
    // Size() includes the head, so the range starts at the event itself; two actions make 44
    // bytes.
    return Fits(at, static_cast<u64>(event->Size())) ? event : nullptr;
}

// Named values lie in their section one after another with no index table between, and the pointer
// is writable because their values change at run time.
PATHNAMEDVALUE* PathMap::NamedValue(s32 index) const {
    const u64 at = Section(S_NAMEDVALUES) + sizeof(PATHNAMEDVALUE) * static_cast<u64>(index);
    if (index < 0 || index >= NumNamedValues() || !Fits(at, sizeof(PATHNAMEDVALUE))) {
        return nullptr;
    }
    return reinterpret_cast<PATHNAMEDVALUE*>(mBytes + at);
}

const BigU32* PathMap::Routes(s32 set, s32* count) const {
    *count = 0;
    // Set r is bounded by entries r - 1 and r, so r + 1 entries must fit before either is read.
    if (set <= 0 || !Fits(Section(S_ROUTES), 4 * (static_cast<u64>(set) + 1))) {
        return nullptr;
    }
    // With entries 100, 103, 107, set 2 has the four records at words 103 to 106, from byte 412.
    // Equal entries give an empty set: a valid pointer with count 0.
    const u64 first = Word(S_ROUTES, set - 1, 4);
    const u64 last = Word(S_ROUTES, set, 4);
    if (last < first || !Fits(4 * first, 4 * (last - first))) {
        return nullptr;
    }
    *count = static_cast<s32>(last - first);
    return reinterpret_cast<const BigU32*>(mBytes + 4 * first);
}

// Relies on Check having bounded the node table already, as the entry is read without a test.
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
    // The size is tested first because Header() reads the bytes without looking at mSize.
    if (mBytes == nullptr || mSize < sizeof(PATHMAPHEADER)) {
        return MapRefused("too short for a header");
    }
    const PATHMAPHEADER& h = Header();
    if (std::memcmp(h.magic, "VKDx", 4) != 0 || h.major != 5 || h.minor != 2) {
        return MapRefused("not a VKDx 5.2 map");
    }
    // The header has no count for routes or segments, so only their start is tested here.
    // CheckNode bounds each route set a node names, and segmentend bounds the segments below.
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
        // The order matters: Size() reads the action count from the event's head, which the first
        // test has just proved to be inside.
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
