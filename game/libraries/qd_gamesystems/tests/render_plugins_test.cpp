// The plugin frame and the static-model plugins: every registered plugin type against the kind table,
// the render, multi-render and groper plugins through entity files into the render data channel, the
// render-data writers' stamps, and the blob shadow over a physics world.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelSkinManager.h"
#include "Vodez/Vodez.h"
#include "hybrids/HybridRender.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "physics/PhysicsHelper.h"
#include "physics_manager_fixture.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/render/PluginMultiRender.h"
#include "plugins/render/PluginRender.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"
#include "plugins/shared/SkinnedMesh.h"
#include "plugins/shared/VodezWriters.h"
#include "fe_model_asset.h"
#include "plugins/animate/PluginAnimate.h"
#include "render_channel.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

// The ELF hash written out again: upper case folded, bytes signed, the top nibble folded back.
u32 ElfHash(const char* text) {
    u32 h = 0;
    for (const char* p = text; *p != 0; ++p) {
        s32 c = static_cast<std::int8_t>(*p);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h << 4) + static_cast<u32>(c);
        const u32 g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

const HybridPluginKindName* KindRow(u32 kind) {
    for (const HybridPluginKindName& row : kHybridPluginKindNames) {
        if (row.mKind == kind) {
            return &row;
        }
    }
    return nullptr;
}

// An entity of two multi-render plugins (instances 0 and 1) and two gropers.
class MultiModel : public TestEntityType<MultiModel> {
public:
    PluginMultiRender mModels[2];
    PluginGroper mGropers[2];

    static constexpr const char* kTypeName = "HybridTestMultiModel";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(MultiModel, mModels[0]), ePLUGIN_MULTI_RENDER),
            HybridPluginEntry(offsetof(MultiModel, mModels[1]), ePLUGIN_MULTI_RENDER),
            HybridPluginEntry(offsetof(MultiModel, mGropers[0]), ePLUGIN_GROPER),
            HybridPluginEntry(offsetof(MultiModel, mGropers[1]), ePLUGIN_GROPER),
        };
    }
};

// A skinned entity: animation, the skin, two subordinates and one simple subordinate.
class SkinnedModel : public TestEntityType<SkinnedModel> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkinned;
    PluginRenderSkinnedSubordinate mParts[2];
    PluginRenderSkinnedSubordinateSimple mSimple;

    static constexpr const char* kTypeName = "HybridTestSkinnedModel";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(SkinnedModel, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(SkinnedModel, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(SkinnedModel, mParts[0]), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(SkinnedModel, mParts[1]), ePLUGIN_RENDER_SKINNED_SUBORDINATE),
            HybridPluginEntry(offsetof(SkinnedModel, mSimple), ePLUGIN_RENDER_SKINNED_SUBORDINATE_SIMPLE),
        };
    }
};

// A reader of one channel variable, read at the given render time.
class Probe {
public:
    Probe(const std::string& node, const char* variable, const char* type)
        : mReader(VODEZ::ReaderCreate(nullptr, node.empty() ? nullptr : node.c_str(), variable, type, cTime(0), 0)) {}
    ~Probe() { VODEZ::ReaderDestroy(mReader, cTime(0)); }
    template <typename T>
    bool Read(T& out, s32 ticks = 1 << 30) {
        return VODEZ::ReaderUpdate(mReader, &out, cTime(ticks));
    }
    u32 Word(s32 ticks = 1 << 30) {
        u32 value = 0xDEADBEEFu;
        Read(value, ticks);
        return value;
    }

private:
    cVodezReader* mReader;
};

std::string NodeOf(const Hybrid* entity, u32 offset = 0) {
    char node[kHybridNodeNameSize];
    return BuildHybridNodeName(node, sizeof node, entity, offset);
}

class PluginFrameTest : public PhysicsTest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        mChannel = std::make_unique<RenderChannel>();
        cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cModelPropManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cModelSkinManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        // Past the channel's cut window at time 0, in which a second write to a variable is dropped.
        Morwel::Clocks::m_GameClock[0] = cTime(3000);
        Morwel::Clocks::m_GameClock[1] = cTime(3000);
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        bodies.clear();
        mChannel.reset();
        cModelSkinManager::mSingleton.PostDeInit();
        ManagerFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridRegisterTypeList();
        MultiModel::sInfo.Register();
        SkinnedModel::sInfo.Register();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }
    // A render entity at (0, y, 0) showing the mesh "crate", with the given render attributes.
    cHybridRender* Render(const char* name, float y, std::vector<std::pair<const char*, u32>> words = {},
                          u32 entityFlags = 0) {
        EntityFileWriter writer("HybridRender");
        writer.Translation(0.0f, y, 0.0f);
        if (entityFlags != 0) {
            writer.U32("FilterFlags", entityFlags);
        }
        writer.Plugin("PluginRender", 0).Words("MeshName", {ElfHash("crate"), 0, 0, 0});
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        return Load<cHybridRender>(writer, name);
    }
public:
    SkinnedModel* LoadSkinnedEntity(const char* name, float y, std::vector<std::pair<const char*, u32>> words, const char* clip) {
        EntityFileWriter writer("HybridTestSkinnedModel");
        writer.Translation(0.0f, y, 0.0f);
        writer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {ElfHash("body"), 0, 0, 0});
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        if (clip != nullptr) {
            writer.Text("ClipNode", clip);
        }
        writer.Plugin("PluginRenderSkinnedSubordinate", 0).Words("MeshName", {ElfHash("head"), 0, 0, 0});
        writer.Plugin("PluginRenderSkinnedSubordinate", 1).Words("MeshName", {ElfHash("hat"), 0, 0, 0});
        writer.Plugin("PluginRenderSkinnedSubordinateSimple", 0).Words("MeshName", {ElfHash("badge"), 0, 0, 0});
        return Load<SkinnedModel>(writer, name);
    }

protected:
    // Static ground whose top is at y = 0.
    void Ground() {
        bodies.push_back(std::make_unique<KVEntity>());
        KVEntity& e = *bodies.back();
        RigidBodyParameters p;
        p.m_CollisionFilter = PhysicsHelper::GetCollisionFilter(3, 7, 0, 0);
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(0.0f, -0.5f, 0.0f, 1.0f);
        PhysicsHelper::CreateKVBox(e, at, cVector(40.0f, 1.0f, 40.0f, 0.0f), p);
        e.GetPart()->m_userData = nullptr;
        e.SetStatic(true);
        manager->GetWorld()->RecomputeBBoxesForDirtyParts();
        manager->GetWorld()->RecomputeBBoxesForDirtyAssemblies();
    }
    static cModelInstance* Instance(const PluginRender& render) {
        return cModelPropManager::GetModelInstance(render.GetModelProp());
    }

    std::unique_ptr<RenderChannel> mChannel;
    std::vector<Hybrid*> mLive;
    std::vector<std::unique_ptr<KVEntity>> bodies;
};

// [SECTION] Registration

