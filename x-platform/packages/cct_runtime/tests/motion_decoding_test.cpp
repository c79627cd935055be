/*
 * Checks how motion data becomes poses, first one channel at a time and then as whole frames. The
 * channel tests build byte streams with the Tricky and Stannock writers, decode them through a
 * MotionReader, and compare both the value and the position where the reader stops. The frame
 * tests load a character and a one-motion bank through the fixture and call
 * ChrCntl_AnimFrame_ConstructFrame, where the raw, Tricky and Stannock forms have to yield the
 * same pose. The blend stack, the frame cache and the filter cache are shared between calls, so
 * the tests count hits relative to a saved value and choose when to clear the stack.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "HighLevel/Codecs.h"
#include "cct_fixture.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "kettra_rt_cct/ChrCntlMotion.h"
#include "testing/motion_writers.h"

namespace {

using CctTest::Runtime;
using namespace Zeph::CCT;

// Callers keep the bytes in a named local while they read, rather than passing the temporary that
// Build() returns.
MotionReader Reader(const std::vector<u8>& bytes) { return MotionReader(bytes.data(), u32(bytes.size())); }

// Decodes the first channel of the writer's stream at time t. `advanced` receives the reader's
// position afterwards, which is how a test checks a channel's size as well as its value.
f32 Tricky(const Testing::TrickyWriter& writer, f32 t, u32* advanced = nullptr) {
    const std::vector<u8> bytes = writer.Build();
    MotionReader reader = Reader(bytes);
    const f32 value = TrickyDecode(reader, t);
    EXPECT_TRUE(reader.Ok());
    if (advanced != nullptr) *advanced = reader.Position();
    return value;
}

// Only the first component is returned, which is enough for scalar channels. The output starts at
// -1 so that a decode that writes nothing is not mistaken for a value of 0.
f32 Stannock(const Testing::StannockWriter& writer, f32 t) {
    const std::vector<u8> bytes = writer.Build();
    MotionReader reader = Reader(bytes);
    f32 out[3] = {-1.0f, -1.0f, -1.0f};
    Stannock::Decode(reader, t, out);
    EXPECT_TRUE(reader.Ok());
    return out[0];
}

// [SECTION] Channels

TEST(TrickyChannels, ValuesAndSizes) {
    // The low four bits of the first byte are the type (1). The count takes the high four bits and
    // the second byte: 3 + 2 * 16 = 35. Each coefficient is the upper three bytes of a float, low
    // byte first: 00 00 40 is 2.0 and 00 00 3F is 0.5. That makes 2 + 3 + 3 = 8 bytes.
    const std::vector<u8> header = {0x31, 0x02, 0, 0, 0x40, 0, 0, 0x3F};  // linear, n = 35: t * 2 + 0.5
    MotionReader reader = Reader(header);
    EXPECT_FLOAT_EQ(TrickyDecode(reader, 3.0f), 6.5f);
    EXPECT_EQ(reader.Position(), 8u);
    EXPECT_EQ(u32((0x31 >> 4) | (0x02 << 4)), 35u);

    // Coefficients run from the highest power down, so {1, 0, 0, 0} at t = 2 is 2 cubed.
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().Poly(4, {1, 0, 0, 0}), 2.0f), 8.0f);
    // Quantised samples are offset + scale * q, blended linearly between neighbours: 4 and 8
    // become 1.0 and 2.0, so t = 0.5 gives 1.5.
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().QuantShorts(0.0f, 0.25f, {4, 8}), 0.5f), 1.5f);
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().Raw({1.0f, 3.0f}), 0.25f), 1.5f);
    // The samples are 1 + 0.5 * 2 = 2 and 1 + 0.5 * 4 = 3. Plain blending at 0.005 would give
    // 2.005; a fraction this small is dropped and the sample itself is returned.
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().QuantBytes(1.0f, 0.5f, {2, 4}), 0.005f), 2.0f);
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().One(), 7.0f), 1.0f);
    // Segments of 3 and 4 frames share a boundary: t = 3 is local time 1 of the second.
    Testing::TrickyWriter segments;
    // The first segment would give 3 at t = 3 and the second gives 10 * 1 + 100 = 110, so the
    // value tells which segment was chosen and which local time it was given.
    segments.Poly(3, {1.0f, 0.0f}).Poly(4, {10.0f, 100.0f});
    u32 advanced = 0;
    EXPECT_FLOAT_EQ(Tricky(Testing::TrickyWriter().Group(2, segments), 3.0f, &advanced), 110.0f);
    EXPECT_EQ(advanced, 2u + 8u + 8u) << "the stream ends after the whole group";

    // Ten channels are what TrickyPose writes for one bone. A constant takes a 2-byte header and a
    // 3-byte float, so skipping all ten must move the reader by 10 * 5 = 50 bytes.
    Testing::TrickyWriter bone;
    for (int i = 0; i < 10; ++i) bone.Constant(float(i));
    const std::vector<u8> bytes = bone.Build();
    MotionReader skip = Reader(bytes);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(TrickySkipChannel(skip));
    EXPECT_EQ(skip.Position(), 50u);
}

// Samples past either end hold the end sample rather than reading the next channel.
TEST(TrickyChannels, SamplesStayInsideTheChannel) {
    // The constant 99 lies directly behind the two samples, so blending with a sample past the end
    // would pick up its bytes and change the result.
    Testing::TrickyWriter writer;
    writer.Raw({1.0f, 3.0f}).Constant(99.0f);
    EXPECT_FLOAT_EQ(Tricky(writer, 1.5f), 3.0f);
    EXPECT_FLOAT_EQ(Tricky(writer, -4.0f), 1.0f);
}

TEST(StannockChannels, ValuesAndSizes) {
    // Unlike Tricky, the header here is a whole byte for the type and one for the count, and the
    // value is a full 4-byte float, low byte first: 2 + 4 = 6 bytes.
    const std::vector<u8> one = {0x00, 0x01, 0x00, 0x00, 0x80, 0x3F};  // constant 1.0
    MotionReader reader = Reader(one);
    f32 out[3] = {};
    Stannock::Decode(reader, 0.0f, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(reader.Position(), 6u);

    EXPECT_FLOAT_EQ(Stannock(Testing::StannockWriter().Poly(10, {2.0f, 1.0f}), 3.0f), 7.0f);
    // The channel has 10 frames, so the last valid time is 9 and the result is 2 * 9 + 1 = 19;
    // without the clamp it would be 25.
    EXPECT_FLOAT_EQ(Stannock(Testing::StannockWriter().Poly(10, {2.0f, 1.0f}), 12.0f), 19.0f) << "t clamps to 9";
    const Testing::StannockWriter bytes = Testing::StannockWriter().QuantBytes(1.0f, 0.5f, {2, 4});
    EXPECT_FLOAT_EQ(Stannock(bytes, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(Stannock(bytes, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(Stannock(bytes, 0.005f), 2.0f);
    Testing::StannockWriter segments;
    // Neighbouring segments share a frame here too: the first covers 0 to 4, so t = 6 is local
    // time 2 of the second, 2 + 50 = 52.
    segments.Poly(5, {1.0f, 0.0f}).Poly(5, {1.0f, 50.0f});
    EXPECT_FLOAT_EQ(Stannock(Testing::StannockWriter().Group(2, segments), 6.0f), 52.0f);

    const std::vector<u8> shorts = Testing::StannockWriter().QuantShorts(0.0f, 1.0f, {1, 2, 3}).Build();
    MotionReader skip = Reader(shorts);
    ASSERT_TRUE(Stannock::SkipChannel(skip));
    EXPECT_EQ(skip.Position(), 15u);

    // One polynomial drives all three components, again with the highest power first: x is 1 * 2 +
    // 10 = 12 and z is 3 * 2 + 30 = 36.
    const std::vector<u8> vector = Testing::StannockWriter().VecPoly(4, {{1, 2, 3}, {10, 20, 30}}).Build();
    MotionReader vec = Reader(vector);
    f32 v[3] = {};
    Stannock::Decode(vec, 2.0f, v);
    EXPECT_FLOAT_EQ(v[0], 12.0f);
    EXPECT_FLOAT_EQ(v[2], 36.0f);
    EXPECT_EQ(vec.Position(), 27u);
}

// Types with no defined reading, groups nested past 8 and streams cut short fail the read.
TEST(CurveCodecs, DamagedChannelsFail) {
    // The type field is four bits wide, so 15 is the largest value that can be tried here.
    for (u32 type : {8u, 9u, 10u, 11u, 14u, 15u}) {
        const std::vector<u8> bytes = Testing::TrickyWriter().Header(type, 1).Build();
        MotionReader reader = Reader(bytes);
        TrickyDecode(reader, 0.0f);
        EXPECT_FALSE(reader.Ok()) << type;
    }
    // Decode and SkipChannel are both tried on each type, with a fresh reader for the skip because
    // the first one has already failed. A skip that accepted an unknown type could not know where
    // the next channel starts.
    for (u32 type : {8u, 9u, 10u, 11u, 19u, 23u, 27u, 28u, 31u, 32u, 200u}) {
        const std::vector<u8> bytes = Testing::StannockWriter().Header(type, 1).Build();
        MotionReader reader = Reader(bytes);
        f32 out[3] = {};
        Stannock::Decode(reader, 0.0f, out);
        EXPECT_FALSE(reader.Ok()) << type;
        MotionReader skip = Reader(bytes);
        EXPECT_FALSE(Stannock::SkipChannel(skip)) << type;
    }
    Testing::TrickyWriter deep;
    deep.Constant(1.0f);
    // Each turn wraps the stream so far in one more group of a single segment, giving nine levels
    // around the constant, one more than is allowed.
    for (int level = 0; level < 9; ++level) deep = Testing::TrickyWriter().Group(1, deep);
    const std::vector<u8> deepBytes = deep.Build();
    MotionReader deepReader = Reader(deepBytes);
    TrickyDecode(deepReader, 0.0f);
    EXPECT_FALSE(deepReader.Ok());

    // Removing two bytes damages only the fourth sample, which is the one t = 3 asks for.
    std::vector<u8> cut = Testing::StannockWriter().Raw({1, 2, 3, 4}).Build();
    cut.resize(cut.size() - 2);
    MotionReader cutReader = Reader(cut);
    f32 out[3] = {};
    Stannock::Decode(cutReader, 3.0f, out);
    EXPECT_FALSE(cutReader.Ok());
}

// [SECTION] Frame construction

// Bone i of data frame f in every form: rotation (0, 0, 0, 1), translation (i, f, 10 i + f).
Testing::RawBone PoseBone(int i, int f) { return {{0, 0, 0, 1}, {float(i), float(f), float(10 * i + f)}}; }

// Frames are the outer order and bones the inner one, which gives the offset 16 + (bones f + i) 40
// that RawMotion checks.
std::vector<u8> RawPose(int bones, int frames) {
    Testing::RawMotionWriter writer{u8(bones)};
    for (int f = 0; f < frames; ++f) {
        std::vector<Testing::RawBone> frame;
        for (int i = 0; i < bones; ++i) frame.push_back(PoseBone(i, f));
        writer.Frame(frame);
    }
    return writer.Build();
}

// Reproduces PoseBone as curves, ten channels a bone: rotation x, y, z, w, then translation, then
// scale. The polynomials {1, 0} and {1, 10 i} evaluate to f and 10 i + f. Their length of 100
// frames exceeds the motions that use them, so no request reaches a curve's end.
std::vector<u8> TrickyPose(int bones) {
    Testing::TrickyWriter writer;
    for (int i = 0; i < bones; ++i) {
        writer.Zero().Zero().Zero().One();
        writer.Constant(float(i)).Poly(100, {1.0f, 0.0f}).Poly(100, {1.0f, float(10 * i)});
        writer.One().One().One();
    }
    writer.Constant(0.25f);  // blend shape 0
    return writer.Build();
}

// The same pose with vector channels: rotation x, y, z in one, w on its own, and the translation
// as (0, 1, 1) * t + (i, 0, 10 i). No scale is written, and the blend shape follows the last bone
// as in TrickyPose.
std::vector<u8> StannockPose(int bones) {
    Testing::StannockWriter writer;
    for (int i = 0; i < bones; ++i) {
        writer.VecZero().One().VecPoly(100, {{0.0f, 1.0f, 1.0f}, {float(i), 0.0f, float(10 * i)}});
    }
    writer.Constant(0.25f);
    return writer.Build();
}

// Tests call Load and then Construct. Load may be called again within a test; character, bank and
// view then refer to the latest load.
class FrameConstruction : public Runtime {
protected:
    // A character of `bones` animated bones (bone 1 of bind type `bindType1`) and a bank with one
    // motion of the given form; the motion's filter holds every bone.
    void Load(int bones, s32 compression, std::vector<u8> data, s32 numFrames, bool looping = false, s32 bindType1 = 1) {
        Testing::CharacterDesc desc = CctTest::SimpleCharacter(0xC1, bones);
        desc.skeletons[0].nameId = 0;  // a real id that an unfilled cache entry also carries
        desc.skeletons[0].bones[1].bindType = bindType1;
        desc.numSkeletonBindings = 1;
        desc.filters = {{filterId, bones, {}}};
        character = LoadCharacter(desc);
        Testing::MotionBankDesc bankDesc = CctTest::SimpleBank(0xC1, {"Idle"}, 0);
        Testing::CctMotionDesc motion;
        motion.id = 77;
        motion.skeletonFilterId = filterId;
        motion.numFrames = numFrames;
        motion.isLooping = looping ? 1 : 0;
        motion.compression = compression;
        motion.data = std::move(data);
        bankDesc.motions.push_back(motion);
        bank = LoadBank(bankDesc);
        ASSERT_TRUE(Character_RegisterMotionBank(bank, character));
        view.character = character;
        view.numBlendShapes = 1;
    }
    // Clears the blend stack first by default, so that each call starts from an empty stack. Pass
    // false to keep an earlier frame valid for comparison with the new one, as RawMotion does.
    ChrCntl_AnimFrameRef* Construct(f32 frame, bool reset = true) {
        if (reset) ChrCntl_AnimFrame_ResetBlendStack();
        return ChrCntl_AnimFrame_ConstructFrame(&view, bank->motions.Get()[0].Get(),
                                                Character_GetSkeletonFilterById(character, filterId),
                                                character->skeletons.Get(), frame, nullptr);
    }
    ChrCntl_MotionRef_s* Motion() { return bank->motions.Get()[0].Get(); }

    s32 filterId = 9;  // the motion's filter; the skeleton's name id is 0

    ChrCntl_ChrInfo_s* character = nullptr;
    ChrCntl_MotionBankHeader_s* bank = nullptr;
    ChrCntl_AnimViewInfo_s view{};
};

TEST_F(FrameConstruction, FrameNumbersAreNormalised) {
    Load(2, CHRCNTL_COMPRESSION_NONE, RawPose(2, 30), 30);
    ChrCntl_MotionRef_s& motion = *Motion();
    EXPECT_EQ(ChrCntl_AnimFrame_NormaliseFrame(&motion, 40.0f), 29.0f);
    EXPECT_EQ(ChrCntl_AnimFrame_NormaliseFrame(&motion, -3.0f), -3.0f) << "no lower bound";
    motion.isLooping = 1;
    // The wrap length is numFrames - 1, since a loop's last frame coincides with its first: 40 -
    // 29 = 11, not 40 - 30 = 10.
    EXPECT_EQ(ChrCntl_AnimFrame_NormaliseFrame(&motion, 40.0f), 11.0f);
    // One frame would make the wrap length 0, so a length of 1 is used instead and only the
    // fraction of 2.75 remains.
    motion.motion.numFrames = 1;
    EXPECT_FLOAT_EQ(ChrCntl_AnimFrame_NormaliseFrame(&motion, 2.75f), 0.75f);
}

// Raw data: bone i of data frame f at 16 + (bones f + i) 40; a bone not of bind type 1 is the
// identity with its bit clear; a second request hits the frame cache with the same bytes.
TEST_F(FrameConstruction, RawMotion) {
    // The low half of the compression word selects the form and the high half carries flags. Bits
    // 31 and 16 are both set here so that the check on the frame's flags can show one cleared and
    // the other kept.
    Load(3, CHRCNTL_COMPRESSION_NONE | 0x80010000, RawPose(3, 5), 5, false, 2);
    const std::vector<u8> raw = RawPose(3, 5);
    // Bone 2 of frame 4 starts at 16 + (3 * 4 + 2) * 40 = 576. Its translation z follows 16 bytes
    // of rotation and 8 of x and y, hence + 24, and is stored big-endian.
    EXPECT_EQ(Zeph::Endian::big_get(raw.data() + 576 + 24, 4), std::bit_cast<u32>(2.0f * 10 + 4)) << "bone 2, frame 4";

    ChrCntl_AnimFrameRef* frame = Construct(4.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frame.transform[2].translation[2], 24.0f);
    EXPECT_EQ(frame->frame.transform[2].translation[3], 1.0f);
    EXPECT_EQ(frame->frame.transform[0].translation[1], 4.0f);
    EXPECT_TRUE(frame->sfRef.m_filter.Test(0));
    EXPECT_FALSE(frame->sfRef.m_filter.Test(1));
    EXPECT_EQ(frame->frame.transform[1].translation[0], 0.0f) << "identity";
    EXPECT_EQ(frame->frame.flags, 0x00010000u) << "bit 31 cleared for raw data";
    EXPECT_FALSE(frame->sfRef.m_filter.Test(kChrCntlGameMovementBit));

    AnimFrameCache& cache = *AnimFrameCache::GetSingletonPtr();
    const u32 hits = cache.m_NumCacheHits;
    // Raw data has whole frames only, so 4.5 resolves to data frame 4 and finds the entry made by
    // the first call. The stack is not reset, because both frames are compared below.
    ChrCntl_AnimFrameRef* again = Construct(4.5f, false);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, frame);
    EXPECT_EQ(cache.m_NumCacheHits, hits + 1);
    EXPECT_EQ(std::memcmp(again->frame.transform, frame->frame.transform, sizeof(ChrCntl_Transform) * 3), 0);

    ChrCntl_Transform bone{};
    // Decoding a single bone must reach the same sample as the full frame does. It returns its
    // output pointer on success and null on failure.
    ASSERT_EQ(ChrCntl_AnimFrame_ConstructBoneTransform(&bone, &view, Motion(), Character_GetSkeletonFilterById(character, 9), 2, 4.0f), &bone);
    EXPECT_EQ(bone.translation[2], 24.0f) << "the whole-frame layout";
}

// The filter cache's empty entries carry ids 0 and 0 too: a filter 0 on a skeleton named 0 is
// combined on first use and found on the next, never matched against an entry never filled.
TEST_F(FrameConstruction, FilterCacheMatchesOnlyFilledEntries) {
    // Id 0 is the one that collides with an unfilled entry; id 9 is the ordinary case and must
    // give the same counts.
    for (s32 id : {0, 9}) {
        SCOPED_TRACE(id);
        filterId = id;
        Load(3, CHRCNTL_COMPRESSION_NONE, RawPose(3, 10), 10);
        ASSERT_EQ(u32{character->skeletons.Get()[0].nameID}, 0u);
        SkeletonFilterCache& filters = *SkeletonFilterCache::GetSingletonPtr();
        const u32 hits = filters.m_NumCacheHits;
        // Two different frames are used so that the second cannot be answered from the frame cache
        // and has to look up the filter again.
        for (f32 t : {4.0f, 6.0f}) {
            ChrCntl_AnimFrameRef* frame = Construct(t);
            ASSERT_NE(frame, nullptr) << t;
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(frame->sfRef.m_filter.Test(i)) << t << " bone " << i;
                EXPECT_EQ(frame->frame.transform[i].translation[1], t) << t << " bone " << i;
                EXPECT_EQ(frame->frame.transform[i].translation[2], 10.0f * i + t) << t << " bone " << i;
            }
        }
        EXPECT_EQ(filters.m_NumCacheHits, hits + 1) << "the second frame finds the entry the first filled";
        // Restarts the runtime so that the next id's first frame again meets a filter cache
        // without its entry.
        Reset();
        ASSERT_TRUE(Zeph::CCT::Initialise(nullptr));
    }
}

// With the texture-coordinates-only flag nothing is decoded and every bone is the identity.
TEST_F(FrameConstruction, UvOnlyDecodesNothing) {
    Load(2, CHRCNTL_COMPRESSION_NONE, RawPose(2, 5), 5);
    // A decoded frame 3 would put 3 in translation y, so the 0 expected below shows that the data
    // was not read. The request count of 0 shows that the frame cache was not consulted either.
    view.flags = CHRCNTL_VIEWFLAG_UV_ONLY;
    ChrCntl_AnimFrameRef* frame = Construct(3.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frame.transform[1].translation[1], 0.0f);
    EXPECT_EQ(frame->frame.transform[1].rotation[3], 1.0f);
    EXPECT_FALSE(frame->sfRef.m_filter.Test(1));
    EXPECT_EQ(AnimFrameCache::GetSingletonPtr()->m_NumRequests, 0u);
}

// One pose authored raw, in Tricky and in Stannock gives the same frames; the curve codecs also
// agree between data frames, and read their blend shape after the bones.
TEST_F(FrameConstruction, ThreeFormsAgree) {
    struct Form {
        s32 compression;
        std::vector<u8> data;
    };
    const Form forms[] = {{CHRCNTL_COMPRESSION_NONE, RawPose(3, 6)},
                          {CHRCNTL_COMPRESSION_TRICKY, TrickyPose(3)},
                          {CHRCNTL_COMPRESSION_STANNOCK, StannockPose(3)}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.compression);
        Load(3, form.compression, form.data, 6);
        // The frame cache keeps whole frames: 3.5 is decoded before frame 3 is asked for.
        for (f32 t : {0.0f, 2.0f, 5.0f, 3.5f}) {
            if (t != std::trunc(t) && form.compression == CHRCNTL_COMPRESSION_NONE) {
                continue;  // raw data has whole frames only
            }
            ChrCntl_AnimFrameRef* frame = Construct(t);
            ASSERT_NE(frame, nullptr) << t;
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(frame->frame.transform[i].translation[0], float(i)) << t;
                EXPECT_FLOAT_EQ(frame->frame.transform[i].translation[1], t) << t;
                EXPECT_FLOAT_EQ(frame->frame.transform[i].translation[2], 10.0f * i + t) << t;
                EXPECT_FLOAT_EQ(frame->frame.transform[i].rotation[3], 1.0f) << t;
            }
            // The raw form stores bones only, so its blend shape weight stays 0, while both curve
            // poses end with a constant 0.25.
            const f32 weight = form.compression == CHRCNTL_COMPRESSION_NONE ? 0.0f : 0.25f;
            EXPECT_FLOAT_EQ(frame->frame.blendShapeWeight[0], weight);
        }
    }
}

// Damaged motion data gives no pose and no read outside the motion; a failed decode is not cached.
TEST_F(FrameConstruction, DamagedDataGivesNoPose) {
    struct Case {
        const char* what;
        s32 compression;
        std::vector<u8> data;
        s32 numFrames;
    };
    std::vector<u8> cutTricky = TrickyPose(3);
    cutTricky.resize(cutTricky.size() / 2);
    std::vector<u8> badStannock = StannockPose(3);
    // Overwrites the type byte of the first channel with one of the values that
    // DamagedChannelsFail lists as undefined.
    badStannock[0] = 19;
    const Case cases[] = {
        {"raw frames past the data", CHRCNTL_COMPRESSION_NONE, RawPose(3, 2), 6},
        {"raw bones past the header's count", CHRCNTL_COMPRESSION_NONE, RawPose(2, 6), 6},
        {"truncated Tricky stream", CHRCNTL_COMPRESSION_TRICKY, cutTricky, 6},
        {"invalid Stannock type", CHRCNTL_COMPRESSION_STANNOCK, badStannock, 6},
        {"unknown form", 9, RawPose(3, 6), 6},
    };
    for (const Case& c : cases) {
        Load(3, c.compression, c.data, c.numFrames);
        EXPECT_EQ(Construct(5.0f), nullptr) << c.what;
        // Asking for the same frame again would return a pose if the failed decode had left an
        // entry in the frame cache.
        EXPECT_EQ(Construct(5.0f), nullptr) << c.what << " (again)";
        EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 0) << c.what;
    }
}

// A motion of a codec with no decoder is reported once, when its bank is registered, and then gives
// no pose to frame construction and no grabbed frame: neither writes identities in its place.
TEST_F(FrameConstruction, UnknownCodecIsRefused) {
    for (s32 code : {2, 9}) {
        SCOPED_TRACE(code);
        // The capture has to exist before Load, because the line is reported while Load registers
        // the bank.
        Morwel::PlatformTraceCapture trace;
        Load(3, 0x00010000 | code, RawPose(3, 6), 6);
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("motion 77: its compression code " + std::to_string(code) + " is unknown")) << trace.Text();
        EXPECT_EQ(Construct(2.0f), nullptr);
        f32 matrices[3][4][4];
        // An identity matrix holds only 0 and 1, so a fill of 7 reveals a written identity as well
        // as a cleared matrix.
        for (auto& m : matrices) for (auto& row : m) for (f32& v : row) v = 7.0f;
        view.boneMatrices = matrices;
        EXPECT_FALSE(ChrCntl_Extensions_GrabFrame(&view, 2.0f, Testing::CctNameHash("Idle"), CHRCNTL_EXTENSIONS_GRAB_LOCAL));
        for (auto& m : matrices) for (auto& row : m) for (f32 v : row) ASSERT_EQ(v, 7.0f) << "nothing written";
        EXPECT_EQ(trace.Lines().size(), 1u) << "no further line per request: " << trace.Text();
        EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 0);
        // The matrices are local to this pass of the loop while the view lives on, so the pointer
        // is dropped before they go out of scope.
        view.boneMatrices = nullptr;
        Reset();
        ASSERT_TRUE(Zeph::CCT::Initialise(nullptr));
    }
    // The same bank with raw data grabs its frame.
    Load(3, CHRCNTL_COMPRESSION_NONE, RawPose(3, 6), 6);
    f32 matrices[3][4][4] = {};
    view.boneMatrices = matrices;
    EXPECT_TRUE(ChrCntl_Extensions_GrabFrame(&view, 2.0f, Testing::CctNameHash("Idle"), CHRCNTL_EXTENSIONS_GRAB_LOCAL));
    EXPECT_EQ(matrices[2][3][2], 22.0f) << "bone 2 of data frame 2";
}

// Frame numbers that do not fit a 32-bit data-frame number give no pose and a diagnostic.
TEST_F(FrameConstruction, FrameNumbersOutsideTheRangeGiveNoPose) {
    Load(2, CHRCNTL_COMPRESSION_NONE, RawPose(2, 10), 10);
    SkeletonFilterRef* filter = Character_GetSkeletonFilterById(character, 9);
    Morwel::PlatformTraceCapture trace;
    // Normalising has no lower bound, so the large negative values reach the range check
    // unchanged, and a NaN has no frame number at all. Both the whole-frame and the single-bone
    // path must refuse them.
    for (f32 frame : {-3.0e9f, std::nanf(""), -INFINITY}) {
        EXPECT_EQ(Construct(frame), nullptr) << frame;
        ChrCntl_Transform out;
        EXPECT_EQ(ChrCntl_AnimFrame_ConstructBoneTransform(&out, &view, Motion(), filter, 0, frame), nullptr) << frame;
    }
    EXPECT_TRUE(trace.Contains("outside the motion's range"));
    EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 0);
    // The upper end differs because normalising comes before the range check: 3.0e9 is first held
    // to the last frame, 9, which fits.
    ChrCntl_AnimFrameRef* high = Construct(3.0e9f);
    ASSERT_NE(high, nullptr) << "a huge frame of a motion that does not loop holds its last frame";
    EXPECT_EQ(high->frame.transform[0].translation[1], 9.0f);
}

}  // namespace
