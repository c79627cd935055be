// The animation plugin on characters streamed in as assets: when it makes its view, how each step
// pushes the pose and advances the view, animation starts and their completion, the runtime variables,
// bones and locators, and entities hung on bones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Vodez/Vodez.h"
#include "animated_entity_fixture.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "fe_model_asset.h"
#include "hybrid_fixture.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using AnimTest::CharacterAssets;
using AnimTest::StateDesc;
using Testing::EntityFileWriter;

// An animated skin with one part.
class Skinned : public TestEntityType<Skinned> {
public:
    PluginRenderSkinned mSkinned;
    PluginRenderSkinnedSubordinate mPart;
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestAnimSkinned";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Skinned, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Skinned, mPart), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(Skinned, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

// Animation beside a static model.
class Plain : public TestEntityType<Plain> {
public:
    PluginRender mRender;
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestAnimPlain";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Plain, mRender), ePLUGIN_RENDER),
            HybridPluginEntry(offsetof(Plain, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

// Animation alone.
class Bare : public TestEntityType<Bare> {
public:
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestAnimBare";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Bare, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

// A static model alone.
class Prop : public TestEntityType<Prop> {
public:
    PluginRender mRender;
    static constexpr const char* kTypeName = "HybridTestAnimProp";
    static constexpr auto Plugins() { return std::array{HybridPluginEntry(offsetof(Prop, mRender), ePLUGIN_RENDER)}; }
};

// An animated skin with a body.
class Body : public TestEntityType<Body> {
public:
    PluginPhysics mPhysics;
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestAnimBody";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Body, mPhysics), ePLUGIN_PHYSICS),
            HybridPluginEntry(offsetof(Body, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Body, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

const std::vector<std::string> kBones = {"root", "Spine", "Head"};
// At the logic rate of 1/25 s the runtime steps 59.94 / 25 = 2.4 frames.
const std::vector<StateDesc> kStates = {{"Idle", 4, 0.0f}, {"Walk", 30, 0.5f}, {"Wave", 2, 0.0f}};

class AnimatePluginTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        Skinned::sInfo.Register();
        Plain::sInfo.Register();
        Bare::sInfo.Register();
        Prop::sInfo.Register();
        Body::sInfo.Register();
    }

    template <typename T>
    T* Load(const char* type, const char* name, const std::string& character, std::vector<std::pair<const char*, u32>> words = {},
            bool withMesh = true) {
        EntityFileWriter writer(type);
        writer.Name(name);
        if (std::strcmp(type, "HybridTestAnimBody") == 0) {
            writer.Plugin("PluginPhysics", 0).U32("PrimitiveType", BOX).U32("Static", 0);
        }
        if (withMesh && (std::strcmp(type, "HybridTestAnimSkinned") == 0 || std::strcmp(type, "HybridTestAnimBody") == 0)) {
            writer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {ElfHash("body"), 0, 0, 0});
        }
        if (withMesh && (std::strcmp(type, "HybridTestAnimPlain") == 0 || std::strcmp(type, "HybridTestAnimProp") == 0)) {
            writer.Plugin("PluginRender", 0).Words("MeshName", {ElfHash("crate"), 0, 0, 0});
        }
        if (!character.empty()) {
            writer.Plugin("PluginAnimate", 0).Words("RcbFileName", {mAssets->Rcb(character).m_Data[0], 0, 0, 0});
        }
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        return LoadEntity<T>(writer.Build(), name);
    }
    static u32 ElfHash(const char* text) { return ELFHASH::BuildHash(text); }
    // A skinned entity with the standard character and its view. Its skin never loads here, so the
    // character is asked for at once; the view then has the character's own bone count.
    Skinned* Hero(const char* name = "Hero", std::vector<std::pair<const char*, u32>> words = {}) {
        EXPECT_NE(mAssets->Load("hero", kBones, kStates, {{"Hand", 2, 0.5f}, {"Spine", 1, 0.25f}}), nullptr);
        Skinned* hero = Load<Skinned>("HybridTestAnimSkinned", name, "hero", std::move(words));
        if (hero != nullptr) {
            hero->mAnimate.SetRcbResource(mAssets->Rcb("hero"));
            EXPECT_NE(hero->mAnimate.GetView(), nullptr);
        }
        return hero;
    }
};

// [SECTION] Set-up

// Beside a plain render plugin no view is made; without either render plugin the view comes at the first
// step with the character's own bone count; a character of a version other than 25 or 26 gives none.
TEST_F(AnimatePluginTest, ViewsByRenderPluginAndVersion) {
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    Plain* plain = Load<Plain>("HybridTestAnimPlain", "Plain", "hero");
    Bare* bare = Load<Bare>("HybridTestAnimBare", "Bare", "hero");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mAnimate.GetView(), nullptr) << "registered at the first step";
    Step(plain->mAnimate);
    Step(bare->mAnimate);
    EXPECT_EQ(plain->mAnimate.GetView(), nullptr);
    EXPECT_TRUE(plain->mAnimate.m_AssetClientAdded);
    ASSERT_NE(bare->mAnimate.GetView(), nullptr);
    EXPECT_EQ(bare->mAnimate.GetNumBones(), 3);
    EXPECT_EQ(bare->mAnimate.GetView()->parentObject, &bare->mAnimate);
    EXPECT_EQ(bare->mAnimate.GetView()->pCCTEventHandler, &bare->mAnimate.m_CCTEventHandler);

    // Version 24 passes no loader: the plugin waits with no view.
    Testing::CharacterDesc old;
    old.nameId = 0x24;
    old.version = 24;
    old.skeletons.push_back({0, {{"root", -1, 0, 0, 1}}, true, {}});
    mAssets->LoadAsset(Testing::CharacterWriter(old).Asset(), "old.rcb", "RCB");
    Bare* aged = Load<Bare>("HybridTestAnimBare", "Aged", "old");
    ASSERT_NE(aged, nullptr);
    Step(aged->mAnimate);
    EXPECT_EQ(aged->mAnimate.GetView(), nullptr);
    EXPECT_FALSE(aged->mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    EXPECT_EQ(aged->mAnimate.GetNumFrames(), -1.0f);
}

// A client told of an asset shorter than its header and a definition is refused with one line; so is
// one the data manager did not take (its skeletons lie outside it).
TEST_F(AnimatePluginTest, ShortOrRefusedCharactersGiveNoView) {
    Skinned* bare = Hero();
    ASSERT_NE(bare, nullptr);
    bare->mAnimate.RemoveResources();
    std::vector<u8> shortBlock(16 + sizeof(ChrCntl_ChrInfo_s) - 1, 0);
    {
        Morwel::PlatformTraceCapture trace;
        bare->mAnimate.mRCBClient.OnLoad(shortBlock.data(), static_cast<u32>(shortBlock.size()), nullptr);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    }
    EXPECT_EQ(bare->mAnimate.GetView(), nullptr);

    Testing::CharacterDesc broken;
    broken.nameId = 0x99;
    broken.skeletons.push_back({0, {{"root", -1, 0, 0, 1}}, true, {}});
    Testing::CharacterWriter writer(broken);
    std::vector<u8> bytes = writer.Asset();
    const std::size_t count = 16 + writer.Layout().at.at("skeleton0.numBones");
    bytes[count] = 0x7F;  // a skeleton of far more bones than the blob holds
    void* data = mAssets->LoadAsset(bytes, "broken.rcb", "RCB");
    {
        Morwel::PlatformTraceCapture trace;
        bare->mAnimate.mRCBClient.OnLoad(data, static_cast<u32>(bytes.size()), nullptr);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    }
    EXPECT_EQ(bare->mAnimate.GetView(), nullptr);
}

// A character the data manager takes although it has no skeleton is refused by the plugin with one
// line: a view over it would read a first skeleton that is not there.
TEST_F(AnimatePluginTest, CharacterWithoutSkeletonGivesNoView) {
    Bare* bare = Load<Bare>("HybridTestAnimBare", "Bare", "");
    ASSERT_NE(bare, nullptr);
    bare->mAnimate.mRCBClient.mpPlugAnim = &bare->mAnimate;
    Testing::CharacterDesc hollow;
    hollow.nameId = 0x98;
    const std::vector<u8> bytes = Testing::CharacterWriter(hollow).Asset();
    void* data = mAssets->LoadAsset(bytes, "hollow.rcb", "RCB");
    const auto* manager = Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->Characters().m_pHead, nullptr) << "the runtime's checks let it through";
    Morwel::PlatformTraceCapture trace;
    bare->mAnimate.mRCBClient.OnLoad(data, static_cast<u32>(bytes.size()), nullptr);
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_EQ(bare->mAnimate.GetView(), nullptr);
    EXPECT_EQ(PluginAnimate::ms_Counters.mViewsMade, 0u);
}

// A character loaded again at a new place (relocated) gives up the view of its old place: no block of
// the runtime's heap stays behind, and the new view reads the new place.
TEST_F(AnimatePluginTest, RelocatedCharacterReleasesItsOldView) {
    // Counts the runtime's blocks taken and given back through it.
    struct CountingHeap : Zeph::Allocator::IAllocator {
        Zeph::Allocator::IAllocator* inner = nullptr;
        int live = 0;
        void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
            void* block = inner->Alloc(size, options);
            live += block != nullptr ? 1 : 0;
            return block;
        }
        void Free(void* block, u32 size) override {
            live -= block != nullptr ? 1 : 0;
            inner->Free(block, size);
        }
        s32 AddRef() override { return 1; }
        s32 Release() override { return 1; }
    };
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ChrCntl_AnimViewInfo_s* old = hero->mAnimate.GetView();
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    const ChrCntl_ChrInfo_s* character = old->character;
    ASSERT_NE(character, nullptr);

    // The same bytes at a new place, fixed up there as the loader does after a move.
    const Testing::CharacterDesc desc = [] {
        Testing::CharacterDesc d;
        d.nameId = 0xC7;
        Testing::CharacterDesc::Skeleton skeleton;
        for (std::size_t b = 0; b < kBones.size(); ++b) {
            skeleton.bones.push_back({kBones[b], b == 0 ? -1 : 0, 0, 0, 1});
        }
        d.skeletons.push_back(skeleton);
        return d;
    }();
    const std::vector<u8> bytes = Testing::CharacterWriter(desc).Asset();
    auto* moved = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(
        static_cast<u32>(bytes.size()), Zeph::TagValuePair(Zeph::kTagAlignment, 16u)));
    std::memcpy(moved, bytes.data(), bytes.size());
    ASSERT_EQ(Character_HookUpPointers(moved + 16, static_cast<u32>(bytes.size()) - 16), 1) << ChrCntl_HookUpProblem();

    CountingHeap heap;
    heap.inner = Zeph::CCT::Character_GetAllocator();
    Zeph::CCT::Character_SetAllocator(&heap);
    hero->mAnimate.LoadRCB(reinterpret_cast<ChrCntl_ChrInfo_s*>(moved + 16));
    Zeph::CCT::Character_SetAllocator(heap.inner);
    EXPECT_EQ(heap.live, 0) << "the old view's blocks went back as the new one's came";
    ASSERT_NE(hero->mAnimate.GetView(), nullptr);
    EXPECT_EQ(hero->mAnimate.GetView()->character, reinterpret_cast<ChrCntl_ChrInfo_s*>(moved + 16));
    EXPECT_FALSE(hero->mAnimate.m_Running) << "the old view's animation went with it";
    EXPECT_EQ(PluginAnimate::ms_Counters.mViewsMade, 2u);
    hero->mAnimate.RemoveResources();
    Morwel::GlobalAllocator::GetSingleton()->Free(moved, static_cast<u32>(bytes.size()));
}

// With the animation runtime's heap full, the view is refused with one line instead of being stepped
// without its matrices; the next load with room makes it.
TEST_F(AnimatePluginTest, AFullRuntimeHeapGivesNoView) {
    struct FullHeap : Zeph::Allocator::IAllocator {
        void* Alloc(u32, const Zeph::TagValuePair&) override { return nullptr; }
        void Free(void*, u32) override {}
        s32 AddRef() override { return 1; }
        s32 Release() override { return 1; }
    };
    ChrCntl_ChrInfo_s* info = mAssets->Load("hero", kBones, kStates);
    ASSERT_NE(info, nullptr);
    Bare* bare = Load<Bare>("HybridTestAnimBare", "Bare", "");
    ASSERT_NE(bare, nullptr);
    FullHeap full;
    Zeph::Allocator::IAllocator* heap = Zeph::CCT::Character_GetAllocator();
    Zeph::CCT::Character_SetAllocator(&full);
    {
        Morwel::PlatformTraceCapture trace;
        bare->mAnimate.LoadRCB(info);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    }
    Zeph::CCT::Character_SetAllocator(heap);
    EXPECT_EQ(bare->mAnimate.GetView(), nullptr);
    EXPECT_EQ(PluginAnimate::ms_Counters.mViewsMade, 0u);
    EXPECT_FALSE(bare->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    bare->mAnimate.LoadRCB(info);
    ASSERT_NE(bare->mAnimate.GetView(), nullptr);
    EXPECT_EQ(bare->mAnimate.GetNumBones(), 3);
}

// Bone names of the skin and blend-shape names of the character are bound cut to 31 characters and
// ended, a blend-shape name without its prefix up to the last dot; at most 128 blend-shape names.
TEST_F(AnimatePluginTest, BoundNamesAreCutAndEnded) {
    const std::string longBone = "Bone_with_a_name_longer_than_31_letters";
    const std::string longShape = "Shape_with_a_name_longer_than_31_letters";
    ASSERT_GT(longBone.size(), 31u);
    ASSERT_GT(longShape.size(), 31u);
    Testing::CharacterDesc desc;
    desc.nameId = 0xC9;
    desc.version = 26;
    desc.skeletons.push_back({0, {{"root", -1, 0, 0, 1}, {longBone, 0, 0, 0, 1}}, true, {}});
    desc.blendShapes = {"face.smile", "face.mouth." + longShape};
    const std::vector<u8> bytes = Testing::CharacterWriter(desc).Asset();
    void* data = mAssets->LoadAsset(bytes, "named.rcb", "RCB");
    ASSERT_NE(Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr()->Characters().m_pHead, nullptr);

    FEngTesting::ModelInstancePool pool;
    Skinned* hero = Load<Skinned>("HybridTestAnimSkinned", "Named", "");
    ASSERT_NE(hero, nullptr);
    Testing::ModelFileDesc body = Testing::OneQuadModel("skin");
    body.type = 4;
    Testing::ModelBoneMapDesc map;
    map.names = {longBone, "root"};
    map.multiIndex = {{0, 0, 0, 0}};
    map.multiWeight = {{1, 0, 0, 0}};
    body.boneMap = map;
    FEngTesting::FEModelAsset bodyFile("body", body);
    ASSERT_TRUE(hero->mSkinned.mSkinnedMesh.IsLoaded());
    hero->mAnimate.mRCBClient.mpPlugAnim = &hero->mAnimate;
    hero->mAnimate.mRCBClient.OnLoad(data, static_cast<u32>(bytes.size()), nullptr);
    ASSERT_NE(hero->mAnimate.GetView(), nullptr);

    const SkinnedMesh& mesh = hero->mSkinned.mSkinnedMesh;
    ASSERT_NE(mesh.m_Bones.m_pWriter, nullptr);
    const cVodezArray* bones = mesh.m_Bones.m_pWriter->mpArrays;
    ASSERT_NE(bones, nullptr);
    ASSERT_GE(bones->mCount, 2u);
    EXPECT_STREQ(bones->mppElementNames[0], "root");
    EXPECT_EQ(std::string(bones->mppElementNames[1]), longBone.substr(0, 31));
    const cVodezArray* shapes = mesh.m_BlendShapes.m_pWriter->mpArrays;
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->mCount, 2u);
    EXPECT_STREQ(shapes->mppElementNames[0], "smile");
    EXPECT_EQ(std::string(shapes->mppElementNames[1]), longShape.substr(0, 31));

    // The runtime takes at most 64 shapes; the binding holds to its own 128 when handed more.
    Testing::CharacterDesc crowded = desc;
    crowded.nameId = 0xCA;
    crowded.blendShapes.clear();
    for (int i = 0; i < 200; ++i) {
        crowded.blendShapes.push_back("s" + std::to_string(i));
    }
    const std::vector<u8> many = Testing::CharacterWriter(crowded).Asset();
    auto* block = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(
        static_cast<u32>(many.size()), Zeph::TagValuePair(Zeph::kTagAlignment, 16u)));
    std::memcpy(block, many.data(), many.size());
    EXPECT_EQ(Character_HookUpPointers(block + 16, static_cast<u32>(many.size()) - 16), 0) << "over 64 shapes";
    EXPECT_EQ(hero->mAnimate.SetupSkeletonAndBindToMesh(reinterpret_cast<ChrCntl_ChrInfo_s*>(block + 16)), 2);
    const cVodezArray* capped = mesh.m_BlendShapes.m_pWriter->mpArrays;
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->mCount, 128u);
    EXPECT_STREQ(capped->mppElementNames[127], "s127");
    Morwel::GlobalAllocator::GetSingleton()->Free(block, static_cast<u32>(many.size()));
}