// Every registered plugin type carries its kind's registered name, that name's ELF hash and its kind
// number; the per-step flag every entity type's table took from its plugins is the kind's Step; a
// seed-defaults function exists exactly for the kinds that have defaults (those of kinds still waiting
// for their own plugin are listed).
TEST_F(PluginFrameTest, EveryRegisteredPluginTypeMatchesTheKindTable) {
    // Defaults of these kinds come with their plugins; the list only shrinks.
    const std::vector<u32> defaultsPending = {};
    for (const HybridPluginInfo* info : HybridPluginTypeList()) {
        SCOPED_TRACE(info->mpName);
        const HybridPluginKindName* row = KindRow(info->mEnum);
        ASSERT_NE(row, nullptr) << "kind " << info->mEnum;
        EXPECT_STREQ(info->mpName, row->mpName);
        EXPECT_EQ(info->mNameHash, ElfHash(row->mpName));
        EXPECT_EQ(info->mUsageCount, 0u);
        const bool pending = std::find(defaultsPending.begin(), defaultsPending.end(), info->mEnum) != defaultsPending.end();
        EXPECT_EQ(info->mfPluginSeedInit != nullptr, row->mbSeedDefaults && !pending);
        EXPECT_FALSE(pending && !row->mbSeedDefaults) << "listed as pending without defaults";
    }
    for (const HybridInfo* type : HybridEntityTypeList()) {
        for (u32 e = 0; e < type->mPlugInCount; ++e) {
            const HybridPluginOffset& entry = type->mpOffsets[e];
            const HybridPluginKindName* row = KindRow(entry.Kind());
            ASSERT_NE(row, nullptr) << type->mpName;
            EXPECT_EQ(entry.HasSimUpdate(), row->mbSimUpdate) << type->mpName << " plugin " << row->mpName;
        }
    }
    // The kinds built here, whichever entity types hold them.
    EXPECT_TRUE(PluginRender().HasSimUpdate());
    EXPECT_TRUE(PluginMultiRender().HasSimUpdate());
    EXPECT_FALSE(PluginGroper().HasSimUpdate());
}

// The seeds' attribute names, offsets and defaults: render and multi-render share their first seven
// fields ("Recieve Shadow" and "ThisIndex" follow at 56); the groper's name is a text of the file.
TEST_F(PluginFrameTest, SeedTablesAndDefaults) {
    struct Row {
        const HybridPluginInfo* info;
        const char* attribute;
        u32 offset;
        u32 size;
        u32 pointer;
        u32 fallback;  // the default value
    };
    const Row rows[] = {
        {&gPluginRenderInfo, "MeshName", 16, 16, 0, 0},          {&gPluginRenderInfo, "LightType", 32, 4, 0, 2},
        {&gPluginRenderInfo, "Colour", 36, 4, 0, 0x80808080u},    {&gPluginRenderInfo, "Hidden", 40, 4, 0, 0},
        {&gPluginRenderInfo, "Shadow", 44, 4, 0, 0},              {&gPluginRenderInfo, "AttachType", 48, 4, 0, 0},
        {&gPluginRenderInfo, "WorldIndex", 52, 4, 0, 0},          {&gPluginRenderInfo, "Recieve Shadow", 56, 4, 0, 0},
        {&gPluginMultiRenderInfo, "LightType", 32, 4, 0, 2},      {&gPluginMultiRenderInfo, "Colour", 36, 4, 0, 0x80808080u},
        {&gPluginMultiRenderInfo, "ThisIndex", 56, 4, 0, 0},      {&gPluginGroperInfo, "VarName", 16, 4, 1, 0},
        {&gPluginGroperInfo, "Value", 20, 4, 0, 0},               {&gPluginGroperInfo, "Global", 24, 4, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.info->mpName) + "." + row.attribute);
        const HybridAttributeEntry* entry = row.info->mpAttributeTable->Find(ElfHash(row.attribute));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mOffset, row.offset);
        EXPECT_EQ(entry->mTypeSize, row.size);
        EXPECT_EQ(entry->mTypePointerFlag, row.pointer);
        alignas(16) u8 seed[64] = {};
        row.info->mfPluginSeedInit(reinterpret_cast<HybridPluginSeed*>(seed));
        u32 fallback = 0;
        for (u32 b = 0; b < 4; ++b) {
            fallback = fallback << 8 | seed[row.offset + b];  // big-endian, as entity files write it
        }
        EXPECT_EQ(fallback, row.fallback);
    }
    EXPECT_EQ(gPluginRenderInfo.mSeedSize, 60u);
    EXPECT_EQ(gPluginMultiRenderInfo.mSeedSize, 60u);
    EXPECT_EQ(gPluginGroperInfo.mSeedSize, 28u);
    EXPECT_EQ(gPluginRenderInfo.mpAttributeTable->mEntryCount, 8u);
}

// The node of an entity: its type name, two slashes and its console address in eight hex digits,
// plus the offset for owners of several models.
TEST_F(PluginFrameTest, NodeNamesCarryTheConsoleAddress) {
    cHybridRender* a = Render("A", 0.0f);
    cHybridRender* b = Render("B", 0.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    char expected[64];
    std::snprintf(expected, sizeof expected, "HybridRender//%08x", Platform::ToConsoleAddress(a) + 2);
    EXPECT_EQ(NodeOf(a, 2), expected);
    EXPECT_NE(NodeOf(a), NodeOf(b));
    EXPECT_EQ(NodeOf(a).size(), std::strlen("HybridRender//") + 8);
}

// [SECTION] Render plugin

// From the mesh alone: a prop of the mesh whose instance has the defaults (no shadow, world 0, no
// shadow reception), the entity's matrix and a shown model in the channel, no shadow variable; an entity
// without a mesh has no prop and writes nothing.
TEST_F(PluginFrameTest, RenderFromDefaultsAlone) {
    cHybridRender* crate = Render("Crate", 3.0f);
    ASSERT_NE(crate, nullptr);
    cModelInstance* instance = Instance(crate->mRender);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mShadowType, eNOSHADOW);
    EXPECT_EQ(instance->mWorldIndex, 0u);
    EXPECT_FALSE(instance->mShadowReceive);
    EXPECT_EQ(crate->mRender.mLoadedResource.m_Data[0], ElfHash("crate"));
    cMatrix placed;
    ASSERT_TRUE(Probe(NodeOf(crate), "position", "cMatrix").Read(placed));
    EXPECT_EQ(placed.wa.y, 3.0f);
    EXPECT_EQ(Probe(NodeOf(crate), "hidden", "U32").Word(), 0u);
    cMatrix shadow;
    EXPECT_FALSE(Probe(NodeOf(crate), "shadowLoc", "cMatrix").Read(shadow));

    EntityFileWriter empty("HybridRender");
    cHybridRender* bare = Load<cHybridRender>(empty, "Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mRender.GetModelProp(), nullptr);
    u32 hidden = 0;
    EXPECT_FALSE(Probe(NodeOf(bare), "hidden", "U32").Read(hidden));
}

// An entity that starts off shows nothing; switching it on shows it. A hide request while off is only
// kept; switching off twice hides once and on again shows what was last asked.
TEST_F(PluginFrameTest, OffEntitiesHideTheirModel) {
    cHybridRender* crate = Render("Crate", 0.0f, {}, eHYBRIDFLAG_STARTS_OFF);
    ASSERT_NE(crate, nullptr);
    Probe hidden(NodeOf(crate), "hidden", "U32");
    EXPECT_TRUE(crate->IsOff());
    EXPECT_EQ(hidden.Word(), 1u);
    crate->mRender.SetHiddenFlag(false);
    EXPECT_EQ(hidden.Word(), 1u) << "hidden while off";
    crate->SetOff(0);
    EXPECT_EQ(hidden.Word(), 0u);
    crate->mRender.SetHiddenFlag(true);
    crate->SetOff(1);
    crate->SetOff(1);
    crate->mRender.SetHiddenFlag(false);
    crate->SetOff(0);
    EXPECT_EQ(hidden.Word(), 0u);
    EXPECT_FALSE(crate->mRender.IsHidden());
}

// Seed settings reach the instance; an unknown attribute changes nothing.
TEST_F(PluginFrameTest, RenderSeedSettingsReachTheInstance) {
    cHybridRender* crate = Render("Crate", 0.0f,
                                  {{"Shadow", 2}, {"WorldIndex", 4}, {"Recieve Shadow", 1}, {"LightType", 1}, {"Nonsense", 9}});
    ASSERT_NE(crate, nullptr);
    cModelInstance* instance = Instance(crate->mRender);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mShadowType, ePROJECTED);
    EXPECT_EQ(instance->mWorldIndex, 4u);
    EXPECT_TRUE(instance->mShadowReceive);
    EXPECT_EQ(instance->mLightingType, eFLAT);
    EXPECT_EQ(crate->mRender.mShadowType, 2u);
}

