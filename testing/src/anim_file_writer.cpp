/*
 * Writes an animation file of keyed curves in big-endian form. Curves are collected by Curve or
 * PolyLine, and Build then lays out a header, a table with one channel per curve, the curves with
 * their keys, and finally the names. The table comes before what it points to, so its offsets are
 * computed from the sizes in CurveOffset, and those constants must agree with the bytes Build
 * really writes.
 */
#include "testing/anim_file_writer.h"

#include <cmath>
#include <utility>

#include "Common/ELFHASH.h"
#include "testing/byte_writer.h"

namespace Testing {

AnimFileWriter& AnimFileWriter::Times(float start, float end) {
    mStart = start;
    mEnd = end;
    return *this;
}

AnimFileWriter& AnimFileWriter::Version(float version) {
    mVersion = version;
    return *this;
}

AnimFileWriter& AnimFileWriter::Curve(AnimCurveDesc curve) {
    mCurves.push_back(std::move(curve));
    return *this;
}

// Makes a curve of straight segments by giving each key the unit direction of its neighbouring
// segments as tangents. Points (0, 0) and (3, 4) both get the tangent (0.6, 0.8).
AnimFileWriter& AnimFileWriter::PolyLine(const std::string& name, const std::vector<std::pair<float, float>>& points) {
    AnimCurveDesc curve;
    curve.name = name;
    const auto direction = [](std::pair<float, float> a, std::pair<float, float> b) {
        const float dt = b.first - a.first;
        const float dv = b.second - a.second;
        const float length = std::sqrt(dt * dt + dv * dv);
        // Two equal points have no direction; the flat tangent (1, 0) avoids a division by zero.
        return length > 0.0f ? std::pair<float, float>(dt / length, dv / length) : std::pair<float, float>(1.0f, 0.0f);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        AnimKeyDesc key;
        key.time = points[i].first;
        key.value = points[i].second;
        // The first key has no segment before it and borrows the one after; a lone point gets a
        // flat tangent.
        const auto in = i > 0 ? direction(points[i - 1], points[i]) : (points.size() > 1 ? direction(points[0], points[1])
                                                                                          : std::pair<float, float>(1.0f, 0.0f));
        // The last key leaves in the direction it arrived.
        const auto out = i + 1 < points.size() ? direction(points[i], points[i + 1]) : in;
        key.inTanX = in.first;
        key.inTanY = in.second;
        key.outTanX = out.first;
        key.outTanY = out.second;
        curve.keys.push_back(key);
    }
    return Curve(std::move(curve));
}

// An index at or past the number of curves gives the end of the last curve, which Build uses as
// the start of the names.
std::uint32_t AnimFileWriter::CurveOffset(std::size_t index) const {
    std::uint32_t offset = kHeaderSize + kChannelSize * static_cast<std::uint32_t>(mCurves.size());
    for (std::size_t i = 0; i < index && i < mCurves.size(); ++i) {
        offset += kCurveHeadSize + kKeySize * static_cast<std::uint32_t>(mCurves[i].keys.size());
    }
    return offset;
}

std::vector<std::uint8_t> AnimFileWriter::Build() const {
    ByteWriter out;
    out.BE32(kMagic).FloatBE(mVersion).FloatBE(mStart).FloatBE(mEnd).BE32(static_cast<std::uint32_t>(mCurves.size()));
    std::uint32_t name = CurveOffset(mCurves.size());
    for (std::size_t i = 0; i < mCurves.size(); ++i) {
        out.BE32(name).BE32(ELFHASH::BuildHash(mCurves[i].name.c_str())).BE32(CurveOffset(i));
        // The extra 1 is the terminating zero that CString writes below; names must be written in
        // this same order.
        name += static_cast<std::uint32_t>(mCurves[i].name.size()) + 1;
    }
    for (const AnimCurveDesc& curve : mCurves) {
        // These 8 bytes and the 52 of the cache make up the head that CurveOffset counts as
        // kCurveHeadSize.
        out.BE32(static_cast<std::uint32_t>(curve.keys.size()))
            .U8(curve.weighted)
            .U8(curve.isStatic)
            .U8(curve.preInfinity)
            .U8(curve.postInfinity);
        // The cleared cache: no key, index and interval -1, everything else 0.
        out.BE32(0).BE16(0xFFFF).BE16(0xFFFF).Zeros(44);
        // Six floats per key, 24 bytes, which kKeySize has to match.
        for (const AnimKeyDesc& key : curve.keys) {
            out.FloatBE(key.time).FloatBE(key.value).FloatBE(key.inTanX).FloatBE(key.inTanY).FloatBE(key.outTanX).FloatBE(
                key.outTanY);
        }
    }
    for (const AnimCurveDesc& curve : mCurves) {
        out.CString(curve.name);
    }
    out.Align(4);
    return out.Data();
}

}  // namespace Testing
