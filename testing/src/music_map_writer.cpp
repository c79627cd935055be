/*
 * Serializes a music map to big-endian bytes, with helpers that pack actions and conditions and
 * wrap banks and streams as files. Write reserves the header and index tables, appends the
 * records, and patches each index once its record's position is known. Section offsets in the
 * header count bytes, whereas the indexes count 4-byte words, so indexed records must start on
 * word boundaries. The header is built last because it needs all section offsets and the final
 * size.
 */
#include "testing/music_map_writer.h"

#include <algorithm>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

constexpr std::uint32_t kHeaderSize = 60;

// Masks keep a value from spilling into its neighbour. Kind 1, track 2, part 3 and loopCount 4
// pack to 0x00011064.
std::uint32_t NodeWord0(const MusicNode& n) {
    return (static_cast<std::uint32_t>(n.kind & 0xFFFF) << 16) | (static_cast<std::uint32_t>(n.track & 0x1F) << 11) |
           (static_cast<std::uint32_t>(n.part & 0x3F) << 5) | static_cast<std::uint32_t>(n.loopCount & 0x1F);
}

// The branch count has 5 bits, so a node can describe at most 31 branches; Write emits the
// branches themselves right after the node's four words.
std::uint32_t NodeWord1(const MusicNode& n) {
    return (static_cast<std::uint32_t>(n.routeSet & 0xFFF) << 20) |
           (static_cast<std::uint32_t>(n.branches.size() & 0x1F) << 15) |
           (static_cast<std::uint32_t>(n.randomMode & 7) << 12) | (static_cast<std::uint32_t>(n.beatsPerBar & 0xF) << 8) |
           static_cast<std::uint32_t>(n.bars & 0xFF);
}

std::uint32_t NodeWord2(const MusicNode& n) {
    return (static_cast<std::uint32_t>(n.partHead & 0xFFFF) << 16) | (static_cast<std::uint32_t>(n.beatNote & 0xF) << 4) |
           (static_cast<std::uint32_t>(n.synchMode & 3) << 2);
}

std::uint32_t NodeWord3(const MusicNode& n) {
    return (n.synchToMaster ? 0x80000000u : 0) | (n.beatStepping ? 0x40000000u : 0) | ((n.eventId & 0xFFFFFF) << 8);
}

}  // namespace

// Leaves bits 6 to 11 of the second word at 0, which MakeMusicCondition fills with its kind and
// comparison.
MusicAction MakeMusicAction(std::uint32_t trackMask, std::uint32_t projectMask, int opcode, std::uint32_t operand,
                            int sourceA, int sourceB) {
    MusicAction a;
    a.words[0] = (trackMask & 0xFFFFFF) | ((projectMask & 0xF) << 24);
    a.words[1] = (static_cast<std::uint32_t>(opcode & 0x7F) << 17) | (static_cast<std::uint32_t>(sourceA & 3) << 14) |
                 (static_cast<std::uint32_t>(sourceB & 3) << 12);
    a.words[2] = operand;
    return a;
}

// A condition is an action with opcode 1 whose operand holds both compared values: a = 2 and b = 5
// give 0x00020005.
MusicAction MakeMusicCondition(std::uint32_t trackMask, std::uint32_t projectMask, int kind, int comparison, int a,
                               int sourceA, int b, int sourceB) {
    MusicAction action = MakeMusicAction(trackMask, projectMask, 1,
                                         (static_cast<std::uint32_t>(a & 0xFFFF) << 16) | static_cast<std::uint32_t>(b & 0xFFFF),
                                         sourceA, sourceB);
    action.words[1] |= (static_cast<std::uint32_t>(kind & 7) << 9) | (static_cast<std::uint32_t>(comparison & 7) << 6);
    return action;
}

