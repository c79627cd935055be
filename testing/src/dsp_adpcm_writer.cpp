/*
 * Encodes 16-bit samples as DSP ADPCM and decodes them again. Each frame holds 14 samples in 8
 * bytes, a header byte and 14 nibbles, and Encode picks the header by trying every coefficient
 * pair with every shift. Encode and Decode share DecodeOne, so both rebuild the same values, and
 * the last two decoded samples carry over from frame to frame. File puts a 96-byte big-endian
 * header in front of the encoded data.
 */
#include "testing/dsp_adpcm_writer.h"

#include <algorithm>
#include <limits>

namespace Testing {
namespace {

// From no prediction through first- and second-order predictors of growing strength.
constexpr std::int16_t kCoefs[16] = {0, 0, 2048, 0, 1024, 0, 3072, -1024, 3584, -1536, 4096, -2048, 3840, -1920, 1536, 512};

// Coefficients count in steps of 1/2048, so the pair 4096, -2048 gives 2 * yn1 - yn2. The result
// is still scaled by 2048.
std::int32_t Predict(const std::int16_t* pair, std::int32_t yn1, std::int32_t yn2) {
    return pair[0] * yn1 + pair[1] * yn2;
}

std::int32_t DecodeOne(std::int32_t nibble, std::int32_t scaleShift, const std::int16_t* pair, std::int32_t yn1,
                       std::int32_t yn2) {
    // Nibble 3 with shift 4, pair 2048, 0 and yn1 = 100 gives (48 + 100) * 2048. Adding 1024
    // rounds to nearest and the shift leaves 148.
    const std::int32_t value = ((nibble * (1 << scaleShift)) << 11) + Predict(pair, yn1, yn2);
    return std::clamp((value + 1024) >> 11, -32768, 32767);
}

}  // namespace

std::vector<std::uint8_t> DspAdpcmWriter::File(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    const DspAdpcmSample encoded = Encode(samples);
    // Sized whole before it is filled: GCC 12 at -O3 takes an append to the 96-byte header for an overflow.
    std::vector<std::uint8_t> bytes(96 + encoded.data.size(), 0);
    const auto put = [&bytes](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    };
    const std::uint32_t count = static_cast<std::uint32_t>(samples.size());
    // Address of the last sample in nibbles, where each frame takes 16 and its first two are the
    // header. 14 samples end at 15, and 15 samples at 16 + 0 + 2 = 18. No samples gives 2, the
    // address of the first.
    const std::uint32_t last = count == 0 ? 2 : (count - 1) / 14 * 16 + (count - 1) % 14 + 2;
    put(0, count, 4);
    put(4, last + 1, 4);
    put(8, rate, 4);
    put(20, last, 4);
    put(24, 2, 4);
    for (int i = 0; i < 16; ++i) put(28 + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(encoded.coefs[i]), 2);
    put(62, encoded.predScale, 2);
    std::copy(encoded.data.begin(), encoded.data.end(), bytes.begin() + 96);
    return bytes;
}

DspAdpcmSample DspAdpcmWriter::Encode(const std::vector<std::int16_t>& samples) {
    DspAdpcmSample out;
    std::copy(std::begin(kCoefs), std::end(kCoefs), out.coefs);
    const std::size_t frames = (samples.size() + 13) / 14;
    // Rounded up to whole frames, so 15 samples take 16 bytes. The zero fill matters, as nibbles
    // are merged in with OR below.
    out.data.assign(frames * 8, 0);
    out.decoded.resize(samples.size());
    std::int32_t yn1 = 0, yn2 = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t first = f * 14;
        const std::size_t count = std::min<std::size_t>(14, samples.size() - first);
        std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
        std::uint8_t bestHeader = 0;
        std::int32_t bestNibbles[14] = {};
        for (int p = 0; p < 8; ++p) {
            for (int shift = 0; shift <= 12; ++shift) {
                // Each trial starts from the same history in copies; yn1 and yn2 move on only once
                // the best trial is known.
                std::int32_t h1 = yn1, h2 = yn2;
                std::int64_t error = 0;
                std::int32_t nibbles[14] = {};
                for (std::size_t i = 0; i < count; ++i) {
                    const std::int32_t predicted = (Predict(&kCoefs[p * 2], h1, h2) + 1024) >> 11;
                    const std::int32_t scale = 1 << shift;
                    const std::int32_t diff = samples[first + i] - predicted;
                    // Round to the nearest step.
                    std::int32_t n = diff >= 0 ? (diff + scale / 2) / scale : -((-diff + scale / 2) / scale);
                    n = std::clamp(n, -8, 7);
                    // The error and the next prediction use the decoded value, not the original,
                    // because a decoder has nothing else to predict from.
                    const std::int32_t decoded = DecodeOne(n, shift, &kCoefs[p * 2], h1, h2);
                    const std::int64_t e = decoded - samples[first + i];
                    error += e * e;
                    nibbles[i] = n;
                    h2 = h1;
                    h1 = decoded;
                }
                // On equal errors the earlier trial stays, so a frame of silence after silence
                // gets header 0.
                if (error < bestError) {
                    bestError = error;
                    bestHeader = static_cast<std::uint8_t>((p << 4) | shift);
                    std::copy(std::begin(nibbles), std::end(nibbles), bestNibbles);
                }
            }
        }
        std::uint8_t* frame = &out.data[f * 8];
        frame[0] = bestHeader;
        if (f == 0) out.predScale = bestHeader;
        const std::int16_t* pair = &kCoefs[(bestHeader >> 4) * 2];
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t nib = static_cast<std::uint8_t>(bestNibbles[i] & 0xF);
            // The earlier sample of each pair goes into the high half. Masking has already turned
            // a negative nibble such as -1 into 0xF.
            frame[1 + i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(nib << 4) : nib;
            const std::int32_t decoded = DecodeOne(bestNibbles[i], bestHeader & 0xF, pair, yn1, yn2);
            out.decoded[first + i] = static_cast<std::int16_t>(decoded);
            out.maxError = std::max(out.maxError, std::abs(decoded - samples[first + i]));
            yn2 = yn1;
            yn1 = decoded;
        }
    }
    return out;
}

