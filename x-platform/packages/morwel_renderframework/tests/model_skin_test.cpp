// Skins and props: the managers' records and lists, names mapped from the model file onto the channel's
// skeleton, pose reads, clip bounds, and bone palettes read back from the frame's memory against an
// independent double-precision product.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Models/FileGeom.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelInstance.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/Scene.h"
#include "Rill/RillAssetManager.h"
#include "ShadowRender.h"
#include "cRenderFrameWork.h"
#include "Gropers/Gropers.h"
#include "LayerManager.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/Material.h"
#include "Vodez/Vodez.h"
#include "model_draw_probe.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

using ModelDraws::AddShadowLight;
using ModelDraws::Coloured;
using ModelDraws::Received;
using ModelDraws::Under;
using Testing::Submission;

using Testing::ModelFileDesc;
using Mat = std::array<std::array<double, 4>, 4>;

constexpr char kLongName[] = "abcdefghijabcdefghijabcdefghijabcdefghij";  // 40 letters
constexpr char kLongKey[] = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJA";           // its first 31, upper case

// Rows come out as the three axes followed by the position, so a point is a row vector and Mul(a,
// b) applies a first and b second. Every product in the checks below depends on this order.
Mat ToMat(const cMatrix& m) {
    const cVector* rows[4] = {&m.xa, &m.ya, &m.za, &m.wa};
    Mat r{};
    for (int i = 0; i < 4; ++i) r[i] = {rows[i]->x, rows[i]->y, rows[i]->z, rows[i]->w};
    return r;
}

Mat Mul(const Mat& a, const Mat& b) {
    // The entries are accumulated with +=, so r has to start out zeroed.
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Inverse of an affine map (rows: axes then position), by cofactors of the 3 x 3 part.
Mat AffineInverse(const Mat& m) {
    // a to i are the 3 x 3 part read row by row; the position in row 3 is handled separately
    // below.
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0], h = m[2][1], i = m[2][2];
    // Every cofactor is divided by this, so the map must not be singular; a Pose with a scale of 0
    // could not be inverted.
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Mat r{};
    r[0] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det, 0};
    r[1] = {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det, 0};
    r[2] = {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det, 0};
    // The inverse's position is minus the old position taken through the inverted 3 x 3 part, so
    // rows 0 to 2 must be filled in first. With identity axes and position (5, 0, 0) this gives
    // (-5, 0, 0).
    for (int j = 0; j < 3; ++j) r[3][j] = -(m[3][0] * r[0][j] + m[3][1] * r[1][j] + m[3][2] * r[2][j]);
    r[3][3] = 1;
    return r;
}

// Scales all sixteen elements, the corner [3][3] included. A blend therefore keeps a corner of 1
// only when its weights add up to 1, as those in SkinnedModel do.
Mat Scale(const Mat& m, double w) {
    Mat r = m;
    for (auto& row : r)
        for (double& v : row) v *= w;
    return r;
}

Mat Add(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = a[i][j] + b[i][j];
    return r;
}

// A rotation about y with a uniform scale s and then a translation. The scale goes onto the axes
// only, so x, y and z are the final position whatever s is.
cMatrix Pose(float yaw, float x, float y, float z, float s = 1.0f) {
    cMatrix m;
    m.BuildRotateY(yaw);
    m.xa = m.xa * s;
    m.ya = m.ya * s;
    m.za = m.za * s;
    // Forces the w column to 0, 0, 0, 1 together with the position below, which AffineInverse
    // relies on: it never reads that column.
    m.xa.w = m.ya.w = m.za.w = 0.0f;
    m.wa = cVector(x, y, z, 1.0f);
    return m;
}

// Flattens row by row, axes before position, so the model file holds the same matrix that ToMat
// later turns into the expected value.
Testing::ModelMatrixDesc Desc(const cMatrix& m) {
    return {m.xa.x, m.xa.y, m.xa.z, m.xa.w, m.ya.x, m.ya.y, m.ya.z, m.ya.w, m.za.x, m.za.y, m.za.z, m.za.w, m.wa.x, m.wa.y, m.wa.z, m.wa.w};
}

// The 16 big-endian floats of one stored entry.
std::array<float, 16> Entry(const cMatrix* palette, u32 j) {
    // Steps in bytes, 64 for each entry of 16 four-byte floats, because the stored words are in
    // file order and cannot be read as a cMatrix on a little-endian host.
    const u8* p = reinterpret_cast<const u8*>(palette) + 64 * j;
    std::array<float, 16> r{};
    // big_get yields the word in host order and the bit cast reinterprets it as a float; an
    // ordinary conversion would turn the bit pattern into a number.
    for (u32 i = 0; i < 16; ++i) r[i] = __builtin_bit_cast(float, Zeph::Endian::big_get(p + 4 * i, 4));
    return r;
}

// Stored row k is column k of the matrix, row 2 negated.
void ExpectStored(const std::array<float, 16>& got, const Mat& m, const char* what) {
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i) {
            // Element 4k + i is m[i][k], so the position sits at the end of each stored row: index
            // 3 is x, 7 is y and 11 is minus z. The tolerance grows with the value, from 0.0001 at
            // 0 to about 0.013 at 128.
            const double want = (k == 2 ? -1.0 : 1.0) * m[i][k];
            EXPECT_NEAR(got[4 * k + i], want, 1e-4 * (1.0 + std::abs(want))) << what << " stored row " << k << " element " << i;
        }
    }
}

