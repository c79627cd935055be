/*
 * Serialises mixer data into a MIXR file made of tagged chunks, each built in its own buffer.
 * Offsets in a chunk count from that chunk's first byte, so finished chunks can be appended one
 * after another without changes. Arrays are reserved as zeroed records and then filled, and nested
 * arrays land behind the siblings of their parent. Write adds the chunks in a fixed order, skips
 * those named in `omit`, and sets the total size last.
 */
#include "testing/mixer_data_writer.h"

#include <algorithm>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// A chunk's bytes, its lists counting from its first byte.
class Chunk {
public:
    // The zero word is the chunk size, filled in by Done.
    explicit Chunk(const char* id) { mOut.Bytes(id, 4).BE32(0); }

    // Reserves `count` records of `size` bytes at the end and fills each through `fill(i, at)`;
    // answers the offset of the first, 0 for none.
    template <typename Fill>
    std::uint32_t Records(std::size_t count, std::uint32_t size, Fill fill) {
        // Offset 0 can stand for none because the chunk id lies there.
        if (count == 0) return 0;
        const auto first = static_cast<std::uint32_t>(mOut.Size());
        mOut.Zeros(count * size);
        // A fill may reserve further records and move the buffer, so it is given an offset rather
        // than a pointer.
        for (std::size_t i = 0; i < count; ++i) fill(i, first + static_cast<std::uint32_t>(i) * size);
        return first;
    }
    // A list is two words: the offset of its first record, then the count.
    void List(std::uint32_t at, std::uint32_t first, std::size_t count) {
        mOut.PatchBE32(at, first);
        mOut.PatchBE32(at + 4, static_cast<std::uint32_t>(count));
    }
    void Word(std::uint32_t at, std::uint32_t value) { mOut.PatchBE32(at, value); }
    void Fader(std::uint32_t at, const MixerFader& fader) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof fader.value);
        // Copies the float's bit pattern, so the value is stored unconverted.
        __builtin_memcpy(&bits, &fader.value, sizeof bits);
        Word(at, fader.hash);
        Word(at + 4, bits);
        // The mute flag takes one byte of the third word; the other three stay zero.
        mOut.Data()[at + 8] = fader.muted ? 1 : 0;
    }
    ByteWriter& Out() { return mOut; }
    std::vector<std::uint8_t> Done() {
        // The padding is part of the chunk size and keeps the next chunk on a 4-byte boundary.
        mOut.Align(4);
        mOut.PatchBE32(4, static_cast<std::uint32_t>(mOut.Size()));
        return mOut.Data();
    }

private:
    ByteWriter mOut;
};

// Siblings stay contiguous and children follow them. With the list at 12 and two top nodes, these
// lie at 20 and 32, and the first node's children start at 44.
void Nodes(Chunk& chunk, std::uint32_t listAt, const std::vector<MixerFaderTreeNode>& nodes) {
    const std::uint32_t first = chunk.Records(nodes.size(), 12, [&](std::size_t i, std::uint32_t at) {
        chunk.Word(at, nodes[i].fader);
        Nodes(chunk, at + 4, nodes[i].children);
    });
    chunk.List(listAt, first, nodes.size());
}

// Alternates between 12-byte branches and 16-byte leaves, and a leaf may hold branches again. The
// recursion ends at a leaf with none, whose list is written as offset 0 and count 0.
void Branches(Chunk& chunk, std::uint32_t listAt, const std::vector<MixerBranch>& branches) {
    const std::uint32_t first = chunk.Records(branches.size(), 12, [&](std::size_t b, std::uint32_t at) {
        chunk.Word(at, branches[b].name);
        const std::vector<MixerLeaf>& leaves = branches[b].leaves;
        const std::uint32_t leafFirst = chunk.Records(leaves.size(), 16, [&](std::size_t l, std::uint32_t leafAt) {
            chunk.Word(leafAt, leaves[l].value);
            chunk.Word(leafAt + 4, leaves[l].fader);
            Branches(chunk, leafAt + 8, leaves[l].branches);
        });
        chunk.List(at + 4, leafFirst, leaves.size());
    });
    chunk.List(listAt, first, branches.size());
}

}  // namespace

std::vector<std::uint8_t> MixerDataWriter::Write() const {
    const auto wanted = [&](const char* id) { return std::find(omit.begin(), omit.end(), id) == omit.end(); };
    ByteWriter out;
    out.Bytes("MIXR", 4).BE32(0);
    const auto add = [&](Chunk& chunk) {
        const std::vector<std::uint8_t> bytes = chunk.Done();
        out.Bytes(bytes.data(), bytes.size());
    };
    if (wanted("INFO")) {
        Chunk chunk("INFO");
        chunk.Out().BE32(nameHash).BE32(version).BE32(defaultFader).FloatBE(defaultValue);
        add(chunk);
    }
    if (wanted("FTRE")) {
        Chunk chunk("FTRE");
        // The 8 zero bytes at offset 12 are the place for the root's child list.
        chunk.Out().BE32(tree.fader).Zeros(8);
        Nodes(chunk, 12, tree.children);
        add(chunk);
    }
    if (wanted("FRDS")) {
        Chunk chunk("FRDS");
        chunk.Out().Zeros(8);
        // The list occupies bytes 8 to 15, so the records start at 16.
        const std::uint32_t first = chunk.Records(faders.size(), 12, [&](std::size_t i, std::uint32_t at) { chunk.Fader(at, faders[i]); });
        chunk.List(8, first, faders.size());
        add(chunk);
    }
    if (wanted("DTRE")) {
        Chunk chunk("DTRE");
        chunk.Out().Zeros(8);
        Branches(chunk, 8, decisionTree);
        add(chunk);
    }
    if (wanted("PSET")) {
        Chunk chunk("PSET");
        chunk.Out().Zeros(8);
        // All preset records are reserved first, then each preset's faders follow as a block of
        // their own.
        const std::uint32_t first = chunk.Records(presets.size(), 12, [&](std::size_t p, std::uint32_t at) {
            chunk.Word(at, presets[p].hash);
            const std::vector<MixerFader>& set = presets[p].faders;
            const std::uint32_t faderFirst =
                chunk.Records(set.size(), 12, [&](std::size_t i, std::uint32_t faderAt) { chunk.Fader(faderAt, set[i]); });
            chunk.List(at + 4, faderFirst, set.size());
        });
        chunk.List(8, first, presets.size());
        add(chunk);
    }
    // Unlike the other chunks, this one is left out when it would be empty.
    if (!strings.empty() && wanted("STRT")) {
        Chunk chunk("STRT");
        chunk.Out().Zeros(8);
        const std::uint32_t first = chunk.Records(strings.size(), 8, [&](std::size_t i, std::uint32_t at) { chunk.Word(at, strings[i].hash); });
        // Names go in after the whole table so that its records stay contiguous. With two strings
        // the first name starts at 16 + 2 * 8 = 32.
        for (std::size_t i = 0; i < strings.size(); ++i) {
            chunk.Word(first + static_cast<std::uint32_t>(i) * 8 + 4, static_cast<std::uint32_t>(chunk.Out().Size()));
            chunk.Out().CString(strings[i].name);
        }
        chunk.List(8, first, strings.size());
        add(chunk);
    }
    out.PatchBE32(4, static_cast<std::uint32_t>(out.Size()));
    return out.Data();
}

}  // namespace Testing
