#pragma once
// Writes music maps ("VKDx" 5.2, big-endian): the 60-byte header, the node index (S0), the event index
// (S2), named values (S4), the route index with its records (S5), the track index (S6), the node, event
// and track records they point at by word index, and the segment table (S8) last. Sections S1, S3 and
// S7 are left empty. Also writes the ".mus" sub-bank file that a bank track loads: a 256-byte head and
// a sound bank.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct MusicBranch {
    int low = 0;  // selector range, inclusive
    int high = 0;
    int destination = -1;  // node index
};

struct MusicNode {
    int kind = 1;  // > 0 segment kind - 1; 0 part head; -1 loop count; -2 random; -3 event
    int track = 0;
    int part = 0;       // part id, on part heads
    int loopCount = 0;  // on loop-count nodes, -16 .. 15
    int routeSet = 0;   // 1-based, 0 none
    int randomMode = 0;
    int beatsPerBar = 4;
    int bars = 1;
    int partHead = -1;  // node index of the part head; -1 (0xFFFF) on a head that turns synchronisation off
    int beatNote = 4;
    int synchMode = 0;  // 0 none, 1 keep the beat, 2 from the end, 3 on beat 1
    bool synchToMaster = false;
    bool beatStepping = false;
    std::uint32_t eventId = 0;  // on event nodes
    std::vector<MusicBranch> branches;
};

struct MusicSegment {
    std::uint32_t position = 0;  // bank: sub-bank << 16 | first patch; stream: 128-byte units
    std::uint32_t duration = 0;  // ms
};

struct MusicSubBank {
    std::int32_t priority = 0;
    std::uint32_t aramsize = 0;  // KB
    std::uint32_t mramsize = 0;  // KB
};

struct MusicTrack {
    std::uint32_t startingSample = 0;
    int purgeMode = 0;
    std::uint32_t maxAram = 0;
    std::uint32_t maxMram = 0;
    std::vector<MusicSubBank> subBanks;
};

struct MusicAction {
    std::uint32_t words[3] = {};
};

// Source codes of an action's operands.
constexpr int kMusicConstant = 0;
constexpr int kMusicTrackVariable = 1;
constexpr int kMusicNamedValue = 2;

// An action on the tracks of `trackMask` in the projects of `projectMask`; `operand` is word 2.
MusicAction MakeMusicAction(std::uint32_t trackMask, std::uint32_t projectMask, int opcode, std::uint32_t operand,
                            int sourceA = 0, int sourceB = 0);
// A condition (opcode 1): kind 0 while, 1 if, 2 else-if, 3 else, 4 end; comparison 0 always, 1 ==, 2 !=,
// 3 >, 4 <, 5 >=, 6 <=; value 1 = (a, sourceA), value 2 = (b, sourceB).
MusicAction MakeMusicCondition(std::uint32_t trackMask, std::uint32_t projectMask, int kind, int comparison, int a,
                               int sourceA, int b, int sourceB);

struct MusicEvent {
    std::uint32_t id = 0;  // 24 bits
    std::uint32_t timeout = 0;
    int priority = 0;  // -8 .. 7
    bool notPostable = false;
    std::vector<MusicAction> actions;
};

struct MusicNamedValue {
    std::string name;  // lower case, at most 15 characters
    std::int32_t value = 0;
};

struct MusicRoute {
    int from = 0;  // node index replaced ...
    int to = 0;    // ... by this one
};

class MusicMapWriter {
public:
    int major = 5;
    int minor = 2;
    int build = 1;
    int projectId = 0;
    std::vector<MusicNode> nodes;
    std::vector<MusicSegment> segments;
    std::vector<MusicTrack> tracks;
    std::vector<MusicEvent> events;
    std::vector<MusicNamedValue> namedValues;
    std::vector<std::vector<MusicRoute>> routeSets;  // set r is routeSets[r - 1]

    std::vector<std::uint8_t> Write() const;
};

// A ".mus" sub-bank file: a 256-byte head the engine never reads, then the bank.
std::vector<std::uint8_t> MusicSubBankFile(const std::vector<std::uint8_t>& bank);

// A stream track's file: each segment's streamed-channel request (SoundStreamWriter) starts at a
// multiple of 128 bytes, zeros between. `positions` receives each segment's position in 128-byte units.
std::vector<std::uint8_t> MusicStreamFile(const std::vector<std::string>& requests, std::vector<std::uint32_t>* positions);

}  // namespace Testing