// A skinned entity waits for its skin, and for a part that is bound but still loading; then the view
// binds the skeleton to the skin's bones.
TEST_F(AnimatePluginTest, LoadingMeshesDelayTheCharacter) {
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    FEngTesting::ModelInstancePool pool;
    Skinned* hero = Load<Skinned>("HybridTestAnimSkinned", "Hero", "hero");
    ASSERT_NE(hero, nullptr);
    const ResourceIdentifier head{{ElfHash("head"), 0, 0, 0}};
    hero->mPart.SetMeshResource(&head);
    Step(hero->mAnimate);
    EXPECT_FALSE(hero->mAnimate.m_AssetClientAdded) << "the skin has not loaded";
    Testing::ModelFileDesc body = Testing::OneQuadModel("skin");
    body.type = 4;
    Testing::ModelBoneMapDesc map;
    map.names = {"HEAD", "root", "Tail"};
    map.multiIndex = {{0, 0, 0, 0}};
    map.multiWeight = {{1, 0, 0, 0}};
    body.boneMap = map;
    FEngTesting::FEModelAsset bodyFile("body", body);
    ASSERT_TRUE(hero->mSkinned.mSkinnedMesh.IsLoaded());
    Step(hero->mAnimate);
    EXPECT_FALSE(hero->mAnimate.m_AssetClientAdded) << "the part is bound but still loading";
    FEngTesting::FEModelAsset headFile("head", Testing::OneQuadModel("skin"));
    Step(hero->mAnimate);
    ASSERT_NE(hero->mAnimate.GetView(), nullptr);
    EXPECT_EQ(hero->mSkinned.mSkinnedMesh.m_BoundBones, 3u);
    ASSERT_NE(hero->mSkinned.mSkinnedMesh.m_Bones.m_pWriter, nullptr);
    EXPECT_EQ(hero->mAnimate.m_pRenderSkinned, &hero->mSkinned);
}

