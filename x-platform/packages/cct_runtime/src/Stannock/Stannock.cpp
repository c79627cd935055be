// Stannock channel streams (little-endian): a bone is three channels (a vector for rotation x, y, z,
// a scalar for rotation w, a vector for translation); blend-shape weights follow the bones as scalar
// channels. Types 8 to 11, 19 and 23 to 31 cannot be decoded: the motion gives no pose.
#include "HighLevel/Channels.h"
#include "HighLevel/Codecs.h"

namespace Zeph::CCT::Stannock {

namespace {

// The values take part in arithmetic: 0 to 3 are the polynomial degree itself, and 14 to 17 give
// it after subtracting kVecConstant. Renumbering them would break the sizes in Skip and the loops
// in DecodeChannel.
enum : u32 {
    kConstant = 0,
    kLinear = 1,
    kQuadratic = 2,
    kCubic = 3,
    kRaw = 4,
    kGroup = 5,
    kQuantisedBytes = 6,
    kQuantisedShorts = 7,
    kZero = 12,
    kOne = 13,
    kVecConstant = 14,
    kVecLinear = 15,
    kVecQuadratic = 16,
    kVecCubic = 17,
    kVecRaw = 18,
    kVecQuantisedBytes = 20,
    kVecQuantisedShorts = 21,
    kVecZero = 22,
};


// Three bytes in the stream. `num` counts samples in the sampled types and children in a group;
// for a child of a group it is also the number of frames that child covers, even where its own
// decoding ignores it.
struct Header {
    u32 type;
    u32 num;
};

Header ReadHeader(MotionReader& reader) {
    const u32 type = reader.U8();
    return {type, reader.LE16()};
}

// Types whose time is clamped to the last frame they cover.
bool Clamps(u32 type) {
    // The scalar polynomials are in the range, but the vector ones (14 to 17) are not, so those
    // are evaluated at the time as given.
    return (type >= kLinear && type <= kRaw) || type == kQuantisedBytes || type == kQuantisedShorts || type == kVecRaw ||
           type == kVecQuantisedBytes || type == kVecQuantisedShorts;
}

// Declared ahead because Skip and SkipMany call each other for nested groups.
bool Skip(MotionReader& reader, s32 depth);

bool SkipMany(MotionReader& reader, u32 count, s32 depth) {
    for (u32 i = 0; i < count && reader.Ok(); ++i) {
        Skip(reader, depth);
    }
    return reader.Ok();
}

// A channel stores no byte length, so its size is worked out from type and `num`. It must equal
// what DecodeChannel consumes for the same header, or whatever follows in the stream is read from
// the wrong place.
bool Skip(MotionReader& reader, s32 depth) {
    const Header header = ReadHeader(reader);
    const u64 n = header.num;
    switch (header.type) {
        case kConstant:
        case kLinear:
        case kQuadratic:
        case kCubic:
            // One 3-byte float per coefficient, degree + 1 of them: a quadratic takes 9 bytes
            // after its header.
            return reader.Skip(3 * (u64{header.type} + 1));
        case kRaw:
            return reader.Skip(4 * n);
        case kGroup:
            // Nesting comes from the data, so this bounds the recursion. DecodeChannel applies the
            // same limit, so a group too deep to decode is too deep to skip as well.
            if (depth >= kMaxGroupDepth) {
                reader.Fail();
                return false;
            }
            return SkipMany(reader, header.num, depth + 1);
        case kQuantisedBytes:
            // The 6 bytes are base and step, two 3-byte floats, ahead of the samples.
            return reader.Skip(6 + n);
        case kQuantisedShorts:
            return reader.Skip(6 + 2 * n);
        case kZero:
        case kOne:
        case kVecZero:
            return reader.Ok();
        case kVecConstant:
        case kVecLinear:
        case kVecQuadratic:
        case kVecCubic:
            return reader.Skip(12 * (u64{header.type - kVecConstant} + 1));
        case kVecRaw:
            return reader.Skip(12 * n);
        case kVecQuantisedBytes:
            return reader.Skip(24 + 3 * n);
        case kVecQuantisedShorts:
            return reader.Skip(24 + 6 * n);
        default:
            // Without a known size the next channel cannot be found, so the whole reader fails.
            reader.Fail();
            return false;
    }
}

// Samples of `width` bytes, `components` to a sample, starting at the reader's position.
f32 SampleAt(MotionReader& reader, u32 samples, u32 k, u32 components, u32 component, u32 width) {
    // Works on a copy, so the caller's reader stays put while samples are fetched in whatever
    // order. With samples at 100, k 2, three components, component 1 and width 2, the value is at
    // 100 + (2 * 3 + 1) * 2 = 114.
    MotionReader at = reader;
    at.Seek(u64{samples} + (u64{k} * components + component) * width);
    const f32 value = width == 4 ? at.LEF32() : f32(width == 1 ? at.U8() : at.LE16());
    // The failure happened on the copy and has to be carried over, or a read past the end would go
    // unnoticed.
    if (!at.Ok()) {
        reader.Fail();
    }
    return value;
}

// Evaluates one channel at `t` and leaves the reader just after it. The stream's type decides
// whether one or three floats are written, so `out` needs room for three even where a scalar is
// expected.
void DecodeChannel(MotionReader& reader, f32 t, f32* out, s32 depth) {
    const Header header = ReadHeader(reader);
    if (!reader.Ok()) {
        return;
    }
    const u32 n = header.num;
    // With n = 10, a time of 12 becomes 9, while 9.5 is passed on unchanged.
    if (Clamps(header.type) && t >= f32(n)) {
        t = f32(n) - 1.0f;
    }
    switch (header.type) {
        case kConstant:
        case kLinear:
        case kQuadratic:
        case kCubic: {
            f32 value = reader.F24();
            // Horner's scheme, highest power first: coefficients 2, 3, 4 at t = 2 give (2 * 2 + 3)
            // * 2 + 4 = 18.
            for (u32 k = 0; k < header.type; ++k) value = value * t + reader.F24();
            out[0] = value;
            return;
        }
        case kRaw:
        case kQuantisedBytes:
        case kQuantisedShorts: {
            const bool raw = header.type == kRaw;
            const f32 base = raw ? 0.0f : reader.F24();
            const f32 step = raw ? 1.0f : reader.F24();
            const u32 width = raw ? 4 : (header.type == kQuantisedBytes ? 1 : 2);
            // Taken after base and step have been read, so that it marks the first sample.
            const u32 samples = reader.Position();
            out[0] = InterpolateSamples(reader, n, t, raw, [&](u32 k) {
                const f32 v = SampleAt(reader, samples, k, 1, 0, width);
                return raw ? v : base + step * v;
            });
            // SampleAt never moves this reader, so it is moved past all n samples here, where the
            // next channel starts.
            reader.Seek(u64{samples} + u64{width} * n);
            return;
        }
        case kGroup: {
            if (depth >= kMaxGroupDepth) {
                reader.Fail();
                return;
            }
            // Children are consecutive stretches of time; one of m frames spans m - 1, its last
            // frame being the next one's time 0. With children of 5 and 8 frames and t = 6, the
            // first is skipped (6 > 4), t becomes 2 and the second is decoded there.
            for (u32 i = 0; i < n && reader.Ok(); ++i) {
                // Peeks through a copy because DecodeChannel and Skip read the child's header
                // again themselves.
                MotionReader peek = reader;
                const u32 m = ReadHeader(peek).num;
                if (t <= f32(m) - 1.0f) {
                    DecodeChannel(reader, t, out, depth + 1);
                    // The children after the chosen one still have to be passed, or the reader
                    // would stop inside the group.
                    SkipMany(reader, n - i - 1, depth + 1);
                    return;
                }
                Skip(reader, depth + 1);
                t -= f32(m) - 1.0f;
            }
            return;
        }
        case kZero:
            out[0] = 0.0f;
            return;
        case kOne:
            out[0] = 1.0f;
            return;
        case kVecConstant:
        case kVecLinear:
        case kVecQuadratic:
        case kVecCubic: {
            const u32 degree = header.type - kVecConstant;
            f32 c[4][3];
            // Coefficients are stored as whole x, y, z vectors, so all are read before any axis
            // can be evaluated.
            for (u32 k = 0; k <= degree; ++k) {
                for (f32& v : c[k]) v = reader.LEF32();
            }
            for (u32 axis = 0; axis < 3; ++axis) {
                f32 value = c[0][axis];
                for (u32 k = 1; k <= degree; ++k) value = value * t + c[k][axis];
                out[axis] = value;
            }
            return;
        }
        case kVecRaw:
        case kVecQuantisedBytes:
        case kVecQuantisedShorts: {
            const bool raw = header.type == kVecRaw;
            f32 base[3] = {0.0f, 0.0f, 0.0f};
            f32 step[3] = {1.0f, 1.0f, 1.0f};
            if (!raw) {
                for (f32& v : base) v = reader.LEF32();
                for (f32& v : step) v = reader.LEF32();
            }
            const u32 width = raw ? 4 : (header.type == kVecQuantisedBytes ? 1 : 2);
            const u32 samples = reader.Position();
            for (u32 axis = 0; axis < 3; ++axis) {
                // Samples interleave the axes, so each axis is interpolated on its own over every
                // third value.
                out[axis] = InterpolateSamples(reader, n, t, raw, [&](u32 k) {
                    const f32 v = SampleAt(reader, samples, k, 3, axis, width);
                    return raw ? v : base[axis] + step[axis] * v;
                });
            }
            reader.Seek(u64{samples} + u64{width} * 3 * n);
            return;
        }
        case kVecZero:
            out[0] = out[1] = out[2] = 0.0f;
            return;
        default:
            reader.Fail();
            return;
    }
}

void DecodeBone(ChrCntl_Transform* out, MotionReader& reader, f32 t) {
    DecodeChannel(reader, t, out->rotation, 0);
    // Three wide because a vector type in this slot would write three floats; going through it
    // also keeps such a write inside the rotation. The zeros stand if the channel writes nothing.
    f32 w[3] = {0.0f, 0.0f, 0.0f};
    DecodeChannel(reader, t, w, 0);
    out->rotation[3] = w[0];
    DecodeChannel(reader, t, out->translation, 0);
}

void SkipBone(MotionReader& reader) { SkipMany(reader, 3, 0); }

}  // namespace

void Decode(MotionReader& reader, f32 t, f32* out) { DecodeChannel(reader, t, out, 0); }

bool SkipChannel(MotionReader& reader) { return Skip(reader, 0); }

}  // namespace Zeph::CCT::Stannock