std::vector<std::uint8_t> MusicMapWriter::Write() const {
    // Section offsets first, then the records in the order the sections name them.
    ByteWriter body;
    // Space for the header, overwritten at the end, so that body offsets are already file offsets.
    body.Zeros(kHeaderSize);
    std::uint32_t sections[9] = {};
    sections[0] = static_cast<std::uint32_t>(body.Size());
    const std::size_t nodeIndex = body.Size();
    // Entries are 2 bytes each, so an odd node count needs padding: three nodes end at 66 and the
    // next section starts at 68.
    body.Zeros(2 * nodes.size()).Align(4);
    sections[1] = static_cast<std::uint32_t>(body.Size());
    // Equal to the offset before it, which leaves section 1 empty; section 3 is empty in the same
    // way.
    sections[2] = static_cast<std::uint32_t>(body.Size());
    const std::size_t eventIndex = body.Size();
    body.Zeros(2 * events.size()).Align(4);
    sections[3] = static_cast<std::uint32_t>(body.Size());
    sections[4] = static_cast<std::uint32_t>(body.Size());
    for (const MusicNamedValue& v : namedValues) {
        // Cutting at 15 characters leaves at least one zero byte in the 16-byte name field.
        std::string name = v.name.substr(0, 15);
        body.Bytes(name).Zeros(16 - name.size()).BE32(static_cast<std::uint32_t>(v.value));
    }
    sections[5] = static_cast<std::uint32_t>(body.Size());
    const std::size_t routeIndex = body.Size();
    // One entry more than there are sets: the last marks the end, so a set's length is the
    // distance to the next entry. An empty set repeats its offset.
    body.Zeros(4 * (routeSets.size() + 1));
    std::vector<std::uint32_t> routeWords;
    for (const auto& set : routeSets) {
        routeWords.push_back(static_cast<std::uint32_t>(body.Size() / 4));
        for (const MusicRoute& r : set) {
            body.BE32((static_cast<std::uint32_t>(r.from & 0xFFFF) << 16) | static_cast<std::uint32_t>(r.to & 0xFFFF));
        }
    }
    routeWords.push_back(static_cast<std::uint32_t>(body.Size() / 4));
    for (std::size_t i = 0; i < routeWords.size(); ++i) {
        body.PatchBE32(routeIndex + 4 * i, routeWords[i]);
    }
    sections[6] = static_cast<std::uint32_t>(body.Size());
    const std::size_t trackIndex = body.Size();
    body.Zeros(4 * tracks.size());
    sections[7] = static_cast<std::uint32_t>(body.Size());
    // Refers to the vector itself, so it stays valid while body grows; a pointer or iterator into
    // it would not.
    std::vector<std::uint8_t>& bytes = body.Data();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const MusicNode& n = nodes[i];
        // With one node and nothing else, the record starts at byte 68, so its index entry is 17.
        // Entries have 16 bits, which limits node and event records to word offsets up to 65535.
        const auto word = static_cast<std::uint32_t>(body.Size() / 4);
        bytes[nodeIndex + 2 * i] = static_cast<std::uint8_t>(word >> 8);
        bytes[nodeIndex + 2 * i + 1] = static_cast<std::uint8_t>(word);
        body.BE32(NodeWord0(n)).BE32(NodeWord1(n)).BE32(NodeWord2(n)).BE32(NodeWord3(n));
        for (const MusicBranch& b : n.branches) {
            body.U8(static_cast<std::uint32_t>(b.low & 0xFF)).U8(static_cast<std::uint32_t>(b.high & 0xFF));
            body.BE16(static_cast<std::uint32_t>(b.destination & 0xFFFF));
        }
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MusicEvent& e = events[i];
        const auto word = static_cast<std::uint32_t>(body.Size() / 4);
        bytes[eventIndex + 2 * i] = static_cast<std::uint8_t>(word >> 8);
        bytes[eventIndex + 2 * i + 1] = static_cast<std::uint8_t>(word);
        body.BE32(0).BE32(e.timeout).BE32(0);
        // The action count shares this word with the id and has 8 bits, so an event can declare at
        // most 255 actions.
        body.BE32(((e.id & 0xFFFFFF) << 8) | static_cast<std::uint32_t>(e.actions.size() & 0xFF));
        body.BE32((static_cast<std::uint32_t>(e.priority & 0xF) << 16) | (e.notPostable ? 0x4000u : 0));
        for (const MusicAction& a : e.actions) {
            body.BE32(a.words[0]).BE32(a.words[1]).BE32(a.words[2]);
        }
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const MusicTrack& t = tracks[i];
        // Track entries are full 32-bit word offsets, unlike the 16-bit ones for nodes and events.
        body.PatchBE32(trackIndex + 4 * i, static_cast<std::uint32_t>(body.Size() / 4));
        body.BE32(t.startingSample).BE16(static_cast<std::uint32_t>(t.subBanks.size()));
        body.BE16(static_cast<std::uint32_t>(t.purgeMode)).BE32(0).BE32(t.maxAram).BE32(t.maxMram);
        for (const MusicSubBank& s : t.subBanks) {
            body.BE32(0).BE32(static_cast<std::uint32_t>(s.priority)).BE32(s.aramsize).BE32(s.mramsize);
        }
    }
    sections[8] = static_cast<std::uint32_t>(body.Size());
    for (const MusicSegment& s : segments) {
        body.BE32(s.position).BE32(s.duration);
    }
    const auto end = static_cast<std::uint32_t>(body.Size());

    ByteWriter header;
    // The fields up to the node count take 20 bytes; nine section offsets and the end offset add
    // 40, which must match kHeaderSize.
    header.Bytes("VKDx").U8(static_cast<std::uint32_t>(major)).U8(static_cast<std::uint32_t>(minor)).Zeros(4);
    header.BE16(static_cast<std::uint32_t>(build)).U8(static_cast<std::uint32_t>(projectId));
    header.U8(static_cast<std::uint32_t>(tracks.size())).U8(0).U8(static_cast<std::uint32_t>(events.size())).U8(0);
    header.U8(static_cast<std::uint32_t>(namedValues.size())).BE16(static_cast<std::uint32_t>(nodes.size()));
    for (std::uint32_t s : sections) {
        header.BE32(s);
    }
    header.BE32(end);
    std::copy(header.Data().begin(), header.Data().end(), bytes.begin());
    return bytes;
}

std::vector<std::uint8_t> MusicSubBankFile(const std::vector<std::uint8_t>& bank) {
    ByteWriter file;
    // The tag and zeros fill 256 bytes, so the bank data starts at offset 256.
    file.Bytes("MUS0").Zeros(252).Bytes(bank.data(), bank.size());
    return file.Data();
}

// Starts each request on a 128-byte boundary and reports positions in units of 128. After a first
// request of 200 bytes, the second starts at 256, position 2. The last request is not padded, and
// positions are appended to what the vector already holds.
std::vector<std::uint8_t> MusicStreamFile(const std::vector<std::string>& requests, std::vector<std::uint32_t>* positions) {
    std::vector<std::uint8_t> file;
    for (const std::string& request : requests) {
        file.resize((file.size() + 127) / 128 * 128, 0);
        if (positions != nullptr) positions->push_back(static_cast<std::uint32_t>(file.size() / 128));
        file.insert(file.end(), request.begin(), request.end());
    }
    return file;
}

}  // namespace Testing
