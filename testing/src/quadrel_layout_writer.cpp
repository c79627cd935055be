/*
 * Builds a layout file: a little-endian 32-bit hash, then kLayouts tables that each hold cell
 * types followed by cell colours. Cells that Entry does not touch stay 0xFF.
 */
#include "testing/quadrel_layout_writer.h"

#include <algorithm>

namespace Testing {

// 32-bit FNV-1 over the name with ASCII capitals lowered, so "Quad" and "quad" match. The
// multiplication comes before the xor; swapping them would give FNV-1a and other values.
std::uint32_t QuadrelLayoutWriter::TypeHash(const char* name) {
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c >= 'A' && *c <= 'Z' ? *c + ('a' - 'A') : *c);
        hash *= 16777619u;
        hash ^= byte;
    }
    return hash;
}

QuadrelLayoutWriter::QuadrelLayoutWriter(std::uint32_t hash) : m_Hash(hash), m_Layouts(kLayouts * kLayoutSize, 0xFF) {}

QuadrelLayoutWriter& QuadrelLayoutWriter::Entry(std::size_t layout, int column, int row, int layer, int type,
                                                int colour) {
    // Entries outside the 7 by 6 by 2 grid or the layout count are ignored without notice.
    if (layout < kLayouts && column >= 0 && column < 7 && row >= 0 && row < 6 && layer >= 0 && layer < 2) {
        // Column 3, row 2, layer 1 gives 36 + 4 + 1 = 41. The largest index is 83, so colours
        // start at 84 and this cell's colour is at 125.
        const std::size_t index = static_cast<std::size_t>(column * 12 + row * 2 + layer);
        m_Layouts[layout * kLayoutSize + index] = static_cast<std::uint8_t>(type);
        m_Layouts[layout * kLayoutSize + 84 + index] = static_cast<std::uint8_t>(colour);
    }
    return *this;
}

std::vector<std::uint8_t> QuadrelLayoutWriter::Bytes(std::size_t size) const {
    std::vector<std::uint8_t> file(4 + m_Layouts.size());
    for (int i = 0; i < 4; ++i) {
        file[i] = static_cast<std::uint8_t>(m_Hash >> (8 * i));
    }
    std::copy(m_Layouts.begin(), m_Layouts.end(), file.begin() + 4);
    // Cuts the file when size is smaller than the content and fills with 0xEE when it is larger.
    file.resize(size, 0xEE);
    return file;
}

}  // namespace Testing