// Fixture that owns what its helpers create. Skin, PoseWriter and WeightWriter record each object
// for TearDown to destroy, so a test that destroys a recorded skin itself must also take it off
// the list, or it would be destroyed twice.
class Skins : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        harness = std::make_unique<Testing::RenderFrameworkHarness>();
        cModelAssetManager::SetAssetLink(&gModelAssetLink);
        // Init has to finish in this single call; any other result ends the set-up, and the test
        // body is not run.
        ASSERT_EQ(gModelAssetManager.Init(), MODULE_DONE);
    }
    void TearDown() override {
        // Skins and props go before the writers whose channels they read. All of them go before
        // the model manager is shut down, and the harness goes last because its heap holds the
        // blocks made by Deliver.
        for (cModelSkin* skin : skins) cModelSkinManager::Destroy(skin);
        for (cModelProp* prop : props) cModelPropManager::Destroy(prop);
        for (cVodezWriter* w : writers) VODEZ::WriterDestroy(w, cTime(0));
        skins.clear();
        props.clear();
        gModelAssetManager.DeInit();
        harness.reset();
        SAS::RillAssetManagerResetForTests();
    }

    // The identifier words of a file name (first word: its name hash).
    std::array<u32, 4>& Id(const char* file) {
        cRillFileIdentifier id;
        id.SetFileName(file, "Zeph3");
        // ids is a deque because push_back leaves references to existing elements valid; the
        // returned reference survives later calls, which it would not in a vector.
        ids.push_back({id.mNameHash, 0, 0, 0});
        return ids.back();
    }
    cModelSkin* Skin(const char* file) {
        // The skin is found by the hash of its file name alone and can be created before the file
        // is delivered, or without any delivery at all.
        skins.push_back(cModelSkinManager::Create(reinterpret_cast<const ResourceIdentifier*>(Id(file).data()), 0));
        return skins.back();
    }
    void Deliver(const char* file, const ModelFileDesc& desc) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        // The file image is copied into the harness heap because the vector that built it dies on
        // return, while the asset manager goes on using the block.
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        // The name is kept in a deque so that the pointer given to SetFileName stays good after
        // this call, even for short strings stored inside the string object.
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "Zeph3");
        gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &id);
    }
    static void PrepareAll() {
        // Runs preparation to its end, with a cap of 1000 updates so that a model that never
        // completes makes a later expectation fail instead of hanging the test. It must be called
        // again after a change that restarts preparation, such as SetNode or SetFadeEnable.
        for (int i = 0; i < 1000 && !cModelRender::IsPrepareComplete(); ++i) cModelRender::Update();
    }
    // A pose writer on `node` with the skeleton names, and a weights writer with its names.
    cVodezWriter* PoseWriter(const char* node, const std::vector<const char*>& bones) {
        cVodezWriter* w = VODEZ::WriterCreate(nullptr, node, "POSE", "cSkinBones", cTime(0), 0, 1, 1);
        // A name's place in this list is the bone's index in the pose, and that index is what
        // mIdxRemap stores for each model bone.
        VODEZ::WriterDefineArray(w, "BONES", static_cast<u32>(bones.size()), "cMatrix", bones.data());
        writers.push_back(w);
        return w;
    }
    cVodezWriter* WeightWriter(const char* node, const std::vector<const char*>& weights) {
        cVodezWriter* w = VODEZ::WriterCreate(nullptr, node, "BLENDS", "cSkinBlendShapes", cTime(0), 0, 1, 1);
        // As with bones, the order of the names gives the index of each value in the written
        // weights, which need not be the order of the model's morph targets.
        VODEZ::WriterDefineArray(w, "WEIGHTS", static_cast<u32>(weights.size()), "FP32", weights.data());
        writers.push_back(w);
        return w;
    }

    std::unique_ptr<Testing::RenderFrameworkHarness> harness;
    std::vector<cModelSkin*> skins;
    std::vector<cModelProp*> props;
    std::vector<cVodezWriter*> writers;
    std::deque<std::string> names;
    std::deque<std::array<u32, 4>> ids;
};

// Three named bones (one named with punctuation and lower case, one of 40 letters), three multi-bone
// entries, a palette of five entries at level 0 (two blended), two morph targets.
ModelFileDesc SkinnedModel(u32 rgba = 0xFFFFFFFFu) {
    ModelFileDesc desc = Testing::OneQuadModel("skin", rgba);
    // Type 4 is the skinned kind, drawn with a palette; the drawing test overwrites this with 1, 2
    // and 3 to cover the others.
    desc.type = 4;
    desc.flags = 1;
    Testing::ModelBoneMapDesc map;
    map.names = {"root", "l_Arm-01", kLongName};
    // Each row names up to four bones, weighted by the same places in multiWeight. The last row
    // names bone 1 twice, so its weights there add up: 0.25 + 0.125 = 0.375.
    map.multiIndex = {{0, 1, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 1}};
    map.multiWeight = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.25f, 0.125f, 0.125f}};
    // Values below the bone count of 3 name a single bone; from 3 up they name multi-bone entry
    // value - 3. So 3 + 2 blends entry 2 over all three bones, and 3 + 1 blends entry 1, half bone
    // 1 and half bone 2.
    map.palette = {0, 1, 2, 3 + 2, 3 + 1};
    // Entries per detail level. Level 3 is left empty on purpose: the palette test expects nothing
    // to be built for it.
    map.paletteSizes = {5, 2, 1, 0};
    // These poses and the model transform below are written out again in ExpectPalette, and the
    // first one also in the rigid test, so a change here has to be made there too.
    map.model2Bone = {Desc(Pose(0.0f, 0, -1, 0)), Desc(Pose(0.3f, 1, 0, 0.5f)), Desc(Pose(-0.2f, 0, 0, 2, 0.5f))};
    desc.boneMap = map;
    desc.xform = Desc(Pose(0.1f, 0.25f, 0, 0, 2.0f));
    desc.morphTargets = 2;
    // The order sets the target index: Smile is 0 and Blink is 1.
    desc.morphTargetNames = {"Smile", "Blink"};
    // The first number is the count, followed by that many palette entries.
    desc.groups[0].lods[0].prims[0].boneRef = {5, 0, 1, 2, 3, 4};  // the palette entries its vertices use
    return desc;
}

// [SECTION] Mapping and pose reads

TEST_F(Skins, NamesMapOntoTheSkeletonAndUnmatchedWeightsStayZero) {
    cModelSkin* skin = Skin("hero");
    Deliver("hero", SkinnedModel());
    PrepareAll();
    // Pose order differs from model order: root is found at 2, l_Arm-01 at 0 and the long name at
    // 3. XTRA belongs to no model bone and must simply be passed over.
    cVodezWriter* pose = PoseWriter("Hero", {"L_ARM01", "XTRA", "ROOT", kLongKey});
    // Blink is at 0 here but is target 1 in the model, so its 0.75 has to move. Frown has no
    // target, and its 0.5 must not turn up anywhere.
    cVodezWriter* blends = WeightWriter("Hero", {"Blink", "Frown"});
    cModelSkinManager::SetNode(skin, "Hero", "POSE", "BLENDS", cTime(0));
    auto bones = std::make_unique<cSkinBones>();
    // Clears the bones past the four that are used, whatever the constructors leave in them.
    std::memset(bones.get(), 0, sizeof(cSkinBones));
    bones->mCount = 4;
    bones->mOrigin = Pose(0, 5, 0, 0);
    // Seen from the origin at x = 5, the bones run from 0 to 3 in x and from -6 to 0 in z, with y
    // at 1. Growing that box by 6 gives -6 to 9 in x, a z minimum of -12 and a y maximum of 7,
    // which are the bounds checked below.
    for (u32 i = 0; i < 4; ++i) bones->mBones[i] = Pose(0.1f * i, 5.0f + i, 1.0f, -2.0f * i);
    VODEZ::WriterUpdateForTeleport(pose, bones.get(), cTime(300));
    cSkinBlendShapes weights{};
    weights.mCount = 2;
    weights.mWeights[0] = 0.75f;
    weights.mWeights[1] = 0.5f;
    VODEZ::WriterUpdateForTeleport(blends, &weights, cTime(300));

    // The update reads at 300, the time at which both channels were written.
    ASSERT_TRUE(skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, true, true, cTime(300)));
    EXPECT_EQ(skin->mIdxRemap[0], 2) << "root";
    EXPECT_EQ(skin->mIdxRemap[1], 0) << "l_Arm-01 as L_ARM01";
    EXPECT_EQ(skin->mIdxRemap[2], 3) << "40 letters matched on their first 31";
    // Names on one side without a partner on the other, here XTRA, Frown and Smile, do not count
    // as a mismatch.
    EXPECT_EQ(skin->mMismatchFlag, 0);
    EXPECT_EQ(skin->mCurrBlends.mCount, 2u);
    EXPECT_EQ(skin->mCurrBlends.mWeights[0], 0.0f) << "Smile is not among the weights";
    EXPECT_EQ(skin->mCurrBlends.mWeights[1], 0.75f) << "Blink";
    // The weights after the model's two targets must be zero as well, up to the far end of the
    // array.
    EXPECT_EQ(skin->mCurrBlends.mWeights[63], 0.0f);
    // No clip locator: the pose's origin; the box of the bone positions in it, grown by 6.
    EXPECT_FLOAT_EQ(skin->mCurrClipLocation.wa.x, 5.0f);
    EXPECT_FLOAT_EQ(skin->mCurrLightLocation.wa.x, 5.0f);
    EXPECT_NEAR(skin->mCurrClipBounds.min.x, 0.0f - 6.0f, 1e-5);
    EXPECT_NEAR(skin->mCurrClipBounds.max.x, 3.0f + 6.0f, 1e-5);
    EXPECT_NEAR(skin->mCurrClipBounds.min.z, -6.0f - 6.0f, 1e-5);
    EXPECT_NEAR(skin->mCurrClipBounds.max.y, 1.0f + 6.0f, 1e-5);

    // Bones sharing one position: the model's bounds instead of a box of no size.
    for (u32 i = 0; i < 4; ++i) bones->mBones[i] = Pose(0.1f * i, 7, 7, 7);
    // Written at a later time than the first pose, so that the update at 400 picks up the new
    // bones.
    VODEZ::WriterUpdateForTeleport(pose, bones.get(), cTime(400));
    ASSERT_TRUE(skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, false, false, cTime(400)));
    EXPECT_FLOAT_EQ(skin->mCurrClipBounds.min.x, -1.0f);
    EXPECT_FLOAT_EQ(skin->mCurrClipBounds.max.z, 1.0f);

    // A skeleton name past the pose's 128 bones is no match; the pose's count is read as at most 128.
    EXPECT_EQ(cModelSkinManager::GetNumBones(skin), 3u);
    // The name comes back as the file spells it, not in the upper-case form used for matching.
    EXPECT_STREQ(cModelSkinManager::GetBoneName(skin, 1), "l_Arm-01");
    // Index 3 is one past the last bone and gives null rather than a stray name.
    EXPECT_EQ(cModelSkinManager::GetBoneName(skin, 3), nullptr);
    EXPECT_EQ(cModelSkinManager::GetMorphTargets(skin), 2u);
}

