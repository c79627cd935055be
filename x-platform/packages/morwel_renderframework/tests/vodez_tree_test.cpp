// The channel's tree: paths, variables shared by writers, readers by member and array element, their
// resolution and its bounds, pruning, node relations and watcher events.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vodez_fixture.h"

namespace {

using VodezTreeTest = VodezTest;

// The sixteen floats are reached through a pointer to the first, which relies on the rows
// following xa without gaps. Element i becomes base + i, so Filled(-50) runs from -50 to -35 and a
// shifted or partly written copy shows in a comparison. Small whole numbers are exact in float, so
// the pattern can be compared with memcmp.
cMatrix Filled(float base) {
    cMatrix m;
    float* f = &m.xa.x;
    for (int i = 0; i < 16; ++i) {
        f[i] = base + static_cast<float>(i);
    }
    return m;
}

// Bone k of a test pose: a turn of 0.1k about z, scale 1 + k, at (k, 2k, 3k).
cMatrix Bone(u32 k) {
    cMatrix m;
    m.BuildRotateZ(0.1f * static_cast<float>(k));
    const float s = 1.0f + static_cast<float>(k);
    // The scale is applied to the three axis rows after the turn is built, and wa is replaced
    // whole afterwards, so the translation is not scaled. Bone(2) is a turn of 0.2 with scale 3 at
    // (2, 4, 6).
    m.xa *= s;
    m.ya *= s;
    m.za *= s;
    m.wa = cVector(static_cast<float>(k), 2.0f * static_cast<float>(k), 3.0f * static_cast<float>(k), 1.0f);
    return m;
}

// A pose of `count` bones, origin Filled(-50).
std::unique_ptr<cSkinBones> Pose(u32 count) {
    auto pose = std::make_unique<cSkinBones>();
    // Clearing the whole record makes the bones from count on zero instead of whatever
    // construction leaves there.
    std::memset(pose.get(), 0, sizeof(cSkinBones));
    pose->mCount = count;
    pose->mOrigin = Filled(-50.0f);
    // There is no bound check here: count may be at most 128, since the 8320-byte pose holds 128
    // bytes before its bones and 128 matrices of 64 bytes.
    for (u32 k = 0; k < count; ++k) {
        pose->mBones[k] = Bone(k);
    }
    return pose;
}

// The absolute tolerance lets rounding in a rebuilt rotation or scale pass. EXPECT instead of
// ASSERT reports all wrong elements of a matrix in one run.
void ExpectNear(const cMatrix& got, const cMatrix& want) {
    const float* g = &got.xa.x;
    const float* w = &want.xa.x;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(g[i], w[i], 1e-5f) << "element " << i;
    }
}

TEST_F(VodezTreeTest, PathsNameOneNodeWhateverTheCaseAndSeparators) {
    // NodeFind creates the parts of a path that are missing, so this call makes the node and fixes
    // its spelling. A null start node means the root.
    cVodezNode* node = VODEZ::NodeFind(nullptr, "RFW_Cameras", T(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mpParent, VODEZ::mpRoot);
    // Case is folded, both slashes separate, and leading, doubled or trailing separators add no
    // empty component. Comparing pointers proves that a lookup reused the node and did not make a
    // twin.
    for (const char* path : {"rfw_cameras", "/RFW_CAMERAS", "//rfw_Cameras//", "\\RFW_Cameras", "Rfw_cameras\\"}) {
        EXPECT_EQ(VODEZ::NodeFind(nullptr, path, T(0)), node) << path;
    }
    EXPECT_STREQ(node->mpLocalName, "RFW_Cameras") << "the first spelling is kept";
    EXPECT_EQ(VODEZ::mpRoot->mpChild, node);
    EXPECT_EQ(node->mpNext, nullptr) << "no second node";

    // One call builds three levels, "Owner", "0000002a" and "Part", with mixed and doubled
    // separators between them.
    cVodezNode* deep = VODEZ::NodeFind(nullptr, "Owner//0000002a\\Part", T(0));
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(deep->mpLocalName, "Part");
    EXPECT_STREQ(deep->mpParent->mpLocalName, "0000002a");
    EXPECT_EQ(VODEZ::NodeFind(deep->mpParent, "PART", T(0)), deep) << "below a start node";
    // A null or empty path names the start node itself, and with a null start as well it names the
    // root.
    EXPECT_EQ(VODEZ::NodeFind(deep, nullptr, T(0)), deep);
    EXPECT_EQ(VODEZ::NodeFind(deep, "", T(0)), deep);
    EXPECT_EQ(VODEZ::NodeFind(nullptr, nullptr, T(0)), VODEZ::mpRoot);
    // A name that shares a prefix is another node.
    cVodezNode* longer = VODEZ::NodeFind(nullptr, "RFW_CamerasX", T(0));
    EXPECT_NE(longer, node);

    // These nodes hold no variable, so no handle's destruction would remove them. Destroying
    // "Part" also takes its emptied parents "0000002a" and "Owner", which is why three calls are
    // enough to leave the root childless.
    VODEZ::NodeDestroyAttempt(deep, T(0));
    VODEZ::NodeDestroyAttempt(node, T(0));
    VODEZ::NodeDestroyAttempt(longer, T(0));
    EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr);
}

