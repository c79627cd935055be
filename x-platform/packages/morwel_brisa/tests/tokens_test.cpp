// Member tokens: every table's members inside their records in both layouts, lookups by name, the
// member arithmetic, text, byte order and channels.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>

#include "BrisaRecords.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTokenTables.h"
#include "Common/KeyTables.h"
#include "testing/budget_allocator.h"

namespace {

// Checks that member tokens, which tie a name to a member's type and to its place in the file and
// in memory, find, write, print and combine members as expected. The fixture prepares the shared
// global tables before each test. Tests on real tables look tokens up by name, while the
// arithmetic tests build loose tokens over a local Sample record, so that a member kind can be
// tried without a table. Text goes through a parser object: Parse takes one argument line, then
// MemberBuild writes the member it names into a record. One test also starts the global small
// allocator and has to shut it down again.
class Tokens : public ::testing::Test {
protected:
    void SetUp() override { BrisaPrepareTables(); }
};

// The record each table describes, by the sizes of both layouts.
struct RecordSizes {
    // Number of members the table must report through GetCount.
    u32 count;
    // Bytes the record takes in the file layout; written as literals because no C++ type here has
    // that layout.
    u32 fileSize;
    // Bytes of the C++ struct, taken with sizeof so that it follows the platform's pointer size
    // and padding.
    u32 nativeSize;
};

TEST_F(Tokens, EveryTableHasItsMembersInsideTheRecordInBothLayouts) {
    // Keyed by the name the registry reports, so the order of tables in the registry does not
    // matter. A table that gains or loses a member needs its count changed here, and its file size
    // too if the record grows.
    const std::map<std::string, RecordSizes> expected = {
        {"gBrisaParticleParserDesTokenTable", {23, 92, sizeof(cParticleDescriptor)}},
        {"gBrisaParticleParserBehTokenTable", {83, 1184, sizeof(cParticleBehaviour)}},
        {"gBrisaParticleParserMatTokenTable", {43, 160, sizeof(cParticleMaterial)}},
        {"gBrisaParticleParserWaveTokenTable", {13, 56, sizeof(cParticleWaveForm)}},
        {"gBrisaForceParserTokenTable", {1, 32, sizeof(cParticleForce)}},
        {"gBrisaGeomParserEffTokenTable", {1, 24, sizeof(cBrisaGeomEffect)}},
        {"gBrisaGeomParserDesTokenTable", {176, 960, sizeof(cBrisaGeomDescriptor)}},
        {"gBrisaGeomPluginCubeTokenTable", {3, 16, sizeof(cBrisaGeomBehaviourCube)}},
        {"gBrisaGeomPluginCylinderTokenTable", {4, 20, sizeof(cBrisaGeomBehaviourCylinder)}},
        {"gBrisaGeomPluginQuadTokenTable", {4, 20, sizeof(cBrisaGeomBehaviourQuad)}},
        {"gBrisaGeomPluginSplineTokenTable", {3, 16, sizeof(cBrisaGeomBehaviourSpline)}},
        {"gBrisaGeomPluginSphereTokenTable", {7, 32, sizeof(cBrisaGeomBehaviourSphere)}},
        {"gBrisaLightParserDesTokenTable", {13, 176, sizeof(cBrisaLightDescriptor)}},
        {"gBrisaLightBehaviourTokenTable", {19, 112, sizeof(cBrisaLightBehaviour)}},
        {"gBrisaPostProParserEffTokenTable", {1, 24, sizeof(cBrisaPostProEffect)}},
        {"gBrisaPostProParserDesTokenTable", {12, 76, sizeof(cBrisaPostProDescriptor)}},
        {"gBrisaPostProPluginBloomTokenTable", {21, 96, sizeof(cBrisaPostProBehaviourBloom)}},
        {"gBrisaPostProPluginBulgeTokenTable", {6, 44, sizeof(cBrisaPostProBehaviourBulge)}},
        {"gBrisaPostProPluginCameraShakeTokenTable", {83, 400, sizeof(cBrisaPostProBehaviourCameraShake)}},
        {"gBrisaPostProPluginFastTintTokenTable", {1, 8, sizeof(cBrisaPostProBehaviourFastTint)}},
        {"gBrisaPostProPluginFlexibleTintTokenTable", {2, 20, sizeof(cBrisaPostProBehaviourFlexibleTint)}},
        {"gBrisaPostProPluginTextureTintTokenTable", {7, 40, sizeof(cBrisaPostProBehaviourTextureTint)}},
        {"gBrisaPostProPluginGloomTokenTable", {21, 96, sizeof(cBrisaPostProBehaviourGloom)}},
        {"gBrisaPostProPluginLensTokenTable", {4, 28, sizeof(cBrisaPostProBehaviourLens)}},
        {"gBrisaPostProPluginMotionBlurTokenTable", {1, 8, sizeof(cBrisaPostProBehaviourMotionBlur)}},
    };
    // Together with the name lookup in the loop, this makes a newly registered table fail until it
    // has a row above.
    ASSERT_EQ(BrisaTokenTableCount(), expected.size());
    for (u32 i = 0; i < BrisaTokenTableCount(); ++i) {
        const char* name = nullptr;
        u32 count = 0;
        const cBrisaTokenTable* table = BrisaTokenTableAt(i, &name, &count);
        SCOPED_TRACE(name);
        // Has to be an ASSERT: the at() call below throws for a name that is not in the map.
        ASSERT_TRUE(expected.count(name));
        const RecordSizes sizes = expected.at(name);
        EXPECT_EQ(table->GetCount(), sizes.count);
        // The walk ends at a token of type BRISA_MEMBER_NONE and not at GetCount, so each token
        // array must keep that terminator.
        for (const sBrisaMemberToken* t = table->mpTokens; t->mType != BRISA_MEMBER_NONE; ++t) {
            SCOPED_TRACE(t->mpString);
            // Compares the end of the member, not its start, and the end may equal the record
            // size. In a file record of 8 bytes, a 4-byte member can start at 4 but not at 5.
            EXPECT_LE(t->mFileOffset + BrisaMemberFileSize(t->mType), sizes.fileSize);
            // The same bound in memory, with the offset and size of the native layout, which are
            // independent of the file's.
            EXPECT_LE(t->mOffset + t->GetSize(), sizes.nativeSize);
            // In the file only U8 members may start at any byte; all other kinds, 16-bit ones
            // included, must start on a multiple of 4.
            EXPECT_EQ(t->mFileOffset % (t->mType == BRISA_MEMBER_U8 ? 1u : 4u), 0u);
            // Relies on SetUp: the hashes are expected to be filled in once BrisaPrepareTables has
            // run.
            EXPECT_NE(t->mHash, 0u) << "hashed at preparation";
        }
    }
}

TEST_F(Tokens, NamesAreFoundInAnyCaseFirstMatchFirst) {
    const sBrisaMemberToken* life = gBrisaParticleParserDesTokenTable.GetpToken("emitter_life_base");
    ASSERT_NE(life, nullptr);
    EXPECT_STREQ(life->mpString, "EMITTER_LIFE_BASE");
    EXPECT_EQ(life->mFileOffset, 20u);
    EXPECT_EQ(life->mOffset, offsetof(cParticleDescriptor, mEmitterLifeBase));
    EXPECT_EQ(life->mType, u32{BRISA_MEMBER_FP32});
    // A null name is a valid question with a null answer, not a precondition of the caller.
    EXPECT_EQ(gBrisaParticleParserDesTokenTable.GetpToken(nullptr), nullptr);
    // A name that is only the beginning of EMITTER_LIFE_BASE must not match; the whole name
    // counts.
    EXPECT_EQ(gBrisaParticleParserDesTokenTable.GetpToken("EMITTER_LIFE"), nullptr);
    // The rotation block of the geometry table repeats its vectors: the first is found.
    const sBrisaMemberToken* rot = gBrisaGeomParserDesTokenTable.GetpToken("ROT_VEL_BASE");
    ASSERT_NE(rot, nullptr);
    // The rotation block starts at file offset 544, so this is 576. A later token with the same
    // name would give another offset, which makes the order of tokens in the table part of its
    // behaviour.
    EXPECT_EQ(rot->mFileOffset, 544u + 32u);
    const sBrisaMemberToken* freq = gBrisaGeomParserDesTokenTable.GetpToken("ROT_WAVEY_FREQ");
    ASSERT_NE(freq, nullptr);
    // File offset 712: block at 544, waveform at 152 inside it, member at 16 inside the waveform.
    // The next check follows the same nesting in memory through offsetof.
    EXPECT_EQ(freq->mFileOffset, 544u + 152u + 16u);
    EXPECT_EQ(freq->mOffset, offsetof(cBrisaGeomDescriptor, mRot.mWaveFormY.mFreq));
    const sBrisaMemberToken* wave = gBrisaPostProPluginCameraShakeTokenTable.GetpToken("rot_wavez_clampmax_variance");
    ASSERT_NE(wave, nullptr);
    // Waveforms of 56 bytes lie back to back from offset 60, and this is the last 4-byte member of
    // the one with index 5: 60 + 280 + 52 = 392. It ends at 396, inside the 400-byte record.
    EXPECT_EQ(wave->mFileOffset, 60u + 5u * 56u + 52u);
}

// A record of every kind of member, for the arithmetic.
struct Sample {
    u8 u8v;
    s8 s8v;
    u16 u16v;
    s16 s16v;
    u32 u32v;
    s32 s32v;
    float f;
    u32 flags;
    u32 rgba;
    cVector v;
    const char* text;
};

// Builds a token that belongs to no table. The offset is the in-memory one, from offsetof; the
// mask matters for flag tokens, which share one word, and stays 0 for other kinds.
sBrisaMemberToken Token(u32 type, u32 offset, u32 mask = 0) { return {type, mask, nullptr, 0, offset, "T", 0}; }

TEST_F(Tokens, MemberArithmeticFollowsTheKindRules) {
    Sample a{}, b{}, d{};
    a.u8v = 200;
    b.u8v = 100;
    // Halfway from 200 to 100 is 150, a value that fits a u8 but would come out negative if the
    // byte were treated as signed.
    Token(BRISA_MEMBER_U8, offsetof(Sample, u8v)).Lerp(&a, &b, 0.5f, &d);
    EXPECT_EQ(d.u8v, 150);

    a.v = cVector(0, 0, 0, 1);
    b.v = cVector(2, 4, 6, 8);
    // The 7 in w is a marker: Lerp must write x, y and z and leave it, while Add below must
    // replace it with 1 + 8 = 9.
    d.v = cVector(9, 9, 9, 7);
    const sBrisaMemberToken vector = Token(BRISA_MEMBER_VECTOR, offsetof(Sample, v));
    vector.Lerp(&a, &b, 0.5f, &d);
    EXPECT_EQ(d.v.x, 1.0f);
    EXPECT_EQ(d.v.z, 3.0f);
    EXPECT_EQ(d.v.w, 7.0f) << "lerp leaves the destination's w";
    vector.Add(&a, &b, &d);
    EXPECT_EQ(d.v.w, 9.0f) << "add adds all four";

    // Per channel 0xF0 + 0x20 = 0x110, which keeps 0x10. Adding the two words as plain 32-bit
    // numbers would carry between channels and give 0x11111110 instead.
    a.rgba = 0xF0F0F0F0u;
    b.rgba = 0x20202020u;
    Token(BRISA_MEMBER_RGBA, offsetof(Sample, rgba)).Add(&a, &b, &d);
    EXPECT_EQ(d.rgba, 0x10101010u) << "each channel wraps in its byte";

    // Only bit 0x4 is compared, but the whole word of the chosen source is copied. Here a has the
    // bit and b lacks it, so Min takes all of b (0x1) and Max all of a (0x5).
    const sBrisaMemberToken flag = Token(BRISA_MEMBER_FLAG, offsetof(Sample, flags), 0x4);
    a.flags = 0x5;
    b.flags = 0x1;
    flag.Min(&a, &b, &d);
    EXPECT_EQ(d.flags, 0x1u);
    flag.Max(&a, &b, &d);
    EXPECT_EQ(d.flags, 0x5u);
    b.flags = 0x6;
    flag.Min(&a, &b, &d);
    EXPECT_EQ(d.flags, 0x6u) << "equal bits give the second source's word";

    // Read as unsigned, -3 would be 65533 and the minimum would wrongly be 5.
    a.s16v = -3;
    b.s16v = 5;
    Token(BRISA_MEMBER_S16, offsetof(Sample, s16v)).Min(&a, &b, &d);
    EXPECT_EQ(d.s16v, -3) << "signed comparison";
    // The mirror case: read as signed, 0xFFFF would be -1 and would win over 1.
    a.u16v = 0xFFFF;
    b.u16v = 1;
    Token(BRISA_MEMBER_U16, offsetof(Sample, u16v)).Min(&a, &b, &d);
    EXPECT_EQ(d.u16v, 1) << "unsigned comparison";
}

TEST_F(Tokens, IntegerScalingGoesThrough64BitsAndWraps) {
    struct Case {
        u32 value;
        float factor;
        u32 expected;
    };
    // trunc(value * factor) modulo 2^32, never undefined for negative or huge products.
    for (Case c : {Case{10, 1.5f, 15}, Case{10, -1.5f, 0xFFFFFFF1u}, Case{3000000000u, 2.0f, 1705032704u},
                   Case{7, 0.0f, 0}}) {
        SCOPED_TRACE(c.value);
        Sample a{}, d{};
        a.u32v = c.value;
        Token(BRISA_MEMBER_U32, offsetof(Sample, u32v)).Mul(&a, &d, c.factor);
        EXPECT_EQ(d.u32v, c.expected);
    }
    EXPECT_EQ(BrisaFloatToU32(-1.0), 0xFFFFFFFFu);
    // Written as a double because a float cannot hold 2^32 + 5 exactly; the multiple of 2^32 drops
    // out and 5 remains.
    EXPECT_EQ(BrisaFloatToU32(4294967296.0 + 5.0), 5u);
    // The bit pattern is a quiet NaN, which has no integer value and is defined to give 0.
    EXPECT_EQ(BrisaFloatToU32(std::bit_cast<float>(0x7FC00000u)), 0u);
}

TEST_F(Tokens, ValueToStringWritesChannelsFromTheLowByte) {
    Sample s{};
    // The bytes from the low end are 0x44, 0x33, 0x22 and 0x11, printed in decimal as 68, 51, 34
    // and 17.
    s.rgba = 0x11223344u;
    char text[256];
    Token(BRISA_MEMBER_RGBA, offsetof(Sample, rgba)).ValueToString(&s, text, sizeof text);
    EXPECT_STREQ(text, "68, 51, 34, 17");
    s.text = "two words";
    Token(BRISA_MEMBER_STRING, offsetof(Sample, text)).ValueToString(&s, text, sizeof text);
    // The quotes belong to the output; the string test further down parses a quoted name with a
    // space in the same form.
    EXPECT_STREQ(text, "\"two words\"");
    s.f = 0.5f;
    Token(BRISA_MEMBER_FP32, offsetof(Sample, f)).ValueToString(&s, text, sizeof text);
    EXPECT_STREQ(text, "0.500000");
    cParticleDescriptor descriptor{};
    descriptor.mShape = PARTICLE_SHAPE_RIBBON_TILT;
    // The SHAPE token prints the name that belongs to the stored number, not the number itself.
    gBrisaParticleParserDesTokenTable.GetpToken("SHAPE")->ValueToString(&descriptor, text, sizeof text);
    EXPECT_STREQ(text, "RIBBON_TILT");
}

TEST_F(Tokens, MemberBuildWritesTheNamedMember) {
    cParticleDescriptor descriptor{};
    // DO_REPEAT owns bit 0x4 of this word. Writing 0 clears just that bit, so 0x2005 becomes
    // 0x2001 and the neighbouring flags survive.
    descriptor.mFlags = 0x2005;
    cBrisaArgsParser args;
    ASSERT_TRUE(args.Parse("DO_REPEAT = 0"));
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    EXPECT_EQ(descriptor.mFlags, 0x2001u);
    // The same parser is used again: each Parse replaces the arguments of the line before. The
    // enumeration name is matched in lower case and stored as its number.
    args.Parse("SHAPE = mesh_sprites");
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    EXPECT_EQ(descriptor.mShape, u32{PARTICLE_SHAPE_MESH_SPRITES});
    args.Parse("PAUSE_TIME = 2.5");
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    EXPECT_EQ(descriptor.mPauseTime, 2.5f);
    // The name matches but no value follows, so the 2.5 from the previous line must remain.
    args.Parse("PAUSE_TIME =");
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    EXPECT_EQ(descriptor.mPauseTime, 2.5f) << "too few arguments leave the member";

    cParticleBehaviour behaviour{};
    // The first value goes to the low byte, and each keeps only its low 8 bits: 260 becomes 4,
    // giving 0x04030201.
    args.Parse("RGBA0 = 1, 2, 3, 260");
    gBrisaParticleParserBehTokenTable.MemberBuild(args, &behaviour, nullptr);
    EXPECT_EQ(behaviour.mRGBA0.m_RGBA, 0x04030201u);
    args.Parse("VEL_BASE = 1 2 3");
    // Preset to 5 to show that a vector given three values has its w set to 0 rather than kept.
    // The values here are separated by spaces, where the colour above used commas.
    behaviour.mVelBase.w = 5.0f;
    gBrisaParticleParserBehTokenTable.MemberBuild(args, &behaviour, nullptr);
    EXPECT_EQ(behaviour.mVelBase.z, 3.0f);
    EXPECT_EQ(behaviour.mVelBase.w, 0.0f);
}

TEST_F(Tokens, StringMembersAreCopiedToTheSmallAllocatorOrLeftAlone) {
    cParticleDescriptor descriptor{};
    // Kept in a variable so that the check below can compare the pointer itself, not the text.
    const char* before = "old";
    descriptor.mpName = before;
    cBrisaArgsParser args;
    args.Parse("NAME = \"spark trail\"");
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    // This half holds only while the small allocator is not running, so a test that starts it must
    // also stop it.
    EXPECT_EQ(descriptor.mpName, before) << "no small allocator: the copy fails and the member stays";

    // Declared before Init and destroyed at the end of the test, so it outlives the small
    // allocator that draws on it.
    Testing::BudgetAllocator heap;
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x2000, 0x1000));
    // The arguments parsed above are still there after the failed write, so the same line is
    // applied again.
    gBrisaParticleParserDesTokenTable.MemberBuild(args, &descriptor, nullptr);
    EXPECT_STREQ(descriptor.mpName, "spark trail");
    EXPECT_TRUE(BrisaSmallAlloc::Owns(descriptor.mpName));
    // The copied string is given back by hand, and before DeInit, while its allocator still
    // exists. The cast is needed because the record holds it as a pointer to const.
    BrisaSmallAlloc::DeAlloc(const_cast<char*>(descriptor.mpName));
    BrisaSmallAlloc::DeInit();
}

