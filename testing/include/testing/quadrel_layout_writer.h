#pragma once
// Writes connect-game layout files (asset type "QuadrelLayout"): the layout type name's hash as a
// little-endian 32-bit word, then 30 layouts of 168 signed bytes: 84 chip types (0 checker, 1 blocker,
// -1 empty) and 84 colours (0 red, 1 blue, 2 yellow, 3 green, -1 empty), each entry at
// column x 12 + row x 2 + layer. A fresh writer holds 30 empty layouts; Bytes can cut the file short or
// pad it past its 5044 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Testing {

class QuadrelLayoutWriter {
public:
    static constexpr std::size_t kLayouts = 30;
    static constexpr std::size_t kLayoutSize = 168;
    static constexpr std::size_t kFileSize = 4 + kLayouts * kLayoutSize;

    // FNV-1 (offset 2166136261, prime 16777619, multiply then xor) over the name with A-Z lower-cased.
    static std::uint32_t TypeHash(const char* name);

    explicit QuadrelLayoutWriter(std::uint32_t hash);
    explicit QuadrelLayoutWriter(const char* typeName) : QuadrelLayoutWriter(TypeHash(typeName)) {}

    // Any type and colour byte, for bad entries too.
    QuadrelLayoutWriter& Entry(std::size_t layout, int column, int row, int layer, int type, int colour);
    QuadrelLayoutWriter& Checker(std::size_t layout, int column, int row, int layer, int colour) {
        return Entry(layout, column, row, layer, 0, colour);
    }
    // Recorded in the front slot of its cell.
    QuadrelLayoutWriter& Blocker(std::size_t layout, int column, int row, int colour) {
        return Entry(layout, column, row, 0, 1, colour);
    }

    // The file, cut or padded (with 0xEE) to `size` bytes.
    std::vector<std::uint8_t> Bytes(std::size_t size = kFileSize) const;

private:
    std::uint32_t m_Hash;
    std::vector<std::uint8_t> m_Layouts;
};

}  // namespace Testing
