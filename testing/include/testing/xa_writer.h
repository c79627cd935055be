#pragma once
// Writes XA ADPCM sample data: 15-byte blocks of 28 samples (header byte: filter in the high nibble,
// shift in the low one; then 14 bytes of two 4-bit values, the high nibble first) and 61-byte raw
// blocks (0xEE, the history y1 and y2, 28 samples, all big-endian 16-bit).
#include <array>
#include <cstdint>
#include <vector>

namespace Testing {

struct XaSample {
    std::vector<std::uint8_t> data;
    std::vector<float> decoded;  // what the block filters reconstruct from the data, sample for sample
};

class XaWriter {
public:
    static constexpr int kBlockSamples = 28;

    // One coded block of the given 4-bit values (-8 to 7), exactly as given.
    static std::vector<std::uint8_t> Block(int filter, int shift, const std::array<int, kBlockSamples>& values);
    static std::vector<std::uint8_t> RawBlock(std::int16_t y1, std::int16_t y2,
                                              const std::array<std::int16_t, kBlockSamples>& samples);
    // Encodes whole blocks (the last one padded with zeros). With `searchFilters` each block takes the
    // filter and shift of least squared error; otherwise filter 0, each block with the shift of least squared error.
    static XaSample Encode(const std::vector<std::int16_t>& samples, bool searchFilters);
};

}  // namespace Testing