TEST_F(Tokens, ChannelsExtendTheFirstKeysBackAndHoldTheLast) {
    Sample s{};
    const sBrisaMemberToken token = Token(BRISA_MEMBER_FP32, offsetof(Sample, f));
    const float times[] = {0.0f, 1.0f};
    const float values[] = {0.0f, 10.0f};
    const sBrisaChannel channel{&token, 2, times, values};
    struct Case {
        float time;
        float value;
    };
    // The two keys form the line value = 10 * time. Before the first key that line is continued,
    // so -0.5 gives -5; after the last key the value stays at 10, so time 3 does not give 30.
    for (Case c : {Case{0.25f, 2.5f}, Case{3.0f, 10.0f}, Case{-0.5f, -5.0f}, Case{1.0f, 10.0f}}) {
        channel.Evaluate(c.time, &s);
        EXPECT_FLOAT_EQ(s.f, c.value) << c.time;
    }
}

TEST_F(Tokens, EndianTwiddleConvertsASharedFlagWordOnce) {
    // 76 bytes is the file size of this descriptor in the table list above. The bytes left at zero
    // read the same in either byte order.
    u8 record[76] = {};
    record[16] = 0x00;
    record[19] = 0x07;  // big-endian flag word 7 of the post-processing descriptor, three flag tokens
    record[0] = 0x3F;
    record[1] = 0x80;  // duration 1.0
    gBrisaPostProParserDesTokenTable.EndianTwiddle(record);
    u32 flags;
    float duration;
    // Copied out with memcpy because reading a byte array through a u32 or float pointer would
    // break the aliasing and alignment rules.
    std::memcpy(&flags, record + 16, 4);
    std::memcpy(&duration, record, 4);
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(duration, 1.0f);
}

