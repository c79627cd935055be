#pragma once
// Writes the block-tower game's layout file: 30 layouts of 54 levels x 3 slots, one byte a cell (byte
// 162 k + 3 L + s is slot s of level L of layout k), no header. Cells are 0 (empty) or the value given.
#include <cstdint>
#include <vector>

namespace Testing {

class TorrelLayoutWriter {
public:
    static constexpr int kLayouts = 30;
    static constexpr int kLevels = 54;
    static constexpr int kSlots = 3;
    static constexpr int kLayoutBytes = kLevels * kSlots;

    TorrelLayoutWriter& Set(int layout, int level, int slot, std::uint8_t value = 1);
    // Every cell of the layout set.
    TorrelLayoutWriter& FillAll(int layout, std::uint8_t value = 1);
    // The first `levels` levels full, as the standard tower stands.
    TorrelLayoutWriter& FillLevels(int layout, int levels);
    std::vector<std::uint8_t> Build() const { return mBytes; }

private:
    std::vector<std::uint8_t> mBytes = std::vector<std::uint8_t>(kLayouts * kLayoutBytes, 0);
};

}  // namespace Testing