TEST_F(Skins, TooManyBonesOrMorphTargetsAreNeverSkinned) {
    ModelFileDesc desc = SkinnedModel();
    desc.morphTargets = 65;
    // The two names from SkinnedModel no longer go with 65 targets, so the list is emptied.
    desc.morphTargetNames.clear();
    cModelSkin* skin = Skin("monster");
    Deliver("monster", desc);
    PrepareAll();
    PoseWriter("Monster", {"ROOT"});
    cModelSkinManager::SetNode(skin, "Monster", "POSE", "BLENDS", cTime(0));
    // BoneMap() returning null is how a skin shows that it cannot be skinned; Update then has to
    // report false, so that nothing tries to build a palette from it.
    EXPECT_EQ(skin->BoneMap(), nullptr);
    EXPECT_FALSE(skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, false, false, cTime(300)));
}

// [SECTION] Palettes

class Palettes : public Skins {
protected:
    // The skin bound and posed; bones in pose order L_ARM01, XTRA, ROOT, long.
    void Bind(const char* file = "hero", u32 rgba = 0xFFFFFFFFu) {
        // Whatever the file is called, the pose and the binding go to the node Hero. The steps
        // must stay in this order: the file is delivered and prepared, the pose written, the node
        // bound and the rebuild finished before Update can resolve the names.
        skin = Skin(file);
        Deliver(file, SkinnedModel(rgba));
        PrepareAll();
        WritePose("Hero");
        cModelSkinManager::SetNode(skin, "Hero", "POSE", "BLENDS", cTime(0));
        PrepareAll();  // binding the node rebuilt the model
        ASSERT_TRUE(skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, false, false, cTime(300)));
        ASSERT_NE(skin->BoneMap(), nullptr);
    }
    // The pose of four bones on `node`, at the render time.
    void WritePose(const char* node) {
        cVodezWriter* pose = PoseWriter(node, {"L_ARM01", "XTRA", "ROOT", kLongKey});
        // The pose is kept in the fixture because ExpectPalette and the rigid test compute their
        // expected values from the same bones.
        bones = std::make_unique<cSkinBones>();
        std::memset(bones.get(), 0, sizeof(cSkinBones));
        bones->mCount = 4;
        bones->mOrigin = Pose(0, 0, 0, 0);
        bones->mBones[0] = Pose(0.4f, 1, 2, 3);
        // XTRA, which no model bone follows, sits far from the others, so a wrong remap shows up
        // as a large error.
        bones->mBones[1] = Pose(0.9f, 9, 9, 9);
        bones->mBones[2] = Pose(-0.7f, -1, 0.5f, 2);
        bones->mBones[3] = Pose(1.3f, 0, -3, 1, 1.5f);
        VODEZ::WriterUpdateForTeleport(pose, bones.get(), cTime(300));
    }
    // The five entries of the pose's level-0 palette for `view`, then their shadow entries for `shadow`,
    // against independent products: model bone i follows skeleton bone remap[i] = {2, 0, 3}.
    void ExpectPalette(const cMatrix* palette, const cMatrix& view, const cMatrix& shadow) const {
        // Follows from the pose order in WritePose: root is at 2, l_Arm-01 at 0 and the long name
        // at 3.
        const u32 remap[3] = {2, 0, 3};
        const Mat xform = ToMat(Pose(0.1f, 0.25f, 0, 0, 2.0f));
        const cMatrix m2b[3] = {Pose(0.0f, 0, -1, 0), Pose(0.3f, 1, 0, 0.5f), Pose(-0.2f, 0, 0, 2, 0.5f)};
        Mat S[3];
        // Left to right is the order of application: the model's own transform, model to bone, the
        // posed skeleton bone, then the view.
        for (u32 i = 0; i < 3; ++i) S[i] = Mul(Mul(Mul(xform, ToMat(m2b[i])), ToMat(bones->mBones[remap[i]])), ToMat(view));
        // Turns a shadow coordinate from 0 to 1 into one from -64 to 64: 0.25 becomes 128 * 0.25 -
        // 64 = -32. Depth keeps its scale and is shifted by 0.005.
        const Mat pixel = {{{128, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 1, 0}, {-64, -64, 0.005, 1}}};
        // The skinning entries already end in view space, so the view is undone first, and only
        // then are the shadow projection and the pixel scale applied.
        const Mat T = Mul(Mul(AffineInverse(ToMat(view)), ToMat(shadow)), pixel);
        // The name counts from 1, so this is palette index 3, multi-bone entry 2. Bone 1 is added
        // twice because the file lists it twice.
        const Mat entry4 = Add(Add(Scale(S[0], 0.5), Scale(S[1], 0.25)), Add(Scale(S[2], 0.125), Scale(S[1], 0.125)));
        const Mat entry5 = Add(Scale(S[1], 0.5), Scale(S[2], 0.5));
        const Mat want[5] = {S[0], S[1], S[2], entry4, entry5};
        for (u32 j = 0; j < 5; ++j) {
            const std::string what = "entry " + std::to_string(j);
            ExpectStored(Entry(palette, j), want[j], what.c_str());
            // Shadow entries start straight after the five skinning entries. Applying T to an
            // already blended matrix is exact, because a matrix product distributes over the
            // weighted sum.
            ExpectStored(Entry(palette, 5 + j), Mul(want[j], T), ("shadow " + what).c_str());
        }
    }
    Scene::BonePalettes Build(u32 lod, const cMatrix& view, const cMatrix& shadow) {
        Scene::BonePalettes out;
        const cMatrix xform = skin->Group()->model_xform.Get();
        // The palette is allocated from the frame's memory, so it has to be built inside a running
        // frame. Callers read it back before they start another one.
        harness->Frame([&] { skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), xform, lod, &out, view, shadow); });
        return out;
    }

    cModelSkin* skin = nullptr;
    std::unique_ptr<cSkinBones> bones;
};