TEST_F(VodezTreeTest, AReaderBeforeAnyWriterResolvesAfterTheFirstValue) {
    // Creating the reader makes the node and an untyped variable if they do not exist yet. The
    // writer created later finds that same variable and brings the type, but reads keep failing
    // until a value has been written.
    cVodezReader* reader = VODEZ::ReaderCreate(nullptr, "RFW_Cameras", "Camera0", "sCameraUpdate", T(0), 96);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->mpVar, nullptr);
    EXPECT_STREQ(reader->mpVar->mpName, "Camera0");
    EXPECT_EQ(reader->mpVar->mpType, nullptr);
    sCameraUpdate out{};
    // The -1 is a marker: a read that returns false must leave the caller's record as it was.
    out.FovV = -1.0f;
    EXPECT_FALSE(VODEZ::ReaderUpdate(reader, &out, T(10)));

    cVodezWriter* writer =
        VODEZ::WriterCreate(nullptr, "rfw_cameras", "CAMERA0", "sCameraUpdate", T(0), 96, 1, 0);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->mpVar, reader->mpVar) << "the same variable by name hash";
    EXPECT_FALSE(VODEZ::ReaderUpdate(reader, &out, T(10))) << "still nothing written";
    EXPECT_EQ(out.FovV, -1.0f);

    sCameraUpdate first{};
    first.FovV = 60.0f;
    first.Index = 2;
    sCameraUpdate second = first;
    second.FovV = 90.0f;
    second.Index = 5;
    VODEZ::WriterUpdate(writer, &first, T(300));
    VODEZ::WriterUpdate(writer, &second, T(400));
    // Tick 350 lies halfway between the two values, so FovV is 60 + 0.5 * 30 = 75. Index is not
    // blended but taken from the older value, giving 2 and not 5.
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &out, T(350)));
    EXPECT_EQ(out.FovV, 75.0f);
    EXPECT_EQ(out.Index, 2u);

    // Members, through a second reader: "Index" delivers the member type's size.
    cVodezReader* fov = VODEZ::ReaderCreate(nullptr, "RFW_Cameras", "Camera0.FovV", "FP32", T(0), 0);
    // The part after the dot names a member of the variable's type, and "index" finds "Index"
    // because member names are compared by case-folded hash.
    cVodezReader* index = VODEZ::ReaderCreate(nullptr, "RFW_Cameras", "Camera0.index", "U32", T(0), 0);
    float f = 0.0f;
    u32 word[2] = {0xAAAAAAAAu, 0xBBBBBBBBu};
    // Tick 375 is three quarters of the way from 300 to 400: 60 + 0.75 * 30 = 82.5.
    ASSERT_TRUE(VODEZ::ReaderUpdate(fov, &f, T(375)));
    EXPECT_EQ(f, 82.5f);
    ASSERT_TRUE(VODEZ::ReaderUpdate(index, word, T(375)));
    EXPECT_EQ(word[0], 2u);
    EXPECT_EQ(word[1], 0xBBBBBBBBu) << "four bytes, no more";
    EXPECT_EQ(index->GetSize(), 4u);
    EXPECT_EQ(index->mOffset, 84u);
    // The in-place read returns an address inside the variable's interpolation buffer, not a copy.
    // FovV lies 64 bytes into the camera record, hence the + 64.
    const void* inPlace = VODEZ::ReaderUpdateGetpIdata(fov, T(375));
    EXPECT_EQ(inPlace, static_cast<unsigned char*>(writer->mpVar->mpInterData) + 64);

    VODEZ::ReaderDestroy(fov, T(0));
    VODEZ::ReaderDestroy(index, T(0));
    VODEZ::ReaderDestroy(reader, T(0));
    VODEZ::WriterDestroy(writer, T(0));
}