TEST_F(Tokens, ErrorMeasuresTheSecondPairAgainstTheFirstSpan) {
    struct Case {
        u32 type;
        float p0, p1, p2, p3;
        float expected;
    };
    // |n / d| with d = p1 - p0 and n = p2 - p3, or |n| when either is 0.
    for (Case c : {Case{BRISA_MEMBER_FP32, 0, 4, 3, 1, 0.5f}, Case{BRISA_MEMBER_FP32, 2, 2, 1, 4, 3.0f},
                   Case{BRISA_MEMBER_S32, 10, 0, -5, 5, 1.0f}}) {
        Sample s[4] = {};
        const float values[4] = {c.p0, c.p1, c.p2, c.p3};
        // Both members are filled for each case; the token's offset decides which one is measured.
        for (int k = 0; k < 4; ++k) {
            s[k].f = values[k];
            s[k].s32v = static_cast<s32>(values[k]);
        }
        const u32 offset = c.type == BRISA_MEMBER_FP32 ? offsetof(Sample, f) : offsetof(Sample, s32v);
        EXPECT_FLOAT_EQ(Token(c.type, offset).GetError(&s[0], &s[1], &s[2], &s[3]), c.expected);
    }
    Sample s[4] = {};
    s[1].rgba = 0x00000002u;  // channel 0 spans 2; channel 1 has no span
    s[2].rgba = 0x00000301u;
    // The channels are measured one by one and added: channel 0 gives 1 / 2 = 0.5, channel 1 has d
    // = 0 and gives 3, and the other two give 0.
    EXPECT_FLOAT_EQ(Token(BRISA_MEMBER_RGBA, offsetof(Sample, rgba)).GetError(&s[0], &s[1], &s[2], &s[3]), 0.5f + 3.0f);
    EXPECT_EQ(Token(BRISA_MEMBER_FLAG, offsetof(Sample, flags), 1).GetError(&s[0], &s[1], &s[2], &s[3]), 0.0f);
}

