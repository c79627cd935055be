/*
 * Drives the layer table by group name, offset and type and checks which engine layer each request
 * gets and in what order the layers are drawn. A request first finds or adds its group, then finds
 * or takes a layer in it; materials take the same path and hold their layer until they are
 * unregistered. The draw order reaches the scene only when the mapping is updated, so the checks
 * rebuild it before reading the remap table. The tables are static and shared, which is why they
 * are reset before each test and again before each scenario row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "testing/frame_harness.h"

namespace {

using LM = LayerManager;

// Layer groups over a fresh material registry: the default groups, nothing registered.
class LayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LM::Init();
    }
    void TearDown() override {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        // Puts the default groups back, so the static tables keep no group or layer of this test
        // once it is over.
        LM::Init();
    }
    // Static because the scenario rows are captureless lambdas, which have no fixture object to
    // call through. LT_NONE matters only for a name not yet known; a known group keeps its forced
    // type. A full group table and a full layer table both end in kNoLayer.
    static u16 Layer(const char* group, s16 offset, LM::LayerType type) {
        LM::LayerGroup* g = LM::RegisterGroup(group, LM::LT_NONE);
        return g == nullptr ? LM::kNoLayer : g->RegisterLayer(offset, type);
    }
    // The engine layers of the last mapping in draw order.
    static std::vector<u16> DrawOrder() {
        // The remap table holds the result of the last mapping, so layers registered since then
        // would be missing without this call. The vector is a copy, unaffected by later mappings.
        LM::UpdateLayerMapping();
        return std::vector<u16>(Scene::LayerRemap, Scene::LayerRemap + Scene::LayerRemapSize);
    }
    // A different unique value gives a second material on the same layer, since the layer depends
    // on group, offset and type alone.
    static s16 Material(const char* group, s16 offset, LM::LayerType type, u32 unique = 0) {
        return LM::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, group, offset, unique, 0, type, nullptr);
    }

    Testing::FrameHarness harness;
};

// The default groups in their order with their forced types; unknown names and bad indices.
TEST_F(LayerManagerTest, DefaultGroupsInTheirOrder) {
    // The position in this list is the group index that the other tests write as a plain number:
    // WORLD is 2, PROPS 3, CHARS 6 and FX 14.
    const char* names[] = {"SHADOWMAP", "BACKDROP", "WORLD", "PROPS", "IN_WORLD_AVATARS", "SHADOW", "CHARS", "FOG",
                           "GLASS", "FSFOG", "FE_AA", "FADE", "FXA", "FSFXA", "FX", "FSFX", "FX2", "BLOOM",
                           "DEBUG_GEOMETRY", "FE", "MISC", "DEBUG", "FEDEBUG", "MSAA_DOWNSAMPLE"};
    ASSERT_EQ(LM::GetGroups(), 24);
    for (s32 i = 0; i < 24; ++i) {
        EXPECT_EQ(LM::GetGroupIndex(names[i]), i) << names[i];
        EXPECT_EQ(LM::group[i].index, i);
    }
    EXPECT_EQ(LM::group[0].type_forced, LM::LT_OPAQUE);
    EXPECT_EQ(LM::group[2].type_forced, LM::LT_NONE);
    EXPECT_EQ(LM::group[7].type_forced, LM::LT_OPAQUE);
    EXPECT_EQ(LM::group[10].type_forced, LM::LT_TRANSPARENT);
    EXPECT_EQ(LM::group[23].type_forced, LM::LT_NONE);
    EXPECT_EQ(LM::GetGroupIndex("world"), -1) << "names match exactly";
    EXPECT_EQ(LM::GetGroupIndex(nullptr), -1);
    // Names by index are answered only after a mapping, whereas GetGroupIndex() above already
    // finds them by name. Once mapped, indices outside 0 to 23 still give the placeholder.
    EXPECT_STREQ(LM::GetGroupName(0), "( ? )") << "nothing mapped yet";
    LM::UpdateLayerMapping();
    EXPECT_STREQ(LM::GetGroupName(19), "FE");
    EXPECT_STREQ(LM::GetGroupName(24), "( ? )");
    EXPECT_STREQ(LM::GetGroupName(-1), "( ? )");
    // The argument is an engine layer, not a group index, so 0 is unknown here although group 0
    // exists.
    EXPECT_EQ(LM::GetGroup(0), -1) << "no layer registered";
}

// The rules of registration and ordering, one scenario per row, each from a fresh table.
TEST_F(LayerManagerTest, RegistrationAndDrawOrder) {
    struct Case {
        const char* what;
        // A plain function pointer, so a row can use static helpers and static tables but cannot
        // capture anything.
        void (*run)();
    };
    const Case cases[] = {
        {"the same (group, offset, type) twice is one layer",
         [] {
             const u16 a = Layer("WORLD", 4, LM::LT_OPAQUE);
             EXPECT_EQ(Layer("WORLD", 4, LM::LT_OPAQUE), a);
             EXPECT_EQ(LM::group[2].layers, 1);
             EXPECT_EQ(LM::active_layers, 1);
             EXPECT_NE(Layer("WORLD", 4, LM::LT_TRANSPARENT), a) << "another type is another layer";
         }},
        {"a forced transparent group draws an opaque request in the transparent pass",
         [] {
             // FX is registered first and asks for opaque, yet comes last: WORLD's opaque layer
             // leads, then the transparent pass runs by group, WORLD (2) before FX (14).
             const u16 fx = Layer("FX", 0, LM::LT_OPAQUE);
             const u16 world = Layer("WORLD", 0, LM::LT_OPAQUE);
             const u16 worldGlass = Layer("WORLD", 0, LM::LT_TRANSPARENT);
             EXPECT_EQ(DrawOrder(), (std::vector<u16>{world, worldGlass, fx}));
         }},
        {"priority layers merge by offset across groups, the earlier group first on a tie",
         [] {
             // CHARS asks for offset 5 before WORLD does, so the tie at 5 shows that group order
             // decides, not the order of registration. GLASS at -2 still comes last, because
             // offsets do not move a layer from one pass to another.
             const u16 chars5 = Layer("CHARS", 5, LM::LT_PRIORITY);
             const u16 world5 = Layer("WORLD", 5, LM::LT_PRIORITY);
             const u16 props3 = Layer("PROPS", 3, LM::LT_PRIORITY);
             const u16 world9 = Layer("WORLD", 9, LM::LT_PRIORITY);
             const u16 opaque = Layer("CHARS", 0, LM::LT_OPAQUE);
             const u16 transparent = Layer("GLASS", -2, LM::LT_TRANSPARENT);
             EXPECT_EQ(DrawOrder(), (std::vector<u16>{opaque, props3, world5, chars5, world9, transparent}));
         }},
        {"offsets order a group's list, whatever order they came in",
         [] {
             const u16 b = Layer("WORLD", 7, LM::LT_OPAQUE);
             const u16 a = Layer("WORLD", -3, LM::LT_OPAQUE);
             const u16 c = Layer("WORLD", 12, LM::LT_OPAQUE);
             const u16 m = Layer("WORLD", 0, LM::LT_OPAQUE);
             EXPECT_EQ(DrawOrder(), (std::vector<u16>{a, m, b, c}));
             // The sorted offsets are -3, 0, 7, 12, so the layer at 12 has position 3, counted
             // from 0.
             EXPECT_EQ(LM::layer_map[c].engine_order, 3);
         }},
        {"a released layer's record is the next one taken",
         [] {
             const s16 first = Material("WORLD", 1, LM::LT_OPAQUE, 1);
             const s16 second = Material("WORLD", 2, LM::LT_OPAQUE, 2);
             // The layer number is read before unregistering, while the material can still be
             // looked up by its handle.
             const u32 freed = EngineMaterialManager::MaterialGetFromId(second)->layer();
             s16 handle = second;
             EXPECT_NE(LM::UnRegister_Material(handle), 0);
             EXPECT_EQ(LM::active_layers, 1);
             EXPECT_EQ(LM::layer_map[freed].group, nullptr);
             EXPECT_EQ(Layer("CHARS", 8, LM::LT_OPAQUE), freed);
             // The two materials took two fresh layers. The CHARS request reuses the freed one, so
             // the count of layers ever taken stays at 2.
             EXPECT_EQ(LM::assigned_layer, 2) << "no never-used layer was taken";
             (void)first;
         }},
        {"a layer stays while other materials remain on it",
         [] {
             // Both materials share one layer record. The first removal leaves the group's count
             // at 1, and the second brings it and the active count to 0.
             const s16 a = Material("PROPS", 0, LM::LT_OPAQUE, 1);
             const s16 b = Material("PROPS", 0, LM::LT_OPAQUE, 2);
             ASSERT_NE(a, b);
             s16 handle = a;
             LM::UnRegister_Material(handle);
             EXPECT_EQ(LM::group[3].layers, 1);
             handle = b;
             LM::UnRegister_Material(handle);
             EXPECT_EQ(LM::group[3].layers, 0);
             EXPECT_EQ(LM::active_layers, 0);
         }},
        {"nothing registered gives the scene an empty table", [] { EXPECT_TRUE(DrawOrder().empty()); }},
        {"a new group joins after the default groups and draws after them",
         [] {
             const s16 material = Material("NEWGROUP", 0, LM::LT_OPAQUE);
             ASSERT_NE(material, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
             const u16 mine = static_cast<u16>(EngineMaterialManager::MaterialGetFromId(material)->layer());
             const u16 msaa = Layer("MSAA_DOWNSAMPLE", 0, LM::LT_OPAQUE);
             const u16 fedebug = Layer("FEDEBUG", 0, LM::LT_OPAQUE);
             const u16 mineT = Layer("NEWGROUP", 0, LM::LT_TRANSPARENT);
             EXPECT_EQ(LM::GetGroupIndex("NEWGROUP"), 24);
             EXPECT_EQ(LM::group[24].type_forced, LM::LT_NONE);
             // FEDEBUG (22) asks for opaque but is drawn after the new group's opaque layer (24),
             // which places it in the transparent pass. There it precedes the new group's
             // transparent layer by group index.
             EXPECT_EQ(DrawOrder(), (std::vector<u16>{msaa, mine, fedebug, mineT}));
             EXPECT_EQ(LM::GetGroup(mine), 24);
             EXPECT_STREQ(LM::GetGroupName(24), "NEWGROUP");
         }},
        {"a material registration records its layer's group, offset and type",
         [] {
             const s16 material = Material("FX", -4, LM::LT_OPAQUE);
             const LM::LayerMap& record = LM::layer_map[EngineMaterialManager::MaterialGetFromId(material)->layer()];
             EXPECT_EQ(record.group, &LM::group[14]);
             EXPECT_EQ(record.layer_offset, -4);
             EXPECT_EQ(record.type, LM::LT_OPAQUE) << "the asked type, not the forced one";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() runs once for the whole table, so each row needs its own reset. The texture
        // manager can stay as it is, because the rows register materials without a texture.
        EngineMaterialManager::ResetForTests();
        EngineMaterialManager::Init(&harness.Heap());
        LM::Init();
        c.run();
    }
}

// Engine layers above 127 keep their numbers on the way to the scene (the remap table is unsigned).
TEST_F(LayerManagerTest, LayersAbove127ReachTheSceneIntact) {
    for (s16 offset = 0; offset < 140; ++offset) {
        // A fresh table hands out layers from 0 upward, so here the layer number equals the
        // offset. Going to 139 passes the signed byte range, where 139 would turn into -117.
        ASSERT_EQ(Layer("WORLD", offset, LM::LT_OPAQUE), offset);
    }
    const std::vector<u16> order = DrawOrder();
    ASSERT_EQ(order.size(), 140u);
    for (u16 position = 0; position < 140; ++position) {
        EXPECT_EQ(order[position], position);
    }
    EXPECT_EQ(LM::GetGroup(139), 2);
}

// At both limits nothing is registered and the material answer is the invalid handle.
TEST_F(LayerManagerTest, GroupAndLayerLimits) {
    // The 24 default groups and these eight fill the 32 places, so G32 is refused.
    for (s32 i = 24; i < 32; ++i) {
        ASSERT_NE(LM::RegisterGroup(("G" + std::to_string(i)).c_str(), LM::LT_NONE), nullptr);
    }
    EXPECT_EQ(LM::RegisterGroup("G32", LM::LT_NONE), nullptr);
    EXPECT_EQ(LM::RegisterGroup("WORLD", LM::LT_TRANSPARENT), &LM::group[2]) << "a known name is still found";
    EXPECT_EQ(LM::group[2].type_forced, LM::LT_NONE) << "and keeps its forced type";
    // Taken before the refused requests, to show that a material whose group or layer cannot be
    // had is not left behind in the registry.
    const s32 materials = EngineMaterialManager::NumMaterialsRegistered;
    EXPECT_EQ(Material("G32", 0, LM::LT_OPAQUE), EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    EXPECT_EQ(EngineMaterialManager::NumMaterialsRegistered, materials);
    EXPECT_EQ(LM::active_layers, 0);

    // Offsets 0 to 142 take layers 0 to 142. After that a new offset fails, while a request
    // matching an existing layer still succeeds because it needs no new record.
    for (s16 offset = 0; offset < 143; ++offset) {
        ASSERT_NE(Layer("WORLD", offset, LM::LT_OPAQUE), LM::kNoLayer) << offset;
    }
    EXPECT_EQ(LM::assigned_layer, 143) << "engine layer 143 is never handed out";
    EXPECT_EQ(Layer("WORLD", 500, LM::LT_OPAQUE), LM::kNoLayer);
    EXPECT_EQ(Layer("WORLD", 5, LM::LT_OPAQUE), 5) << "a registered layer is still found";
    // CHARS exists, so this failure comes from the lack of layers and not from the group table.
    // The group's own count must stay at 0.
    EXPECT_EQ(Material("CHARS", 0, LM::LT_OPAQUE), EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    EXPECT_EQ(EngineMaterialManager::NumMaterialsRegistered, materials);
    EXPECT_EQ(LM::group[6].layers, 0);
    EXPECT_EQ(DrawOrder().size(), 143u);
}

}  // namespace