class SkeletonTest : public VodezTreeTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because it brings up the heap and the channel that
        // WriterCreate draws on.
        VodezTreeTest::SetUp();
        // The size 0 leaves the value's size to the type, and the last two arguments ask for
        // interpolation and cache alignment.
        writer = VODEZ::WriterCreate(nullptr, "Skin//00000001", "BONESTACK", "cSkinBones", T(0), 0, 1, 1);
        ASSERT_NE(writer, nullptr);
        VODEZ::WriterDefineArray(writer, "BONES", 3, "cMatrix", kNames);
    }
    void TearDown() override {
        // Readers and writer must go while the channel is still up. Their nodes are pruned with
        // the last handle, so the root is checked next, and only then does the base TearDown take
        // the channel down and count the blocks.
        for (cVodezReader* r : readers) {
            VODEZ::ReaderDestroy(r, T(0));
        }
        VODEZ::WriterDestroy(writer, T(0));
        EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr) << "the skin's nodes are pruned";
        VodezTreeTest::TearDown();
    }
    // The path is spelled unlike the writer's, so each use also relies on path folding. The handle
    // is stored before the caller asserts on it, so a failed assertion still leaves it to
    // TearDown; a null one is harmless there, as ReaderDestroy accepts null.
    cVodezReader* Reader(const char* spec, const char* type) {
        cVodezReader* r = VODEZ::ReaderCreate(nullptr, "skin/00000001", spec, type, T(0), 0);
        readers.push_back(r);
        return r;
    }

    // The position in this list is the element's index in the bone array: Hips 0, Spine 1, Head 2.
    static constexpr const char* kNames[3] = {"Hips", "Spine", "Head"};
    cVodezWriter* writer = nullptr;
    std::vector<cVodezReader*> readers;
};

TEST_F(SkeletonTest, BonesByNameAndTheWholePoseAsItsOrigin) {
    auto pose = Pose(3);
    VODEZ::WriterUpdate(writer, pose.get(), T(100));
    for (u32 k = 0; k < 3; ++k) {
        const std::string spec = std::string("BONESTACK.BONES.") + kNames[k];
        cVodezReader* bone = Reader(spec.c_str(), "cMatrix");
        ASSERT_TRUE(bone->IsResolved()) << spec;
        // The bones start 128 bytes into the pose and take 64 bytes each, so Hips is at 128, Spine
        // at 192 and Head at 256.
        EXPECT_EQ(bone->mOffset, 128u + 64u * k);
        EXPECT_EQ(bone->GetSize(), 64u);
        // The element's type is already the one asked for, so the value is read directly and no
        // converter takes part.
        EXPECT_EQ(bone->GetFlags() & cVodezReader::kFlagConverts, 0u);
        cMatrix m;
        ASSERT_TRUE(VODEZ::ReaderUpdate(bone, &m, T(100)));
        SCOPED_TRACE(spec);
        ExpectNear(m, pose->mBones[k]);
    }
    cVodezReader* head = Reader("bonestack.bones.HEAD", "cMatrix");
    EXPECT_EQ(head->mOffset, 128u + 128u) << "names fold case";

    // The variable is a "cSkinBones" but the reader asks for "cMatrix", so it resolves through the
    // pose's converter, which delivers mOrigin. That is a plain copy, so the bytes must match
    // exactly.
    cVodezReader* whole = Reader("BONESTACK", "cMatrix");
    ASSERT_TRUE(whole->IsResolved());
    EXPECT_NE(whole->GetFlags() & cVodezReader::kFlagConverts, 0u);
    cMatrix origin;
    ASSERT_TRUE(VODEZ::ReaderUpdate(whole, &origin, T(100)));
    EXPECT_EQ(std::memcmp(&origin, &pose->mOrigin, 64), 0);
    EXPECT_EQ(VODEZ::ReaderUpdateGetpIdata(whole, T(100)), nullptr) << "a converting reader has no data in place";

    cVodezReader* count = Reader("BONESTACK.Count", "U32");
    u32 n = 0;
    ASSERT_TRUE(VODEZ::ReaderUpdate(count, &n, T(100)));
    EXPECT_EQ(n, 3u);

    // Starting from 77 tells an index that was set to 0 from one that was never written.
    u32 index = 77;
    EXPECT_TRUE(VODEZ::ReaderGetArrayIndex(whole, "bones", "spine", index));
    EXPECT_EQ(index, 1u);
    for (const auto& [array, element] : {std::pair{"BONES", "Tail"}, std::pair{"JOINTS", "Spine"}}) {
        index = 77;
        EXPECT_FALSE(VODEZ::ReaderGetArrayIndex(whole, array, element, index)) << array << "." << element;
        EXPECT_EQ(index, 0u) << "set to 0 on failure";
    }
    index = 77;
    EXPECT_FALSE(VODEZ::ReaderGetArrayIndex(nullptr, "BONES", "Spine", index));
    EXPECT_EQ(index, 0u);
}