// Bind poses relative to the parent bone come from the skin's inverse bind matrices, found through the
// skeleton's bone names whatever order the skin keeps its bones in: the spine is turned a quarter about
// y and stands 1 up; the head stands at (0.5, 1.5, 0) in the model, which is (0, 0.5, 0.5) in the
// spine's turned frame.
TEST_F(AnimatePluginTest, LocalBindPosesFromTheSkin) {
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    FEngTesting::ModelInstancePool pool;
    Skinned* hero = Load<Skinned>("HybridTestAnimSkinned", "Hero", "hero");
    ASSERT_NE(hero, nullptr);
    cMatrix untouched;
    untouched.wa = cVector(7.0f, 7.0f, 7.0f, 1.0f);
    cMatrix M = untouched;
    EXPECT_FALSE(hero->mAnimate.GetLocalBindPoseByIndex(1, M)) << "no view yet";
    Testing::ModelFileDesc body = Testing::OneQuadModel("skin");
    body.type = 4;
    Testing::ModelBoneMapDesc map;
    map.names = {"HEAD", "root", "Spine"};
    map.parents = {2, 0xFF, 1};
    map.multiIndex = {{0, 0, 0, 0}};
    map.multiWeight = {{1, 0, 0, 0}};
    // Inverse bind matrices, rows x, y, z, translation.
    map.model2Bone = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, -1.5f, 0, 1},
                      Testing::kModelIdentity,
                      {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1}};
    body.boneMap = map;
    FEngTesting::FEModelAsset bodyFile("body", body);
    Step(hero->mAnimate);
    ASSERT_NE(hero->mAnimate.GetView(), nullptr);

    struct Case {
        s32 bone;
        cVector x, z, w;
    };
    const Case cases[] = {
        {0, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
        {1, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}},
        {2, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 0.5f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        M = untouched;
        ASSERT_TRUE(hero->mAnimate.GetLocalBindPoseByIndex(c.bone, M)) << c.bone;
        for (const auto& [got, want] : {std::pair{M.xa, c.x}, std::pair{M.za, c.z}, std::pair{M.wa, c.w}}) {
            EXPECT_NEAR(got.x, want.x, 1e-6f) << c.bone;
            EXPECT_NEAR(got.y, want.y, 1e-6f) << c.bone;
            EXPECT_NEAR(got.z, want.z, 1e-6f) << c.bone;
            EXPECT_NEAR(got.w, want.w, 1e-6f) << c.bone;
        }
    }
    M = untouched;
    EXPECT_FALSE(hero->mAnimate.GetLocalBindPoseByIndex(3, M)) << "not a bone of the skeleton";
    hero->mAnimate.GetBoneLocalSpaceFromModel(3, false, M);
    hero->mAnimate.GetBoneLocalSpaceFromModel(0, true, M);
    EXPECT_EQ(M.wa.x, 7.0f) << "no fourth skin bone and no part: left as it was";
}