TEST_F(Tokens, ArrayValuesGoToTheirElement) {
    cBrisaArgsParser args;
    args.Parse("X = 7");
    u16 halves[4] = {};
    // Offset 0, because the element itself is the member; the index passed to ArrayValueWrite
    // picks the element, in units of the token's type.
    const sBrisaMemberToken half = Token(BRISA_MEMBER_U16, 0);
    args.ArrayValueWrite(halves, 2, &half);
    EXPECT_EQ(halves[2], 7);
    EXPECT_EQ(halves[1], 0);
    // The 0xFF in the last element shows that clearing a flag touches only its mask: 0xFF without
    // 0x10 is 0xEF.
    u32 words[3] = {0, 0, 0xFF};
    const sBrisaMemberToken flag = Token(BRISA_MEMBER_FLAG, 0, 0x10);
    args.ArrayValueWrite(words, 1, &flag);
    EXPECT_EQ(words[1], 0x10u);
    args.Parse("X = 0");
    args.ArrayValueWrite(words, 2, &flag);
    EXPECT_EQ(words[2], 0xEFu);
    args.Parse("X");
    args.ArrayValueWrite(halves, 0, &half);
    EXPECT_EQ(halves[0], 0) << "a missing value reads as 0";
}

TEST_F(Tokens, EnumerationTablesNameTheirKeysInAnyCase) {
    struct Case {
        const cKeyStringTable* table;
        const char* name;
        u32 key;
    };
    // The keys are spelled out as numbers, so renumbering an enumeration fails here even if the
    // code still compiles.
    const Case cases[] = {
        {&gBrisaChunkTypeTable, "geom_behaviour", 32},     {&gBrisaChunkTypeTable, "BRISA_LIGHTS", 6},
        {&gBrisaTextParserChunkTable, "Waveform", 11},     {&gBrisaPostProParserTokenTable, "BRISA_POSTPRO_DESCRIPTOR", 10},
        {&gBrisaLightBehaviourWaveTypeTokenTable, "SAW", 4}, {&gBrisaPostProPluginCameraShakeWaveTypeStrings, "SQUARE", 3},
        {&gBrisaTextureTintTypeStrings, "PROCEDRUAL", 2},  {&gBrisaParticleBlendModeStrings, "srcadddest", 25},
        {&gBrisaGeomWaveTypeTokenTable, "SAWTOOTH_INV", 5}, {&gBrisaLightTypeTokenTable, "spotlight", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table->GetKey(c.name), c.key) << c.name;
    }
    // The opposite direction, from number to text. The entry is a complete line of text, newline
    // included, and must be kept exactly.
    EXPECT_STREQ(gBrisaConvertBehWaveFlagTable.GetpString(1), "DO_RGB=1\n");
    EXPECT_STREQ(gBrisaGeomParserTokenTable.GetpString(3), "{");
}

}  // namespace
