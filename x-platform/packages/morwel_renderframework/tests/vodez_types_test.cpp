// Channel types: the registry and its references, the built-in types and members, every interpolator,
// the pose-to-matrix converter and the dumpers.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Maths/cQuat.h"
#include "vodez_fixture.h"

namespace {

// Blends through the registered type of that name.
void Blend(const char* typeName, const void* a, const void* b, float t, void* out, u32 size) {
    // TypeRegister also makes a record for a name nobody defined, with no interpolator, so a
    // pointer that is not null does not prove the type usable; hence the second check. The
    // reference taken here is given back after the blend.
    cVodezType* type = VODEZ::TypeRegister(typeName);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->mpInterpolator, nullptr) << typeName;
    type->mpInterpolator->Lerp(type, a, b, t, out, size);
    VODEZ::TypeUnRegister(type);
}

// The axis rows carry rotation times scale. The translation row is replaced afterwards with its w
// forced to 1, whatever at.w holds.
cMatrix Scaled(const cMatrix& rotation, float s, const cVector& at) {
    cMatrix m = rotation;
    m.xa *= s;
    m.ya *= s;
    m.za *= s;
    m.wa = cVector(at.x, at.y, at.z, 1.0f);
    return m;
}

cMatrix RotationZ(float angle) {
    cMatrix m;
    m.BuildRotateZ(angle);
    return m;
}

// The values are held as long long so that one table can carry both the smallest S32 and the
// largest U32.
struct IntegerCase {
    const char* type;
    int width;  // bytes
    long long a;
    long long b;
    float t;
    long long expected;
};

template <typename T>
long long BlendAs(const IntegerCase& c) {
    // The table's values are narrowed to the channel type first, so the interpolator sees real
    // operands of that width. The 0x5A (90) in out is no expected result in the table, so an
    // output left unwritten fails the case.
    const T a = static_cast<T>(c.a);
    const T b = static_cast<T>(c.b);
    T out = static_cast<T>(0x5A);
    Blend(c.type, &a, &b, c.t, &out, sizeof(T));
    return static_cast<long long>(out);
}

TEST_F(VodezTest, IntegerInterpolatorsTruncateTheScaledDifference) {
    const IntegerCase cases[] = {
        {"S8", 1, -100, 100, 0.25f, -50},
        {"S8", 1, -100, 100, 0.999f, 99},  // 199.8 truncated toward zero
        {"S8", 1, 100, -100, 0.999f, -99},
        {"U8", 1, 200, 100, 0.5f, 150},    // the signed difference of the promoted values
        {"S16", 1 * 2, -30000, 30000, 0.5f, 0},
        {"U16", 2, 60000, 0, 0.25f, 45000},
        {"S32", 4, 0, 7, 0.5f, 3},
        {"S32", 4, 0, -7, 0.5f, -3},
        {"U32", 4, 5, 10, 0.5f, 7},
        {"U32", 4, 4000000000LL, 4000000010LL, 0.5f, 4000000005LL},
        // A newer U32 below the older: the signed difference, older at 0 and newer at 1.
        {"U32", 4, 10, 5, 0.5f, 8},
        {"U32", 4, 10, 5, 0.0f, 10},
        {"U32", 4, 10, 5, 1.0f, 5},
        {"U32", 4, 0xFFFFFFF0LL, 0x10, 0.0f, 0xFFFFFFF0LL},
        // The largest differences stay defined: the product saturates instead of overflowing.
        {"U32", 4, 0, 0xFFFFFFFFLL, 1.0f, 0xFFFFFFFFLL},
        // The difference wraps to -1, and the sum wraps back to the newer value.
        {"S32", 4, -2147483647LL - 1, 2147483647LL, 1.0f, 2147483647LL},
    };
    // The expected value is a plus the truncated product t(b - a). For U32 from 10 to 5 at 0.5 the
    // product is -2.5, cut to -2, which gives 8. For U16 from 60000 to 0 at 0.25 it is -15000,
    // which gives 45000 and works only because the difference is wider than 16 bits.
    for (const IntegerCase& c : cases) {
        long long got = 0;
        const std::string name = c.type;
        if (name == "S8") got = BlendAs<s8>(c);
        if (name == "U8") got = BlendAs<u8>(c);
        if (name == "S16") got = BlendAs<s16>(c);
        if (name == "U16") got = BlendAs<u16>(c);
        if (name == "S32") got = BlendAs<s32>(c);
        if (name == "U32") got = BlendAs<u32>(c);
        EXPECT_EQ(got, c.expected) << c.type << " " << c.a << " -> " << c.b << " at " << c.t;
    }
}