TEST_F(SkeletonTest, UnresolvedReadersNeverWriteTheOutput) {
    auto pose = Pose(3);
    // A value is in place before the readers are made, so a false result below can only come from
    // a name or type that does not resolve, not from an empty variable.
    VODEZ::WriterUpdate(writer, pose.get(), T(100));
    const struct {
        const char* spec;
        const char* type;
    } cases[] = {
        {"BONESTACK.Tail", "cMatrix"},              // neither member nor element
        {"BONESTACK.BONES.Tail", "cMatrix"},
        {"BONESTACK.BONES.Spine", "cVector"},       // no converter from "cMatrix"
        {"BONESTACK", "cQuat"},
        {"BONESTACK.BONES.Spine", "NoSuchType"},
    };
    for (const auto& c : cases) {
        cVodezReader* r = Reader(c.spec, c.type);
        ASSERT_NE(r, nullptr) << "unknown names never make creation fail";
        // The output holds a known pattern and all 64 bytes are compared afterwards, which also
        // catches a read that fails after writing part of the matrix.
        cMatrix out = Filled(7.0f);
        EXPECT_FALSE(VODEZ::ReaderUpdate(r, &out, T(100))) << c.spec << " as " << c.type;
        const cMatrix untouched = Filled(7.0f);
        EXPECT_EQ(std::memcmp(&out, &untouched, 64), 0) << c.spec;
        EXPECT_EQ(VODEZ::ReaderUpdateGetpIdata(r, T(100)), nullptr);
    }
}

// An array naming more elements than the value holds: the elements past it stay unresolved.
TEST_F(SkeletonTest, ElementsPastTheValueStayUnresolved) {
    std::vector<std::string> names;
    std::vector<const char*> pointers;
    for (int k = 0; k < 130; ++k) {
        names.push_back("b" + std::to_string(k));
    }
    // The pointers are collected only once names is complete. Growing the vector moves its
    // strings, and c_str() of a short string can point into the string object itself, so pointers
    // taken in the first loop could dangle.
    for (const std::string& n : names) {
        pointers.push_back(n.c_str());
    }
    // This replaces the three names given in SetUp with 130, two more than the pose has bones.
    VODEZ::WriterDefineArray(writer, "BONES", 130, "cMatrix", pointers.data());
    auto pose = Pose(128);
    VODEZ::WriterUpdate(writer, pose.get(), T(100));
    cVodezReader* last = Reader("BONESTACK.BONES.b127", "cMatrix");
    EXPECT_TRUE(last->IsResolved());
    // Element 127 starts at 128 + 64 * 127 = 8256 and ends at 8320, exactly the size of the value.
    // "b128" would start at 8320, so although its name is known it must not resolve.
    EXPECT_EQ(last->mOffset, 128u + 64u * 127u);
    for (const char* spec : {"BONESTACK.BONES.b128", "BONESTACK.BONES.b129"}) {
        cVodezReader* past = Reader(spec, "cMatrix");
        cMatrix out = Filled(1.0f);
        EXPECT_FALSE(VODEZ::ReaderUpdate(past, &out, T(100))) << spec;
        EXPECT_EQ(out.xa.x, 1.0f);
        EXPECT_EQ(VODEZ::ReaderUpdateGetpIdata(past, T(100)), nullptr);
    }
}

