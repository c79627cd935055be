#pragma once
// Writes "TX" string tables: magic 0x20205854 and version 1 (big-endian), then the nodes of a binary
// search tree keyed by the FNV-1 hash of the lower-cased name, one after the other from offset 8, the
// root first. Node: id, text length L in bytes, L bytes of big-endian 16-bit text ending with 0, then
// the left and right child offsets (0xFFFFFFFF for none).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

class TxWriter {
public:
    static constexpr std::uint32_t kMagic = 0x20205854u;
    static constexpr std::uint32_t kNoChild = 0xFFFFFFFFu;

    // FNV-1 with 'A'-'Z' folded and bytes taken as signed.
    static std::uint32_t Hash(const std::string& name);

    TxWriter& Add(const std::string& name, const std::u16string& text);
    // A text under a given hash (for hashes no convenient name reaches).
    TxWriter& AddHash(std::uint32_t hash, const std::u16string& text);
    TxWriter& Magic(std::uint32_t magic);
    TxWriter& Version(std::uint32_t version);

    // A balanced tree of the added texts; a later text with an id already present replaces it.
    std::vector<std::uint8_t> Build() const;

    // Building blocks for hand-made tables.
    static void Header(ByteWriter& out, std::uint32_t magic = kMagic, std::uint32_t version = 1);
    // The text with its 0 terminator; returns the node's offset.
    static std::size_t Node(ByteWriter& out, std::uint32_t id, const std::u16string& text, std::uint32_t left,
                            std::uint32_t right);

private:
    struct Entry {
        std::uint32_t id;
        std::u16string text;
    };
    std::vector<Entry> mEntries;
    std::uint32_t mMagic = kMagic;
    std::uint32_t mVersion = 1;
};

}  // namespace Testing