TEST_F(VodezTest, FloatVectorQuaternionAndMatrixInterpolators) {
    // "FP32": every float of the value, fused: a + t(b - a) rounded once.
    const float fa[3] = {1.0f, -2.0f, 0.1f};
    const float fb[3] = {3.0f, 2.0f, 0.7f};
    float fo[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    // A size of 12 covers three floats, so the fourth one in fo is a guard.
    Blend("FP32", fa, fb, 0.25f, fo, 12);
    EXPECT_EQ(fo[0], 1.5f);
    EXPECT_EQ(fo[1], -1.0f);
    // The first two results are exact however they are computed. This one is not, so the expected
    // value uses fma as well: a separate multiply and add round twice and can differ in the last
    // bit.
    EXPECT_EQ(fo[2], std::fma(0.25f, 0.7f - 0.1f, 0.1f));
    EXPECT_EQ(fo[3], 9.0f) << "only size / 4 floats";

    // "cVector": x, y, z blended, w left as the output held it.
    const cVector va(0.0f, 10.0f, -4.0f, 100.0f);
    const cVector vb(2.0f, 20.0f, 4.0f, 200.0f);
    cVector vo(0.0f, 0.0f, 0.0f, 7.0f);
    // A blended w would be 150, so the 7 shows that the output's own w was kept.
    Blend("cVector", &va, &vb, 0.5f, &vo, 16);
    EXPECT_EQ(vo.x, 1.0f);
    EXPECT_EQ(vo.y, 15.0f);
    EXPECT_EQ(vo.z, 0.0f);
    EXPECT_EQ(vo.w, 7.0f);

    // "cQuat": the shorter arc; halfway from no turn to a quarter turn about z is an eighth turn.
    cQuat qa;
    cQuat qb;
    qa.Build(cVector(0, 0, 1), 0.0f);
    qb.Build(cVector(0, 0, 1), 1.5707964f);
    cQuat qo;
    Blend("cQuat", &qa, &qb, 0.5f, &qo, 16);
    // A turn by an angle about z has the quaternion z = sin(angle / 2) and w = cos(angle / 2). An
    // eighth turn is 0.785 radians, half of which is the 0.3927 used here.
    EXPECT_NEAR(qo.z, std::sin(0.39269908f), 1e-5f);
    EXPECT_NEAR(qo.w, std::cos(0.39269908f), 1e-5f);

    // "cMatrix": all sixteen floats a(1 - t) + bt, then the fourth column set to 0, 0, 0, 1.
    cMatrix ma;
    cMatrix mb;
    float* pa = &ma.xa.x;
    float* pb = &mb.xa.x;
    for (int i = 0; i < 16; ++i) {
        // These inputs and the weight 0.25 are exact in binary, so the blend can be compared
        // without a tolerance. Element 1 goes from 1 to 8 and gives 0.75 + 2 = 2.75.
        pa[i] = static_cast<float>(i);
        pb[i] = static_cast<float>(3 * i) + 5.0f;
    }
    cMatrix mo;
    Blend("cMatrix", &ma, &mb, 0.25f, &mo, 64);
    const float* po = &mo.xa.x;
    for (int i = 0; i < 16; ++i) {
        // Elements 3, 7, 11 and 15 form the fourth column. Blended, element 3 would be 5.75; it
        // has to come out as 0.
        if (i % 4 == 3) {
            EXPECT_EQ(po[i], i == 15 ? 1.0f : 0.0f) << i;
        } else {
            EXPECT_EQ(po[i], static_cast<float>(i) * 0.75f + (static_cast<float>(3 * i) + 5.0f) * 0.25f) << i;
        }
    }
}

TEST_F(VodezTest, SkeletonBlendsRotationScaleAndTranslationPerBone) {
    auto a = std::make_unique<cSkinBones>();
    auto b = std::make_unique<cSkinBones>();
    auto out = std::make_unique<cSkinBones>();
    std::memset(a.get(), 0, sizeof(cSkinBones));
    std::memset(b.get(), 0, sizeof(cSkinBones));
    // The output is cleared because the test later reads a bone the blend must not touch, and zero
    // is what it expects to find there.
    std::memset(out.get(), 0, sizeof(cSkinBones));
    const cMatrix turn = RotationZ(0.6f);
    // The counts differ on purpose: b has five bones and its third is filled in, so a blend that
    // followed the newer count would leave something other than zero in out's bone 2.
    a->mCount = 2;
    b->mCount = 5;
    a->mOrigin = Scaled(RotationZ(0.1f), 1.0f, cVector(1, 2, 3));
    b->mOrigin = Scaled(RotationZ(0.9f), 1.0f, cVector(7, 8, 9));
    a->mBones[0] = Scaled(turn, 2.0f, cVector(0, 0, 0));
    b->mBones[0] = Scaled(turn, 4.0f, cVector(10, -20, 4));
    a->mBones[1] = Scaled(RotationZ(0.0f), 1.0f, cVector(0, 0, 0));
    b->mBones[1] = Scaled(RotationZ(1.0f), 1.0f, cVector(0, 0, 0));
    b->mBones[2] = Scaled(turn, 3.0f, cVector(1, 1, 1));
    Blend("cSkinBones", a.get(), b.get(), 0.5f, out.get(), sizeof(cSkinBones));

    EXPECT_EQ(out->mCount, 2u) << "the count of the older pose";
    EXPECT_EQ(std::memcmp(&out->mOrigin, &a->mOrigin, sizeof(cMatrix)), 0) << "the origin of the older pose";
    const cMatrix& bone = out->mBones[0];
    // Bone 0 has the same turn in both poses, so only the rest moves: scale 2 and 4 give 3, and
    // the translation ends halfway between the origin and (10, -20, 4).
    const cMatrix expected = Scaled(turn, 3.0f, cVector(5, -10, 2));
    const float* pe = &expected.xa.x;
    const float* pg = &bone.xa.x;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(pg[i], pe[i], 1e-5f) << "same rotation, scale 3, halfway translation: element " << i;
    }
    // Bone 1 turns from 0 to 1 radian, so halfway is a turn of 0.5 with xa.x = cos 0.5, about
    // 0.878. Averaging the matrices would give (1 + 0.540) / 2 = 0.770, so this check tells a
    // blended rotation from blended elements.
    const cMatrix half = RotationZ(0.5f);
    EXPECT_NEAR(out->mBones[1].xa.x, half.xa.x, 1e-5f);
    EXPECT_NEAR(out->mBones[1].xa.y, half.xa.y, 1e-5f);
    for (float f : {out->mBones[2].xa.x, out->mBones[2].wa.w}) {
        EXPECT_EQ(f, 0.0f) << "bones past the older count are not written";
    }
}