// Unloading the character releases the view and stops the animation; the next step asks again and a
// reload builds a new view, with nothing running until a start.
TEST_F(AnimatePluginTest, UnloadAndReloadMakeANewView) {
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    Bare* hero = Load<Bare>("HybridTestAnimBare", "Hero", "hero");
    ASSERT_NE(hero, nullptr);
    Step(hero->mAnimate);
    ASSERT_NE(hero->mAnimate.GetView(), nullptr);
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    const s32 walk = hero->mAnimate.m_CurrentAnimation;
    mAssets->UnloadCharacter("hero");
    EXPECT_EQ(hero->mAnimate.GetView(), nullptr);
    EXPECT_FALSE(hero->mAnimate.m_Running);
    EXPECT_EQ(hero->mAnimate.m_CurrentAnimation, walk) << "kept until the next start";
    EXPECT_TRUE(hero->mAnimate.m_AssetJustRemoved);
    Step(hero->mAnimate);
    EXPECT_TRUE(hero->mAnimate.m_AssetClientAdded);
    EXPECT_FALSE(hero->mAnimate.m_AssetJustRemoved);
    const u32 views = PluginAnimate::ms_Counters.mViewsMade;
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    EXPECT_NE(hero->mAnimate.GetView(), nullptr);
    EXPECT_EQ(PluginAnimate::ms_Counters.mViewsMade, views + 1);
    EXPECT_FALSE(hero->mAnimate.m_Running);
}

// A view that nothing plays stands in the skeleton's bind pose, not at the root: when it is made and
// when it is made again for the character loaded anew.
TEST_F(AnimatePluginTest, AViewNothingPlaysStandsInTheBindPose) {
    const std::vector<std::array<float, 3>> binds = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.75f, 0.25f}, {-0.5f, 1.5f, 0.0f}};
    ASSERT_NE(mAssets->Load("toy", kBones, kStates, {}, {}, binds), nullptr);
    Skinned* toy = Load<Skinned>("HybridTestAnimSkinned", "Toy", "toy");
    ASSERT_NE(toy, nullptr);
    toy->mAnimate.SetRcbResource(mAssets->Rcb("toy"));
    for (int load = 0; load < 2; ++load) {
        ASSERT_NE(toy->mAnimate.GetView(), nullptr) << "load " << load;
        EXPECT_FALSE(toy->mAnimate.m_Running);
        toy->mAnimate.m_Scale = 2.0f;
        cMatrix spine;
        toy->mAnimate.GetRootToBoneMatrixByName("Spine", spine);
        EXPECT_EQ(spine.wa.y, 1.5f) << "0.75 scaled by 2";
        EXPECT_EQ(spine.wa.z, 0.5f);
        cMatrix head;
        toy->mAnimate.GetRootToBoneMatrixByName("Head", head);
        EXPECT_EQ(head.wa.x, -1.0f);
        EXPECT_EQ(head.wa.y, 3.0f);
        EXPECT_EQ(head.xa.x, 1.0f);
        EXPECT_EQ(head.wa.w, 1.0f);
        Step(toy->mAnimate);
        toy->mAnimate.GetRootToBoneMatrixByName("Head", head);
        EXPECT_EQ(head.wa.y, 3.0f) << "a step that plays nothing leaves the pose";
        mAssets->UnloadCharacter("toy");
        ASSERT_NE(mAssets->Load("toy", kBones, kStates, {}, {}, binds), nullptr);
        toy->mAnimate.SetRcbResource(mAssets->Rcb("toy"));
    }
}