// The blend-shape weights have their own members (the pose's bones would lie past a 260-byte value), and
// no member, element or converted value is read past the variable's value.
TEST_F(VodezTreeTest, AddressedPartsStayInsideTheValue) {
    cVodezWriter* writer = VODEZ::WriterCreate(nullptr, "Skin", "BLENDSHAPES", "cSkinBlendShapes", T(0), 0, 1, 0);
    cSkinBlendShapes shapes{};
    shapes.mCount = 1;
    shapes.mWeights[0] = 0.75f;
    VODEZ::WriterUpdate(writer, &shapes, T(10));
    cVodezReader* weight = VODEZ::ReaderCreate(nullptr, "Skin", "BLENDSHAPES.Weights", "FP32", T(0), 0);
    cVodezReader* bones = VODEZ::ReaderCreate(nullptr, "Skin", "BLENDSHAPES.Bones", "cMatrix", T(0), 0);
    float w = 0.0f;
    // "Weights" is an array member addressed without an element, which reads its first float,
    // mWeights[0].
    ASSERT_TRUE(VODEZ::ReaderUpdate(weight, &w, T(10)));
    EXPECT_EQ(w, 0.75f);
    cMatrix m = Filled(3.0f);
    EXPECT_FALSE(VODEZ::ReaderUpdate(bones, &m, T(10)));
    EXPECT_EQ(m.xa.x, 3.0f);

    // A type whose member table runs past its own size: the member stays unresolved.
    const sVodezMember members[] = {{"FP32", "Near", 0, 1}, {"FP32", "Far", 16, 1}, {nullptr, nullptr, 0, 0}};
    // The type is 8 bytes long: "Near" covers bytes 0 to 3, while "Far" would cover 16 to 19.
    // TypeCreate accepts such a table, so the bound has to hold when a reader is resolved.
    cVodezType* small = VODEZ::TypeCreate("SmallPair", members, 8, nullptr, nullptr);
    cVodezWriter* pairWriter = VODEZ::WriterCreate(nullptr, "Skin", "Pair", "SmallPair", T(0), 0, 1, 0);
    const float pair[2] = {1.0f, 2.0f};
    VODEZ::WriterUpdate(pairWriter, pair, T(10));
    cVodezReader* nearReader = VODEZ::ReaderCreate(nullptr, "Skin", "Pair.Near", "FP32", T(0), 0);
    cVodezReader* farReader = VODEZ::ReaderCreate(nullptr, "Skin", "Pair.Far", "FP32", T(0), 0);
    float f = -1.0f;
    EXPECT_TRUE(VODEZ::ReaderUpdate(nearReader, &f, T(10)));
    EXPECT_EQ(f, 1.0f);
    f = -1.0f;
    EXPECT_FALSE(VODEZ::ReaderUpdate(farReader, &f, T(10)));
    EXPECT_EQ(f, -1.0f);

    // A pose variable given a size too small for a pose: the converter would read past it.
    cVodezWriter* shortPose = VODEZ::WriterCreate(nullptr, "Skin", "ShortPose", "cSkinBones", T(0), 100, 1, 0);
    // The source is as long as the variable, 100 bytes. Its 0x11 fill does not read as 3.0, so a
    // converter that ran in spite of the short value would change m.xa.x.
    std::vector<unsigned char> bytes(100, 0x11);
    VODEZ::WriterUpdate(shortPose, bytes.data(), T(10));
    cVodezReader* origin = VODEZ::ReaderCreate(nullptr, "Skin", "ShortPose", "cMatrix", T(0), 0);
    m = Filled(3.0f);
    EXPECT_FALSE(VODEZ::ReaderUpdate(origin, &m, T(10)));
    EXPECT_EQ(m.xa.x, 3.0f);

    for (cVodezReader* r : {weight, bones, nearReader, farReader, origin}) {
        VODEZ::ReaderDestroy(r, T(0));
    }
    VODEZ::WriterDestroy(writer, T(0));
    VODEZ::WriterDestroy(pairWriter, T(0));
    VODEZ::WriterDestroy(shortPose, T(0));
    // The reference from TypeCreate is given back last, after the writer whose variable uses the
    // type is gone.
    VODEZ::TypeUnRegister(small);
}