TEST_F(Palettes, EntriesAreViewSpaceProductsAndShadowEntriesFollowThem) {
    Bind();
    // Rotation, translation and scale all differ from the identity, so factors multiplied in the
    // wrong order cannot give the right result by luck.
    const cMatrix view = Pose(0.5f, 3, -2, 10, 0.8f);
    cMatrix shadow = Pose(-0.3f, 0.5f, 0.25f, 0, 0.1f);
    const Scene::BonePalettes out = Build(0, view, shadow);
    ASSERT_NE(out.mBonePaletteRef, nullptr);
    // The size counts the skinning entries only; the five shadow entries behind them are not
    // included.
    ASSERT_EQ(out.mPaletteSize, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.mBonePaletteRef) % 32, 0u);
    ExpectPalette(out.mBonePaletteRef, view, shadow);
}

TEST_F(Palettes, TheIdentityStoresRowTwoNegatedAndEmptyLevelsBuildNothing) {
    Bind();
    // Every factor the identity: the stored rows of entry 0 are the identity's with row 2 negated.
    ModelFileDesc plain = SkinnedModel();
    plain.xform = Testing::kModelIdentity;
    plain.boneMap->model2Bone = {Testing::kModelIdentity, Testing::kModelIdentity, Testing::kModelIdentity};
    cModelSkin* flat = Skin("plain");
    Deliver("plain", plain);
    PrepareAll();
    // This skin is never bound to a node, so nothing has mapped its bones. The entry is set by
    // hand to make model bone 0 follow bone 0 of the pose below.
    flat->mIdxRemap[0] = 0;
    cSkinBones identity{};
    // Only bone 0 of the pose is filled in, so only palette entry 0 has a known value, and it is
    // the only one compared.
    identity.mCount = 1;
    identity.mBones[0].BuildIdentity();
    cMatrix one;
    one.BuildIdentity();
    Scene::BonePalettes out;
    harness->Frame([&] { flat->BuildBoneMatrices(&identity, flat->BoneMap(), one, 0, &out, one, one); });
    ASSERT_NE(out.mBonePaletteRef, nullptr);
    const std::array<float, 16> stored = Entry(out.mBonePaletteRef, 0);
    const std::array<float, 16> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // An exact comparison works here because the factors are identities, and the zeros negated in
    // row 2 still compare equal to 0.
    EXPECT_EQ(stored, expected);

    // Level 3 has no palette; levels past 3 read as 3.
    for (u32 lod : {3u, 7u}) {
        Scene::BonePalettes none;
        harness->Frame([&] { skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), one, lod, &none, one, one); });
        EXPECT_EQ(none.mBonePaletteRef, nullptr) << lod;
        EXPECT_EQ(none.mPaletteSize, 0) << lod;
    }
    // Two views in one frame: two palettes.
    Scene::BonePalettes a, b;
    // A shift of 5 along z and nothing else, so the two palettes should differ only in the
    // position's depth.
    const cMatrix moved = Pose(0, 0, 0, 5);
    // Both builds share one frame; in separate frames the second could reuse the first one's
    // memory, and comparing the two afterwards would mean nothing.
    harness->Frame([&] {
        skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), one, 1, &a, one, one);
        skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), one, 1, &b, moved, one);
    });
    ASSERT_NE(a.mBonePaletteRef, nullptr);
    ASSERT_NE(b.mBonePaletteRef, nullptr);
    EXPECT_NE(a.mBonePaletteRef, b.mBonePaletteRef);
    EXPECT_EQ(a.mPaletteSize, 2);
    // Index 11 is row 2, element 3, which holds minus the z position, so moving the view by +5
    // lowers it by 5.
    EXPECT_FLOAT_EQ(Entry(b.mBonePaletteRef, 0)[11] - Entry(a.mBonePaletteRef, 0)[11], -5.0f) << "the second view's z shift, in the negated row";
}

TEST_F(Palettes, RigidModelsTakeOneWorldMatrixPerSubModel) {
    Bind();
    cMatrix out[cModelSkinBase::kMaxRigid];
    ASSERT_TRUE(skin->BuildRigidMatrices(skin->mpCurrBones, skin->BoneMap(), out));
    // One sub-model: model-to-bone 0 times skeleton bone remap[0] = 2, in world space.
    const Mat want = Mul(ToMat(Pose(0.0f, 0, -1, 0)), ToMat(bones->mBones[2]));
    const Mat got = ToMat(out[0]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-5) << i << "," << j;
}

// [SECTION] Drawing through the frame

constexpr u32 kSkinColour = 0x3060C0FFu;
// The tests pick a model's draws out of a frame by colour, so two models that must be told apart
// cannot share one.
constexpr u32 kHatColour = 0xC06030FFu;
constexpr u32 kFloorColour = 0x00FF00FFu;

// A hat of one bone, ROOT, that draws after its parent with the parent's pose.
ModelFileDesc HatModel() {
    ModelFileDesc desc = Testing::OneQuadModel("hat", kHatColour);
    desc.type = 4;
    desc.flags = 1;
    Testing::ModelBoneMapDesc map;
    map.names = {"root"};
    map.palette = {0};
    // One entry at every level, so the hat has a palette whichever detail level is drawn.
    map.paletteSizes = {1, 1, 1, 1};
    desc.boneMap = map;
    desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
    return desc;
}

// Adds a probe that records what a frame submits, along with a camera, lights and the other
// objects drawn next to a skin. The usual course is to set things up, call Frame, and then filter
// the returned submissions by colour or material.
class SkinFrames : public Palettes {
protected:
    void SetUp() override {
        // The base set-up comes first because it creates the harness, which the rest draws
        // through.
        Palettes::SetUp();
        cModuleManager::GetMe()->Register(&probe);
        cLights::Singleton.PreInit(nullptr);
        cLights::Singleton.SetChanged(false);
        Look(cVector(0.0f, 0.0f, -30.0f));
    }
    void TearDown() override {
        // The probe is a member of this fixture, so the module manager must let go of it before
        // the fixture is destroyed.
        cModuleManager::GetMe()->UnRegister(&probe);
        // Subordinates go while their parents still exist; the skins themselves are destroyed
        // later, in Palettes::TearDown.
        for (cModelSkinSubordinate* sub : subordinates) cModelSkinManager::Destroy(sub);
        for (cModelInstance* instance : instances) cModelInstanceManager::Destroy(instance);
        subordinates.clear();
        instances.clear();
        cLights::Singleton.PreInit(nullptr);
        // The refused-shadow test leaves this set, and it lives in a global, so it would otherwise
        // block shadows in the next test.
        ShadowRender::mSingleton.active = false;
        Palettes::TearDown();
    }
    static void Look(const cVector& from, u32 world = 0) {
        // The camera is recorded at time 300, matching the time at which WritePose writes its
        // bones.
        Testing::RenderFrameworkHarness::Camera(0, Testing::RenderFrameworkHarness::Record(from, 90.0f, world), cTime(300));
    }
    std::vector<Submission> Frame(const std::function<void()>& before = {}) {
        EXPECT_TRUE(harness->Frame(before));
        // Returned by value, so one frame's submissions stay intact while the probe records the
        // next.
        return probe.submissions;
    }
    cModelSkinSubordinate* Hat(cModelSkin* parent) {
        subordinates.push_back(cModelSkinManager::CreateSubordinate(reinterpret_cast<const ResourceIdentifier*>(Id("hat").data()), parent,
                                                                    "Hat"));
        return subordinates.back();
    }
    // A receiving floor 12 units under the skin's origin.
    cModelInstance* Floor() {
        // The instance exists before its file is delivered and is only placed once the model has
        // been prepared.
        instances.push_back(cModelInstanceManager::CreateFromFileName("floor", 0, eUNATTACHED, LayerManager::GROUP_DEFAULT_WORLD, false));
        Deliver("floor", Testing::OneQuadModel("floor", kFloorColour));
        PrepareAll();
        cMatrix at;
        at.BuildTranslation(cVector(0.0f, -12.0f, 0.0f));
        cModelInstanceManager::SetLocator(instances.back(), at);
        cModelInstanceManager::SetShadowReceive(instances.back(), true);
        return instances.back();
    }