// Seed shadow types select the model manager's type by name; only 3 and 5 cast the blob ray and make
// "shadowLoc".
TEST_F(PluginFrameTest, ShadowTypesMapByName) {
    struct Case {
        u32 seed;
        eShadowType model;
        bool ray;
    };
    const Case cases[] = {{0, eNOSHADOW, false}, {1, eBLOB, false}, {2, ePROJECTED, false}, {3, eQBLOB, true},
                          {4, eSQUARE, false},   {5, eQSQUARE, true}, {6, eNOSHADOW, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string name = "Crate" + std::to_string(c.seed);
        cHybridRender* crate = Render(name.c_str(), 1.0f, {{"Shadow", c.seed}});
        ASSERT_NE(crate, nullptr);
        EXPECT_EQ(Instance(crate->mRender)->mShadowType, c.model);
        EXPECT_EQ(crate->mRender.mpVodezWriter != nullptr, c.ray);
        crate->mRender.SimUpdate(Morwel::Clocks::m_GameClock[0]);
        cMatrix shadow;
        EXPECT_EQ(Probe(NodeOf(crate), "shadowLoc", "cMatrix").Read(shadow), c.ray);
    }
    // A manager numbering its types otherwise gets them by name all the same.
    enum class OtherOrder { eSQUARE, eQSQUARE, eBLOB, eQBLOB, eNOSHADOW, ePROJECTED };
    EXPECT_EQ(GetModelManagerShadowType<OtherOrder>(1), OtherOrder::eBLOB);
    EXPECT_EQ(GetModelManagerShadowType<OtherOrder>(3), OtherOrder::eQBLOB);
    EXPECT_EQ(GetModelManagerShadowType<OtherOrder>(9), OtherOrder::eNOSHADOW);
}

// The blob shadow over ground at y = 0: 6 below the ray's start gives t 0.75 and level 0.5, 2 below
// level 1, nothing within 8 a miss (t 1, level 0, the shadow at the ray's end). An unchanged position
// casts nothing new.
TEST_F(PluginFrameTest, BlobShadowFollowsTheGround) {
    Ground();
    struct Case {
        float y;  // of the entity; the ray starts 0.1 above
        float level;
        float shadowY;
    };
    const Case cases[] = {{5.9f, 0.5f, 0.0f}, {1.9f, 1.0f, 0.0f}, {19.9f, 0.0f, 12.0f}};
    cHybridRender* crate = Render("Crate", 1.0f, {{"Shadow", 3}});
    ASSERT_NE(crate, nullptr);
    Probe shadow(NodeOf(crate), "shadowLoc", "cMatrix");
    s32 ticks = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // A yawed, tilted entity: the shadow keeps only the horizontal part of its axes.
        cMatrix at;
        at.BuildIdentity();
        at.xa = cVector(0.6f, 0.5f, 0.8f, 0.0f);
        at.za = cVector(-0.8f, 0.3f, 0.6f, 0.0f);
        at.wa = cVector(1.0f, c.y, 2.0f, 1.0f);
        crate->mPosition = at;
        Morwel::Clocks::m_GameClock[0] = cTime(ticks += 120);
        crate->mRender.SimUpdate(Morwel::Clocks::m_GameClock[0]);
        EXPECT_NEAR(Instance(crate->mRender)->mShadowLevel, c.level, 1e-4f);
        cMatrix m;
        ASSERT_TRUE(shadow.Read(m, ticks));
        EXPECT_NEAR(m.wa.y, c.shadowY, 1e-4f);
        EXPECT_NEAR(m.wa.x, 1.0f, 1e-5f);
        EXPECT_NEAR(m.xa.x, 0.6f, 1e-5f);
        EXPECT_NEAR(m.xa.y, 0.0f, 1e-6f);
        EXPECT_NEAR(m.xa.z, 0.8f, 1e-5f);
        EXPECT_NEAR(m.ya.y, 1.0f, 1e-6f);
        EXPECT_NEAR(m.za.x, -0.8f, 1e-5f);
    }
    // Unchanged position: no cast, so a level set meanwhile stays.
    cModelPropManager::SetShadowLevel(crate->mRender.GetModelProp(), 0.25f);
    crate->mRender.TeleportWithCut();
    EXPECT_EQ(Instance(crate->mRender)->mShadowLevel, 0.25f);
    // An entity axis that is vertical leaves a zero axis, not a division by zero.
    crate->mPosition.xa = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    crate->mPosition.wa = cVector(1.0f, 5.9f, 2.0f, 1.0f);
    crate->mRender.TeleportWithCut();
    cMatrix m;
    ASSERT_TRUE(shadow.Read(m));
    EXPECT_EQ(m.xa.x, 0.0f);
    EXPECT_EQ(m.xa.z, 0.0f);
    EXPECT_FALSE(std::isnan(m.xa.x));
}

// A new mesh replaces the prop unless it is the identifier already loaded; a difference in word 3 alone
// is a different identifier.
TEST_F(PluginFrameTest, SetMeshKeepsTheLoadedMesh) {
    cHybridRender* crate = Render("Crate", 0.0f);
    ASSERT_NE(crate, nullptr);
    crate->mRender.SetColour(0x11223344u);
    ResourceIdentifier same;
    same.m_Data[0] = ElfHash("crate");
    crate->mRender.SetMesh(same);
    EXPECT_EQ(Instance(crate->mRender)->mRGBA, 0x11223344u) << "the same prop";
    ResourceIdentifier other = same;
    other.m_Data[3] = 1;
    EXPECT_FALSE(other == same);
    EXPECT_FALSE(other.IsNull());
    crate->mRender.SetMesh(other);
    EXPECT_EQ(Instance(crate->mRender)->mRGBA, 0x80808080u) << "a new prop";
    EXPECT_EQ(crate->mRender.mLoadedResource, other);
}

// A copy starts visible with the default colour and world 0, whatever its source shows.
TEST_F(PluginFrameTest, CloneStartsVisibleWithDefaults) {
    cHybridRender* source = Render("Source", 0.0f, {{"Shadow", 2}, {"WorldIndex", 3}});
    ASSERT_NE(source, nullptr);
    source->mRender.SetHiddenFlag(true);
    source->mRender.SetColour(0x11223344u);
    EntityFileWriter empty("HybridRender");
    cHybridRender* copy = Load<cHybridRender>(empty, "Copy");
    ASSERT_NE(copy, nullptr);
    source->mRender.Clone(&copy->mRender, copy);
    cModelInstance* instance = Instance(copy->mRender);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Probe(NodeOf(copy), "hidden", "U32").Word(), 0u);
    EXPECT_EQ(instance->mRGBA, 0x80808080u);
    EXPECT_EQ(instance->mWorldIndex, 0u);
    EXPECT_EQ(instance->mShadowType, ePROJECTED);
    EXPECT_EQ(copy->mRender.mLoadedResource, source->mRender.mLoadedResource);
}

// [SECTION] Multi-render and groper

