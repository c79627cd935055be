/*
 * Fills a byte table addressed by layout, level and slot. Set writes one cell and drops a position
 * outside the table; the fill methods rely on that check and return the writer for chaining.
 */
#include "testing/torrel_layout_writer.h"

#include <cstddef>

namespace Testing {

TorrelLayoutWriter& TorrelLayoutWriter::Set(int layout, int level, int slot, std::uint8_t value) {
    if (layout >= 0 && layout < kLayouts && level >= 0 && level < kLevels && slot >= 0 && slot < kSlots) {
        mBytes[static_cast<std::size_t>(layout * kLayoutBytes + level * kSlots + slot)] = value;
    }
    return *this;
}

TorrelLayoutWriter& TorrelLayoutWriter::FillAll(int layout, std::uint8_t value) {
    for (int cell = 0; cell < kLayoutBytes; ++cell) {
        // The quotient is the level and the remainder the slot.
        Set(layout, cell / kSlots, cell % kSlots, value);
    }
    return *this;
}

TorrelLayoutWriter& TorrelLayoutWriter::FillLevels(int layout, int levels) {
    for (int level = 0; level < levels; ++level) {
        for (int slot = 0; slot < kSlots; ++slot) {
            Set(layout, level, slot);
        }
    }
    return *this;
}

}  // namespace Testing