    // The skin's own draws: its colour, under none of the shadow module's materials.
    static std::vector<const Submission*> SkinDraws(const std::vector<Submission>& subs, u32 colour = kSkinColour) {
        // The result points into subs, so the caller has to keep that vector alive. With a
        // temporary, only the size may be used, and only within the same expression.
        const ShadowRender& sr = ShadowRender::mSingleton;
        std::vector<const Submission*> out;
        for (const Submission* s : Coloured(subs, colour)) {
            if (s->material != sr.silhouette_fill && s->material != sr.silhouette_fill_prepass && s->material != sr.geom_shadow_fill) {
                out.push_back(s);
            }
        }
        return out;
    }

    ModelDrawProbe probe;
    std::vector<cModelSkinSubordinate*> subordinates;
    std::vector<cModelInstance*> instances;
};

TEST_F(SkinFrames, APosedSkinDrawsWithThePaletteOfItsView) {
    Bind("hero", kSkinColour);
    const std::vector<Submission> subs = Frame();
    const std::vector<const Submission*> drawn = SkinDraws(subs);
    ASSERT_EQ(drawn.size(), 1u);
    // matref3 of a draw record carries the address of the palette, or null when the model is drawn
    // without one.
    const auto* palette = reinterpret_cast<const cMatrix*>(drawn[0]->record.matref3);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(palette) % 32, 0u);
    // Without a projected shadow the shadow entries are still written, with the identity in place
    // of a projection.
    cMatrix none;
    none.BuildIdentity();
    ExpectPalette(palette, probe.lastView.mRenderMat, none);
}

// Model types 1 and 2 are never drawn here and type 3 is rigid (a world matrix per sub-model, no palette);
// a rigid flat skin draws nothing, nor one of more sub-models than there are rigid matrices; subordinates
// follow lit skins only, and a skin faded to 0.999 is skipped with them.
TEST_F(SkinFrames, ModelTypeLightingAndFadeDecideWhatIsDrawn) {
    // One pose channel serves all the cases, since each kind is bound to the same node in turn.
    WritePose("Kinds");
    Deliver("hat", HatModel());
    struct Case {
        const char* what;
        u32 type;
        bool flat;
        float fade;  // 0: fading off
        bool drawn;  // a fading skin draws its fade model in more than one pass
        u32 hats;
        bool palette;
        u32 groups = 1;
    };
    // The last row has one sub-model more than BuildRigidMatrices has room for, so the whole skin
    // must be left out rather than drawn in part.
    const Case cases[] = {
        {"skinned, lit", 4, false, 0.0f, true, 1, true},
        {"a world model", 1, false, 0.0f, false, 0, false},
        {"a prop model", 2, false, 0.0f, false, 0, false},
        {"rigid, lit", 3, false, 0.0f, true, 0, false},
        {"rigid, flat", 3, true, 0.0f, false, 0, false},
        {"skinned, flat", 4, true, 0.0f, true, 0, true},
        {"half faded", 4, false, 0.5f, true, 0, true},
        {"faded to 0.999", 4, false, 0.999f, false, 0, false},
        {"rigid, more sub-models than rigid matrices", 3, false, 0.0f, false, 0, false, cModelSkinBase::kMaxRigid + 1},
    };
    u32 serial = 0;
    for (const Case& c : cases) {
        // Each case gets a file name of its own, because assets are looked up by name and the
        // model types differ.
        const std::string file = "kind" + std::to_string(serial++);
        ModelFileDesc desc = SkinnedModel(kSkinColour);
        desc.type = c.type;
        // Repeats the first group up to the wanted number; a count of 1 leaves the model as it
        // was.
        desc.groups.resize(c.groups, desc.groups[0]);
        cModelSkin* kind = Skin(file.c_str());
        Deliver(file.c_str(), desc);
        cModelSkinSubordinate* hat = Hat(kind);
        cModelSkinManager::SetNode(kind, "Kinds", "POSE", "BLENDS", cTime(0));
        PrepareAll();
        if (c.flat) cModelSkinManager::SetLightingType(kind, cModelSkinManager::eFLAT);
        if (c.fade != 0.0f) {
            cModelSkinManager::SetFadeEnable(kind, true);
            // Turning fading on starts further preparation, which has to be complete before the
            // frame is drawn.
            PrepareAll();
            cModelSkinManager::SetFadeLevel(kind, c.fade);
        }
        const std::vector<Submission> subs = Frame();
        const std::vector<const Submission*> drawn = SkinDraws(subs);
        EXPECT_EQ(!drawn.empty(), c.drawn) << c.what;
        if (c.fade == 0.0f) {
            // The limit holds only without fading, since a fading skin is drawn in several passes.
            EXPECT_LE(drawn.size(), 1u) << c.what;
        }
        EXPECT_EQ(SkinDraws(subs, kHatColour).size(), c.hats) << c.what;
        for (const Submission* s : drawn) EXPECT_EQ(s->record.matref3 != nullptr, c.palette) << c.what;
        // The hat is destroyed before its parent, and both are taken off the fixture's lists so
        // that TearDown does not destroy them again. Removing them here also keeps their draws out
        // of the next case's frame.
        cModelSkinManager::Destroy(hat);
        subordinates.pop_back();
        cModelSkinManager::Destroy(kind);
        skins.pop_back();
    }
}

