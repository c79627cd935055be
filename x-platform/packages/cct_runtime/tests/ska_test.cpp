/*
 * Builds SKA motion blocks with a writer, decodes them through the runtime and compares the poses
 * with worked-out values. The first test checks the low-level readers for codes, frame offsets and
 * mask entries on hand-made bytes. The others go through a fixture: Load puts a block into a
 * motion bank in console memory and registers it with a new character, then Construct decodes one
 * frame into the blend stack. Load must run first, because Motion and Construct read the bank,
 * character and view it sets. The last tests cover the in-place preparation done at registration
 * and blocks that are damaged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "Ska/Ska.h"
#include "cct_fixture.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlMotion.h"
#include "kettra_rt_math.h"
#include "testing/motion_writers.h"
#include "testing/ska_writer.h"

namespace {

using namespace Zeph::CCT;
using Testing::SkaBone;
using Testing::SkaWriter;
using Rot = SkaBone::Rotation;
using Trans = SkaBone::Translation;
using Gen = SkaWriter::Generation;

// Converts the 16-bit angle units of the motion data to radians: 65,536 units are one full turn,
// so 4000 units are about 0.3835 radians.
constexpr f32 kK = 6.2831853f / 65536.0f;

// Gives the quaternion expected for three stored angles. The stored order is not the builder's
// order: angle 1 goes first, angle 2 second and angle 0 last, each negated. It uses the runtime's
// own builder, so a comparison against it checks which angles were decoded, not the conversion
// itself.
std::array<f32, 4> EulerQuat(u32 a0, u32 a1, u32 a2) {
    std::array<f32, 4> q{};
    Quat_BuildFromEulerAnglesPYR(-kK * f32(a1), -kK * f32(a2), -kK * f32(a0), q.data());
    return q;
}

// [SECTION] Codes and tables

TEST(SkaCodes, PrefixesPayloadsAndFrameOffsets) {
    // 00 0000 1111 1111, then 11: 255 and 0.
    const std::vector<u8> codes = {0x03, 0xFF};
    // The two bytes hold exactly 16 bits: a 2-bit prefix with 12 payload bits, then the bare
    // prefix 11, which has no payload and means 0. Nothing is left for a third read.
    Ska::CodeReader reader(MotionReader(codes.data(), 2));
    EXPECT_EQ(reader.Next(), 255u);
    EXPECT_EQ(reader.Next(), 0u);
    EXPECT_TRUE(reader.Ok());
    // A read past the end gives 0, which is also a valid code, so only Ok() tells the two apart.
    EXPECT_EQ(reader.Next(), 0u) << "past the end";
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(Testing::SkaCodes({3}), (std::vector<u8>{0x8C})) << "10 0011";
    // The writer picks the shortest form that fits: 255 takes the 8-bit payload here, although the
    // reader above also accepts it in the 12-bit form. Unused low bits of the last byte are zero.
    EXPECT_EQ(Testing::SkaCodes({255, 0}), (std::vector<u8>{0x7F, 0xF0})) << "01 1111 1111, then 11";
    // 00 1111 1111 1111, 01 0001 0000, 10 1111: read back across byte boundaries.
    const std::vector<u8> mixed = Testing::SkaCodes({4095, 16, 15});
    // The three codes take 14, 10 and 6 bits, 30 in all, so two zero bits fill the last byte. The
    // values sit at the edges of the forms: 15 is the largest 4-bit payload, 16 the first to need
    // 8 bits and 4095 the largest 12-bit one.
    EXPECT_EQ(mixed, (std::vector<u8>{0x3F, 0xFD, 0x10, 0xBC}));
    Ska::CodeReader across(MotionReader(mixed.data(), u32(mixed.size())));
    EXPECT_EQ(across.Next(), 4095u);
    EXPECT_EQ(across.Next(), 16u);
    EXPECT_EQ(across.Next(), 15u);

    // o[0] = 40 is a pitch: frame 3 at 3 x 40 + (-2).
    const std::vector<u8> pitched = {0, 40, 0, 7, 0, 9, 0xFF, 0xFE};
    EXPECT_EQ(Ska::PitchedFrameOffset(MotionReader(pitched.data(), 8), 3), 118);
    // Frame 0 gives 0, not 40: in a pitched table the first word is the pitch itself, and the
    // first frame starts at the beginning of the codes.
    EXPECT_EQ(Ska::PitchedFrameOffset(MotionReader(pitched.data(), 8), 0), 0);
    // A first word of 0 marks a plain table, whose entries are the offsets themselves: 0, 12 and
    // 30 for frames 0 to 2.
    const std::vector<u8> plain = {0, 0, 0, 12, 0, 30};
    EXPECT_EQ(Ska::PitchedFrameOffset(MotionReader(plain.data(), 6), 2), 30);
    EXPECT_EQ(Ska::PitchedFrameOffset(MotionReader(plain.data(), 6), 3), -1) << "past the table";

    // Mask entries count from the least significant bits of big-endian words.
    const std::vector<u8> mask = {0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x00};
    MotionReader m(mask.data(), 8);
    // The low byte 0x1B is 00 01 10 11 in binary, so the 2-bit entries read from the right are 3,
    // 2, 1, 0. Read as 4-bit entries the same byte gives 11, then 1.
    EXPECT_EQ(Ska::MaskEntry(m, 0, 2), 3);
    EXPECT_EQ(Ska::MaskEntry(m, 1, 2), 2);
    EXPECT_EQ(Ska::MaskEntry(m, 2, 2), 1);
    EXPECT_EQ(Ska::MaskEntry(m, 1, 4), 1);
    // Eight 4-bit entries fill a word, so entry 8 is the lowest one of the second word.
    EXPECT_EQ(Ska::MaskEntry(m, 8, 4), 0);
    EXPECT_TRUE(m.Ok());
    // Two words hold 32 entries of 2 bits, numbered 0 to 31. Entry 32 gives -1, which no real
    // entry can be, and leaves the reader in its failed state.
    EXPECT_EQ(Ska::MaskEntry(m, 32, 2), -1);
    EXPECT_FALSE(m.Ok());
}

// [SECTION] Decoding through frame construction

class SkaMotion : public CctTest::Runtime {
protected:
    // A character of `bones` animated bones (version 26 with two blend shapes) and a bank holding the
    // one motion, registered; `shift` bytes of console memory before the bank move its data off the
    // 16-byte grid (`padding` zero bytes in front of the block put it back on the grid).
    bool Load(int bones, const std::vector<u8>& block, s32 numFrames, s32 compression = CHRCNTL_COMPRESSION_SKA,
              u32 shift = 0, u32 padding = 0) {
        Testing::CharacterDesc desc = CctTest::SimpleCharacter(0xC1, bones);
        desc.version = 26;
        desc.blendShapes = {"smile", "blink"};
        // Filter 9 is the one Construct and the single-bone tests look up by id.
        desc.filters = {{9, bones, {}}};
        character = LoadCharacter(desc);
        Testing::MotionBankDesc bankDesc = CctTest::SimpleBank(0xC1, {"Idle"}, 0);
        Testing::CctMotionDesc motion;
        // The id shows up in the registration diagnostic, which the damaged-data test matches as
        // "motion 5".
        motion.id = 5;
        motion.numFrames = numFrames;
        motion.compression = compression;
        motion.data = std::vector<u8>(padding, 0);
        motion.data.insert(motion.data.end(), block.begin(), block.end());
        bankDesc.motions.push_back(motion);
        Testing::MotionBankWriter writer(bankDesc);
        const std::vector<u8> blob = writer.Build();
        // The shift bytes lie in front of the bank and are not part of it: the bank pointer skips
        // them, and the size handed to the hook-up is that of the blob alone.
        std::vector<u8> placed(shift, 0);
        placed.insert(placed.end(), blob.begin(), blob.end());
        bank = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(Place(placed) + shift);
        EXPECT_EQ(ChrCntl_Motion_HookUpBankPointers(bank, u32(blob.size())), 1);
        // A test may call Load several times, so the view starts from zero each time and no flag
        // or count from an earlier motion carries over.
        view = ChrCntl_AnimViewInfo_s{};
        view.character = character;
        view.numBlendShapes = 2;
        return Character_RegisterMotionBank(bank, character);
    }
    ChrCntl_MotionRef_s* Motion() { return bank->motions.Get()[0].Get(); }
    // Decodes one frame into a blend stack that has just been reset. A loop can therefore call it
    // any number of times without using up the stack, but the frame from the previous call is
    // given up and its pointer must not be used afterwards. Returns null when the motion gives no
    // pose.
    ChrCntl_AnimFrameRef* Construct(f32 frame) {
        ChrCntl_AnimFrame_ResetBlendStack();
        return ChrCntl_AnimFrame_ConstructFrame(&view, Motion(), Character_GetSkeletonFilterById(character, 9),
                                                character->skeletons.Get(), frame, nullptr);
    }

    // Null until Load has run; each Load replaces the character, the bank and the view together.
    ChrCntl_ChrInfo_s* character = nullptr;
    ChrCntl_MotionBankHeader_s* bank = nullptr;
    ChrCntl_AnimViewInfo_s view{};
};

// Compares component by component, so the sign matters: q and -q are the same rotation but do not
// match here.
void ExpectQuat(const f32* actual, const std::array<f32, 4>& expected, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], 1e-6f) << what << " component " << c;
}

// Older generation: an 8-bit bone of mode 2 changes angle 2 only (300 - 16 x 5); a static bone;
// an 8-bit translation in mode 0 adds (0, 128, 255) / 1024 to its base; scale data is passed over.
TEST_F(SkaMotion, OlderGenerationKinds) {
    SkaBone delta8;
    delta8.rotation = Rot::Euler8;
    delta8.rotationMask = 2;
    delta8.rotationBase = {100, 200, 300};
    delta8.rotationFrames = {{0}, {5}};
    delta8.translation = Trans::Bits8;
    delta8.translationBase = {1, 2, 3};
    delta8.translationFrames = {{0, 0, 0}, {0, 128, 255}};
    delta8.scale = SkaBone::Scale::Bits16;
    delta8.scaleMode = 1;
    delta8.scaleBase = {1024, 1024, 1024};
    delta8.scaleFrames = {{5}, {6}};
    // No frame lists are given for this bone: its rotation and translation are the base values at
    // every frame.
    SkaBone fixed;
    fixed.rotation = Rot::StaticEuler;
    fixed.rotationBase = {4000, 0, 0};
    fixed.translationBase = {7, 8, 9};
    // Here the 16-bit frame values replace the angle instead of being subtracted from the base.
    // Mode 3 selects angle 1, so 20 becomes 50 at frame 1 while 10 and 30 stay. Translation mode 2
    // selects y alone: 1 + 2048 / 1024 = 3.
    SkaBone values16;
    values16.rotation = Rot::Euler16;
    values16.rotationMask = 3;
    values16.rotationBase = {10, 20, 30};
    values16.rotationFrames = {{40}, {50}};
    values16.translation = Trans::Bits16;
    values16.translationMode = 2;
    values16.translationBase = {1, 1, 1};
    values16.translationFrames = {{0}, {2048}};
    SkaWriter writer(Gen::Older, 2);
    writer.Bone(delta8).Bone(fixed).Bone(values16);
    ASSERT_TRUE(Load(3, writer.Build(), 2));

    ChrCntl_AnimFrameRef* frame = Construct(1.0f);
    ASSERT_NE(frame, nullptr);
    const ChrCntl_Transform* t = frame->frame.transform;
    ExpectQuat(t[0].rotation, EulerQuat(100, 200, 220), "8-bit");
    EXPECT_FLOAT_EQ(t[0].translation[0], 1.0f);
    EXPECT_FLOAT_EQ(t[0].translation[1], 2.125f);
    EXPECT_FLOAT_EQ(t[0].translation[2], 3.2490234f);
    EXPECT_EQ(t[0].translation[3], 1.0f);
    ExpectQuat(t[1].rotation, EulerQuat(4000, 0, 0), "static");
    EXPECT_EQ(t[1].translation[2], 9.0f);
    ExpectQuat(t[2].rotation, EulerQuat(10, 50, 30), "16-bit values");
    EXPECT_FLOAT_EQ(t[2].translation[1], 3.0f);
    EXPECT_FLOAT_EQ(t[2].translation[0], 1.0f);

    // A single bone walks past the bones before it in the stream.
    ChrCntl_Transform bone{};
    ASSERT_EQ(ChrCntl_AnimFrame_ConstructBoneTransform(&bone, &view, Motion(), Character_GetSkeletonFilterById(character, 9),
                                                       2, 1.0f),
              &bone);
    // The match is exact to the bit, so the single-bone path has to do the same arithmetic as the
    // whole-frame path, down to the fourth translation component.
    EXPECT_EQ(std::memcmp(&bone, &t[2], sizeof bone), 0);
}

// Newer generation: every rotation kind, translations without data, scale passed over in every form.
TEST_F(SkaMotion, NewerGenerationKinds) {
    std::vector<SkaBone> bones(7);
    bones[0].rotation = Rot::EulerCoded;  // mask 1: angle 0 is base - 16 code
    bones[0].rotationMask = 1;
    bones[0].rotationBase = {1000, 2000, 3000};
    bones[0].rotationFrames = {{0}, {3}};
    bones[0].scale = SkaBone::Scale::Coded;
    bones[0].scaleFrames = {{1, 2, 3}, {4, 5, 6}};
    bones[1].rotation = Rot::Quat16;  // x and w deltas
    // For quaternions the mask is a set of component bits, 1 for x, 2 for y, 4 for z and 8 for w,
    // so 9 means x and w. For Euler angles it is a mode number instead: 1 is angle 0, 2 is angle 2
    // and 3 is angle 1.
    bones[1].rotationMask = 9;
    bones[1].rotationBase = {0, 100, 200, 4000};
    bones[1].rotationFrames = {{0, 0}, {40, 96}};
    bones[1].translation = Trans::None;
    bones[1].scale = SkaBone::Scale::Bits16;
    bones[1].scaleMode = 0;
    bones[1].scaleFrames = {{1, 2, 3}, {4, 5, 6}};
    bones[2].rotation = Rot::FrameQuat;
    // This kind has no base: each frame stores the whole quaternion as signed 16-bit values over
    // 4096, so -2048 is -0.5.
    bones[2].rotationFrames = {{0, 0, 0, 4096}, {u32(-2048) & 0xFFFF, 0, 0, 2048}};
    bones[2].translation = Trans::Float;
    bones[2].floatFrames = {{0, 0, 0}, {-1.5f, 2.5f, 0.25f}};
    bones[3].rotation = Rot::QuatCoded512;  // all four components
    bones[3].rotationBase = {0, 0, 0, 4096};
    // The divisor 512 applies to the codes only; the base is still over 4096. At frame 1, x is 256
    // / 512 = 0.5 and w is 4096 / 4096 + 4095 / 512, about 9. The expected value keeps that
    // length, so the decoder must not normalise the result.
    bones[3].rotationFrames = {{0, 0, 0, 0}, {256, 0, 0, 4095}};
    bones[4].rotation = Rot::QuatCoded2048;  // z only
    bones[4].rotationMask = 4;
    bones[4].rotationBase = {4096, 0, 0, 0};
    bones[4].rotationFrames = {{0}, {1024}};
    bones[4].scale = SkaBone::Scale::Static;
    bones[5].rotation = Rot::QuatCoded4096;
    bones[5].rotationMask = 2;
    bones[5].rotationFrames = {{0}, {4095}};
    bones[5].translation = Trans::Bits16;
    bones[5].translationMode = 3;
    bones[5].translationBase = {1, 2, 3};
    // Mode 3 selects z: 3 + 512 / 1024 = 3.5, with x and y left at their base.
    bones[5].translationFrames = {{0}, {512}};
    bones[6].rotation = Rot::StaticQuat;
    bones[6].rotationBase = {0, 2048, 0, 2048};
    bones[6].translationBase = {6, 6, 6};
    SkaWriter writer(Gen::Newer, 2);
    for (const SkaBone& b : bones) writer.Bone(b);
    ASSERT_TRUE(Load(7, writer.Build(), 2));

    ChrCntl_AnimFrameRef* frame = Construct(1.0f);
    ASSERT_NE(frame, nullptr);
    const ChrCntl_Transform* t = frame->frame.transform;
    ExpectQuat(t[0].rotation, EulerQuat(1000 - 48, 2000, 3000), "Euler coded");
    ExpectQuat(t[1].rotation, {40.0f / 4096, 100.0f / 4096, 200.0f / 4096, (4000.0f + 96.0f) / 4096}, "16-bit deltas");
    EXPECT_EQ(t[1].translation[0], 0.0f) << "no translation data";
    EXPECT_EQ(t[1].translation[3], 1.0f);
    ExpectQuat(t[2].rotation, {-0.5f, 0.0f, 0.0f, 0.5f}, "per-frame");
    EXPECT_EQ(t[2].translation[0], -1.5f);
    EXPECT_EQ(t[2].translation[2], 0.25f);
    ExpectQuat(t[3].rotation, {0.5f, 0.0f, 0.0f, 1.0f + 4095.0f / 512}, "coded / 512");
    ExpectQuat(t[4].rotation, {1.0f, 0.0f, 0.5f, 0.0f}, "coded / 2048");
    ExpectQuat(t[5].rotation, {0.0f, 4095.0f / 4096, 0.0f, 0.0f}, "coded / 4096");
    EXPECT_FLOAT_EQ(t[5].translation[2], 3.5f);
    EXPECT_EQ(t[5].translation[1], 2.0f);
    ExpectQuat(t[6].rotation, {0.0f, 0.5f, 0.0f, 0.5f}, "static");
    EXPECT_EQ(t[6].translation[1], 6.0f);

    ChrCntl_Transform bone{};
    // Bone 6 is the last, so the walk has to step over each of the other kinds, with their
    // translations and scales, to find its data.
    ASSERT_NE(ChrCntl_AnimFrame_ConstructBoneTransform(&bone, &view, Motion(), Character_GetSkeletonFilterById(character, 9),
                                                       6, 1.0f),
              nullptr);
    EXPECT_EQ(std::memcmp(&bone, &t[6], sizeof bone), 0);
}

// Blend-shape tracks land on the character's shape of the same name hash: a keyed track (0, then
// step 10 to 127) is 0.5 at frame 5 and holds 1.0 at frame 20; a track without a hash is dropped.
TEST_F(SkaMotion, BlendShapesByNameHash) {
    SkaWriter writer(Gen::Newer, 21);
    SkaBone bone;
    bone.rotation = Rot::StaticEuler;
    writer.Bone(bone);
    writer.BlendShape({1, 0, std::vector<u8>(21, 127)});
    // The bytes are a start value, then a step and the value reached after it: 0 rises to 127 over
    // 10 frames. Frame 5 is halfway, 63.5 / 127 = 0.5, and from frame 10 on the weight stays at 1.
    writer.BlendShape({2, Testing::CctNameHash("blink"), {0, 10, 127}});
    std::vector<u8> perFrame(21);
    // At frame 20 this track would be 120 / 127, so the zero expected for shape 0 shows that it
    // was not read. The view asks for two shapes, and the dropped track counts as one of them.
    for (int f = 0; f < 21; ++f) perFrame[f] = u8(f * 6);
    writer.BlendShape({3, Testing::CctNameHash("smile"), perFrame});
    ASSERT_TRUE(Load(1, writer.Build(), 21));
    // Frame 0 comes last on purpose of order: the weight must return to 0 after the 1.0 of frame
    // 20, so nothing may be left over from the pose before.
    for (f32 f : {5.0f, 20.0f, 0.0f}) {
        ChrCntl_AnimFrameRef* frame = Construct(f);
        ASSERT_NE(frame, nullptr);
        EXPECT_FLOAT_EQ(frame->frame.blendShapeWeight[1], f == 5.0f ? 0.5f : (f == 20.0f ? 1.0f : 0.0f)) << f;
        EXPECT_FLOAT_EQ(frame->frame.blendShapeWeight[0], 0.0f) << "the third track is never reached for two shapes";
    }
    // Texture coordinates only: no bone and no blend shape is decoded.
    view.flags = CHRCNTL_VIEWFLAG_UV_ONLY;
    view.m_NumAnimatedUVs = 1;
    ChrCntl_AnimFrameRef* frame = Construct(5.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frame.blendShapeWeight[1], 0.0f);
    EXPECT_EQ(frame->frame.transform[0].rotation[3], 1.0f);
    // The clear presence bit is what tells a bone that was not decoded from one decoded to an
    // identity rotation.
    EXPECT_FALSE(frame->sfRef.m_filter.Test(0));
}

// One pose in raw transforms and in both SKA generations gives the same frames at whole and
// fractional frame numbers. Bone i of frame f: angles (1000 + 320 f, 2000 + 500 i, 3000 + 160 f)
// for bone 0, (500, 700 - 32 f, 900) for bone 1, constant (4000, 10, 20) for bone 2; translation
// (i, f / 64, 10 i + f / 128).
TEST_F(SkaMotion, SameFramesAsRaw) {
    constexpr int kBones = 3;
    constexpr int kFrames = 6;
    const auto angles = [](int i, int f) -> std::array<u32, 3> {
        if (i == 0) return {u32(1000 + 320 * f), 2000, u32(3000 + 160 * f)};
        if (i == 1) return {500, u32(700 - 32 * f), 900};
        return {4000, 10, 20};
    };
    const auto translation = [](int i, int f) -> std::array<f32, 3> {
        return {f32(i), f32(f) / 64.0f, 10.0f * f32(i) + f32(f) / 128.0f};
    };
    Testing::RawMotionWriter raw(kBones);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<Testing::RawBone> bones;
        for (int i = 0; i < kBones; ++i) {
            const auto a = angles(i, f);
            const auto q = EulerQuat(a[0], a[1], a[2]);
            bones.push_back({{q[0], q[1], q[2], q[3]}, translation(i, f)});
        }
        raw.Frame(bones);
    }
    // Older: 16-bit values, 8-bit deltas of angle 1 (mode 3), static; float, 16-bit and 8-bit translations.
    SkaBone o0{.rotation = Rot::Euler16, .translation = Trans::Float};
    SkaBone o1{.rotation = Rot::Euler8, .rotationMask = 3, .rotationBase = {500, 700, 900}, .translation = Trans::Bits16,
               .translationBase = {1, 0, 10}};
    SkaBone o2{.rotation = Rot::StaticEuler, .rotationBase = {4000, 10, 20}, .translation = Trans::Bits8,
               .translationBase = {2, 0, 20}};
    // Newer: coded angles (base - 16 code), coded angle 1 (mask 3), static; float, 8-bit and 16-bit.
    SkaBone n0{.rotation = Rot::EulerCoded, .rotationBase = {2600, 2000, 3800}, .translation = Trans::Float};
    SkaBone n1{.rotation = Rot::EulerCoded, .rotationMask = 3, .rotationBase = {500, 700, 900}, .translation = Trans::Bits8,
               .translationBase = {1, 0, 10}};
    SkaBone n2{.rotation = Rot::StaticEuler, .rotationBase = {4000, 10, 20}, .translation = Trans::Bits16,
               .translationBase = {2, 0, 20}};
    for (int f = 0; f < kFrames; ++f) {
        const auto a = angles(0, f);
        o0.rotationFrames.push_back({a[0], a[1], a[2]});
        o0.floatFrames.push_back(translation(0, f));
        n0.rotationFrames.push_back({(2600 - a[0]) / 16, 0, (3800 - a[2]) / 16});
        n0.floatFrames.push_back(translation(0, f));
        // Angle 1 falls by 32 units a frame, which is two steps of 16, so the code is 2 f in both
        // generations.
        o1.rotationFrames.push_back({u32(2 * f)});
        n1.rotationFrames.push_back({u32(2 * f)});
        // Translation steps are 1/1024: 16 f / 1024 = f / 64 and 8 f / 1024 = f / 128. The largest
        // value, 80 at frame 5, also fits the 8-bit form.
        for (SkaBone* b : {&o1, &o2, &n1, &n2}) b->translationFrames.push_back({0, u32(16 * f), u32(8 * f)});
    }
    SkaWriter older(Gen::Older, kFrames);
    older.Bone(o0).Bone(o1).Bone(o2);
    SkaWriter newer(Gen::Newer, kFrames);
    newer.Bone(n0).Bone(n1).Bone(n2).PitchedCodeOffsets(3);
    struct Form {
        const char* name;
        s32 compression;
        std::vector<u8> data;
    };
    const Form forms[] = {{"raw", CHRCNTL_COMPRESSION_NONE, raw.Build()},
                          {"older SKA", CHRCNTL_COMPRESSION_SKA, older.Build()},
                          {"newer SKA", CHRCNTL_COMPRESSION_SKA, newer.Build()}};
    std::vector<std::vector<ChrCntl_Transform>> results;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_TRUE(Load(kBones, form.data, kFrames, form.compression));
        for (f32 t : {0.0f, 2.0f, 5.0f, 3.5f, 40.0f}) {
            ChrCntl_AnimFrameRef* frame = Construct(t);
            ASSERT_NE(frame, nullptr) << t;
            // A fractional time takes the frame below it without blending, so 3.5 gives frame 3. A
            // time past the end, such as 40, holds the last frame, 5.
            const int f = t > 5.0f ? 5 : int(t);
            for (int i = 0; i < kBones; ++i) {
                const auto a = angles(i, f);
                ExpectQuat(frame->frame.transform[i].rotation, EulerQuat(a[0], a[1], a[2]), form.name);
                for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(frame->frame.transform[i].translation[c], translation(i, f)[c]) << t;
                EXPECT_TRUE(frame->sfRef.m_filter.Test(i));
            }
        }
    }
}

// Registration prepares the block once in place: its section offsets replace the pointer words, and
// the motion's readable data shrinks to the block. The block starts on a 16-byte console address even
// when the bank does not.
TEST_F(SkaMotion, RegistrationPreparesTheBlock) {
    SkaBone bone{.rotation = Rot::StaticEuler, .rotationBase = {4000, 0, 0}, .translationBase = {1, 2, 3}};
    SkaWriter writer(Gen::Older, 1);
    writer.Bone(bone);
    const std::vector<u8> block = writer.Build();
    // A shift of 4 and a padding of 12 make 16, so the bank lies off the grid while the block lies
    // on it.
    ASSERT_TRUE(Load(1, block, 1, CHRCNTL_COMPRESSION_SKA, 4, 12));
    const u8* data = ChrCntl_Motion_Data(Motion());
    ASSERT_NE(data, nullptr);
    // The padding counts as part of the motion's data, so the readable size is the 12 zero bytes
    // plus the block.
    EXPECT_EQ(ChrCntl_Motion_DataSize(Motion()), 12u + block.size());
    const u8* header = data + 12;
    EXPECT_EQ(Zeph::Endian::big_get(header + Ska::kOldPointerWords + 4 * Ska::kOldStaticR, 4),
              writer.Layout().at("staticR"));
    EXPECT_EQ(Zeph::Endian::big_get(header + Ska::kOldPointerWords + 4 * Ska::kOldMask16R, 4), 0u) << "no 16-bit bones";
    // The word one past the last section holds the end of the block, which serves as its total
    // size.
    EXPECT_EQ(Zeph::Endian::big_get(header + Ska::kOldPointerWords + 4 * Ska::kOldSectionCount, 4), block.size());
    ChrCntl_AnimFrameRef* frame = Construct(0.0f);
    ASSERT_NE(frame, nullptr);
    ExpectQuat(frame->frame.transform[0].rotation, EulerQuat(4000, 0, 0), "after the alignment");
    EXPECT_EQ(frame->frame.transform[0].translation[1], 2.0f);

    // Loading from memory directly: the older block's own total, and the newer block's shared buffer.
    u8* copy = Place(block);
    s32 total = 0;
    EXPECT_EQ(SKA_LoadFromMem(copy, u32(block.size()), &total, 16, nullptr), block.size());
    EXPECT_EQ(total, s32(block.size()));
    const std::vector<u8> newer = SkaWriter(Gen::Newer, 1).Bone(bone).Build();
    u8* newerCopy = Place(newer);
    const u8* shared = Place({1, 2, 3, 4});
    EXPECT_EQ(SKA_LoadFromMem(newerCopy, u32(newer.size()), &total, 16, shared), newer.size());
    // The newer form keeps the console address of the shared buffer in its first pointer word, not
    // a host pointer.
    EXPECT_EQ(Zeph::Endian::big_get(newerCopy + Ska::kNewPointerWords, 4), Platform::ToConsoleAddress(shared));
    EXPECT_EQ(SKA_LoadFromMem(newerCopy, u32(newer.size()) - 1, nullptr, 16, shared), 0u) << "one byte short";

    // Registering again (another character) leaves the prepared block as it is.
    const std::vector<u8> prepared(data, data + ChrCntl_Motion_DataSize(Motion()));
    ChrCntl_ChrInfo_s* second = LoadCharacter(CctTest::SimpleCharacter(0xC1, 1));
    ASSERT_TRUE(Character_RegisterMotionBank(bank, second));
    EXPECT_EQ(std::memcmp(prepared.data(), data, prepared.size()), 0);
}

// Damaged SKA data: a block that does not fit in its motion is refused at registration with one
// diagnostic; data damaged past that gives no pose. Neither reads outside the motion.
TEST_F(SkaMotion, DamagedDataGivesNoPose) {
    SkaBone coded{.rotation = Rot::EulerCoded, .rotationBase = {100, 100, 100}, .rotationFrames = {{1, 2, 3}, {4, 5, 6}}};
    SkaBone frameQuat{.rotation = Rot::FrameQuat, .rotationFrames = {{0, 0, 0, 4096}, {0, 0, 0, 4096}}};
    SkaWriter newer(Gen::Newer, 2);
    newer.Bone(coded).Bone(frameQuat).BlendShape({2, Testing::CctNameHash("smile"), {0, 1, 127}});
    const std::vector<u8> good = newer.Build();
    const auto& at = newer.Layout();
    SkaBone delta{.rotation = Rot::Euler16, .rotationFrames = {{1, 2, 3}, {4, 5, 6}}};
    SkaWriter olderWriter(Gen::Older, 2);
    olderWriter.Bone(delta).Bone(delta);
    const std::vector<u8> older = olderWriter.Build();

    // Takes the bytes by value, so each case damages its own copy and the undamaged blocks stay
    // usable for the next one.
    const auto patched = [](std::vector<u8> bytes, std::size_t offset, u32 value, int width) {
        Zeph::Endian::big_put(bytes.data() + offset, value, width);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<u8> data;
        bool refused;
        bool boneReadable = false;  // the damage lies past the bones
    };
    // The bank's own records follow the motion's data: a cut must leave more than those bytes short.
    SkaBone long4{.rotation = Rot::FrameQuat, .rotationFrames = std::vector<std::vector<u32>>(400, {0, 0, 0, 4096})};
    SkaWriter longWriter(Gen::Newer, 400);
    longWriter.Bone(long4).Bone(long4);
    // Two bones of 400 frames at 8 bytes each make 6,400 bytes of rotations, so halving the block
    // removes over 3,000 bytes, far more than the bank records behind it could make up for.
    std::vector<u8> cut = longWriter.Build();
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"truncated block", cut, true},
        {"oversized static translations (older)", patched(older, 68, 0x7FFFFF00, 4), true},
        {"negative mask pad (older)", patched(older, 124, 0xFFFFFFF0, 4), true},
        {"bone records larger than the block", patched(good, 30, 0xFFF0, 2), true},
        {"oversized code section", patched(good, 44, 0x4000, 2), true},
        {"fewer bone records than the stream's bones", patched(good, 28, 1, 2), false},
        {"no 4-bit mask entries for animated rotations", patched(good, 46, 0, 2), false},
        {"code offset past the codes", patched(good, at.at("rotOffsets") + 2, 0x0400, 2), false},
        {"fewer data frames than the motion", patched(good, 40, 1, 2), false},
        {"blend-shape record of an unknown type", patched(good, at.at("blend"), 9, 1), false, true},
        {"blend-shape offsets out of order", patched(good, at.at("blendOffsets"), 0x00FF, 2), false, true},
        {"older 16-bit frames cut short", patched(older, 48, 6, 4), false},
        {"older fewer 16-bit bones than the stream has", patched(older, 10, 1, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture has to be in place before Load, since the diagnostic is written during
        // registration.
        Morwel::PlatformTraceCapture capture;
        // Registration succeeds even when the block is refused: only the motion goes without a
        // pose, not the whole bank.
        ASSERT_TRUE(Load(2, c.data, 2));
        EXPECT_EQ(capture.Contains("motion 5: its SKA data does not fit"), c.refused);
        EXPECT_EQ(Construct(1.0f), nullptr);
        EXPECT_EQ(Construct(1.0f), nullptr) << "again";
        ChrCntl_Transform bone{};
        EXPECT_EQ(ChrCntl_AnimFrame_ConstructBoneTransform(&bone, &view, Motion(), Character_GetSkeletonFilterById(character, 9),
                                                           1, 1.0f) != nullptr,
                  c.boneReadable);
        // Construct takes a frame from the stack before the decoding fails, so a count of 0 shows
        // that the failure path gave it back.
        EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 0);
    }
    // The control case: the same block without a patch decodes, so the failures of its patched
    // copies come from the damage alone.
    ASSERT_TRUE(Load(2, good, 2));
    EXPECT_NE(Construct(1.0f), nullptr) << "the undamaged block decodes";
}

}  // namespace