// Two models of one entity keep apart on two nodes; moving the entity moves neither, only the shared
// blob shadow. Two gropers take their own instances' records.
TEST_F(PluginFrameTest, MultiRenderModelsAndTwoGropers) {
    Ground();
    EntityFileWriter writer("HybridTestMultiModel");
    writer.Translation(0.0f, 5.9f, 0.0f);
    for (u32 i = 0; i < 2; ++i) {
        writer.Plugin("PluginMultiRender", i).Words("MeshName", {ElfHash("crate"), 0, 0, 0}).U32("ThisIndex", i).U32("Shadow", 3);
        writer.Plugin("PluginGroper", i).Text("VarName", i == 0 ? "Lid" : "Body").U32("Value", 10 + i);
    }
    writer.Plugin("PluginMultiRender", 1).U32("Hidden", 1);
    MultiModel* model = Load<MultiModel>(writer, "Model");
    ASSERT_NE(model, nullptr);
    Probe first(NodeOf(model, 0), "hidden", "U32");
    Probe second(NodeOf(model, 1), "hidden", "U32");
    EXPECT_EQ(first.Word(), 0u);
    EXPECT_EQ(second.Word(), 1u);
    EXPECT_EQ(Probe(NodeOf(model), "Lid", "U32").Word(), 10u);
    EXPECT_EQ(Probe(NodeOf(model), "Body", "U32").Word(), 11u);

    model->mPosition.wa = cVector(0.0f, 1.9f, 0.0f, 1.0f);
    Morwel::Clocks::m_GameClock[0] = cTime(3120);
    gHybridManager.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    cMatrix placed;
    ASSERT_TRUE(Probe(NodeOf(model, 1), "position", "cMatrix").Read(placed, 3120));
    EXPECT_EQ(placed.wa.y, 5.9f) << "the model stays where it was placed";
    cMatrix shadow;
    ASSERT_TRUE(Probe(NodeOf(model), "shadowLoc", "cMatrix").Read(shadow, 3120));
    EXPECT_NEAR(shadow.wa.y, 0.0f, 1e-4f);
    EXPECT_NEAR(cModelPropManager::GetModelInstance(model->mModels[0].mDynamicMesh.m_pModel)->mShadowLevel, 1.0f, 1e-4f);
}

// A groper without a name has no variable and ignores values; gropers naming one variable share it,
// the last write winning; a global groper's variable is at the root, shared by every entity.
TEST_F(PluginFrameTest, GroperVariables) {
    EntityFileWriter a("HybridTestMultiModel");
    a.Plugin("PluginGroper", 0).Text("VarName", "Glow").U32("Value", 1);
    a.Plugin("PluginGroper", 1).Text("VarName", "Glow").U32("Value", 2);
    MultiModel* lamp = Load<MultiModel>(a, "Lamp");
    EntityFileWriter b("HybridTestMultiModel");
    b.Plugin("PluginGroper", 0).Text("VarName", "Sky").U32("Global", 1).U32("Value", 7);
    MultiModel* other = Load<MultiModel>(b, "Other");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(other, nullptr);

    Probe glow(NodeOf(lamp), "Glow", "U32");
    EXPECT_EQ(glow.Word(), 2u) << "the later writer wrote last";
    lamp->mGropers[0].SetValue(5);
    EXPECT_EQ(glow.Word(), 5u);

    PluginGroper& unnamed = other->mGropers[1];
    EXPECT_EQ(unnamed.mpWriter, nullptr);
    unnamed.SetValue(9);
    EXPECT_EQ(unnamed.GetValue(), 0u) << "not kept without a variable";
    const u32 nine = 9;
    unnamed.Tweak(1, &nine);
    EXPECT_EQ(unnamed.mpWriter, nullptr);

    Probe sky("", "Sky", "U32");
    EXPECT_EQ(sky.Word(), 7u);
    other->mGropers[0].SetValue(8);
    EXPECT_EQ(sky.Word(), 8u);
    u32 onNode = 0;
    EXPECT_FALSE(Probe(NodeOf(other), "Sky", "U32").Read(onNode)) << "a global groper writes nothing on its node";

    // A clone publishes on its owner's node.
    lamp->mGropers[0].Clone(&other->mGropers[1], other);
    EXPECT_EQ(Probe(NodeOf(other), "Glow", "U32").Word(), 5u);
}

// A groper name that is not a text of the entity file refuses the file.
TEST_F(PluginFrameTest, GroperNameMustBeATextOfTheFile) {
    EntityFileWriter writer("HybridTestMultiModel");
    std::vector<u8> outside = {0x00, 0x10, 0x00, 0x00};  // a pointer word past any small file
    writer.Plugin("PluginGroper", 0).Raw(ElfHash("VarName"), outside);
    EXPECT_EQ(Load<MultiModel>(writer, "Broken"), nullptr);
}

// [SECTION] Writers

// Writes are stamped with the game clock of the active timeline; a teleport shows the new value at any
// render time between the last two steps; "U32" never blends; a second Create moves the writer.
TEST_F(PluginFrameTest, WritersStampWithTheActiveTimeline) {
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    Morwel::Clocks::m_GameClock[0] = cTime(5000);
    cMatrix a;
    a.BuildIdentity();
    cMatrix b = a;
    b.wa = cVector(10.0f, 0.0f, 0.0f, 1.0f);
    {
        VodezWriterMatrix writer;
        writer.Create("Test/Node", "m");
        Probe read("Test/Node", "m", "cMatrix");
        Morwel::Clocks::m_GameClock[1] = cTime(100);
        writer.Update(a);
        Morwel::Clocks::m_GameClock[1] = cTime(200);
        writer.Update(b);
        cMatrix m;
        ASSERT_TRUE(read.Read(m, 150));
        EXPECT_NEAR(m.wa.x, 5.0f, 1e-4f) << "blended half-way between the front end's stamps";
        Morwel::Clocks::m_GameClock[1] = cTime(300);
        writer.UpdateForTeleport(a);
        for (s32 t : {200, 250, 300}) {
            ASSERT_TRUE(read.Read(m, t));
            EXPECT_EQ(m.wa.x, 0.0f) << t;
        }
    }
    VodezWriterU32NonInterpolate flag;
    flag.Create("Test/Node", "first");
    flag.Create("Test/Node", "second");
    Morwel::Clocks::m_GameClock[1] = cTime(400);
    flag.Update(0);
    Morwel::Clocks::m_GameClock[1] = cTime(500);
    flag.Update(10);
    EXPECT_EQ(Probe("Test/Node", "second", "U32").Word(450), 10u);
    u32 first = 0;
    Probe stale("Test/Node", "first", "U32");
    EXPECT_FALSE(stale.Read(first) && first == 10u) << "the first variable gets nothing more";
    VodezWriterSkinBones never;
    void* current = &never;
    void* previous = &never;
    never.UpdateGetPtrs(current, previous);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(previous, nullptr);
}

// [SECTION] Skinned mesh handles

// An animation view of n bones; bone i is a translation by (i, 0, 0).
struct PoseView {
    explicit PoseView(u32 n, s32 version = 26, s32 blendShapes = 0) : mats(n) {
        character.version = version;
        character.mNumBlendShapes = blendShapes;
        for (u32 i = 0; i < n; ++i) {
            std::memset(mats[i].m, 0, sizeof mats[i].m);
            for (u32 d = 0; d < 4; ++d) {
                mats[i].m[d][d] = 1.0f;
            }
            mats[i].m[3][0] = static_cast<f32>(i);
        }
        view.character = &character;
        view.boneMatrices = n != 0 ? &mats[0].m : nullptr;
        view.maxBones = static_cast<s16>(n);
    }
    struct Bone {
        f32 m[4][4];
    };
    ChrCntl_ChrInfo_s character{};
    std::vector<Bone> mats;
    ChrCntl_AnimViewInfo_s view{};
};

cMatrix Translation(float x, float y, float z) {
    cMatrix m;
    m.BuildIdentity();
    m.wa = cVector(x, y, z, 1.0f);
    return m;
}

// The pose the render side sees at a time.
const cSkinBones& PoseAt(const SkinnedMesh& mesh, s32 ticks) {
    return *static_cast<const cSkinBones*>(mesh.m_Bones.m_pWriter->mpVar->GetpData(cTime(ticks)));
}

ResourceIdentifier Mesh(const char* name) {
    ResourceIdentifier id;
    id.m_Data[0] = ElfHash(name);
    return id;
}