namespace Zeph::CCT {

// Walks the bones in stream order, since a bone's position is known only by passing those before
// it. Absent bones have no bytes and are stepped over freely; present but unwanted ones must be
// skipped in the reader.
bool ExpandFrame_Stannock(ExpandContext& context) {
    MotionReader& reader = context.reader;
    for (s32 i = 0; i < context.evaluated && reader.Ok(); ++i) {
        if ((context.flags[i] & kBonePresent) == 0) {
            continue;
        }
        if ((context.flags[i] & kBoneWanted) != 0) {
            if (ChrCntl_Transform* entry = context.NextEntry()) {
                Stannock::DecodeBone(entry, reader, context.frame);
            }
        } else {
            Stannock::SkipBone(reader);
        }
    }
    if (context.numBlendShapes > 0) {
        // The weights follow the last bone of the stream, not the last one decoded.
        for (s32 i = context.evaluated; i < context.motionBones && reader.Ok(); ++i) {
            // A bone the filter leaves out has no channels in the stream, so skipping for it would
            // eat into the weights.
            if (context.motionFilter->Test(i)) {
                Stannock::SkipBone(reader);
            }
        }
        for (s32 w = 0; w < context.numBlendShapes && reader.Ok(); ++w) {
            f32 value[3] = {0.0f, 0.0f, 0.0f};
            Stannock::DecodeChannel(reader, context.frame, value, 0);
            context.packed->blendShapeWeight[w] = value[0];
        }
    }
    return reader.Ok();
}

// The reader is a copy, so the caller's position is kept. `bone` itself is not tested against the
// filter: it must be one the motion holds, or the channels of the next stored bone would be
// decoded in its place.
bool ExpandBone_Stannock(ChrCntl_Transform* out, MotionReader reader, const SkeletonFilter& filter, f32 frame, s32 bone) {
    for (s32 i = 0; i < bone && reader.Ok(); ++i) {
        if (filter.Test(i)) {
            Stannock::SkipBone(reader);
        }
    }
    Stannock::DecodeBone(out, reader, frame);
    return reader.Ok();
}

}  // namespace Zeph::CCT
