/*
 * Serialises texts keyed by 32-bit hash into a big-endian binary search tree. Add and AddHash only
 * collect entries; Build sorts them, writes the header and lets a local recursive builder emit the
 * balanced tree. Child links are byte offsets from the start of the buffer, header included.
 */
#include "testing/tx_writer.h"

#include <algorithm>
#include <map>

namespace Testing {

// FNV-1 (multiply, then xor) over ASCII-lowercased characters, so "Menu" and "MENU" give the same
// hash. Characters are sign-extended: byte 0xE9 enters as 0xFFFFFFE9 and also flips the upper 24
// bits.
std::uint32_t TxWriter::Hash(const std::string& name) {
    std::uint32_t h = 0x811C9DC5u;
    for (char ch : name) {
        std::int32_t c = static_cast<std::int8_t>(ch);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h * 16777619u) ^ static_cast<std::uint32_t>(c);
    }
    return h;
}

TxWriter& TxWriter::Add(const std::string& name, const std::u16string& text) { return AddHash(Hash(name), text); }

TxWriter& TxWriter::AddHash(std::uint32_t hash, const std::u16string& text) {
    mEntries.push_back({hash, text});
    return *this;
}

TxWriter& TxWriter::Magic(std::uint32_t magic) {
    mMagic = magic;
    return *this;
}

TxWriter& TxWriter::Version(std::uint32_t version) {
    mVersion = version;
    return *this;
}

void TxWriter::Header(ByteWriter& out, std::uint32_t magic, std::uint32_t version) { out.BE32(magic).BE32(version); }

std::size_t TxWriter::Node(ByteWriter& out, std::uint32_t id, const std::u16string& text, std::uint32_t left,
                           std::uint32_t right) {
    const std::size_t offset = out.Size();
    // The length is in bytes and counts the terminating zero: "Hi" stores 6.
    out.BE32(id).BE32(static_cast<std::uint32_t>(2 * (text.size() + 1)));
    for (char16_t unit : text) out.BE16(unit);
    out.BE16(0).BE32(left).BE32(right);
    return offset;
}

std::vector<std::uint8_t> TxWriter::Build() const {
    std::map<std::uint32_t, std::u16string> sorted;
    // A later entry with the same hash replaces an earlier one, and the map yields ascending
    // unsigned ids.
    for (const Entry& entry : mEntries) sorted[entry.id] = entry.text;
    std::vector<std::pair<std::uint32_t, std::u16string>> items(sorted.begin(), sorted.end());

    ByteWriter out;
    Header(out, mMagic, mVersion);
    // Pre-order: each node is written with empty child words, patched once the children exist.
    struct Builder {
        ByteWriter& out;
        const std::vector<std::pair<std::uint32_t, std::u16string>>& items;
        std::uint32_t Emit(std::size_t first, std::size_t last) {
            // An empty range has no node; with no entries at all, only the header is written.
            if (first >= last) return kNoChild;
            const std::size_t middle = first + (last - first) / 2;
            const std::size_t node = Node(out, items[middle].first, items[middle].second, kNoChild, kNoChild);
            // Skips id, length and text: for "Hi" the child words start at node + 14.
            const std::size_t children = node + 8 + 2 * (items[middle].second.size() + 1);
            const std::uint32_t left = Emit(first, middle);
            const std::uint32_t right = Emit(middle + 1, last);
            out.PatchBE32(children, left);
            out.PatchBE32(children + 4, right);
            return static_cast<std::uint32_t>(node);
        }
    };
    Builder{out, items}.Emit(0, items.size());
    return out.Data();
}

}  // namespace Testing