// The pose variable holds 128 + 64 bytes a bone, the whole 8,320-byte pose from 128 bones on; the
// weights 260 bytes; the skin reads both from the handle's node, whose name keeps 127 characters.
TEST_F(PluginFrameTest, SkinnedMeshVariablesFitTheSkeleton) {
    struct Case {
        u32 bones;
        u32 bytes;
    };
    const Case cases[] = {{40, 2688}, {1, 192}, {127, 8256}, {128, 8320}, {200, 8320}};
    std::vector<std::string> names(200);
    std::vector<const char*> pointers;
    for (u32 i = 0; i < names.size(); ++i) {
        names[i] = "bone" + std::to_string(i);
        pointers.push_back(names[i].c_str());
    }
    const char* shapes[] = {"smile", "blink"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bones);
        SkinnedMesh mesh;
        const std::string node = "Skin//" + std::to_string(c.bones);
        mesh.SetResource(Mesh("body"), node.c_str());
        ASSERT_TRUE(mesh.IsValid());
        mesh.BindAnimation(c.bones, pointers.data(), 2, shapes);
        ASSERT_TRUE(mesh.m_Bones.IsValid());
        ASSERT_TRUE(mesh.m_BlendShapes.IsValid());
        EXPECT_EQ(mesh.m_Bones.m_pWriter->mpVar->mSize, c.bytes);
        EXPECT_TRUE(mesh.m_Bones.m_pWriter->mpVar->IsInterpolated());
        EXPECT_EQ(mesh.m_BlendShapes.m_pWriter->mpVar->mSize, 260u);
        EXPECT_FALSE(mesh.m_BlendShapes.m_pWriter->mpVar->IsInterpolated());
        ASSERT_NE(mesh.m_BlendShapes.m_pWriter->mpArrays, nullptr);
        EXPECT_EQ(mesh.m_BlendShapes.m_pWriter->mpArrays->mCount, 2u);
        EXPECT_STREQ(mesh.m_pSkin->mpNodeName, node.c_str());
        EXPECT_EQ(mesh.m_pSkin->mpVodezBoneReader != nullptr, true);
    }
    const std::string longName(200, 'n');
    const u32 live = cModelSkinManager::LiveSkins();
    SkinnedMesh mesh;
    mesh.SetResource(Mesh("body"), longName.c_str());
    EXPECT_EQ(std::string(mesh.m_NodeName), longName.substr(0, 127));
    EXPECT_EQ(cModelSkinManager::GetModelName(mesh.m_pSkin)->m_Data[0], ElfHash("body"));
    EXPECT_EQ(cModelSkinManager::LiveSkins(), live + 1);
    mesh.RemoveResource();
    EXPECT_EQ(cModelSkinManager::LiveSkins(), live);
}

// Each step writes bone i of the view placed by the world frame, with the frame as the origin; the
// render side blends between the last two steps, except across a cut, which writes once more so that
// both stamped poses are the new one; the next step blends again.
TEST_F(PluginFrameTest, SkinnedMeshPosesBlendExceptAcrossACut) {
    PoseView pose(128);
    SkinnedMesh mesh;
    mesh.SetResource(Mesh("body"), "Skin//1");
    mesh.BindAnimation(128, nullptr, 0, nullptr);
    auto step = [&](s32 ticks, float x, bool teleport = false) {
        Morwel::Clocks::m_GameClock[0] = cTime(ticks);
        mesh.SetWorldFrame(Translation(x, 0.0f, 0.0f));
        mesh.UpdateAnimation(&pose.view, teleport, 128);
    };
    step(3000, 10.0f);
    step(3120, 20.0f);
    const cSkinBones& mid = PoseAt(mesh, 3060);
    EXPECT_EQ(mid.mCount, 128u);
    EXPECT_NEAR(mid.mBones[0].wa.x, 15.0f, 1e-4f);
    EXPECT_NEAR(mid.mBones[127].wa.x, 142.0f, 1e-3f);

    mesh.TeleportWithCut();
    step(3240, 100.0f);
    EXPECT_FALSE(mesh.m_bTeleportWithCutThisFrame);
    EXPECT_NEAR(PoseAt(mesh, 3180).mBones[3].wa.x, 103.0f, 1e-4f) << "no blend across the cut";
    EXPECT_NEAR(PoseAt(mesh, 3240).mOrigin.wa.x, 100.0f, 1e-6f);
    step(3360, 200.0f);
    EXPECT_NEAR(PoseAt(mesh, 3300).mBones[3].wa.x, 153.0f, 1e-3f) << "blending again";
    step(3480, 300.0f, true);
    EXPECT_NEAR(PoseAt(mesh, 3420).mBones[3].wa.x, 303.0f, 1e-4f) << "a teleport is a cut too";
    EXPECT_EQ(mesh.m_Bones.m_pWriter->mpVar->mTimes[0].mTicks, 3480);
    EXPECT_EQ(mesh.m_Bones.m_pWriter->mpVar->mTimes[1].mTicks, 3480);

    // A teleport that moves the posed character moves the last pose, without a new stamp.
    step(3600, 400.0f);
    mesh.TransformPreviousFrame(Translation(0.0f, 5.0f, 0.0f), 128);
    const cSkinBones& moved = PoseAt(mesh, 3600);
    EXPECT_NEAR(moved.mBones[3].wa.x, 403.0f, 1e-4f);
    EXPECT_NEAR(moved.mBones[3].wa.y, 5.0f, 1e-6f);
    EXPECT_NEAR(moved.mOrigin.wa.y, 0.0f, 1e-6f) << "the origin stays the world frame";
    EXPECT_NEAR(PoseAt(mesh, 3540).mBones[3].wa.x, 353.0f, 1e-3f) << "no new stamp";
}

// A skeleton of more bones than a pose holds writes 128 of them; a count beyond what the variable was
// made for writes only that many.
TEST_F(PluginFrameTest, SkinnedMeshBoneCountsAreBounded) {
    PoseView big(200);
    SkinnedMesh mesh;
    mesh.SetResource(Mesh("body"), "Skin//big");
    mesh.BindAnimation(200, nullptr, 0, nullptr);
    mesh.UpdateAnimation(&big.view, false, 200);
    const cSkinBones& pose = PoseAt(mesh, 3000);
    EXPECT_EQ(pose.mCount, 128u);
    EXPECT_NEAR(pose.mBones[127].wa.x, 127.0f, 1e-6f);

    SkinnedMesh small;
    small.SetResource(Mesh("body"), "Skin//small");
    small.BindAnimation(40, nullptr, 0, nullptr);
    small.UpdateAnimation(&big.view, false, 100);
    EXPECT_EQ(PoseAt(small, 3000).mCount, 40u);
}

// Weights come from the view for characters of data version 26 on, and are all zero before it; the
// view learns the count.
TEST_F(PluginFrameTest, SkinnedMeshBlendShapesByDataVersion) {
    struct Case {
        s32 version;
        u32 count;
    };
    for (const Case& c : {Case{26, 3}, Case{27, 3}, Case{25, 0}}) {
        SCOPED_TRACE(c.version);
        PoseView pose(2, c.version, 3);
        for (u32 w = 0; w < 64; ++w) {
            pose.view.aMorphTargetCtrl[w] = 0.25f;
        }
        SkinnedMesh mesh;
        const std::string node = "Skin//v" + std::to_string(c.version);
        mesh.SetResource(Mesh("face"), node.c_str());
        mesh.BindAnimation(2, nullptr, 0, nullptr);
        mesh.UpdateAnimation(&pose.view, false, 2);
        cSkinBlendShapes read{};
        ASSERT_TRUE(Probe(node, "BLENDSHAPES", "cSkinBlendShapes").Read(read));
        EXPECT_EQ(read.mCount, c.count);
        EXPECT_EQ(pose.view.numBlendShapes, static_cast<s16>(c.count));
        EXPECT_EQ(read.mWeights[0], c.count != 0 ? 0.25f : 0.0f);
        EXPECT_EQ(read.mWeights[63], c.count != 0 ? 0.25f : 0.0f);
    }
}