// [SECTION] Per-step update

// The completion callback fires once, in the step after the animation reached its end, out of view as
// well; a callback that starts another animation keeps the new one's callback.
TEST_F(AnimatePluginTest, CompletionFiresOnceInTheStepAfterTheEnd) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    struct Count {
        PluginAnimate* animate;
        int waves = 0;
        int idles = 0;
        static void Wave(Count* c) {
            ++c->waves;
            c->animate->StartAnimationByName("Idle", true, false, MakeCallback(&Count::Idle, c));
        }
        static void Idle(Count* c) { ++c->idles; }
    } count{&hero->mAnimate};
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Wave", false, false, MakeCallback(&Count::Wave, &count)));
    Step(hero->mAnimate);  // 2.4 frames on: past the last of 2 frames
    EXPECT_EQ(count.waves, 0);
    EXPECT_TRUE(hero->mAnimate.IsAnimationComplete());
    Step(hero->mAnimate);
    EXPECT_EQ(count.waves, 1);
    EXPECT_EQ(hero->mAnimate.m_CurrentAnimation, hero->mAnimate.GetAnimationIdFromName("idle"));
    EXPECT_FALSE(hero->mAnimate.mCompletedCallback.IsNull()) << "the new start's callback is kept";
    Step(hero->mAnimate);
    EXPECT_EQ(count.waves, 1);

    // Out of view: the camera looks away.
    hero->mAnimate.m_FirstCCTTickDone = true;
    hero->mAnimate.m_EnableViewConeCulling = true;
    CameraManager cameras;
    CameraManager* camera = &cameras;
    camera->m_ViewMatrix.BuildIdentity();
    camera->m_ViewMatrix.wa = cVector(0.0f, 0.0f, 10.0f, 1.0f);  // forward +z, the entity behind
    for (int i = 0; i < 3 && count.idles == 0; ++i) {
        Step(hero->mAnimate);
        EXPECT_FALSE(hero->mAnimate.m_CCTTickedLastFrame);
    }
    EXPECT_EQ(count.idles, 1);
}

// Out of the view cone (dot below 0.7) the view advances without matrices; inside it matrices are built.
TEST_F(AnimatePluginTest, CulledEntitiesBuildNoMatrices) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    CameraManager cameras;
    CameraManager* camera = &cameras;
    ASSERT_EQ(CameraManager::GetInstance(), camera);
    Step(hero->mAnimate);
    EXPECT_TRUE(hero->mAnimate.m_FirstCCTTickDone);
    // Camera at z = -10 looking along +z: the entity at the origin is 11 units ahead of the eye.
    camera->m_ViewMatrix.BuildIdentity();
    camera->m_ViewMatrix.wa = cVector(0.0f, 0.0f, -10.0f, 1.0f);
    Step(hero->mAnimate);
    EXPECT_TRUE(hero->mAnimate.m_CCTTickedLastFrame);
    // 45 degrees off (dot 0.707) stays in view; 50 degrees (0.643) does not.
    for (const auto& [x, ticked] : {std::pair{11.0f, true}, std::pair{13.2f, false}}) {
        hero->mPosition.wa = cVector(x, 0.0f, 1.0f, 1.0f);
        const f32 frame = hero->mAnimate.GetCurrentFrameNumber();
        Step(hero->mAnimate);
        EXPECT_EQ(hero->mAnimate.m_CCTTickedLastFrame, ticked) << x;
        EXPECT_GT(hero->mAnimate.GetCurrentFrameNumber(), frame) << "time moves either way";
    }
}

// Direct motion with a zero movement leaves the matrix untouched.
TEST_F(AnimatePluginTest, DirectMotionWithoutMovementDoesNotTeleport) {
    Skinned* hero = Hero("Hero", {{"EnableMotion", 1}});
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->mAnimate.m_DirectMotion);
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    hero->mPosition.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    Step(hero->mAnimate);
    EXPECT_EQ(hero->mPosition.wa.x, 1.0f);
    EXPECT_EQ(hero->mPosition.wa.z, 3.0f);
    EXPECT_EQ(hero->mAnimate.m_TranslationDelta.z, 0.0f);
}

// [SECTION] Animation control

// Names are found with A to Z folded; a start without a transition shows its first frame at once;
// MoveToLastFrame on a stopped plugin answers true and changes nothing.
TEST_F(AnimatePluginTest, StartsByNameAndLastFrame) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->mAnimate.GetAnimationIdFromName("WALK"), static_cast<s32>(PluginAnimate::HashName("walk")));
    EXPECT_EQ(hero->mAnimate.GetAnimationIdFromName("Run"), -1);
    EXPECT_FALSE(hero->mAnimate.StartAnimationByName("Run", false, false, Callback0<void>()));
    EXPECT_FALSE(hero->mAnimate.m_Running);
    EXPECT_TRUE(hero->mAnimate.MoveToLastFrame());
    EXPECT_EQ(hero->mAnimate.GetCurrentFrameNumber(), 0.0f) << "stopped: nothing changes";
    EXPECT_TRUE(hero->mAnimate.IsAnimationComplete());

    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("wAlK", false, false, Callback0<void>()));
    EXPECT_TRUE(hero->mAnimate.m_Running);
    EXPECT_EQ(hero->mAnimate.GetNumFrames(), 30.0f);
    EXPECT_EQ(hero->mAnimate.GetCurrentFrameNumber(), 0.0f);
    EXPECT_FALSE(hero->mAnimate.IsAnimationComplete());
    Step(hero->mAnimate);
    Step(hero->mAnimate);
    EXPECT_GT(hero->mAnimate.GetCurrentFrameNumber(), 0.0f);
    // The root bone sits at 0.5 z a frame; the last frame at once.
    EXPECT_TRUE(hero->mAnimate.MoveToLastFrame());
    EXPECT_EQ(hero->mAnimate.GetCurrentFrameNumber(), 29.0f);
    cMatrix root;
    hero->mAnimate.GetRootToBoneMatrixByName("root", root);
    EXPECT_NEAR(root.wa.z, 14.5f, 1e-4f);
    hero->mAnimate.Stop();
    EXPECT_TRUE(hero->mAnimate.IsAnimationComplete());
    EXPECT_TRUE(hero->mAnimate.IsTransitionComplete());
}

