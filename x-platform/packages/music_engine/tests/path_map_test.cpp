// Registering maps: versions, copies of one project, the four slots, damaged maps, named values.
#include <functional>

#include "path_fixture.h"

namespace PathTest {
namespace {

// Project id and build are parameters because registration tells maps apart by them. The rest is
// one track whose node 1 loops a 2000 ms segment.
Testing::MusicMapWriter OneTrackMap(int projectId = 0, int build = 7) {
    Testing::MusicMapWriter w;
    w.projectId = projectId;
    w.build = build;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 2000});
    w.tracks.push_back({});
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0)}});
    w.namedValues = {{"numbeats", 16}, {"tempo", 120}};
    return w;
}

using MapRegistration = Engine;

// Refused maps take no slot: project 2 twice, then projects 0 and 1, fill all four, and only then
// is project 3 turned away.
TEST_F(MapRegistration, VersionsCopiesAndSlots) {
    Testing::MusicMapWriter minor1 = OneTrackMap();
    minor1.minor = 1;
    Testing::MusicMapWriter major6 = OneTrackMap();
    major6.major = 6;
    EXPECT_EQ(Add(minor1), -1);
    EXPECT_EQ(Add(major6), -1);

    EXPECT_EQ(Add(OneTrackMap(2)), 2);
    EXPECT_EQ(Add(OneTrackMap(2)), 2) << "a second copy of one build";
    EXPECT_EQ(Add(OneTrackMap(2, 8)), -1) << "another build of a loaded project";
    // The project is a bit counted from 24 and the instance a bit counted from 28: project 2 gives
    // 1 << 26 = 0x04000000, joined by 0x10000000 for instance 0 or 0x20000000 for the copy.
    EXPECT_EQ(Path::projects[0]->handle, 0x14000000u);
    EXPECT_EQ(Path::projects[1]->handle, 0x24000000u) << "the copy is instance 1";
    EXPECT_EQ(PATH_createbanktrack(0x24000001, "a.mvk", 0), 0) << "tracks of the copy take instance bit 29";

    EXPECT_EQ(Add(OneTrackMap(0)), 0);
    EXPECT_EQ(Add(OneTrackMap(1)), 1);
    EXPECT_EQ(Add(OneTrackMap(3)), -1) << "a fifth map";
}

// Each case damages one table of a valid map; the map is refused and nothing is read outside it.
TEST_F(MapRegistration, DamagedMapsAreRefused) {
    const std::vector<u8> good = OneTrackMap().Write();
    auto be32 = [](std::vector<u8>& m, std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) m[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (24 - 8 * i));
    };
    // Reads entry s of the table of big-endian offsets at byte 20: section(2), the event index,
    // comes from bytes 28 to 31. The valid map is read, so no case's damage can shift an offset.
    auto section = [&](int s) {
        return (u32{good[20 + 4u * s]} << 24) | (u32{good[21 + 4u * s]} << 16) | (u32{good[22 + 4u * s]} << 8) |
               good[23 + 4u * s];
    };
    const u32 size = static_cast<u32>(good.size());
    std::vector<std::pair<const char*, std::function<void(std::vector<u8>&)>>> cases = {
        {"header cut short", [](std::vector<u8>& m) { m.resize(40); }},
        {"node count past the index", [](std::vector<u8>& m) { m[18] = 0x7F; }},
        {"node index past the end", [&](std::vector<u8>& m) { m[section(0)] = 0xFF; }},
        {"branches past the end",
         [&](std::vector<u8>& m) {
             // Index entries are 16-bit counts of 4-byte words, so entry 1, in bytes 2 and 3,
             // times 4 is where node 1 lies: 0x0010 means byte 64.
             const u32 node = 4u * ((u32{m[section(0) + 2]} << 8) | m[section(0) + 3]);
             // The count is five bits across two bytes, the low four of byte 5 and the top one of
             // byte 6.
             m[node + 5] = static_cast<u8>(m[node + 5] | 0x0F);  // 31 branches
             m[node + 6] = static_cast<u8>(m[node + 6] | 0x80);
         }},
        {"route set past the index",
         [&](std::vector<u8>& m) {
             const u32 node = 4u * ((u32{m[section(0)]} << 8) | m[section(0) + 1]);
             m[node + 4] = 0x7F;
         }},
        {"event past the end", [&](std::vector<u8>& m) { m[section(2)] = 0xFF; }},
        {"track record past the end", [&](std::vector<u8>& m) { be32(m, section(6), 0x00FFFFFF); }},
        {"named values past the end", [&](std::vector<u8>& m) { be32(m, 20 + 4 * 4, size - 10); }},
        {"segment table past the end", [&](std::vector<u8>& m) { be32(m, 56, size + 8); }},
        {"too many sub-banks",
         [&](std::vector<u8>& m) {
             const u32 track = 4u * ((u32{m[section(6) + 2]} << 8) | m[section(6) + 3]);
             m[track + 4] = 0xFF;
         }},
    };
    for (auto& [what, damage] : cases) {
        // Kept in maps so that the bytes outlive the engine's use of them. The reference holds
        // only until the next emplace_back.
        std::vector<u8>& map = maps.emplace_back(good);
        damage(map);
        EXPECT_EQ(PATH_addmapfile(map.data(), static_cast<u32>(map.size())), -1) << what;
    }
    // Comes last to show that the refusals were due to the damage and used up none of the four
    // slots.
    EXPECT_EQ(PATH_addmapfile(maps.emplace_back(good).data(), size), 0) << "the undamaged map";
}