// Handles without their model do nothing and answer neutral values; a bound mesh joins its skin and
// leaves it again.
TEST_F(PluginFrameTest, MeshHandlesWithoutAModel) {
    SkinnedMesh none;
    PoseView pose(4);
    none.BindAnimation(4, nullptr, 0, nullptr);
    none.TeleportWithCut();
    none.UpdateAnimation(&pose.view, false, 4);
    none.TransformPreviousFrame(Translation(1.0f, 0.0f, 0.0f), 4);
    none.SetClipNode("clip");
    EXPECT_FALSE(none.m_bTeleportWithCutThisFrame);
    EXPECT_FALSE(none.m_Bones.IsValid());
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_STREQ(none.GetModelName(), "UNKNOWN");
    EXPECT_EQ(none.GetLightSet(), 1u);
    EXPECT_EQ(none.GetNumBones(), 0u);
    EXPECT_EQ(none.GetWorldIndex(), 0u);
    EXPECT_EQ(none.GetLightingType(), 0);
    EXPECT_FALSE(none.GetRigidAnimation());
    DynamicMesh prop;
    EXPECT_EQ(prop.GetLightSet(), 1u);
    SkinnedMeshSubordinate loose;
    EXPECT_EQ(loose.GetNumBones(), 0u);
    EXPECT_FALSE(loose.IsLoaded());

    SkinnedMesh body;
    body.SetResource(Mesh("body"), "Skin//body");
    body.SetRigidAnimation(true);
    body.SetWorldIndex(3);
    EXPECT_TRUE(body.GetRigidAnimation());
    EXPECT_EQ(body.GetWorldIndex(), 3u);
    EXPECT_FALSE(body.IsLoaded()) << "the model file has not arrived";
    EXPECT_STRNE(body.GetModelName(), "UNKNOWN");
    SkinnedMeshSubordinate head;
    head.SetResource(*body.m_pSkin, Mesh("head"), "Head");
    ASSERT_TRUE(head.IsValid());
    EXPECT_EQ(body.m_pSkin->mpSubordinates, head.m_pSkinSub);
    head.RemoveResource();
    EXPECT_EQ(body.m_pSkin->mpSubordinates, nullptr);
    EXPECT_FALSE(head.IsValid());
}

// [SECTION] Skinned render plugins

// A skinned entity at (0, y, 0) wearing "body", with parts "head" and "hat" and the simple part "badge",
// and the given skinned-plugin attributes.
SkinnedModel* LoadSkinned(PluginFrameTest& test, const char* name, float y, std::vector<std::pair<const char*, u32>> words = {},
                          const char* clip = nullptr);

// The clip-node and bone hash takes each byte unsigned (a byte above 127 adds 128 to 255) with only A to Z
// folded; the ELF hash of plugin and attribute names takes bytes signed.
TEST_F(PluginFrameTest, BoneHashTakesBytesUnsigned) {
    EXPECT_EQ(PluginAnimate::HashName("caf\xE9"), 0x2E4CB3C1u);
    EXPECT_EQ(ElfHash("caf\xE9"), 0x00069749u);
    EXPECT_EQ(PluginAnimate::HashName("Root_Bone"), PluginAnimate::HashName("root_bone"));
    EXPECT_NE(PluginAnimate::HashName("CAF\xC9"), PluginAnimate::HashName("caf\xE9")) << "only A to Z fold";
    EXPECT_EQ(PluginAnimate::HashName("ab"), 97u * 65599u + 98u);
    EXPECT_EQ(PluginAnimate::HashName(nullptr), 0u);
}

// The seeds of the three skinned kinds: their attributes in the entity file's order and their defaults
// (only the colour is not zero); the subordinates share one seed.
TEST_F(PluginFrameTest, SkinnedSeedTablesAndDefaults) {
    struct Row {
        const HybridPluginInfo* info;
        const char* attribute;
        u32 offset;
        u32 size;
        u32 pointer;
        u32 field;
        u32 fallback;
    };
    const Row rows[] = {
        {&gPluginRenderSkinnedInfo, "MeshName", 16, 16, 0, 0, 0},
        {&gPluginRenderSkinnedInfo, "RigidFlag", 32, 4, 0, 1, 0},
        {&gPluginRenderSkinnedInfo, "ClipNode", 36, 4, 1, 2, 0},
        {&gPluginRenderSkinnedInfo, "LightNode", 40, 4, 1, 3, 0},
        {&gPluginRenderSkinnedInfo, "LightType", 44, 4, 0, 4, 0},
        {&gPluginRenderSkinnedInfo, "Colour", 48, 4, 0, 5, 0x80808080u},
        {&gPluginRenderSkinnedInfo, "Hidden", 52, 4, 0, 6, 0},
        {&gPluginRenderSkinnedInfo, "Shadow", 56, 4, 0, 7, 0},
        {&gPluginRenderSkinnedInfo, "WorldIndex", 60, 4, 0, 8, 0},
        {&gPluginRenderSkinnedInfo, "CustomLightSet", 64, 4, 0, 9, 0},
        {&gPluginRenderSkinnedSubordinateInfo, "MeshName", 16, 16, 0, 0, 0},
        {&gPluginRenderSkinnedSubordinateInfo, "Hidden", 32, 4, 0, 1, 0},
        {&gPluginRenderSkinnedSubordinateSimpleInfo, "MeshName", 16, 16, 0, 0, 0},
        {&gPluginRenderSkinnedSubordinateSimpleInfo, "Hidden", 32, 4, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.info->mpName) + "." + row.attribute);
        const HybridAttributeEntry* entry = row.info->mpAttributeTable->Find(ElfHash(row.attribute));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mOffset, row.offset);
        EXPECT_EQ(entry->mTypeSize, row.size);
        EXPECT_EQ(entry->mTypePointerFlag, row.pointer);
        EXPECT_EQ(entry->mEnum, row.field);
        alignas(16) u8 seed[80];
        std::memset(seed, 0xA5, sizeof seed);
        std::memset(seed + 16, 0, sizeof seed - 16);
        ASSERT_NE(row.info->mfPluginSeedInit, nullptr);
        row.info->mfPluginSeedInit(reinterpret_cast<HybridPluginSeed*>(seed));
        u32 fallback = 0;
        for (u32 b = 0; b < 4; ++b) {
            fallback = fallback << 8 | seed[row.offset + b];
        }
        EXPECT_EQ(fallback, row.fallback);
    }
    EXPECT_EQ(gPluginRenderSkinnedInfo.mSeedSize, 68u);
    EXPECT_EQ(gPluginRenderSkinnedSubordinateInfo.mSeedSize, 36u);
    EXPECT_EQ(gPluginRenderSkinnedSubordinateSimpleInfo.mSeedSize, 36u);
    EXPECT_TRUE(PluginRenderSkinned().HasSimUpdate());
    EXPECT_FALSE(PluginRenderSkinnedSubordinate().HasSimUpdate());
    EXPECT_FALSE(PluginRenderSkinnedSubordinateSimple().HasSimUpdate());
}