TEST_F(VodezTest, CameraAndBlendShapeInterpolators) {
    sCameraUpdate a{};
    sCameraUpdate b{};
    a.Pos = cVector(0, 0, 0, 5.0f);
    b.Pos = cVector(10, 20, -30, 6.0f);
    a.Dir = cVector(0, 0, 1);
    b.Dir = cVector(1, 0, 0);
    a.FovV = 60.0f;
    b.FovV = 90.0f;
    a.Near = 1.0f;
    b.Near = 2.0f;
    a.FocusRange = 4.0f;
    b.FocusRange = 8.0f;
    a.Index = 3;
    b.Index = 9;
    a.ProjectionType = ORTHOGRAPHIC;
    b.ProjectionType = PERSPECTIVE;
    // Both cameras have the flag set while the output starts with it clear, so a copy from either
    // one would show.
    a.CutFlag = true;
    b.CutFlag = true;
    sCameraUpdate out{};
    out.Pos.w = -1.0f;
    Blend("sCameraUpdate", &a, &b, 0.5f, &out, sizeof(out));
    EXPECT_EQ(out.Pos.x, 5.0f);
    EXPECT_EQ(out.Pos.y, 10.0f);
    EXPECT_EQ(out.Pos.z, -15.0f);
    EXPECT_EQ(out.Pos.w, -1.0f) << "w is not written";
    // The axes (0, 0, 1) and (1, 0, 0) average to (0.5, 0, 0.5), which has length 0.707, so code
    // that needs a unit direction has to normalise it after reading.
    EXPECT_EQ(out.Dir.x, 0.5f) << "axes are not re-normalised";
    EXPECT_EQ(out.Dir.z, 0.5f);
    EXPECT_EQ(out.FovV, 75.0f);
    EXPECT_EQ(out.Near, 1.5f);
    EXPECT_EQ(out.FocusRange, 6.0f);
    EXPECT_EQ(out.Index, 3u) << "from the older camera";
    EXPECT_EQ(out.ProjectionType, ORTHOGRAPHIC) << "from the older camera";
    EXPECT_FALSE(out.CutFlag) << "the cut flag is not written";

    cSkinBlendShapes sa{};
    cSkinBlendShapes sb{};
    cSkinBlendShapes so{};
    sa.mCount = 2;
    sb.mCount = 64;
    sa.mWeights[0] = 0.0f;
    sb.mWeights[0] = 1.0f;
    sa.mWeights[1] = 0.5f;
    sb.mWeights[1] = 0.0f;
    sb.mWeights[2] = 1.0f;
    // With the older count of 2 only two weights are blended: 0 towards 1 gives 0.25, and 0.5
    // towards 0 gives 0.375. Following the newer count of 64 would turn the third weight into 0.25
    // instead of leaving it 0.
    Blend("cSkinBlendShapes", &sa, &sb, 0.25f, &so, sizeof(so));
    EXPECT_EQ(so.mCount, 2u);
    EXPECT_EQ(so.mWeights[0], 0.25f);
    EXPECT_EQ(so.mWeights[1], 0.375f);
    EXPECT_EQ(so.mWeights[2], 0.0f);
}