// The run speed is clamped to 0..1; "nada" entries answer 1, "threat" 0 even without a parent; a
// handler reads its plugin through the view; indices outside 0..42, negative ones too, are refused.
TEST_F(AnimatePluginTest, RuntimeVariables) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    hero->mAnimate.SetVariableRunSpeed(1.5f);
    EXPECT_EQ(hero->mAnimate.m_RunSpeed, 1.0f);
    hero->mAnimate.SetVariableRunSpeed(-2.0f);
    EXPECT_EQ(hero->mAnimate.m_RunSpeed, 0.0f);
    EXPECT_TRUE(PluginAnimate::ms_VariableCallbacksRegistered);
    const auto& table = PluginAnimate::ms_VariableCallbackFuncs;
    ChrCntl_AnimViewInfo_s* view = hero->mAnimate.GetView();
    ChrCntl_AnimViewInfo_s orphan{};
    for (s32 i : {0, 3, 11, 14, 17, 18, 22, 23, 26}) {
        EXPECT_STREQ(table[i].name, "nada") << i;
        EXPECT_EQ(ChrCntl_Variable_EvalValue(i, view), 1.0f) << i;
    }
    EXPECT_STREQ(table[16].name, "threat");
    EXPECT_EQ(ChrCntl_Variable_EvalValue(16, view), 0.0f);
    EXPECT_EQ(ChrCntl_Variable_EvalValue(16, &orphan), 0.0f);
    EXPECT_EQ(PluginAnimate::ms_VariableSetFuncs[16], nullptr);
    EXPECT_STREQ(table[42].name, "hitfactor");
    hero->mAnimate.SetHitFactor(0.25f);
    EXPECT_EQ(ChrCntl_Variable_EvalValue(42, view), 0.25f);
    EXPECT_EQ(ChrCntl_Variable_EvalValue(42, &orphan), 1.0f) << "no parent";
    EXPECT_EQ(ChrCntl_Variable_EvalValue(4, view), 0.0f) << "player_motion";
    EXPECT_STREQ(table[7].name, "run_speed");
    EXPECT_EQ(PluginAnimate::ms_VariableSetFuncs[7], &PluginAnimate::SetVariableRunSpeed);

    const ChrCntl_VariableFnTableEntry before = table[0];
    EXPECT_FALSE(PluginAnimate::RegisterVariableHandlerCallback(43, nullptr, "x", nullptr));
    EXPECT_FALSE(PluginAnimate::RegisterVariableHandlerCallback(-1, nullptr, "x", nullptr));
    EXPECT_EQ(table[0].name, before.name);
    EXPECT_TRUE(PluginAnimate::RegisterVariableHandlerCallback(0, before.evalFn, "zero", nullptr));
    EXPECT_STREQ(table[0].name, "zero");
}

// [SECTION] Bones and attached entities

// A name that is both a locator and a bone is the locator; an index past the bones gives the identity;
// the bone matrix's translation is scaled by the seed's scale.
TEST_F(AnimatePluginTest, BonesAndLocators) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    PluginAnimate::BoneIdentifier id;
    ASSERT_TRUE(hero->mAnimate.GetBoneIdFromName("SPINE", id));
    EXPECT_TRUE(id.m_IsLocator);
    ASSERT_TRUE(hero->mAnimate.GetBoneIdFromName("head", id));
    EXPECT_FALSE(id.m_IsLocator);
    EXPECT_EQ(id.m_Index, 2);
    EXPECT_FALSE(hero->mAnimate.GetBoneIdFromName("Tail", id));
    EXPECT_EQ(id.m_Index, -1);
    EXPECT_EQ(hero->mAnimate.GetHashFromBoneIndex(2), PluginAnimate::HashName("head"));
    EXPECT_EQ(hero->mAnimate.GetHashFromBoneIndex(3), 0u);

    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    hero->mAnimate.m_Scale = 2.0f;
    cMatrix head;
    hero->mAnimate.GetRootToBoneMatrixById({false, 2}, head);
    EXPECT_NEAR(head.wa.y, 4.0f, 1e-5f) << "bone 2 stands 2 up, scaled by 2";
    EXPECT_EQ(head.wa.w, 1.0f);
    cMatrix none;
    none.wa = cVector(5.0f, 5.0f, 5.0f, 5.0f);
    hero->mAnimate.GetRootToBoneMatrixById({false, 3}, none);
    EXPECT_EQ(none.wa.x, 0.0f);
    EXPECT_EQ(none.xa.x, 1.0f);
    cVector cached;
    hero->mPosition.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    hero->mAnimate.GetBoneWorldPositionByBoneCache(14, cached);
    EXPECT_EQ(cached.y, 2.0f);
    EXPECT_EQ(cached.w, 0.0f);
}