// From the entity file: the skin of the mesh under the entity's node with the seed's settings, each part
// bound to it and named after the entity, the clip node given to the skin and, as a bone hash, to the
// animation plugin; a hidden seed hides the skin but not the parts; a seed without a mesh makes no skin.
TEST_F(PluginFrameTest, SkinnedSeedSettingsReachTheSkin) {
    SkinnedModel* hero = LoadSkinned(*this, "Hero", 2.0f,
                                     {{"RigidFlag", 1}, {"LightType", 1}, {"Hidden", 1}, {"WorldIndex", 3}, {"CustomLightSet", 0x24}},
                                     "Bip01 Pelvis\xE9");
    ASSERT_NE(hero, nullptr);
    cModelSkin* skin = hero->mSkinned.GetModelSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(hero->mSkinned.mFileHash, ElfHash("body"));
    EXPECT_EQ(hero->mSkinned.mLoadedResource, Mesh("body"));
    EXPECT_STREQ(hero->mSkinned.mSkinnedMesh.m_NodeName, NodeOf(hero).c_str());
    EXPECT_EQ(skin->mRigidAnimationFlag, 1u);
    EXPECT_EQ(skin->mLightingType, cModelSkinManager::eFLAT);
    EXPECT_EQ(skin->mWorldIndex, 3u);
    EXPECT_EQ(skin->mCustomLightSet, 0x24u);
    EXPECT_EQ(skin->mHiddenFlag, 1u);
    EXPECT_TRUE(hero->mSkinned.IsHidden());
    EXPECT_NE(skin->mpClipLocatorReader, nullptr);
    EXPECT_EQ(hero->mAnimate.m_ClipNodeHash, PluginAnimate::HashName("bip01 pelvis\xE9"));
    EXPECT_EQ(hero->mSkinned.mScale, 1.0f);
    for (PluginRenderSkinnedSubordinate* part : {&hero->mParts[0], &hero->mParts[1]}) {
        ASSERT_TRUE(part->mSkinnedMeshSubordinateMain.IsValid());
        EXPECT_EQ(part->mSkinnedMeshSubordinateMain.m_pSkinSub->mpParent, skin);
        EXPECT_EQ(part->mSkinnedMeshSubordinateMain.m_pSkinSub->mHiddenFlag, 0u);
        EXPECT_FALSE(part->mSkinnedMeshSubordinateAlternate.IsValid());
    }
    EXPECT_EQ(hero->mParts[0].mFileHashMain, ElfHash("head"));
    EXPECT_EQ(hero->mSimple.mFileHash, ElfHash("badge"));
    EXPECT_EQ(hero->mSimple.mSkinnedMeshSubordinate.m_pSkinSub->mpParent, skin);

    EntityFileWriter bare("HybridTestSkinnedModel");
    bare.Plugin("PluginRenderSkinned", 0).U32("Hidden", 1);
    auto* none = Load<SkinnedModel>(bare, "Bare");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->mSkinned.GetModelSkin(), nullptr);
    EXPECT_EQ(none->mSkinned.mFileHash, 0u);
    EXPECT_FALSE(none->mSkinned.IsHidden()) << "a plugin without a mesh keeps its constructed state";
}

// Each step hands the skin the entity's matrix with its axes' w cleared; switching the entity off hides the
// skin and every part and only records hidden requests; switching it on shows what was asked for.
TEST_F(PluginFrameTest, SkinnedFollowsTheEntityAndItsOnState) {
    SkinnedModel* hero = LoadSkinned(*this, "Hero", 2.0f);
    ASSERT_NE(hero, nullptr);
    hero->mPosition.xa.w = 5.0f;
    hero->mPosition.wa = cVector(1.0f, 4.0f, -2.0f, 1.0f);
    hero->mSkinned.SimUpdate(cTime(3000));
    EXPECT_EQ(hero->mSkinned.mSkinnedMesh.m_WorldFrame.xa.w, 0.0f);
    EXPECT_EQ(hero->mSkinned.mSkinnedMesh.m_WorldFrame.wa.y, 4.0f);

    cModelSkin* skin = hero->mSkinned.GetModelSkin();
    cModelSkinSubordinate* head = hero->mParts[0].mSkinnedMeshSubordinateMain.m_pSkinSub;
    hero->SetOff(true);
    EXPECT_EQ(skin->mHiddenFlag, 1u);
    EXPECT_EQ(head->mHiddenFlag, 1u);
    hero->mSkinned.SetHiddenFlag(false);
    hero->mParts[0].SetHiddenFlag(false);
    EXPECT_EQ(skin->mHiddenFlag, 1u) << "only recorded while off";
    EXPECT_EQ(head->mHiddenFlag, 1u);
    hero->mParts[1].SetHiddenFlag(true);
    hero->SetOff(false);
    EXPECT_EQ(skin->mHiddenFlag, 0u);
    EXPECT_EQ(head->mHiddenFlag, 0u);
    EXPECT_EQ(hero->mParts[1].mSkinnedMeshSubordinateMain.m_pSkinSub->mHiddenFlag, 1u);
}

// Replacing the skin binds every part's main and alternate mesh and the simple part's mesh to the new
// skin; a part that was told its mesh before any skin existed keeps the hash and binds then.
TEST_F(PluginFrameTest, ReplacingTheSkinRebindsEverySubordinate) {
    SkinnedModel* hero = LoadSkinned(*this, "Hero", 0.0f);
    ASSERT_NE(hero, nullptr);
    const ResourceIdentifier helmet = Mesh("helmet");
    hero->mParts[1].SetAlternateMeshResource(&helmet);
    ASSERT_TRUE(hero->mParts[1].mSkinnedMeshSubordinateAlternate.IsValid());
    cModelSkin* before = hero->mSkinned.GetModelSkin();
    const u32 live = cModelSkinManager::LiveSkins();

    const ResourceIdentifier armour = Mesh("armour");
    hero->mSkinned.ReplaceMeshResource(&armour);
    cModelSkin* after = hero->mSkinned.GetModelSkin();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(hero->mSkinned.mFileHash, ElfHash("armour"));
    EXPECT_EQ(hero->mSkinned.mLoadedResource, armour);
    const cModelSkinSubordinate* bound[] = {
        hero->mParts[0].mSkinnedMeshSubordinateMain.m_pSkinSub,
        hero->mParts[1].mSkinnedMeshSubordinateMain.m_pSkinSub,
        hero->mParts[1].mSkinnedMeshSubordinateAlternate.m_pSkinSub,
        hero->mSimple.mSkinnedMeshSubordinate.m_pSkinSub,
    };
    u32 count = 0;
    for (const cModelSkinSubordinate* sub = after->mpSubordinates; sub != nullptr; sub = sub->mpNext) {
        ++count;
    }
    EXPECT_EQ(count, 4u);
    for (const cModelSkinSubordinate* sub : bound) {
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->mpParent, after);
    }
    EXPECT_EQ(bound[2]->mNameHash[0], ElfHash("helmet"));
    EXPECT_EQ(cModelSkinManager::LiveSkins(), live) << "the old skin " << before << " went";

    // Parts keep their hashes without a skin, and bind when one comes.
    hero->mSkinned.ReplaceMeshResource(nullptr);
    EXPECT_EQ(hero->mSkinned.GetModelSkin(), nullptr);
    EXPECT_FALSE(hero->mParts[0].IsValid());
    const ResourceIdentifier visor = Mesh("visor");
    hero->mParts[0].ReplaceMeshResource(&visor);
    EXPECT_EQ(hero->mParts[0].mFileHashMain, ElfHash("visor"));
    EXPECT_FALSE(hero->mParts[0].IsValid());
    hero->mSkinned.SetMeshResource(&armour);
    ASSERT_TRUE(hero->mParts[0].mSkinnedMeshSubordinateMain.IsValid());
    EXPECT_EQ(hero->mParts[0].mSkinnedMeshSubordinateMain.m_pSkinSub->mNameHash[0], ElfHash("visor"));
    EXPECT_EQ(hero->mParts[0].mSkinnedMeshSubordinateMain.m_pSkinSub->mpParent, hero->mSkinned.GetModelSkin());
    hero->mParts[1].RemoveAlternateMesh();
    EXPECT_EQ(hero->mParts[1].mFileHashAlternate, 0u);
    EXPECT_FALSE(hero->mParts[1].mSkinnedMeshSubordinateAlternate.IsValid());
}