// A skin whose file moves is cleaned before it is rebuilt: its old materials go, the skin after it keeps
// its place in the preparing list, and both draw.
TEST_F(SkinFrames, ARelocatedSkinIsCleanedBeforeItIsRebuilt) {
    ModelFileDesc many = SkinnedModel(kSkinColour);
    many.materials.assign(6, Testing::ModelMaterialDesc{});
    cModelSkin* first = Skin("a");
    cModelSkin* second = Skin("b");
    Deliver("a", many);
    Deliver("b", many);
    // PrepareAll is deliberately not called yet: both skins must still be waiting, in the order in
    // which they were delivered.
    ASSERT_EQ(cModelRender::first_preparing_model, &first->mModel);
    ASSERT_EQ(first->mModel.mNextPreparing, &second->mModel);
    // A single step by hand prepares the first material and leaves the skin in the middle of its
    // build, which is when the file moves.
    first->mModel.ContinuePrepare();
    // The id is saved now because the skin's material list is replaced when it is rebuilt.
    const u16 prepared = first->mModel.groper[0];

    const std::vector<u8> bytes = Testing::ModelFileWriter::Build(many);
    void* copy = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "copy", 0, 32, 0);
    std::memcpy(copy, bytes.data(), bytes.size());
    // The new copy has its internal references fixed up first; only then is the asset told about
    // it, since the rebuild reads from the new block.
    ASSERT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(copy, static_cast<s32>(bytes.size()), 0, false));
    first->mAsset.OnRelocate(copy, static_cast<u32>(bytes.size()), nullptr);
    // One flag bit per material, 32 to a word: id 37 is bit 5 of word 1.
    EXPECT_EQ((GROPERS::mMaterialActiveFlags[prepared >> 5] >> (prepared & 31)) & 1u, 0u) << "the old build was cleaned";
    // The moved skin has left the head and joined the end, so the skin behind it is now first and
    // was not lost when the list was relinked.
    EXPECT_EQ(cModelRender::first_preparing_model, &second->mModel);
    EXPECT_EQ(second->mModel.mNextPreparing, &first->mModel);
    PrepareAll();

    WritePose("Pair");
    cModelSkinManager::SetNode(first, "Pair", "POSE", "BLENDS", cTime(0));
    cModelSkinManager::SetNode(second, "Pair", "POSE", "BLENDS", cTime(0));
    PrepareAll();
    // One draw for each skin, so neither lost its model in the relocation.
    EXPECT_EQ(SkinDraws(Frame()).size(), 2u);
}

// A world point at height h over the face, slid along the light onto it, lands at (u, v) across the face's
// extent with depth -h / reach.
TEST_F(SkinFrames, TheShadowProjectionMapsAlongTheLightOntoTheFace) {
    cMatrix face;
    face.BuildRotateY(0.6f);
    // With a zero offset this position is the corner where u and v are both 0; the extent runs
    // from there along the face's x and z axes.
    face.wa = cVector(3.0f, -2.0f, 5.0f, 1.0f);
    // x and z are the face's extent, and y is the reach that divides the height: 10 units up gives
    // a depth of -10 / 50 = -0.2.
    const cVector size(4.0f, 50.0f, 2.0f, 0.0f);
    const cVector light = cVector(0.3f, -1.0f, 0.2f, 0.0f);
    cMatrix proj;
    ShadowRender::CalcShadowProj(face, cVector(0, 0, 0, 0), size, light, proj);
    const cVector x = face.xa, y = face.ya, z = face.za;
    const double fall = -(light.x * y.x + light.y * y.y + light.z * y.z);  // height lost per unit along the light
    struct Point {
        double u, v, h;
    };
    for (const Point& point : {Point{0, 0, 0}, Point{1, 1, 0}, Point{0.25, 0.75, 10}, Point{0.5, 0.1, 30}}) {
        const double u = point.u, v = point.v, h = point.h;
        // The distance to go back along the light to gain height h. The face is only turned about
        // y, so fall is 1 here and k equals h.
        const double k = h / fall;
        double p[3];
        for (int i = 0; i < 3; ++i) {
            const double onFace = (&face.wa.x)[i] + u * size.x * (&x.x)[i] + v * size.z * (&z.x)[i];
            // Starts from the point on the face and moves against the light, so the projection has
            // to bring the raised point back to the same u and v.
            p[i] = onFace - k * (&light.x)[i];
        }
        const cVector got = proj.Apply(cVector(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1.0f));
        EXPECT_NEAR(got.x, u, 1e-4) << u << "," << v << "," << h;
        EXPECT_NEAR(got.y, v, 1e-4) << u << "," << v << "," << h;
        EXPECT_NEAR(got.z, -h / size.y, 1e-4) << u << "," << v << "," << h;
    }
}

// A lit skin over a receiving floor: its silhouette is drawn from the palette's shadow entries into the
// opened shadow, which is closed and received by the floor alone, with alpha 128 near the camera,
// 128 * 0.80842 at 460 units and none from 500. A shadow that cannot be opened is neither closed nor received.
TEST_F(SkinFrames, ProjectedShadowsDrawTheSilhouetteFromThePaletteShadowEntries) {
    AddShadowLight(1.0f);
    Floor();
    Bind("hero", kSkinColour);
    cModelSkinManager::SetShadowType(skin, cModelSkinManager::ePROJECTED);
    ShadowRender& sr = ShadowRender::mSingleton;
    struct Case {
        float distance;
        u32 alpha;  // 0: no shadow
    };
    // 128 * 0.80842 is 103.48, and the fraction is dropped, giving 103.
    for (const Case& c : {Case{30.0f, 128}, Case{460.0f, 103}, Case{500.0f, 0}}) {
        Look(cVector(0.0f, 0.0f, -c.distance));
        const std::vector<Submission> subs = Frame();
        // The skin has to close the shadow it opened before the frame ends, or no later shadow
        // could be opened.
        EXPECT_FALSE(sr.active);
        EXPECT_EQ(sr.shadow_count, c.alpha != 0 ? 1u : 0u) << c.distance;
        const std::vector<const Submission*> onFloor = Received(subs);
        ASSERT_EQ(onFloor.size(), c.alpha != 0 ? 1u : 0u) << c.distance;
        // The skin has a prepass texture and the frame had room for it.
        const std::vector<const Submission*> silhouettes = Under(subs, sr.silhouette_fill_prepass);
        ASSERT_EQ(silhouettes.size(), c.alpha != 0 ? 1u : 0u) << c.distance;
        if (c.alpha == 0) continue;
        EXPECT_EQ(sr.shadow_prepass_alloc_count, 1u);
        EXPECT_EQ(onFloor[0]->material, skin->mShadowPrepassMaterial) << "drawn with the skin's own prepass image";
        // Alpha is in the top byte of the colour word; the lower three bytes are checked
        // separately and must be black.
        EXPECT_EQ(onFloor[0]->record.rgba >> 24, c.alpha) << c.distance;
        EXPECT_EQ(onFloor[0]->record.rgba & 0xFFFFFFu, 0u) << "the silhouette colour";
        const std::vector<const Submission*> drawn = SkinDraws(subs);
        ASSERT_EQ(drawn.size(), 1u);
        // The silhouette reads the same palette as the visible draw, five matrices or 320 bytes
        // further on, so no second palette is built for it.
        EXPECT_EQ(reinterpret_cast<const cMatrix*>(silhouettes[0]->record.matref3),
                  reinterpret_cast<const cMatrix*>(drawn[0]->record.matref3) + 5)
            << "the five shadow entries after the five skinning entries";
        // Fitted to the skin's box as the shadow module fits an instance's: their faces have unit axes.
        cMatrix fitted;
        u32 axis = 0;
        // The fit is repeated from the direction, bounds and location that the skin stored, and
        // must lead to the projection it used for its shadow entries.
        ASSERT_TRUE(ShadowRender::FindBoxShadow(nullptr, skin->mLastShadowDir, skin->mCurrClipBounds, skin->mCurrClipLocation, 7, fitted, axis));
        const Mat want = ToMat(fitted);
        const Mat got = ToMat(skin->mCurrShadowProj);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-5 * (1.0 + std::abs(want[i][j]))) << i << "," << j;
        ExpectPalette(reinterpret_cast<const cMatrix*>(drawn[0]->record.matref3), probe.lastView.mRenderMat, skin->mCurrShadowProj);
    }

    Look(cVector(0.0f, 0.0f, -30.0f));
    // The flag is set before the frame starts, as if another shadow were open, so the skin's own
    // attempt is refused. It must still be set afterwards, because the skin may only close a
    // shadow that it opened.
    const std::vector<Submission> refused = Frame([&] { sr.active = true; });
    EXPECT_TRUE(sr.active) << "the open shadow was not closed";
    EXPECT_EQ(sr.shadow_count, 0u);
    EXPECT_TRUE(Received(refused).empty());
    EXPECT_TRUE(Under(refused, sr.silhouette_fill_prepass).empty());
}

