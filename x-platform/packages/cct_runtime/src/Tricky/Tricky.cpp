// Tricky channel streams (little-endian): a bone is ten scalar channels (rotation x, y, z, w,
// translation x, y, z, scale x, y, z) or seven without scale; blend-shape weights follow the bones.
// The reused types (8 to 11) and types 14 and 15 cannot be decoded: the motion gives no pose.
#include "HighLevel/Channels.h"
#include "HighLevel/Codecs.h"

namespace Zeph::CCT {

namespace {

// Decodes one frame, or a single bone, from a stream of self-describing scalar channels. Each
// channel opens with a two-byte header whose type decides how the bytes after it become a value at
// time t. Nothing marks where a later channel starts, so Decode and SkipChannel must both leave
// the shared reader just past the channel they handle, and bones are walked in stream order.
// Failures are recorded in the reader, and ExpandFrame_Tricky and ExpandBone_Tricky return its
// state.
enum tChanType : u32 {
    eCT_CONSTANT = 0,
    eCT_LINEAR = 1,
    eCT_QUADRATIC = 2,
    eCT_CUBIC = 3,
    eCT_RAW = 4,
    eCT_GROUP = 5,
    eCT_QUANTIZEBYTE = 6,
    eCT_QUANTIZESHORT = 7,
    eCT_ZERO = 12,
    eCT_ONE = 13,
};

constexpr u32 kBoneChannels = 10;
constexpr u32 kBoneChannelsWithoutScale = 7;

struct tCTHeader {
    u32 type;
    u32 num;
};

// The low four bits of the first byte are the type. Its high four bits are the low bits of num and
// the second byte supplies the upper eight, so num runs to 4095. Bytes 0x35 0x01 give type 5 and
// num 3 + 16 = 19.
tCTHeader ReadHeader(MotionReader& reader) {
    const u32 b0 = reader.U8();
    const u32 b1 = reader.U8();
    return {b0 & 0x0F, (b0 >> 4) | (b1 << 4)};
}

// Horner's scheme, highest power first: degree 2 reads a, b, c and returns (a t + b) t + c.
f32 Polynomial(MotionReader& reader, u32 degree, f32 t) {
    f32 value = reader.F24();
    for (u32 k = 0; k < degree; ++k) {
        value = value * t + reader.F24();
    }
    return value;
}

bool SkipChannel(MotionReader& reader, s32 depth);

bool SkipChannels(MotionReader& reader, u32 count, s32 depth) {
    for (u32 i = 0; i < count && reader.Ok(); ++i) {
        SkipChannel(reader, depth);
    }
    return reader.Ok();
}

// Must consume exactly the bytes Decode would for the same header; if the two drift apart, the
// channels that follow are read from the wrong place.
bool SkipChannel(MotionReader& reader, s32 depth) {
    const tCTHeader header = ReadHeader(reader);
    switch (header.type) {
        case eCT_CONSTANT:
        case eCT_LINEAR:
        case eCT_QUADRATIC:
        case eCT_CUBIC:
            // The type value is also the degree, so a cubic (3) holds 4 coefficients of 3 bytes,
            // 12 in all; num adds no bytes here.
            return reader.Skip(3 * (header.type + 1));
        case eCT_RAW:
            return reader.Skip(4 * u64{header.num});
        case eCT_GROUP:
            // Groups recurse, so the limit bounds how much stack a stream can use.
            if (depth >= kMaxGroupDepth) {
                reader.Fail();
                return false;
            }
            return SkipChannels(reader, header.num, depth + 1);
        case eCT_QUANTIZEBYTE:
            // The 6 bytes are the three-byte base and step ahead of the samples.
            return reader.Skip(6 + u64{header.num});
        case eCT_QUANTIZESHORT:
            return reader.Skip(6 + 2 * u64{header.num});
        case eCT_ZERO:
        case eCT_ONE:
            return reader.Ok();
        default:
            reader.Fail();
            return false;
    }
}

f32 Decode(MotionReader& reader, f32 t, s32 depth) {
    const tCTHeader header = ReadHeader(reader);
    switch (header.type) {
        case eCT_CONSTANT:
        case eCT_LINEAR:
        case eCT_QUADRATIC:
        case eCT_CUBIC:
            return Polynomial(reader, header.type, t);
        case eCT_RAW: {
            const u32 samples = reader.Position();
            // Sample k is read through a copy, which leaves the reader at the first sample; a
            // failure in the copy therefore has to be passed on by hand.
            const f32 value = InterpolateSamples(reader, header.num, t, true, [&](u32 k) {
                MotionReader at = reader;
                at.Seek(u64{samples} + 4 * u64{k});
                const f32 v = at.LEF32();
                if (!at.Ok()) reader.Fail();
                return v;
            });
            // Steps over all the samples, whichever were read, to reach the next channel.
            reader.Seek(u64{samples} + 4 * u64{header.num});
            return value;
        }
        case eCT_QUANTIZEBYTE:
        case eCT_QUANTIZESHORT: {
            const f32 base = reader.F24();
            const f32 step = reader.F24();
            const u32 width = header.type == eCT_QUANTIZEBYTE ? 1 : 2;
            const u32 samples = reader.Position();
            const f32 value = InterpolateSamples(reader, header.num, t, false, [&](u32 k) {
                MotionReader at = reader;
                at.Seek(u64{samples} + u64{width} * k);
                const u32 q = width == 1 ? at.U8() : at.LE16();
                if (!at.Ok()) reader.Fail();
                // A sample counts steps above base: base 1, step 0.5 and q 6 give 4.
                return base + step * f32(q);
            });
            reader.Seek(u64{samples} + u64{width} * header.num);
            return value;
        }
        case eCT_GROUP: {
            if (depth >= kMaxGroupDepth) {
                reader.Fail();
                return 0.0f;
            }
            // The children are consecutive stretches of time. One with m frames covers m - 1
            // intervals, so its last frame coincides with the next child's first. With children of
            // 11 and 21 frames, t = 15 passes the first (15 > 10) and plays the second at 5.
            for (u32 i = 0; i < header.num && reader.Ok(); ++i) {
                // Peeks on a copy because Decode and SkipChannel read the header again.
                MotionReader peek = reader;
                const u32 m = ReadHeader(peek).num;
                if (t <= f32(m) - 1.0f) {
                    const f32 value = Decode(reader, t, depth + 1);
                    SkipChannels(reader, header.num - i - 1, depth + 1);
                    return value;
                }
                SkipChannel(reader, depth + 1);
                t -= f32(m) - 1.0f;
            }
            // Reached when t lies past the last child or the group is empty.
            return 0.0f;
        }
        case eCT_ZERO:
            return 0.0f;
        case eCT_ONE:
            return 1.0f;
        default:
            reader.Fail();
            return 0.0f;
    }
}

void DecodeBone(ChrCntl_Transform* out, MotionReader& reader, f32 t, bool withoutScale) {
    for (f32& q : out->rotation) q = Decode(reader, t, 0);
    for (int c = 0; c < 3; ++c) out->translation[c] = Decode(reader, t, 0);
    // Scale is not decoded into the output, but its bytes still stand before the next bone.
    if (!withoutScale) {
        SkipChannels(reader, kBoneChannels - kBoneChannelsWithoutScale, 0);
    }
}

void SkipBone(MotionReader& reader, bool withoutScale) {
    SkipChannels(reader, withoutScale ? kBoneChannelsWithoutScale : kBoneChannels, 0);
}

}  // namespace

f32 TrickyDecode(MotionReader& reader, f32 t) { return Decode(reader, t, 0); }

bool TrickySkipChannel(MotionReader& reader) { return SkipChannel(reader, 0); }

bool ExpandFrame_Tricky(ExpandContext& context) {
    MotionReader& reader = context.reader;
    for (s32 i = 0; i < context.evaluated && reader.Ok(); ++i) {
        // An absent bone has no channels in the stream, so there is nothing to skip either.
        if ((context.flags[i] & kBonePresent) == 0) {
            continue;
        }
        if ((context.flags[i] & kBoneWanted) != 0) {
            if (ChrCntl_Transform* entry = context.NextEntry()) {
                DecodeBone(entry, reader, context.frame, context.withoutScale);
            }
        } else {
            SkipBone(reader, context.withoutScale);
        }
    }
    if (context.numBlendShapes > 0) {
        // The weights follow the last bone of the stream, not the last one decoded.
        for (s32 i = context.evaluated; i < context.motionBones && reader.Ok(); ++i) {
            if (context.motionFilter->Test(i)) {
                SkipBone(reader, context.withoutScale);
            }
        }
        for (s32 w = 0; w < context.numBlendShapes && reader.Ok(); ++w) {
            context.packed->blendShapeWeight[w] = Decode(reader, context.frame, 0);
        }
    }
    return reader.Ok();
}

// The reader is taken by value, so the caller's position does not move. Reaching the bone means
// skipping each earlier bone that the filter holds. The bone itself must be in the filter, because
// its channels are decoded without a test.
bool ExpandBone_Tricky(ChrCntl_Transform* out, MotionReader reader, const SkeletonFilter& filter, f32 frame, s32 bone,
                       bool withoutScale) {
    for (s32 i = 0; i < bone && reader.Ok(); ++i) {
        if (filter.Test(i)) {
            SkipBone(reader, withoutScale);
        }
    }
    DecodeBone(out, reader, frame, withoutScale);
    return reader.Ok();
}

}  // namespace Zeph::CCT
