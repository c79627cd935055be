#pragma once
// Encodes 16-bit samples as the console's DSP-ADPCM: 8-byte frames of 14 samples, each frame's header
// byte the predictor index (high nibble) and scale exponent (low nibble). Eight fixed coefficient
// pairs are offered; per frame the pair and scale with the least squared error against the input are
// taken. The writer also keeps what the decoder will produce, so tests can compare exactly.
#include <cstdint>
#include <vector>

namespace Testing {

struct DspAdpcmSample {
    std::vector<std::uint8_t> data;      // ceil(samples / 14) frames of 8 bytes
    std::int16_t coefs[16] = {};         // pairs (a1, a2) in 4.11 fixed point
    std::uint16_t predScale = 0;         // the first frame's header byte
    std::vector<std::int16_t> decoded;   // what a decoder yields, sample for sample
    std::int32_t maxError = 0;           // largest |decoded - input|
    // The decoder state at sample `loopStart`: the header byte of its frame and the two samples
    // decoded before it (0 at the start).
    struct LoopContext {
        std::uint16_t predScale = 0;
        std::int16_t yn1 = 0;
        std::int16_t yn2 = 0;
    };
    LoopContext LoopAt(std::uint32_t loopStart) const;
};

class DspAdpcmWriter {
public:
    static DspAdpcmSample Encode(const std::vector<std::int16_t>& samples);
    // A one-shot sample file as the console's tools write it: the 96-byte header, big-endian (sample
    // count, nibble count, rate, loop flag 0, format 0, loop start 0, the last sample's nibble, the first
    // sample's nibble 2, the sixteen coefficients, gain 0, the first frame's header byte, then zeros),
    // followed by the frames.
    static std::vector<std::uint8_t> File(const std::vector<std::int16_t>& samples, std::uint32_t rate);
    // Decodes as the console's decoder does, from zero history.
    static std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& data, const std::int16_t coefs[16],
                                            std::uint32_t samples);
};

}  // namespace Testing