// The named queries the games call: parents in the first skeleton (root -1, the others under it), the
// view's own bone matrix unscaled, a frame that did not move, no bone cache or camera bone, the look-up
// of names expected to be missing.
TEST_F(AnimatePluginTest, NamedQueries) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    PluginAnimate& animate = hero->mAnimate;
    EXPECT_EQ(animate.GetParentBoneIndex(0), -1);
    EXPECT_EQ(animate.GetParentBoneIndex(1), 0);
    EXPECT_EQ(animate.GetParentBoneIndex(2), 0);
    EXPECT_EQ(animate.GetAnimationIdFromNameNoAssert("WAVE"), static_cast<s32>(PluginAnimate::HashName("wave")));
    EXPECT_EQ(animate.GetAnimationIdFromNameNoAssert("Swim"), -1);

    ASSERT_TRUE(animate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    Step(animate);
    Step(animate);
    ChrCntl_AnimViewInfo_s& view = *animate.GetView();
    ASSERT_GT(view.frameNum, 0.0f);
    view.prevFrameNum = view.frameNum - 2.4f;
    EXPECT_FALSE(animate.IsStaticAnimation()) << "the frame moved in the last advance";
    view.prevFrameNum = view.frameNum;
    EXPECT_TRUE(animate.IsStaticAnimation());
    animate.m_Scale = 2.0f;
    cMatrix root;
    animate.GetRootToBoneMatrixById({false, 0}, root);
    const PluginAnimate::BoneMatrix* raw = animate.GetRootToBoneMatrixRaw(0);
    ASSERT_EQ(raw, &animate.GetView()->boneMatrices[0]);
    EXPECT_GT((*raw)[3][2], 0.0f);
    EXPECT_EQ((*raw)[3][2] * 2.0f, root.wa.z) << "the raw matrix is not scaled";

    cMatrix cached;
    cached.wa = cVector(5.0f, 5.0f, 5.0f, 5.0f);
    animate.GetRootToBoneMatrixByBoneCache(3, cached);
    EXPECT_EQ(cached.wa.x, 0.0f);
    EXPECT_EQ(cached.wa.w, 1.0f);
    EXPECT_FALSE(animate.HasACameraBone());
    hero->mPosition.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    cVector camera;
    animate.GetCameraBonePositionWS(camera);
    EXPECT_EQ(camera.x, 1.0f);
    EXPECT_EQ(camera.z, 3.0f);
    EXPECT_EQ(camera.w, 1.0f);
}