// A type created without an interpolator blends member by member; one without members copies the older.
TEST_F(VodezTest, DefaultInterpolatorWorksThroughMembers) {
    const sVodezMember members[] = {
        {"FP32", "Weight", 0, 2},
        {"S8", "Step", 8, 1},
        {"Opaque", "Tag", 9, 1},  // a type nobody created: no interpolator, not written
        {"FP32", "Past", 12, 1},  // lies past the 12-byte value: left alone
        {nullptr, nullptr, 0, 0},
    };
    cVodezType* pair = VODEZ::TypeCreate("Pair", members, 12, nullptr, nullptr);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->mpInterpolator, &VODEZ::mInterpolator);
    // The row with null names ends the table and is not counted. "Past" is counted although it
    // lies beyond the 12 bytes, so the bound is applied when blending, not when the type is
    // created.
    ASSERT_EQ(pair->mChildCount, 4u);
    struct Value {
        float w[2];
        s8 step;
        u8 tag;
        u8 pad[2];
        float past;
    };
    const Value a{{0.0f, 2.0f}, -10, 1, {}, 1.0f};
    const Value b{{4.0f, 6.0f}, 10, 2, {}, 3.0f};
    Value out{{}, 0, 77, {}, 55.0f};
    // The size given is 12 although the struct has another float at offset 12, so a write past the
    // value would land in out.past and be seen without leaving the object. "Weight" has a count of
    // 2, so both floats blend: 0 and 4 give 2, 2 and 6 give 4.
    pair->mpInterpolator->Lerp(pair, &a, &b, 0.5f, &out, 12);
    EXPECT_EQ(out.w[0], 2.0f);
    EXPECT_EQ(out.w[1], 4.0f);
    EXPECT_EQ(out.step, 0);
    EXPECT_EQ(out.tag, 77);
    EXPECT_EQ(out.past, 55.0f);

    cVodezType* blob = VODEZ::TypeCreate("Blob", nullptr, 3, nullptr, nullptr);
    const u8 ba[3] = {1, 2, 3};
    const u8 bb[3] = {9, 9, 9};
    u8 bo[3] = {};
    // Even at 0.9 the older bytes are copied whole; the weight plays no part when the type has no
    // members.
    blob->mpInterpolator->Lerp(blob, ba, bb, 0.9f, bo, 3);
    EXPECT_EQ(std::memcmp(bo, ba, 3), 0);
    VODEZ::TypeUnRegister(blob);
    VODEZ::TypeUnRegister(pair);
}

