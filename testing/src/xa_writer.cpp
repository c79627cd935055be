/*
 * Turns 16-bit samples into blocks of one header byte and packed 4-bit codes, and returns beside
 * them the samples that decoding would give. Encode pads the input to whole blocks, has Quantise
 * try the filter and shift pairs, keeps the pair with the least squared error and packs it with
 * Block. The last two decoded samples carry over into the next block, so blocks depend on their
 * order. RawBlock stands apart and stores its samples unquantised.
 */
#include "testing/xa_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Testing {
namespace {

// Weights of the previous decoded sample (kK0) and the one before it (kK1), indexed by filter.
// Filter 0 predicts 0.
constexpr double kK0[4] = {0.0, 0.9375, 1.796875, 1.53125};
constexpr double kK1[4] = {0.0, 0.0, -0.8125, -0.859375};

struct Trial {
    std::array<int, XaWriter::kBlockSamples> values{};
    std::array<float, XaWriter::kBlockSamples> decoded{};
    double error = 0.0;
    float y1 = 0.0f;
    float y2 = 0.0f;
};

// Quantises a block against the decoder's own reconstruction, in the decoder's float arithmetic.
Trial Quantise(const std::int16_t* input, int filter, int shift, float y1, float y2) {
    Trial trial;
    // Shift must stay within 0 to 12: 0 gives a step of 4096, 12 a step of 1.
    const float step = static_cast<float>(1 << (12 - shift));
    const float k0 = static_cast<float>(kK0[filter]);
    const float k1 = static_cast<float>(kK1[filter]);
    for (int i = 0; i < XaWriter::kBlockSamples; ++i) {
        // Predicts from decoded samples, not from the input, so quantising errors do not build up
        // unseen.
        const float predicted = k0 * y1 + k1 * y2;
        // With prediction 0 and step 256, input 1000 gives 3.9, so code 4, which decodes to 1024.
        const int v = std::clamp(static_cast<int>(std::lround((input[i] - predicted) / step)), -8, 7);
        // Adds the terms one by one instead of reusing predicted, as float sums can round
        // differently in another order.
        const float x = static_cast<float>(v) * step + k0 * y1 + k1 * y2;
        trial.values[i] = v;
        trial.decoded[i] = x;
        trial.error += (x - input[i]) * static_cast<double>(x - input[i]);
        y2 = y1;
        y1 = x;
    }
    trial.y1 = y1;
    trial.y2 = y2;
    return trial;
}

}  // namespace

std::vector<std::uint8_t> XaWriter::Block(int filter, int shift, const std::array<int, kBlockSamples>& values) {
    std::vector<std::uint8_t> block;
    block.push_back(static_cast<std::uint8_t>((filter << 4) | (shift & 0x0F)));
    for (int i = 0; i < kBlockSamples; i += 2) {
        // The mask keeps the low four bits of a negative code: -3 and 4 pack to 0xD4.
        block.push_back(static_cast<std::uint8_t>(((values[i] & 0x0F) << 4) | (values[i + 1] & 0x0F)));
    }
    return block;
}

std::vector<std::uint8_t> XaWriter::RawBlock(std::int16_t y1, std::int16_t y2,
                                             const std::array<std::int16_t, kBlockSamples>& samples) {
    std::vector<std::uint8_t> block{0xEE};
    auto be16 = [&block](std::int16_t v) {
        block.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        block.push_back(static_cast<std::uint8_t>(v & 0xFF));
    };
    be16(y1);
    be16(y2);
    for (std::int16_t s : samples) be16(s);
    return block;
}

XaSample XaWriter::Encode(const std::vector<std::int16_t>& samples, bool searchFilters) {
    XaSample out;
    std::vector<std::int16_t> padded = samples;
    // Rounds up to whole blocks with zeros; empty input yields no blocks.
    padded.resize((samples.size() + kBlockSamples - 1) / kBlockSamples * kBlockSamples, 0);
    float y1 = 0.0f;
    float y2 = 0.0f;
    for (std::size_t start = 0; start < padded.size(); start += kBlockSamples) {
        Trial best;
        best.error = std::numeric_limits<double>::infinity();
        int bestFilter = 0;
        int bestShift = 0;
        for (int filter = 0; filter < (searchFilters ? 4 : 1); ++filter) {
            // Shift 0 is the widest step; header byte 0xEE is left to raw blocks.
            for (int shift = 0; shift <= 12; ++shift) {
                Trial trial = Quantise(&padded[start], filter, shift, y1, y2);
                // Strictly less, so a tie keeps the earlier pair: leading silence gets filter 0,
                // shift 0.
                if (trial.error < best.error) {
                    best = trial;
                    bestFilter = filter;
                    bestShift = shift;
                }
            }
        }
        const auto block = Block(bestFilter, bestShift, best.values);
        out.data.insert(out.data.end(), block.begin(), block.end());
        out.decoded.insert(out.decoded.end(), best.decoded.begin(), best.decoded.end());
        y1 = best.y1;
        y2 = best.y2;
    }
    // Drops the decoded padding; the encoded data keeps it.
    out.decoded.resize(samples.size());
    return out;
}

}  // namespace Testing