// A member path the packed word cannot hold stays unresolved instead of being cut short.
TEST_F(VodezTreeTest, MemberPathsBeyondThePackedWordStayUnresolved) {
    cVodezWriter* big = VODEZ::WriterCreate(nullptr, "Wide", "Big", "FP32", T(0), 0x20000, 0, 0);
    // 0x20000 is 131072, one more than the largest number 17 bits can hold. Cut to 17 bits it
    // would become 0, so the reader has to be refused instead of carrying a wrong size.
    std::vector<float> value(0x20000 / 4, 2.0f);
    VODEZ::WriterUpdate(big, value.data(), T(10));
    cVodezReader* whole = VODEZ::ReaderCreate(nullptr, "Wide", "Big", "FP32", T(0), 0);
    float probe = -1.0f;
    EXPECT_FALSE(VODEZ::ReaderUpdate(whole, &probe, T(10))) << "131072 bytes exceed the 17-bit size";
    EXPECT_EQ(probe, -1.0f);

    cVodezWriter* camera = VODEZ::WriterCreate(nullptr, "Wide", "Cam", "sCameraUpdate", T(0), 0, 1, 0);
    sCameraUpdate record{};
    record.Near = 4.0f;
    VODEZ::WriterUpdate(camera, &record, T(10));
    // 4097 components: cut to the packed word's 12 bits they would leave ".Near" alone.
    std::string spec = "Cam.Near";
    // "Near" plus 4096 times "X" makes 4097 components, which is 0x1001; its low 12 bits are 1. A
    // count cut short would therefore read Near and deliver 4.0, and the -1 left in f shows that
    // this did not happen.
    for (int i = 0; i < 4096; ++i) {
        spec += ".X";
    }
    cVodezReader* longPath = VODEZ::ReaderCreate(nullptr, "Wide", spec.c_str(), "FP32", T(0), 0);
    ASSERT_NE(longPath, nullptr);
    float f = -1.0f;
    EXPECT_FALSE(VODEZ::ReaderUpdate(longPath, &f, T(10))) << "4097 components";
    EXPECT_EQ(f, -1.0f);

    VODEZ::ReaderDestroy(whole, T(0));
    VODEZ::ReaderDestroy(longPath, T(0));
    VODEZ::WriterDestroy(big, T(0));
    VODEZ::WriterDestroy(camera, T(0));
}

TEST_F(VodezTreeTest, WritersShareAVariableAndTheLaterCreationApplies) {
    cVodezWriter* first = VODEZ::WriterCreate(nullptr, "Shared", "V", "S32", T(0), 4, 0, 0);
    // Path and name fold to the same variable, and this second creation changes its type from
    // "S32" to "FP32", its size from 4 to 8 bytes, and its flags.
    cVodezWriter* second = VODEZ::WriterCreate(nullptr, "SHARED", "v", "FP32", T(0), 8, 1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    cVodezVar* var = first->mpVar;
    EXPECT_EQ(second->mpVar, var);
    EXPECT_EQ(var->mpWriters, second) << "newest first";
    EXPECT_EQ(second->mpNext, first);
    EXPECT_STREQ(var->mpType->mpName, "FP32");
    EXPECT_EQ(var->mSize, 8u);
    EXPECT_EQ(var->mFlags & (cVodezVar::kFlagInterpolate | cVodezVar::kFlagCacheAlign),
              cVodezVar::kFlagInterpolate | cVodezVar::kFlagCacheAlign);
    const float a[2] = {0.0f, 10.0f};
    const float b[2] = {4.0f, 20.0f};
    // The older writer now feeds the changed variable too, so its source must also be 8 bytes
    // long. At tick 150 the two values blend halfway: 0 and 4 give 2, 10 and 20 give 15.
    VODEZ::WriterUpdate(first, a, T(100));
    VODEZ::WriterUpdate(second, b, T(200));
    const auto* blend = static_cast<const float*>(var->GetpData(T(150)));
    EXPECT_EQ(blend[0], 2.0f);
    EXPECT_EQ(blend[1], 15.0f);

    // Switching interpolation off with the buffers in place: the buffers are remade to fit.
    cVodezWriter* third = VODEZ::WriterCreate(nullptr, "Shared", "V", "FP32", T(0), 8, 0, 0);
    VODEZ::WriterUpdate(third, a, T(300));
    EXPECT_EQ(var->mpData[0], nullptr);
    // Without interpolation the time asked for does not matter: tick 250 lies before the write at
    // 300, yet the newest value comes back unblended.
    EXPECT_EQ(std::memcmp(var->GetpData(T(250)), a, 8), 0);

    // The variable belongs to all its writers together. Destroying the one that created it leaves
    // it in place, and it goes with its node when the last one is destroyed.
    VODEZ::WriterDestroy(first, T(0));
    EXPECT_EQ(VODEZ::NodeFind(nullptr, "Shared", T(0))->mpDataGroup->mpVars, var) << "kept by its other writers";
    VODEZ::WriterDestroy(second, T(0));
    VODEZ::WriterDestroy(third, T(0));
    EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr);
}