// The other shadow types: ground blobs and squares onto receivers (radius half the model's width plus
// depth), quick quads under the shadow locator, flattened geometry from the palette's shadow entries; a
// shadow level of 0 draws no quad or ground shadow.
TEST_F(SkinFrames, GroundQuickAndGeometryShadows) {
    AddShadowLight(1.0f);
    Floor();
    Bind("hero", kSkinColour);
    ShadowRender& sr = ShadowRender::mSingleton;
    struct Case {
        cModelSkinManager::eShadowType type;
        float level;
        u32 received;
        s16 quad;       // material of a quick quad, or -1
        bool geometry;  // flattened geometry under geom_shadow_fill
    };
    // Two rows read material ids from the shadow module, so the table is built after the set-up
    // has created them.
    const Case cases[] = {
        {cModelSkinManager::eBLOB, 1.0f, 1, -1, false},  {cModelSkinManager::eSQUARE, 1.0f, 1, -1, false},
        {cModelSkinManager::eBLOB, 0.0f, 0, -1, false},  {cModelSkinManager::eQBLOB, 1.0f, 0, sr.blob_shadow_image, false},
        {cModelSkinManager::eQSQUARE, 1.0f, 0, sr.square_shadow_image, false},
        {cModelSkinManager::eQBLOB, 0.0f, 0, -1, false}, {cModelSkinManager::ePROJECTEDGEOM, 1.0f, 0, -1, true},
    };
    for (const Case& c : cases) {
        cModelSkinManager::SetShadowType(skin, c.type);
        cModelSkinManager::SetShadowLevel(skin, c.level);
        const std::vector<Submission> subs = Frame();
        const std::vector<const Submission*> received = Received(subs);
        ASSERT_EQ(received.size(), c.received) << c.type << " " << c.level;
        if (c.received != 0) {
            EXPECT_EQ(received[0]->record.rgba, 0x80808080u) << "128 * 1 * 1 over the blob colour";
        }
        if (c.quad >= 0) {
            const std::vector<const Submission*> quads = Under(subs, c.quad);
            ASSERT_EQ(quads.size(), 1u) << c.type;
            EXPECT_EQ(quads[0]->record.rgba, 0x80808080u);
        }
        const std::vector<const Submission*> flat = Under(subs, sr.geom_shadow_fill);
        ASSERT_EQ(flat.size(), c.geometry ? 1u : 0u) << c.type;
        if (c.geometry) {
            const std::vector<const Submission*> drawn = SkinDraws(subs);
            ASSERT_EQ(drawn.size(), 1u);
            // Flattened geometry uses the same shadow entries as the silhouette, five matrices
            // after the start of the palette.
            EXPECT_EQ(reinterpret_cast<const cMatrix*>(flat[0]->record.matref3), reinterpret_cast<const cMatrix*>(drawn[0]->record.matref3) + 5);
        }
    }
    EXPECT_EQ(sr.shadow_count, 0u) << "none of them opens a texture shadow";
}

// A skin drawn in another world takes its animated materials' base materials out of the frame buffer.
TEST_F(SkinFrames, SkinsOfAnotherWorldMaskTheirAnimatedMaterials) {
    Bind("hero", kSkinColour);
    ASSERT_NE(skin->mModel.groper, nullptr);
    // An entry of the global material table is borrowed and pointed at a known base material, so
    // that the skin appears to use an animated one.
    constexpr u16 kEntry = 7;
    const s16 base = ShadowRender::mSingleton.square_shadow_image;
    EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(base);
    ASSERT_NE(material, nullptr);
    // The skin's own id and the borrowed entry's handle are saved so that both can be put back at
    // the end.
    const u16 own = skin->mModel.groper[0];
    const u32 savedHandle = GROPERS::mMaterials[kEntry].mBaseMaterialHandle;
    skin->mModel.groper[0] = kEntry;
    GROPERS::mMaterials[kEntry].mBaseMaterialHandle = static_cast<u32>(base);
    // Starts from a non-zero mask, so that leaving it alone and clearing it can be told apart.
    material->rstate.set_frame_mask(0xFF000000u);
    Frame();
    EXPECT_EQ(material->rstate.frame_mask(), 0xFF000000u) << "world 0";
    // The skin and the camera both move to world 1. If only one of them did, the skin would not be
    // drawn and the mask would prove nothing.
    cModelSkinManager::SetWorldIndex(skin, 1);
    Look(cVector(0.0f, 0.0f, -30.0f), 1);
    EXPECT_EQ(SkinDraws(Frame()).size(), 1u);
    EXPECT_EQ(material->rstate.frame_mask(), 0u);
    // Restored before TearDown, which destroys the skin; its clean-up must find the skin's own
    // material id and not the borrowed one.
    skin->mModel.groper[0] = own;
    GROPERS::mMaterials[kEntry].mBaseMaterialHandle = savedHandle;
}

// [SECTION] The managers' records

TEST_F(Skins, SkinsComeFromThePoolThenTheHeapAndMoveBetweenLists) {
    std::vector<cModelSkin*> many;
    // One more than the pool's 96 slots. The file is never delivered, as only the records and
    // lists matter here.
    for (u32 i = 0; i < cModelSkinManager::kSlots + 1; ++i) many.push_back(Skin("crowd"));
    cSlotAllocator& pool = cModelSkinManager::mSingleton.mAllocator;
    const auto* base = static_cast<const u8*>(pool.mpSlotBase);
    const auto* last = reinterpret_cast<const u8*>(many.back());
    // Outside the pool means below its base or at or beyond base + 96 records.
    EXPECT_TRUE(last < base || last >= base + sizeof(cModelSkin) * cModelSkinManager::kSlots) << "the 97th skin is from the heap";
    EXPECT_EQ(cModelSkinManager::mSingleton.mpSkins, many.back()) << "newest at the head";

    // The oldest skin is the last in the list, so finding it at the head after it is shown again
    // proves that it was moved.
    cModelSkin* skin = many.front();
    EXPECT_EQ(skin->mCellIndex, 0x7FFF);
    EXPECT_EQ(skin->mLightingType, cModelSkinManager::eLIT);
    cModelSkinManager::SetHiddenFlag(skin, 1);
    EXPECT_EQ(cModelSkinManager::mSingleton.mpHiddenSkins, skin);
    cModelSkinManager::SetHiddenFlag(skin, 0);
    EXPECT_EQ(cModelSkinManager::mSingleton.mpSkins, skin) << "shown again at the head";
    cModelSkinManager::SetLightingType(skin, cModelSkinManager::eFLAT);
    cModelSkinManager::SetLightingType(skin, cModelSkinManager::eLIT);
    // Flat lighting is permanent: the later request for lit is ignored.
    EXPECT_EQ(cModelSkinManager::GetLightingType(skin), cModelSkinManager::eFLAT);
    cModelSkinManager::SetCustomLightSet(skin, cLight::LIGHTSET_PEOPLE);
    // A null skin is answered with the global light set.
    EXPECT_EQ(cModelSkinManager::GetLightSet(nullptr), static_cast<u32>(cLight::LIGHTSET_GLOBAL));
    cModelSkinManager::SetShadowType(skin, cModelSkinManager::ePROJECTED);
    const s32 texture = skin->mShadowPrepassTexture;
    cModelSkinManager::SetShadowType(skin, cModelSkinManager::ePROJECTED);
    EXPECT_EQ(skin->mShadowPrepassTexture, texture) << "made once";
    for (const s16 material : {skin->mShadowPrepassMaterial, skin->mShadowPrepassResolveMaterial}) {
        ASSERT_NE(EngineMaterialManager::MaterialGetFromId(material), nullptr);
        EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(material)->sort_type(), 1u) << "drawn in submission order";
    }
    cModelSkinManager::SetShadowType(skin, cModelSkinManager::eBLOB);
    // Changing to a type that needs no silhouette image drops the prepass again.
    EXPECT_FALSE(skin->mShadowPrepass);
}