// Gives the state a decoder needs to jump to loopStart: its frame's header and the two decoded
// samples before it, 0 where there are none. For 30 that is byte 16 and samples 29 and 28.
// loopStart must not exceed the number of decoded samples.
DspAdpcmSample::LoopContext DspAdpcmSample::LoopAt(std::uint32_t loopStart) const {
    LoopContext ctx;
    const std::size_t frame = loopStart / 14;
    if (frame * 8 < data.size()) ctx.predScale = data[frame * 8];
    ctx.yn1 = loopStart >= 1 ? decoded[loopStart - 1] : 0;
    ctx.yn2 = loopStart >= 2 ? decoded[loopStart - 2] : 0;
    return ctx;
}

std::vector<std::int16_t> DspAdpcmWriter::Decode(const std::vector<std::uint8_t>& data, const std::int16_t coefs[16],
                                                 std::uint32_t samples) {
    std::vector<std::int16_t> out;
    std::int32_t yn1 = 0, yn2 = 0;
    // Ends early when the data has no further frame, so the result may be shorter than asked for.
    for (std::uint32_t i = 0; i < samples && (i / 14) * 8 < data.size(); ++i) {
        const std::uint8_t header = data[(i / 14) * 8];
        const std::uint8_t byte = data[(i / 14) * 8 + 1 + (i % 14) / 2];
        std::int32_t n = (i % 2 == 0) ? (byte >> 4) : (byte & 0xF);
        // Turns 8 to 15 into -8 to -1.
        n = n >= 8 ? n - 16 : n;
        const std::int32_t v = DecodeOne(n, header & 0xF, &coefs[(header >> 4 & 7) * 2], yn1, yn2);
        out.push_back(static_cast<std::int16_t>(v));
        yn2 = yn1;
        yn1 = v;
    }
    return out;
}

}  // namespace Testing