TEST_F(VodezTreeTest, PruningClimbsToTheRootAndNodeRelations) {
    cVodezReader* top = VODEZ::ReaderCreate(nullptr, "A", "Top", "FP32", T(0), 0);
    cVodezReader* deep = VODEZ::ReaderCreate(nullptr, "A/B/C", "Deep", "FP32", T(0), 0);
    cVodezReader* deep2 = VODEZ::ReaderCreate(nullptr, "a\\b\\c", "Other", "FP32", T(0), 0);
    // This overload takes its variable from an existing reader and needs only a type, so the copy
    // may ask for another type than the original did.
    cVodezReader* copy = VODEZ::ReaderCreate(deep, "cVector", T(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mpVar, deep->mpVar) << "the other reader's variable";
    EXPECT_EQ(VODEZ::ReaderCreate(static_cast<cVodezReader*>(nullptr), "FP32", T(0)), nullptr);

    // The relations compare nodes, not variables or spellings: "Deep" and "Other" are two
    // variables on one node. An ancestor must lie strictly above, and a null handle is related to
    // nothing.
    EXPECT_TRUE(VODEZ::IsOnSameNode(deep, deep2));
    EXPECT_FALSE(VODEZ::IsOnSameNode(top, deep));
    EXPECT_TRUE(VODEZ::IsOnAncestorNode(top, deep));
    EXPECT_FALSE(VODEZ::IsOnAncestorNode(deep, top));
    EXPECT_FALSE(VODEZ::IsOnAncestorNode(deep, deep2)) << "the same node is no ancestor";
    EXPECT_FALSE(VODEZ::IsOnAncestorNode(nullptr, deep));
    EXPECT_FALSE(VODEZ::IsOnSameNode(nullptr, nullptr));
    cVodezNode* c = VODEZ::ReaderGetNode(deep);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->mpLocalName, "C");

    // "Deep" has two readers and needs both calls to go, while "Other" still holds the node. Only
    // when deep2 goes is C empty; then B is empty too and is removed in the same climb, which
    // stops at A because "Top" lives there.
    VODEZ::ReaderDestroy(deep, T(0));
    VODEZ::ReaderDestroy(copy, T(0));
    EXPECT_EQ(VODEZ::ReaderGetNode(deep2), c) << "the node keeps its other variable";
    VODEZ::ReaderDestroy(deep2, T(0));
    cVodezNode* a = VODEZ::ReaderGetNode(top);
    EXPECT_EQ(a->mpChild, nullptr) << "B and C went together";
    VODEZ::ReaderDestroy(top, T(0));
    EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr);
    EXPECT_EQ(VODEZ::mpRoot->mRefCount, 1) << "the root stays";
}

// Logs each event with its node; a destroyed node is gone by dispatch, so it is told by address only.
struct Recorder final : iVodezEventHandler {
    void OnNodeCreate(cVodezNode*, cVodezNode* node) override { Log("node+", node); }
    void OnNodeDestroy(cVodezNode*, cVodezNode* node) override { Log("node-", node); }
    void OnVarCreate(cVodezNode*, cVodezNode* node, cVodezVar*) override { Log("var+", node); }
    void OnVarDestroy(cVodezNode*, cVodezNode* node, cVodezVar*) override { Log("var-", node); }
    // Nodes are compared by address and never read, because a destroyed node's event is dispatched
    // after the node is gone. The names therefore have to be filled in while the nodes are still
    // alive.
    void Log(const char* what, const cVodezNode* node) {
        for (const auto& [known, name] : names) {
            if (known == node) {
                log.push_back(std::string(what) + " " + name);
                return;
            }
        }
        log.push_back(std::string(what) + " ?");
    }
    std::vector<std::pair<const cVodezNode*, std::string>> names;
    std::vector<std::string> log;
};