// After the module's shut-down the pool has no tables: a skin still asked for comes from the heap.
TEST_F(Skins, AManagerWithoutItsPoolHandsOutHeapSkins) {
    cModelSkinManager& m = cModelSkinManager::mSingleton;
    // The heap pointer is read before the shut-down, because PreInit needs it afterwards to bring
    // the manager back.
    Zeph::Allocator::ITaggedAllocator* heap = m.mpBaseAllocator;
    ASSERT_NE(heap, nullptr);
    m.PostDeInit();
    cModelSkin* late = Skin("late");
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(m.mAllocator.Owns(late));
    // The heap skin is destroyed while the pool is still down, and taken off the list, before the
    // manager is started again for the rest of the clean-up.
    cModelSkinManager::Destroy(late);
    skins.pop_back();
    m.PreInit(heap);
}

TEST_F(Skins, LocatorNamesThatDoNotFitLeaveNoReader) {
    cModelSkin* skin = Skin("hero");
    // 47 characters is the longest name accepted; one more and no reader is made.
    const std::string fits(47, 'A');
    const std::string tooLong(48, 'A');
    cModelSkinManager::SetClipLocator(skin, "Hero", fits.c_str(), cTime(0));
    EXPECT_NE(skin->mpClipLocatorReader, nullptr);
    // A name that does not fit also drops the reader from the call before, so the skin does not go
    // on following the old locator.
    cModelSkinManager::SetClipLocator(skin, "Hero", tooLong.c_str(), cTime(0));
    EXPECT_EQ(skin->mpClipLocatorReader, nullptr);
    cModelSkinManager::SetLightLocator(skin, "Hero", "", cTime(0));
    EXPECT_EQ(skin->mpLightLocatorReader, nullptr);
}

TEST_F(Skins, SubordinatesAreLeftParentlessWhenTheirParentGoes) {
    cModelSkin* parent = Skin("hero");
    // Created directly and not through a helper, so this test has to destroy it itself at the end.
    cModelSkinSubordinate* sub = cModelSkinManager::CreateSubordinate(reinterpret_cast<const ResourceIdentifier*>(Id("hat").data()),
                                                                       parent, "Hat");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(parent->mpSubordinates, sub);
    EXPECT_EQ(sub->mpParent, parent);
    // The parent is destroyed by hand on the next line, so it must be gone from the list that
    // TearDown walks.
    skins.clear();
    cModelSkinManager::Destroy(parent);
    EXPECT_EQ(sub->mpParent, nullptr);
    cSkinBlendShapes blends{}, anim{};
    // Without a parent there is no pose to take over, so the update reports false; the null pose
    // passed here is never needed.
    EXPECT_FALSE(sub->Update(nullptr, &blends, &anim)) << "no longer drawn";
    cModelSkinManager::Destroy(sub);
}

// [SECTION] Props

TEST_F(Skins, PropsFollowTheirChannelValues) {
    cRillFileIdentifier id;
    id.SetFileName("crate", "Zeph3");
    cModelProp* prop = cModelPropManager::Create(&id.mNameHash, eUNATTACHED);
    ASSERT_NE(prop, nullptr);
    props.push_back(prop);
    cModelInstance* instance = cModelPropManager::GetModelInstance(prop);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mLightSet, static_cast<u32>(cLight::LIGHTSET_GLOBAL | cLight::LIGHTSET_PROP));

    cVodezWriter* place = VODEZ::WriterCreate(nullptr, "Crate", "PLACE", "cMatrix", cTime(0), 0, 1, 0);
    cVodezWriter* hide = VODEZ::WriterCreate(nullptr, "Crate", "HIDE", "U32", cTime(0), 0, 0, 0);
    writers.push_back(place);
    writers.push_back(hide);
    // Before any locator the instance keeps its placement.
    static sRenderScene scene;
    // No reader is bound yet, so this update must leave the instance where it was created.
    cModelPropManager::mSingleton.RenderUpdate(scene, cTime(0));
    EXPECT_FLOAT_EQ(instance->mLocator.wa.x, 0.0f);

    cModelPropManager::SetLocator(prop, "Crate", "PLACE", cTime(0));
    const cMatrix at = Pose(0.2f, 4, 5, 6);
    VODEZ::WriterUpdateForTeleport(place, &at, cTime(300));
    // The hide channel already has a value at this time, but the prop only reads it once SetHidden
    // has bound it below.
    u32 hidden = 0;
    VODEZ::WriterUpdateForTeleport(hide, &hidden, cTime(300));
    prop->Update(cTime(300));
    EXPECT_FLOAT_EQ(instance->mLocator.wa.x, 4.0f);
    EXPECT_FLOAT_EQ(instance->mShadowLocator.wa.z, 6.0f) << "no shadow channel: the shadow follows the placement";

    cModelPropManager::SetHidden(prop, "Crate", "HIDE", cTime(0));
    hidden = 1;
    VODEZ::WriterUpdateForTeleport(hide, &hidden, cTime(400));
    prop->Update(cTime(400));
    // Hiding moves the instance from one manager list to the other, and a later 0 on the channel
    // moves it back to the head of the visible one.
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpHiddenInstances, instance);
    hidden = 0;
    VODEZ::WriterUpdateForTeleport(hide, &hidden, cTime(500));
    prop->Update(cTime(500));
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpInstances, instance);

    // The getters accept a null prop and answer with defaults: the global light set, no lighting
    // type and no instance.
    EXPECT_EQ(cModelPropManager::GetLightSet(nullptr), static_cast<u32>(cLight::LIGHTSET_GLOBAL));
    EXPECT_EQ(cModelPropManager::GetLightingType(nullptr), eNONE);
    EXPECT_EQ(cModelPropManager::GetModelInstance(nullptr), nullptr);
    cModelPropManager::SetZCompare(prop, false, 4);  // not drawable yet: nothing, nothing kept
}

}  // namespace