// The alternate mesh shows while it is loaded and the main mesh is not; when the main mesh arrives the
// alternate is hidden and the switch is reported once.
TEST_F(PluginFrameTest, AlternateMeshStandsInWhileTheMainLoads) {
    SkinnedModel* hero = LoadSkinned(*this, "Hero", 0.0f);
    ASSERT_NE(hero, nullptr);
    PluginRenderSkinnedSubordinate& head = hero->mParts[0];
    bool changed = true;
    const ResourceIdentifier standIn = Mesh("standin");
    head.SetAlternateMeshResource(&standIn);
    EXPECT_FALSE(head.ShouldWeUseAlternateMesh(changed)) << "the alternate itself is not loaded";
    EXPECT_FALSE(changed);
    EXPECT_EQ(&head.GetMesh(), &head.mSkinnedMeshSubordinateMain);
    EXPECT_FALSE(head.IsLoaded());

    FEngTesting::ModelInstancePool pool;
    {
        FEngTesting::FEModelAsset standInFile("standin", Testing::OneQuadModel("skin"));
        ASSERT_TRUE(head.mSkinnedMeshSubordinateAlternate.IsLoaded());
        EXPECT_TRUE(head.ShouldWeUseAlternateMesh(changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(head.mSkinnedMeshSubordinateAlternate.m_pSkinSub->mHiddenFlag, 0u);
        {
            FEngTesting::FEModelAsset headFile("head", Testing::OneQuadModel("skin"));
            ASSERT_TRUE(head.IsLoaded());
            EXPECT_FALSE(head.ShouldWeUseAlternateMesh(changed));
            EXPECT_TRUE(changed);
            EXPECT_EQ(head.mSkinnedMeshSubordinateAlternate.m_pSkinSub->mHiddenFlag, 1u);
            EXPECT_FALSE(head.ShouldWeUseAlternateMesh(changed));
            EXPECT_FALSE(changed) << "reported once";
            // A new alternate stays hidden behind a loaded main mesh.
            head.UseAlternateMesh(true);
            head.ReplaceAlternateMeshResource(&standIn);
            EXPECT_TRUE(head.mAlternateHidden);
        }
        EXPECT_TRUE(head.ShouldWeUseAlternateMesh(changed)) << "the main mesh went again";
        EXPECT_TRUE(changed);
    }
}

// Type 3 casts a ray every step, moved or not, and writes the shadow at the hit with a level fading from
// 4 units; type 5 selects the square shadow without a ray or a writer.
TEST_F(PluginFrameTest, SkinnedBlobShadowCastsEveryStep) {
    Ground();
    SkinnedModel* low = LoadSkinned(*this, "Low", 2.0f, {{"Shadow", 3}});
    SkinnedModel* square = LoadSkinned(*this, "Square", 2.0f, {{"Shadow", 5}});
    ASSERT_NE(low, nullptr);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(low->mSkinned.GetModelSkin()->mShadowType, cModelSkinManager::eQBLOB);
    EXPECT_EQ(square->mSkinned.GetModelSkin()->mShadowType, cModelSkinManager::eQSQUARE);
    EXPECT_EQ(square->mSkinned.mpVodezWriter, nullptr);
    ASSERT_NE(low->mSkinned.mpVodezWriter, nullptr);
    EXPECT_NE(low->mSkinned.GetModelSkin()->mpShadowLocatorReader, nullptr);

    low->mSkinned.SimUpdate(cTime(3000));
    cMatrix shadow;
    Probe probe(NodeOf(low), "shadowLoc", "cMatrix");
    ASSERT_TRUE(probe.Read(shadow));
    EXPECT_NEAR(shadow.wa.y, 0.0f, 1e-3f);
    EXPECT_EQ(shadow.xa.x, 1.0f);
    EXPECT_NEAR(low->mSkinned.mOldPosition.y, 2.1f, 1e-6f);
    // Hit 2.1 units down a ray of 8: 2 * (1 - 2.1 / 8) is above 1.
    EXPECT_EQ(low->mSkinned.GetModelSkin()->mShadowLevel, 1.0f);

    low->mSkinned.GetModelSkin()->mShadowLevel = 0.0f;
    Morwel::Clocks::m_GameClock[0] = cTime(3120);
    low->mSkinned.SimUpdate(cTime(3120));
    EXPECT_EQ(low->mSkinned.GetModelSkin()->mShadowLevel, 1.0f) << "cast again without moving";

    low->mPosition.wa.y = 6.0f;
    low->mSkinned.SimUpdate(cTime(3120));
    // 6.1 units down: 2 * (1 - 6.1 / 8).
    EXPECT_NEAR(low->mSkinned.GetModelSkin()->mShadowLevel, 0.475f, 1e-3f);
    square->mSkinned.SimUpdate(cTime(3120));
    EXPECT_EQ(square->mSkinned.GetModelSkin()->mShadowLevel, 1.0f);
}

// Tweaks by attribute number, lighting targets by the light-set bit, and a clone: the source's mesh,
// rigid flag, lighting, hidden flag, shadow and world, the default colour and custom light set.
TEST_F(PluginFrameTest, SkinnedTweaksAndClones) {
    SkinnedModel* hero = LoadSkinned(*this, "Hero", 0.0f, {{"Hidden", 1}, {"Shadow", 4}, {"CustomLightSet", 8}});
    SkinnedModel* copy = LoadSkinned(*this, "Copy", 0.0f);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(copy, nullptr);
    const ResourceIdentifier cape = Mesh("cape");
    hero->mSkinned.Tweak(0, &cape);
    EXPECT_EQ(hero->mSkinned.mFileHash, ElfHash("cape"));
    const u32 on = 1;
    const u32 world = 2;
    const u32 flat = 1;
    hero->mSkinned.Tweak(1, &on);
    hero->mSkinned.Tweak(8, &world);
    hero->mSkinned.Tweak(4, &flat);
    hero->mSkinned.SetAsTargetForLighting(true);
    cModelSkin* skin = hero->mSkinned.GetModelSkin();
    EXPECT_EQ(skin->mRigidAnimationFlag, 1u);
    EXPECT_EQ(skin->mWorldIndex, 2u);
    EXPECT_EQ(skin->mLightSet & cLight::LIGHTSET_TARGET, static_cast<u32>(cLight::LIGHTSET_TARGET));
    hero->mSkinned.SetAsTargetForLighting(false);
    EXPECT_EQ(skin->mLightSet & cLight::LIGHTSET_TARGET, 0u);

    copy->mSkinned.DeInit();
    hero->mSkinned.Clone(&copy->mSkinned, copy);
    cModelSkin* cloned = copy->mSkinned.GetModelSkin();
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(copy->mSkinned.IsHidden());
    EXPECT_EQ(cloned->mHiddenFlag, 1u);
    EXPECT_EQ(copy->mSkinned.mLoadedResource, cape);
    EXPECT_EQ(cloned->mRigidAnimationFlag, 1u);
    EXPECT_EQ(cloned->mLightingType, cModelSkinManager::eFLAT);
    EXPECT_EQ(copy->mSkinned.mShadowType, 4u);
    EXPECT_EQ(cloned->mShadowType, cModelSkinManager::eSQUARE);
    EXPECT_EQ(cloned->mWorldIndex, 2u);
    EXPECT_EQ(cloned->mCustomLightSet, 0u);
    EXPECT_STREQ(copy->mSkinned.mSkinnedMesh.m_NodeName, NodeOf(copy).c_str());
}

SkinnedModel* LoadSkinned(PluginFrameTest& test, const char* name, float y, std::vector<std::pair<const char*, u32>> words,
                          const char* clip) {
    return test.LoadSkinnedEntity(name, y, std::move(words), clip);
}

}  // namespace