TEST_F(MapRegistration, NamedValuesIgnoreCaseAndEndAtAnEmptyName) {
    Testing::MusicMapWriter w = OneTrackMap();
    // The empty name ends the search, so hidden is stored in the map but cannot be found.
    w.namedValues = {{"numbeats", 16}, {"", 0}, {"hidden", 5}, {"num_x", 1}};
    ASSERT_EQ(Add(w), 0);
    int value = 0;
    EXPECT_EQ(PATH_getnamedvalue(kProject0, "NumBeats", &value), 0);
    EXPECT_EQ(value, 16);
    EXPECT_EQ(PATH_getnamedvalue(kProject0, "hidden", &value), -8) << "past the empty name";
    EXPECT_EQ(PATH_getnamedvalue(kProject0, "num_x", &value), -8) << "an underscore never matches";
    EXPECT_EQ(PATH_getnamedvalue(0x12000000, "numbeats", &value), -8) << "another project";
    EXPECT_EQ(PATH_getnamedvalue(kProject0, nullptr, &value), -8);
}

}  // namespace
}  // namespace PathTest

namespace PathTest {
namespace {

// The named-value table lies over the event index, so the value event 1 writes (-1) turns both index
// entries into word 0xFFFF, far past the map's end: the events are then gone, not read from outside.
TEST_F(MapRegistration, ValuesWrittenIntoTheMapCannotLeadOutsideIt) {
    Testing::MusicMapWriter w = OneTrackMap();
    w.events = {{.id = 5, .actions = {Testing::MakeMusicAction(1, 1, 2, 1000u << 16)}},
                {.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 8, 0xFFFF0000u, Testing::kMusicNamedValue)}}};
    w.namedValues = {{"n", 0}};
    std::vector<u8>& map = maps.emplace_back(w.Write());
    const u32 events = (u32{map[28]} << 24) | (u32{map[29]} << 16) | (u32{map[30]} << 8) | map[31];
    // Bytes 36 to 39 hold the offset of the named values. Starting that table 16 bytes before the
    // event index puts the first entry's 32-bit value over the two 16-bit index entries: -1 is
    // 0xFFFFFFFF, so each becomes 0xFFFF, which is byte 262,140.
    for (int i = 0; i < 4; ++i) map[36 + static_cast<std::size_t>(i)] = static_cast<u8>((events - 16) >> (24 - 8 * i));
    // The map is accepted because its index is still intact; it changes only when event 1 runs in
    // the task pass.
    ASSERT_EQ(PATH_addmapfile(map.data(), static_cast<u32>(map.size())), 0);
    EXPECT_EQ(PATH_createbanktrack(Track(0), "a.mvk", 0), 0);
    PATH_createbankimp(Track(0));
    ASSERT_EQ(PATH_event(kProject0, 0x01000005), 0);
    ASSERT_EQ(PATH_event(kProject0, 0x01000001), 0);
    glue->now = 50;
    PATHI_servicetask();
    // The same two calls answered 0 before the pass, so it is the written value that put the
    // events out of reach.
    EXPECT_EQ(PATH_event(kProject0, 0x01000005), -8);
    EXPECT_EQ(PATH_event(kProject0, 0x01000001), -8);
}

}  // namespace
}  // namespace PathTest