// Events reach the watchers of a node's ancestors, and a watcher dispatches only those already due.
TEST_F(VodezTreeTest, WatchersDispatchDueEventsAndKeepLaterOnes) {
    cVodezNode* parent = VODEZ::NodeFind(nullptr, "Effects", T(0));
    Recorder recorder;
    cVodezNodeWatcher watcher{parent, &recorder, nullptr, nullptr};
    // The watcher lives on the stack and is linked in by hand, so it has to be unlinked from the
    // node before the test ends.
    parent->mpWatchers = &watcher;

    cVodezReader* early = VODEZ::ReaderCreate(nullptr, "Effects/One", "V", "FP32", T(100), 0);
    cVodezReader* late = VODEZ::ReaderCreate(nullptr, "Effects/Two", "V", "FP32", T(300), 0);
    // This variable sits on the watched node itself. Its event time of 50 is due at the first
    // dispatch, yet nothing is logged for it, since a watcher hears only of nodes below its own.
    cVodezReader* own = VODEZ::ReaderCreate(parent, nullptr, "Own", "FP32", T(50), 0);
    recorder.names = {{VODEZ::ReaderGetNode(early), "One"}, {VODEZ::ReaderGetNode(late), "Two"}};
    // Creating "One" queued its node event and then its variable event at tick 100, and the later
    // one is dispatched first. The events of "Two" carry tick 300 and stay queued.
    VODEZ::NodeWatcherUpdate(&watcher, T(200));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"var+ One", "node+ One"})) << "newest first, due only";
    recorder.log.clear();

    VODEZ::ReaderDestroy(early, T(250));
    VODEZ::NodeWatcherUpdate(&watcher, T(300));
    // The order is that of queueing, newest first, not that of the times: the removal of "One" at
    // 250 was queued after the creation of "Two" at 300 and so comes out before it. An event whose
    // time equals the dispatch time counts as due.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"node- One", "var- One", "var+ Two", "node+ Two"}));
    recorder.log.clear();
    VODEZ::NodeWatcherUpdate(&watcher, T(1000));
    EXPECT_TRUE(recorder.log.empty());

    // An unknown event type is dropped without a call.
    watcher.EventAdd(9, parent, nullptr, T(0));
    VODEZ::NodeWatcherUpdate(&watcher, T(0));
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(watcher.mpEvents, nullptr);

    VODEZ::ReaderDestroy(late, T(400));
    VODEZ::ReaderDestroy(own, T(400));
    EXPECT_EQ(VODEZ::mpRoot->mpChild, parent) << "a watched node is not pruned";
    // Unlinking comes first so that no further events arrive. The dispatch at tick 1000 then
    // drains the ones queued at 400, whose blocks the fixture would otherwise count as kept, and
    // with no watcher left the node can be destroyed.
    parent->mpWatchers = nullptr;
    VODEZ::NodeWatcherUpdate(&watcher, T(1000));
    VODEZ::NodeDestroyAttempt(parent, T(0));
    EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr);
}

TEST_F(VodezTreeTest, NullHandlesChangeNothing) {
    // Each pointer starts out holding its own address, simply a value that is not null, so the
    // checks show that the call itself cleared it.
    void* target = &target;
    void* copy = &copy;
    VODEZ::WriterUpdateGetPtrs(nullptr, target, copy, T(0));
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(copy, nullptr);
    VODEZ::WriterUpdate(nullptr, &target, T(0));
    VODEZ::WriterDestroy(nullptr, T(0));
    VODEZ::ReaderDestroy(nullptr, T(0));
    VODEZ::WriterDefineArray(nullptr, "A", 1, "FP32", nullptr);
    EXPECT_FALSE(VODEZ::ReaderUpdate(nullptr, &target, T(0)));
    EXPECT_EQ(VODEZ::ReaderUpdateGetpIdata(nullptr, T(0)), nullptr);
    // Without a variable name creation is refused, and it must not leave behind the node "X" that
    // the path names.
    EXPECT_EQ(VODEZ::WriterCreate(nullptr, "X", nullptr, "FP32", T(0), 0, 0, 0), nullptr);
    EXPECT_EQ(VODEZ::ReaderCreate(nullptr, "X", nullptr, "FP32", T(0), 0), nullptr);
    EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr) << "nothing left behind";
}

// A heap that runs out part-way: creation gives null and leaves nothing behind.
TEST_F(VodezTreeTest, AllocationFailureLeavesNothingBehind) {
    // Each round lets the heap go a little further, so creation can stop at a different point.
    // Either handle may be null afterwards, which both destroy calls accept.
    for (int budget = 0; budget < 8; ++budget) {
        heap.budget = budget;
        cVodezWriter* writer = VODEZ::WriterCreate(nullptr, "Tight/Place", "V", "FP32", T(0), 0, 1, 0);
        cVodezReader* reader = VODEZ::ReaderCreate(nullptr, "Tight/Place", "V.X", "FP32", T(0), 0);
        // The limit is lifted before the clean-up because NodeFind below creates the path again if
        // it is missing, and that needs memory. NodeDestroyAttempt then removes it together with
        // its parent.
        heap.budget = Testing::BudgetAllocator::kUnlimited;
        VODEZ::ReaderDestroy(reader, T(0));
        VODEZ::WriterDestroy(writer, T(0));
        VODEZ::NodeDestroyAttempt(VODEZ::NodeFind(nullptr, "Tight/Place", T(0)), T(0));
        EXPECT_EQ(VODEZ::mpRoot->mpChild, nullptr) << budget;
    }
}

}  // namespace