// A grabbed frame of a state lands in the view's bone matrices in the style asked for (local: relative
// to the parent; model: from the root down); an unknown state grabs nothing. A view whose tree no
// longer is its state's node (banks reloaded) takes the state's node again.
TEST_F(AnimatePluginTest, GrabbedFramesAndTheTreeFixUp) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    PluginAnimate& animate = hero->mAnimate;
    const s32 walk = animate.GetAnimationIdFromName("Walk");
    // Walk: bone 0 moves 0.5 along z a frame; the head stands 2 up from it.
    struct Case {
        f32 frame;
        ChrCntl_ExtensionGrabStyle style;
        f32 rootZ, headY, headZ;
    };
    const Case cases[] = {
        {4.0f, CHRCNTL_EXTENSIONS_GRAB_MODEL, 2.0f, 2.0f, 2.0f},
        {4.0f, CHRCNTL_EXTENSIONS_GRAB_LOCAL, 2.0f, 2.0f, 0.0f},
        {10.0f, CHRCNTL_EXTENSIONS_GRAB_MODEL, 5.0f, 2.0f, 5.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(animate.GrabAnimFrameById(c.frame, walk, c.style)) << c.frame << " " << c.style;
        const auto& bones = animate.GetView()->boneMatrices;
        EXPECT_NEAR(bones[0][3][2], c.rootZ, 1e-5f) << c.frame << " " << c.style;
        EXPECT_NEAR(bones[2][3][1], c.headY, 1e-5f) << c.frame << " " << c.style;
        EXPECT_NEAR(bones[2][3][2], c.headZ, 1e-5f) << c.frame << " " << c.style;
    }
    EXPECT_FALSE(animate.GrabAnimFrameById(4.0f, animate.GetAnimationIdFromNameNoAssert("Swim"), CHRCNTL_EXTENSIONS_GRAB_MODEL));

    ASSERT_TRUE(animate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    ChrCntl_AnimViewInfo_s& view = *animate.GetView();
    ChrCntl_AnimNode_s* idle = Zeph::CCT::Character_GetStateNode(view.character, view.stateId);
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(view.animTree, idle);
    view.animTree = Zeph::CCT::Character_GetStateNode(view.character, walk);
    animate.CheckAnimTreeAndFixup();
    EXPECT_EQ(view.animTree, idle);
}

// Attached without an offset, an entity stays where it was, then follows the bone; asking to move the
// bones of an entity without an animation plugin moves the entity; attaching again elsewhere gives the
// old entity its own render updates back.
TEST_F(AnimatePluginTest, AttachedEntitiesFollowTheBone) {
    Skinned* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
    Prop* prop = Load<Prop>("HybridTestAnimProp", "Prop", "");
    ASSERT_NE(prop, nullptr);
    prop->mPosition.wa = cVector(3.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(hero->mAnimate.AttachHybrid(prop, "Tail", false, nullptr));
    EXPECT_TRUE(hero->mAnimate.AttachHybrid(nullptr, "root", false, nullptr)) << "known bone, nothing attached";
    ASSERT_TRUE(hero->mAnimate.AttachHybrid(prop, "root", true, nullptr));
    EXPECT_FALSE(hero->mAnimate.m_AttachedModel.m_MoveBones) << "no animation plugin: the entity moves";
    Step(hero->mAnimate);
    // The pose pushed this step is the one the start showed: the prop is still where it was.
    EXPECT_NEAR(prop->mPosition.wa.x, 3.0f, 1e-4f);
    EXPECT_NEAR(prop->mPosition.wa.z, 0.0f, 1e-4f);
    EXPECT_TRUE(prop->mRender.mDisableUpdateWorldFrame);
    const f32 frame = hero->mAnimate.GetCurrentFrameNumber();
    Step(hero->mAnimate);
    // The root moved 0.5 z a frame since the attachment.
    EXPECT_NEAR(prop->mPosition.wa.z, 0.5f * frame, 1e-3f);
    EXPECT_NEAR(prop->mPosition.wa.x, 3.0f, 1e-4f);

    ASSERT_TRUE(hero->mAnimate.AttachHybrid(hero, "Head", false, nullptr));
    EXPECT_FALSE(prop->mRender.mDisableUpdateWorldFrame) << "its own updates are back";
    hero->mAnimate.DetachHybrid();
    EXPECT_FALSE(hero->mAnimate.m_AttachedModel.m_IsActive);
}

// [SECTION] Bodies and movement

// Animated entities with a body in the game's physics world, stepped as start-up sets it up.
class AnimatedBodyTest : public AnimatePluginTest {
protected:
    void SetUp() override {
        AnimatePluginTest::SetUp();
        KVS::ResetMessageSystem();
        KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
        KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
        mPhysics = KVPhysicsManager_Open(1500.0f);
        ASSERT_NE(mPhysics, nullptr);
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mLive.clear();
        KVPhysicsManager::ResetForTests();
        KVS::ResetMessageSystem();
        AnimatePluginTest::TearDown();
    }
    // An entity of type T wearing `character`, its view made at once (its skin never loads).
    template <typename T>
    T* Wearing(const char* type, const char* name, const std::string& character, std::vector<std::pair<const char*, u32>> words) {
        T* entity = Load<T>(type, name, character, std::move(words));
        if (entity != nullptr) {
            entity->mAnimate.SetRcbResource(mAssets->Rcb(character));
            EXPECT_NE(entity->mAnimate.GetView(), nullptr);
        }
        return entity;
    }
    // A body woken as its zone had become resident.
    static void Wake(PluginPhysics& physics) {
        physics.m_ForceWaitForZoneLoad = false;
        physics.Activate();
        physics.UpdatePhysics();
    }
    static bool Finite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    KVPhysicsManager* mPhysics = nullptr;
};

// Frozen animations hold the pose and stop the body: its horizontal velocity (all of it when the
// motion is vertical too) and its spin go to zero in the step, and the frame does not move.
TEST_F(AnimatedBodyTest, FrozenAnimationsStopTheBody) {
    ASSERT_NE(mAssets->Load("hero", kBones, kStates), nullptr);
    struct Case {
        const char* name;
        bool vertical;
        f32 y;  // the vertical velocity left
    };
    for (const Case& c : {Case{"Level", false, 2.0f}, Case{"Upright", true, 0.0f}}) {
        SCOPED_TRACE(c.name);
        Body* body = Wearing<Body>("HybridTestAnimBody", c.name, "hero", {{"PhysicsMotion", 1}});
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->mAnimate.m_CalculateVelocities);
        body->mAnimate.EnablePhysicalMotion(c.vertical);
        ASSERT_TRUE(body->mAnimate.StartAnimationByName("Walk", false, false, Callback0<void>()));
        Step(body->mAnimate);
        Wake(body->mPhysics);
        body->mPhysics.SetLinearVelocity(cVector(3.0f, 2.0f, -4.0f, 0.0f));
        body->mPhysics.SetAngularVelocity(cVector(0.5f, -0.5f, 0.25f, 0.0f));
        const f32 frame = body->mAnimate.GetCurrentFrameNumber();
        body->mAnimate.SetFreezeAnims(true);
        Step(body->mAnimate);
        cVector v;
        body->mPhysics.GetLinearVelocityRaw(v);
        EXPECT_NEAR(v.x, 0.0f, 1e-5f);
        EXPECT_NEAR(v.y, c.y, 1e-5f);
        EXPECT_NEAR(v.z, 0.0f, 1e-5f);
        cVector w;
        body->mPhysics.GetAngularVelocity(w);
        EXPECT_NEAR(w.x, 0.0f, 1e-5f);
        EXPECT_NEAR(w.y, 0.0f, 1e-5f);
        EXPECT_NEAR(w.z, 0.0f, 1e-5f);
        EXPECT_EQ(body->mAnimate.GetCurrentFrameNumber(), frame) << "the pose holds";
    }
}

// Root movement of a motion moves the entity by what the root moved in the step (0.5 a frame, 2.3976
// frames a step), directly or as the body's velocity; a root movement that is not a number moves
// nothing, through the plugin's step and the world's, and leaves no such number behind.
TEST_F(AnimatedBodyTest, RootMovementMovesAndNaNDoesNot) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const std::vector<StateDesc> states = {{"Stride", 30, 0.5f, true}, {"Lost", 30, nan, true}};
    ASSERT_NE(mAssets->Load("roamer", kBones, states), nullptr);
    const f32 perStep = 0.5f * 59.94f / 25.0f;

    // Direct motion, no body.
    Skinned* walker = Wearing<Skinned>("HybridTestAnimSkinned", "Walker", "roamer", {{"EnableMotion", 1}});
    ASSERT_NE(walker, nullptr);
    walker->mPosition.wa = cVector(1.0f, 0.0f, 3.0f, 1.0f);
    ASSERT_TRUE(walker->mAnimate.StartAnimationByName("Stride", false, false, Callback0<void>()));
    Step(walker->mAnimate);
    EXPECT_NEAR(walker->mPosition.wa.z, 3.0f + perStep, 1e-3f);
    EXPECT_NEAR(walker->mPosition.wa.x, 1.0f, 1e-5f);
    ASSERT_TRUE(walker->mAnimate.StartAnimationByName("Lost", false, false, Callback0<void>()));
    const cVector before = walker->mPosition.wa;
    for (int i = 0; i < 3; ++i) {
        Step(walker->mAnimate);
    }
    EXPECT_EQ(walker->mPosition.wa.x, before.x);
    EXPECT_EQ(walker->mPosition.wa.z, before.z);
    EXPECT_TRUE(Finite(walker->mAnimate.m_TranslationDelta));

    // Physical motion: the body takes the root's speed, then stays finite through the world's steps.
    Body* runner = Wearing<Body>("HybridTestAnimBody", "Runner", "roamer", {{"PhysicsMotion", 1}});
    ASSERT_NE(runner, nullptr);
    Wake(runner->mPhysics);
    ASSERT_TRUE(runner->mAnimate.StartAnimationByName("Stride", false, false, Callback0<void>()));
    Step(runner->mAnimate);
    cVector v;
    runner->mPhysics.GetLinearVelocityRaw(v);
    EXPECT_NEAR(v.z, perStep * 25.0f, 1e-2f);
    ASSERT_TRUE(runner->mAnimate.StartAnimationByName("Lost", false, false, Callback0<void>()));
    for (int i = 0; i < 3; ++i) {
        Step(runner->mAnimate);
        mPhysics->StepWorld(0.0f);
        runner->mPhysics.UpdatePhysics();
    }
    runner->mPhysics.GetLinearVelocityRaw(v);
    EXPECT_TRUE(Finite(v));
    EXPECT_TRUE(Finite(runner->mPosition.wa));
    EXPECT_TRUE(Finite(runner->mAnimate.m_TranslationVelocity));
}

}  // namespace
