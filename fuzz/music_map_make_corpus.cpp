// Writes seed inputs for music_map_fuzz: maps made by the fixture writer with part heads, loop-count,
// random and event nodes, routes, synchronised parts, two tracks with sub-banks, named values and events
// using every opcode (conditions and loops, waits, moves, fades, values, posts, callbacks, arithmetic,
// pauses, sub-banks).
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/music_map_writer.h"

namespace {

using namespace Testing;

// Builds two music maps in memory and writes them as seeds: a song that touches many node and
// action forms, and a plain one with a single track. Op shortens the action lists; its default
// track mask 3 sets bits 0 and 1, the song's two tracks. Nodes, tracks and events refer to one
// another by number, so the order of the push_back calls is part of the data.
MusicAction Op(int opcode, std::uint32_t operand, int a = 0, int b = 0, std::uint32_t tracks = 3) {
    return MakeMusicAction(tracks, 1, opcode, operand, a, b);
}

MusicMapWriter Song() {
    MusicMapWriter w;
    // Branch targets and partHead are positions in this list, so inserting a node means
    // renumbering them. The two ranges split 0 to 127 at 64 without a gap or overlap.
    w.nodes.push_back({.kind = 0, .part = 1, .randomMode = 1, .partHead = 0, .synchMode = 1, .branches = {{0, 63, 1}, {64, 127, 2}}});
    w.nodes.push_back({.kind = -1, .loopCount = 3, .branches = {{1, 15, 2}, {0, 0, 3}}});
    w.nodes.push_back({.kind = 1, .routeSet = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    // The eventId matches the event with id 2 below; change both together.
    w.nodes.push_back({.kind = -3, .eventId = 2, .branches = {{0, 127, 4}}});
    w.nodes.push_back({.kind = 2, .beatsPerBar = 3, .bars = 2, .partHead = 0, .beatStepping = true, .branches = {{0, 127, 5}}});
    w.nodes.push_back({.kind = -2, .branches = {{0, 40, 2}, {41, 127, 0}}});
    // Nodes 6 and 7 form the second track's own part: no branch from nodes 0 to 5 leads here, so
    // an event has to start it.
    w.nodes.push_back({.kind = 0, .track = 1, .partHead = 6, .synchMode = 3, .synchToMaster = true, .beatStepping = true,
                       .branches = {{0, 127, 7}}});
    w.nodes.push_back({.kind = 3, .track = 1, .partHead = 6, .beatStepping = true, .branches = {{0, 127, 7}}});
    w.routeSets = {{{1, 3}, {3, 4}}};
    w.segments = {{0, 1000}, {(1u << 16) | 2u, 1200}, {4096, 1500}};
    w.tracks = {{.startingSample = 0, .purgeMode = 2, .maxAram = 512, .subBanks = {{1, 300, 0}, {2, 300, 10}}},
                {.startingSample = 2, .purgeMode = 1, .maxMram = 64, .subBanks = {{0, 0, 40}}}};
    w.namedValues = {{"numbeats", 16}, {"count", 0}, {"tempo", 120}};
    // The second action does that for track 1: its mask is 2, and (6 << 16) | 0xFF00 = 0x6FF00
    // carries node 6 above the low 16 bits.
    w.events.push_back({.id = 1,
                        .actions = {Op(4, 0xFF00u), Op(4, (6u << 16) | 0xFF00u, 0, 0, 2), Op(16, 0), Op(16, 1u << 24),
                                    Op(5, (100u << 24) | (1u << 17) | 500u), Op(17, (8192u << 18) | (2u << 15) | 300u)}});
    w.events.push_back({.id = 2,
                        .timeout = 2000,
                        .priority = 3,
                        .actions = {MakeMusicCondition(1, 1, 0, 4, 1, 2, 4, 0), Op(14, (1u << 24) | (1u << 16) | 1u, 2, 0),
                                    Op(2, 21u << 16, 0, 1), MakeMusicCondition(1, 1, 4, 0, 0, 0, 0, 0),
                                    Op(3, (1u << 12) | (3u << 8) | (2u << 4)), Op(13, (2u << 16) | 9u, 1, 0),
                                    Op(8, (7u << 16) | (1u << 8), 1, 0), Op(15, (100u << 16) | 0x8000u), Op(15, 300u << 16),
                                    Op(9, 3u << 8), Op(14, (2u << 24) | (4u << 16), 2, 0)}});
    // Conditions and actions alternate, so the order of this list decides which action each
    // condition stands before.
    w.events.push_back({.id = 3,
                        .priority = -3,
                        .actions = {MakeMusicCondition(1, 1, 1, 1, 17, 1, 5, 0), Op(6, (90u << 24) | (2u << 17) | 200u),
                                    MakeMusicCondition(1, 1, 2, 3, 18, 1, 100, 0), Op(7, (40u << 24) | (3u << 17) | 200u),
                                    MakeMusicCondition(1, 1, 3, 0, 0, 0, 0, 0), Op(18, (3000u << 18) | (1u << 15) | 100u),
                                    MakeMusicCondition(1, 1, 4, 0, 0, 0, 0, 0), Op(4, 0xFFFF0080u)}});
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    Fuzz::WriteSeed(folder + "/song", Song().Write());
    MusicMapWriter plain;
    plain.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    // Node 1 branches to itself over the whole range, so the plain song goes on without an end
    // once node 0 has led here.
    plain.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    plain.segments = {{0, 500}};
    plain.tracks = {{}};
    plain.events.push_back({.id = 1, .actions = {MakeMusicAction(1, 1, 4, 0xFF00u)}});
    Fuzz::WriteSeed(folder + "/plain", plain.Write());
    return 0;
}
