#pragma once
// Writes curve-animation assets (asset type "ANIM"). Every word is big-endian:
//   0 magic 0x414E494D | 4 version (float) | 8 start time | 12 end time | 16 channel count |
//   20 channel entries {name offset, ELF hash of the name, curve offset}, 12 bytes each,
// then the curves (a 60-byte head: key count, four flag bytes, a cleared 52-byte cache; then six floats
// per key: time, value, in tangent x and y, out tangent x and y) and the zero-terminated names.
// Offsets count from the start of the block.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

struct AnimKeyDesc {
    float time = 0.0f;
    float value = 0.0f;
    float inTanX = 1.0f;
    float inTanY = 0.0f;
    float outTanX = 1.0f;
    float outTanY = 0.0f;

    // A key whose out tangent is (0, 0): the segment after it holds its value up to the next key.
    static AnimKeyDesc Step(float time, float value, float inTanX = 1.0f, float inTanY = 0.0f) {
        return {time, value, inTanX, inTanY, 0.0f, 0.0f};
    }
};

struct AnimCurveDesc {
    std::string name;
    std::vector<AnimKeyDesc> keys;
    std::uint8_t weighted = 0;
    std::uint8_t isStatic = 0;
    std::uint8_t preInfinity = 0;
    std::uint8_t postInfinity = 0;

    // A curve of weighted (Bezier) segments: each key's tangents are its control arms, three times the
    // offset of the inner control point from the key in (time, value).
    static AnimCurveDesc Weighted(std::string name, std::vector<AnimKeyDesc> keys) {
        AnimCurveDesc curve{std::move(name), std::move(keys)};
        curve.weighted = 1;
        return curve;
    }
};

class AnimFileWriter {
public:
    static constexpr std::uint32_t kMagic = 0x414E494Du;
    static constexpr std::uint32_t kHeaderSize = 20;
    static constexpr std::uint32_t kChannelSize = 12;
    static constexpr std::uint32_t kCurveHeadSize = 60;
    static constexpr std::uint32_t kKeySize = 24;

    AnimFileWriter& Times(float start, float end);
    AnimFileWriter& Version(float version);
    AnimFileWriter& Curve(AnimCurveDesc curve);
    // A curve through the points (time, value) in straight segments: each key's tangents point along
    // its neighbouring segments.
    AnimFileWriter& PolyLine(const std::string& name, const std::vector<std::pair<float, float>>& points);

    std::vector<std::uint8_t> Build() const;

    // Where a curve's head starts in the built block, by its position among the curves.
    std::uint32_t CurveOffset(std::size_t index) const;

private:
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mVersion = 1.0f;
    std::vector<AnimCurveDesc> mCurves;
};

}  // namespace Testing