TEST_F(VodezTest, RegistryHoldsTheBuiltInTypesWithReferences) {
    const char* expected[] = {"S8", "U8", "S16", "U16", "S32", "U32", "FP32", "cMatrix", "cQuat", "cVector"};
    const u32 sizes[] = {1, 1, 2, 2, 4, 4, 4, 64, 16, 16};
    for (int i = 0; i < 10; ++i) {
        const cVodezType* type = cVodezDefaultTypes::mSingleton.mpTypes[i];
        ASSERT_NE(type, nullptr) << i;
        EXPECT_STREQ(type->mpName, expected[i]);
        EXPECT_EQ(type->mSize, sizes[i]);
    }
    EXPECT_EQ(cVodezDefaultTypes::mSingleton.mpTypes[10], nullptr);
    EXPECT_EQ(cVodezDefaultTypes::mSingleton.mpTypes[11], nullptr);
    EXPECT_EQ(nRenderFrameWorkTypes::mpTypes[0]->mSize, 8320u);
    // The sizes follow from the layouts: 260 is a 4-byte count plus 64 weights of 4 bytes each.
    EXPECT_EQ(nRenderFrameWorkTypes::mpTypes[1]->mSize, 260u);
    EXPECT_EQ(nRenderFrameWorkTypes::mpTypes[2]->mSize, 96u);

    // Members by hash: case-folded names, offsets from the tables.
    const cVodezType* camera = nRenderFrameWorkTypes::mpTypes[2];
    // Members are found by the hash of their name, which folds case. "ProjectionType" at offset 92
    // is the last four bytes of the 96-byte camera record.
    const cVodezTypeChild* projection = camera->ChildFind(ELFHASH::BuildHash("PROJECTIONTYPE"));
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->mOffset, 92u);
    EXPECT_EQ(projection->mpType, cVodezDefaultTypes::mSingleton.mpTypes[5]) << "the \"U32\" type";
    const cVodezTypeChild* weights = nRenderFrameWorkTypes::mpTypes[1]->ChildFind(ELFHASH::BuildHash("Weights"));
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->mOffset, 4u);
    EXPECT_EQ(weights->mArrayCount, 64u);
    EXPECT_EQ(nRenderFrameWorkTypes::mpTypes[1]->ChildFind(ELFHASH::BuildHash("Bones")), nullptr);

    // Registering by name twice: one record, two more references; one release keeps it.
    cVodezType* first = VODEZ::TypeRegister("Widget");
    cVodezType* second = VODEZ::TypeRegister("WIDGET");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->mRefCount, 2);
    EXPECT_EQ(first->mSize, 0u);
    EXPECT_EQ(first->mpInterpolator, nullptr);
    VODEZ::TypeUnRegister(first);
    EXPECT_EQ(VODEZ::mpTypes, first) << "still registered, at the head";
    const int before = heap.live;
    // This gives back the last reference and frees the record, so afterwards first is only
    // compared with the list head and never followed. The heap count is taken just before, so the
    // difference is this release alone.
    VODEZ::TypeUnRegister(second);
    EXPECT_NE(VODEZ::mpTypes, first);
    EXPECT_EQ(heap.live, before - 1) << "the record went back to the channel's allocator";

    // The one converter: from a pose to "cMatrix" only.
    const cVodezType* bones = nRenderFrameWorkTypes::mpTypes[0];
    // Converters hang on the source type and are looked up by the hash of the target type's name.
    EXPECT_EQ(bones->ConverterFind(ELFHASH::BuildHash("cMatrix")), &nRenderFrameWorkTypes::mSkinBonesMatrixConverter);
    EXPECT_EQ(bones->ConverterFind(ELFHASH::BuildHash("cVector")), nullptr);
    EXPECT_EQ(camera->ConverterFind(ELFHASH::BuildHash("cMatrix")), nullptr);
    cMatrix origin;
    auto pose = std::make_unique<cSkinBones>();
    pose->mOrigin = Scaled(RotationZ(0.3f), 2.0f, cVector(4, 5, 6));
    // The last argument is the size of the source value, here a full pose. The result is 1 when
    // the matrix was written and 0 for a null source.
    EXPECT_EQ(nRenderFrameWorkTypes::mSkinBonesMatrixConverter.Convert(pose.get(), &origin, 8320), 1u);
    EXPECT_EQ(std::memcmp(&origin, &pose->mOrigin, 64), 0);
    EXPECT_EQ(nRenderFrameWorkTypes::mSkinBonesMatrixConverter.Convert(nullptr, &origin, 8320), 0u);
}

// Tearing the channel down gives every block back (the fixture checks), and it comes up again.
TEST_F(VodezTest, PostDeInitThenPreInitRebuildsTheChannel) {
    EXPECT_EQ(gVodezModule.PostDeInit(), 0);
    EXPECT_EQ(VODEZ::mpRoot, nullptr);
    EXPECT_EQ(VODEZ::mpTypes, nullptr);
    EXPECT_EQ(BrisaSmallAlloc::mpPages->mAllocCount, 0) << "no small block left";
    EXPECT_EQ(heap.live, 1) << "only the small-block allocator's main page";
    // The channel has to be up again before the test ends, because the fixture's TearDown calls
    // PostDeInit once more and expects 0. The small-block allocator stays up throughout, which
    // accounts for the one live heap block.
    EXPECT_EQ(gVodezModule.PreInit(&heap), 0);
    ASSERT_NE(VODEZ::mpRoot, nullptr);
    EXPECT_STREQ(VODEZ::mpRoot->mpLocalName, "ROOT");
    EXPECT_EQ(VODEZ::mpRoot->mRefCount, 1);
    EXPECT_STREQ(gVodezModule.GetpModuleName(), "VodezModule");
    EXPECT_EQ(gVodezModule.GetPriority(), 0);
}

TEST_F(VodezTest, DumpersFormatScalars) {
    struct Collect final : iVodezDumper {
        // The text is copied into a string at once, so the collected lines do not depend on how
        // long the dumper keeps its buffer.
        void Dump(const char* text) override { lines.emplace_back(text); }
        std::vector<std::string> lines;
    } out;
    const s8 s = -5;
    const u16 u = 60000;
    const float f = 1.5f;
    // The type argument may be null for these scalar dumpers. Floats come out with six decimals,
    // so 1.5 reads "1.500000".
    gVodezTypeDumper_S8.Dump(nullptr, &s, &out);
    gVodezTypeDumper_U16.Dump(nullptr, &u, &out);
    gVodezTypeDumper_FP32.Dump(nullptr, &f, &out);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"-5", "60000", "1.500000"}));
}

}  // namespace
