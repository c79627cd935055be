// The render-framework plugins through entity files: the model plugin's instance settings, lights in the
// world light table, light-modulation maps from TGA files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "Rill/RillAssetManager.h"
#include "Visibility/Visibility.h"
#include "cBloomRender.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridModels.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridRenderSettings.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/PluginFade.h"
#include "plugins/rfw/cPluginBloom.h"
#include "plugins/rfw/cPluginLight.h"
#include "plugins/rfw/cPluginModel.h"
#include "render_channel.h"
#include "testing/effects_runtime.h"
#include "testing/entity_file_writer.h"
#include "testing/texture_writers.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;
using Testing::TgaWriter;

// The ELF hash: upper case folded, bytes signed, the top nibble folded back.
u32 RfwElfHash(const char* text) {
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

class RfwPluginTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        SAS::RillAssetManagerResetForTests();
        mChannel = std::make_unique<RenderChannel>();
        cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cLights::Singleton.PreInit(nullptr);
        Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
        Morwel::Clocks::m_GameClock[0] = cTime(3000);
        Morwel::Clocks::m_GameClock[1] = cTime(3000);
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
        mChannel.reset();
        SAS::RillAssetManagerResetForTests();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override { HybridRegisterTypeList(); }

    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }

    cHybridModel* Model(const char* name, std::vector<std::pair<const char*, u32>> words = {}, u32 entityFlags = 0) {
        EntityFileWriter writer("HybridModel");
        if (entityFlags != 0) {
            writer.U32("FilterFlags", entityFlags);
        }
        writer.Plugin("cPluginModel", 0).Words("MeshName", {RfwElfHash("statue"), 0, 0, 0});
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        return Load<cHybridModel>(writer, name);
    }

    // A light entity whose z axis points along (0, 0, 2) (normalised to (0, 0, 1)), at (1, 2, 3).
    cHybridLight* Light(const char* name, std::vector<std::pair<const char*, u32>> words,
                        std::vector<std::pair<const char*, float>> floats = {}) {
        EntityFileWriter writer("HybridLight");
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
        writer.Matrix(rows);
        writer.Plugin("cPluginLight", 0);
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        for (const auto& [field, value] : floats) {
            writer.Float(field, value);
        }
        return Load<cHybridLight>(writer, name);
    }

    static cLight* Record(const cPluginLight& plugin) {
        return cLights::Singleton.world_lights.GetLight(plugin.mLightHandle);
    }

    std::unique_ptr<RenderChannel> mChannel;
    std::vector<Hybrid*> mLive;
};

// [SECTION] Model

// Seed settings reach the instance: the colour with its bytes reversed, lighting, shadow by the seed's
// table, world, attach mode, fade and the entity's matrix; every step the locator follows the entity.
TEST_F(RfwPluginTest, ModelSeedReachesTheInstance) {
    cHybridModel* statue = Model("Statue", {{"Colour", 0x11223344u},
                                            {"Shadow", 2},
                                            {"Lighting", 1},
                                            {"WorldIndex", 3},
                                            {"CameraAttach", 2},
                                            {"ShadowReceive", 1},
                                            {"RimLight", 1}});
    ASSERT_NE(statue, nullptr);
    const cModelInstance* instance = statue->mModel.GetModelInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mRGBA, 0x44332211u);
    EXPECT_EQ(instance->mShadowType, ePROJECTED);
    EXPECT_EQ(instance->mLightingType, eFLAT);
    EXPECT_EQ(instance->mWorldIndex, 3u);
    EXPECT_EQ(instance->mAttachMode, eATTACH_XYZ);
    EXPECT_TRUE(instance->mShadowReceive);
    EXPECT_TRUE(instance->mRimLight);
    EXPECT_EQ(instance->mNameHash[0], RfwElfHash("statue"));
    statue->mPosition.wa = cVector(4.0f, 5.0f, 6.0f, 1.0f);
    statue->mModel.SimUpdate(cTime(0));
    EXPECT_EQ(instance->mLocator.wa.x, 4.0f);
    EXPECT_EQ(instance->mLocator.wa.z, 6.0f);
    statue->mModel.Tweak(4, &(const u32&)0xAABBCCDDu);
    EXPECT_EQ(instance->mRGBA, 0xDDCCBBAAu);

    EntityFileWriter defaults("HybridModel");
    defaults.Plugin("cPluginModel", 0).Words("MeshName", {RfwElfHash("statue"), 0, 0, 0});
    cHybridModel* plain = Load<cHybridModel>(defaults, "Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mModel.GetModelInstance()->mRGBA, 0x80808080u);
    EXPECT_EQ(plain->mModel.GetModelInstance()->mShadowType, eNOSHADOW);

    EntityFileWriter bare("HybridModel");
    bare.Plugin("cPluginModel", 0).U32("Shadow", 2);
    cHybridModel* none = Load<cHybridModel>(bare, "NoMesh");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->mModel.GetModelInstance(), nullptr);
    none->mModel.Tweak(4, &(const u32&)0xAABBCCDDu);  // nothing to set
}

// A model hidden by its seed shows as soon as its entity is switched on; switching off hides it.
TEST_F(RfwPluginTest, ModelHiddenBySeedShowsOnSwitchOn) {
    cHybridModel* statue = Model("Statue", {{"HiddenFlag", 1}});
    ASSERT_NE(statue, nullptr);
    const cModelInstance* instance = statue->mModel.GetModelInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->mHiddenFlag, 0u);
    statue->SetOff(1);
    EXPECT_NE(instance->mHiddenFlag, 0u);
    statue->SetOff(0);
    EXPECT_EQ(instance->mHiddenFlag, 0u);
    statue->SetOff(1);
    EXPECT_NE(instance->mHiddenFlag, 0u);
}

// The node name: type name, two slashes, the entity's console address; one buffer shared by all calls.
TEST_F(RfwPluginTest, ModelNodeNameIsOneSharedBuffer) {
    cHybridModel* a = Model("A");
    cHybridModel* b = Model("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const char* first = a->mModel.GetNodeName_Static();
    char expected[64];
    std::snprintf(expected, sizeof expected, "HybridModel//%08x", Platform::ToConsoleAddress(a));
    EXPECT_STREQ(first, expected);
    const char* second = b->mModel.GetNodeName_Static();
    EXPECT_EQ(first, second);
    std::snprintf(expected, sizeof expected, "HybridModel//%08x", Platform::ToConsoleAddress(b));
    EXPECT_STREQ(first, expected);
    EXPECT_NE(a->mModel.mpLocator, nullptr);
}

// A level of 71 cells and one zone holding cells 3 and 70: the named cell's mask has only its bit (70 is
// bit 6 of word 1); a name matching no cell of the zone (cell 5 exists but is not in the zone) sets none.
TEST_F(RfwPluginTest, ModelVisibilityCellByName) {
    constexpr u32 kCells = 71;
    auto* cells = static_cast<Visibility::Cell*>(OSAllocFromMEM2ArenaLo(sizeof(Visibility::Cell) * kCells, 4));
    std::memset(static_cast<void*>(cells), 0, sizeof(Visibility::Cell) * kCells);
    const char* names[] = {"hall", "tower", "cellar"};
    std::vector<char*> copies;
    for (const char* n : names) {
        auto* text = static_cast<char*>(OSAllocFromMEM2ArenaLo(16, 4));
        std::strcpy(text, n);
        copies.push_back(text);
    }
    cells[3].mName = copies[0];
    cells[70].mName = copies[1];
    cells[5].mName = copies[2];
    auto* slots = static_cast<Ptr32<Visibility::Cell>*>(OSAllocFromMEM2ArenaLo(8, 4));
    slots[0] = &cells[3];
    slots[1] = &cells[70];
    auto* zone = static_cast<Visibility::Zone*>(OSAllocFromMEM2ArenaLo(sizeof(Visibility::Zone), 4));
    std::memset(static_cast<void*>(zone), 0, sizeof *zone);
    zone->mNumCells = 2;
    zone->mCells = slots;
    auto* level = static_cast<Visibility::Level*>(OSAllocFromMEM2ArenaLo(sizeof(Visibility::Level), 4));
    std::memset(static_cast<void*>(level), 0, sizeof *level);
    level->mNumCells = kCells;
    level->mCells = cells;
    level->mNumZones = 1;
    level->mZones = zone;
    Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
    {
        cHybridModel* early = Model("Early");
        ASSERT_NE(early, nullptr);
        early->mModel.mpIns->mpContainingZone = zone;
        early->mModel.ApplyVizCell("tower");
        EXPECT_TRUE(early->mModel.mpIns->mCellMaskUpdateRequired) << "no level, no mask";
    }
    Visibility::VisibilityModule::msSingleton.mLevel = level;

    struct Case {
        const char* name;
        Visibility::CellMask mask;
    };
    Visibility::CellMask tower;
    tower.v[1] = u64{1} << 6;
    Visibility::CellMask hall;
    hall.v[0] = u64{1} << 3;
    const Case cases[] = {{"tower", tower}, {"hall", hall}, {"cellar", {}}, {"Tower", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityFileWriter writer("HybridModel");
        writer.Plugin("cPluginModel", 0).Words("MeshName", {RfwElfHash("statue"), 0, 0, 0});
        cHybridModel* model = Load<cHybridModel>(writer, (std::string("Model_") + c.name + std::to_string(&c - cases)).c_str());
        ASSERT_NE(model, nullptr);
        cModelInstance* instance = model->mModel.mpIns;
        ASSERT_NE(instance, nullptr);
        // The zone of level geometry arrives with its model file; given here as that does.
        instance->mpContainingZone = zone;
        model->mModel.ApplyVizCell(c.name);
        EXPECT_EQ(instance->mCellMaskUpdateRequired, c.mask.IsEmpty()) << "a mask set, or none";
        if (!c.mask.IsEmpty()) {
            EXPECT_EQ(instance->mLastKnownCellMask, c.mask);
        }
    }
}

// [SECTION] Light

// The packed colour read back / 128: white at intensity 2 gives 255/128 per channel, at 1 gives 127/128
// (127.5 truncated); red 0x80 at intensity 2 gives 128/128.
TEST_F(RfwPluginTest, LightColourPacking) {
    struct Case {
        u32 colour;
        float intensity;
        float r, g, b;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 2.0f, 255.0f / 128, 255.0f / 128, 255.0f / 128},
        {0xFFFFFFFFu, 1.0f, 127.0f / 128, 127.0f / 128, 127.0f / 128},
        {0x80FF0000u, 2.0f, 128.0f / 128, 255.0f / 128, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        cHybridLight* light = Light(("L" + std::to_string(c.colour) + std::to_string(c.intensity)).c_str(),
                                    {{"Colour", c.colour}, {"Type", 3}}, {{"Intensity", c.intensity}});
        ASSERT_NE(light, nullptr);
        const cLight* record = Record(light->mLight);
        ASSERT_NE(record, nullptr);
        EXPECT_FLOAT_EQ(record->colour.x, c.r);
        EXPECT_FLOAT_EQ(record->colour.y, c.g);
        EXPECT_FLOAT_EQ(record->colour.z, c.b);
        EXPECT_EQ(record->colour.w, 0.0f);
    }
}

// Light sets: the four switches, or "LightSetToLight" whatever they say.
TEST_F(RfwPluginTest, LightSets) {
    struct Case {
        std::vector<std::pair<const char*, u32>> words;
        u32 set;
    };
    const Case cases[] = {
        {{}, cLight::LIGHTSET_GLOBAL},
        {{{"LightAll", 0}, {"LightPeople", 1}, {"LightProp", 1}}, cLight::LIGHTSET_PEOPLE | cLight::LIGHTSET_PROP},
        {{{"LightSetToLight", 6}, {"LightAll", 1}, {"LightProp", 1}}, 6u},
        {{{"LightSetToLight", 6}, {"LightAll", 0}}, 6u},
    };
    u32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        cHybridLight* light = Light(("S" + std::to_string(n++)).c_str(), c.words);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(Record(light->mLight)->lightset, c.set);
    }
}

// Each seed type reaches its setter: the record's type, direction (away from the entity's z axis,
// normalised), position, size, fall-off (50 % of radius 10 starts at 5), offsets, flags, shadow level
// and modulation; an unknown type gives no light type.
TEST_F(RfwPluginTest, LightTypesAndTheirSettings) {
    cHybridLight* point = Light("Point", {{"Type", 3}, {"ShadowCast", 1}},
                                {{"Radius", 10.0f}, {"FallOffStart", 50.0f}, {"Modulation", 0.25f}, {"ShadowLevel", 0.7f}});
    ASSERT_NE(point, nullptr);
    const cLight* p = Record(point->mLight);
    EXPECT_EQ(p->type, cLight::ePOINT);
    EXPECT_FLOAT_EQ(p->falloff_start, 5.0f);
    EXPECT_EQ(p->size, 10.0f);
    EXPECT_EQ(p->position.x, 1.0f);
    EXPECT_EQ(p->position.z, 3.0f);
    EXPECT_EQ(p->flags, cLight::eFLAG_SHADOW | cLight::eFLAG_MODULATE);
    EXPECT_EQ(p->modulation, 0.25f);
    EXPECT_FLOAT_EQ(p->shadow_level, 0.7f);
    EXPECT_EQ(p->mix_group, MIXGROUP_FX);
    EXPECT_EQ(p->localmask_type, LOCALMASK_ON);

    cHybridLight* sun = Light("Sun", {{"Type", 2}, {"MixGroup", 0}}, {{"Radius", 40.0f}, {"FallOffStart", 10.0f}});
    const cLight* d = Record(sun->mLight);
    EXPECT_EQ(d->type, cLight::eDIRECTIONAL);
    EXPECT_EQ(d->direction.x, 0.0f);
    EXPECT_EQ(d->direction.z, -1.0f) << "away from the entity's unit z axis";
    EXPECT_EQ(d->direction.w, 0.0f);
    EXPECT_EQ(d->position.y, 2.0f);
    EXPECT_FLOAT_EQ(d->falloff_start, 4.0f);
    EXPECT_EQ(d->flags, 0u);
    EXPECT_EQ(d->mix_group, MIXGROUP_KEY);
    EXPECT_FLOAT_EQ(d->shadow_level, 0.5f);

    cHybridLight* ambient = Light("Ambient", {{"Type", 1}, {"Colour", 0x81818181u}}, {{"Intensity", 1.0f}});
    const cLight* a = Record(ambient->mLight);
    EXPECT_EQ(a->type, cLight::eAMBIENT);
    EXPECT_EQ(a->colour.w, 1.0f);
    EXPECT_FLOAT_EQ(a->colour.x, 64.0f / 128) << "129 / 255 x 127.5 = 64.5, truncated";

    cHybridLight* rim = Light("Rim", {{"Type", 4}}, {{"HorizontalOffset", 30.0f}, {"VerticalOffset", 60.0f}});
    cHybridLight* keyRim = Light("KeyRim", {{"Type", 4}, {"RimAsKey", 1}});
    const cLight* r = Record(rim->mLight);
    EXPECT_EQ(r->type, cLight::eRIM);
    EXPECT_EQ(r->horiz_offset, 30.0f);
    EXPECT_EQ(r->vert_offset, 60.0f);
    EXPECT_EQ(r->direction.z, 0.0f);
    EXPECT_EQ(Record(keyRim->mLight)->direction.z, -1.0f);

    cHybridLight* none = Light("None", {{"Type", 9}});
    EXPECT_EQ(Record(none->mLight)->type, cLight::eNONE);
    EXPECT_TRUE(cLights::Singleton.has_changed);

    // A tweak re-packs and re-reads the entity: intensity 1 halves the white, the moved entity moves it.
    point->mPosition.wa = cVector(7.0f, 0.0f, 0.0f, 1.0f);
    const float one = 1.0f;
    point->mLight.Tweak(15, &one);
    EXPECT_FLOAT_EQ(p->colour.x, 127.0f / 128);
    EXPECT_EQ(p->position.x, 7.0f);
}

// A full light table: the plugin holds no light, its updates are skipped; DeInit gives the light back.
TEST_F(RfwPluginTest, FullLightTableLeavesNoLight) {
    cLightSettings& table = cLights::Singleton.world_lights;
    for (u32 i = 0; i < cLightSettings::kMaxLights - 1; ++i) {
        ASSERT_NE(table.CreateLight(), cLight::kNone);
    }
    cHybridLight* last = Light("Last", {{"Type", 3}});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mLight.mLightHandle, cLightSettings::kMaxLights - 1);
    cHybridLight* refused = Light("Refused", {{"Type", 3}});
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->mLight.mLightHandle, cPluginLight::kNoLight);
    const float radius = 3.0f;
    refused->mLight.Tweak(4, &radius);  // skipped: no record of any light changes
    for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
        EXPECT_NE(table.GetLight(i)->size, 3.0f) << i;
    }
    const u32 before = table.lights;
    gHybridManager.HybridDestroy(last);
    mLive.erase(std::find(mLive.begin(), mLive.end(), last));
    EXPECT_EQ(table.lights, before - 1);
}

// [SECTION] Light-modulation maps

class LightMapTest : public RfwPluginTest {
protected:
    // A 2 x 3 picture; texel (x, y) of the top row first is (B, G, R, A) = (x, y, 10 x + y, 255).
    static std::vector<u32> Picture(bool bottomUp) {
        std::vector<u32> pixels;
        for (u32 row = 0; row < 3; ++row) {
            const u32 y = bottomUp ? 2 - row : row;
            for (u32 x = 0; x < 2; ++x) {
                pixels.push_back(x | (y << 8) | ((10 * x + y) << 16) | 0xFF000000u);
            }
        }
        return pixels;
    }
    cHybridLightModulator* Modulator(const char* name, const char* map) {
        EntityFileWriter writer("HybridLightModulator");
        writer.Translation(5.0f, 0.0f, 5.0f);
        writer.Plugin("cPluginLightModulator", 0).Words("Texture", {RfwElfHash(map), 0, 0, 0}).Float("Min", 0.5f);
        return Load<cHybridLightModulator>(writer, name);
    }
    void Resident(const char* map, std::vector<u8> bytes) {
        mFiles.push_back(std::move(bytes));
        cRillFileIdentifier id;
        id.SetFileName(RfwElfHash(map), "LightModulationMap");
        gRillAssetManager.AssetLoad(mFiles.back().data(), static_cast<u32>(mFiles.back().size()), &id);
    }
    // Texel (x, y) of a modulator, row 0 being the picture's top.
    static u32 Texel(const cLightModulator& m, s32 x, s32 y) {
        const u8* p = m.modmap + static_cast<std::ptrdiff_t>(y) * m.pitch + x * 4;
        return p[0] | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
    }

    std::vector<std::vector<u8>> mFiles;
};

// Top-down (descriptor bit 0x20) and bottom-up files of one picture give one map; range 0 to 2 whatever
// "Min" says; the map lies at the entity; unloading removes it.
TEST_F(LightMapTest, BothRowOrdersGiveOneMap) {
    Resident("down", TgaWriter(2, 2, 3, 32).Descriptor(0x28).Pixels(Picture(false)).Build());
    Resident("up", TgaWriter(2, 2, 3, 32).Descriptor(0x08).Pixels(Picture(true)).Build());
    cHybridLightModulator* down = Modulator("Down", "down");
    cHybridLightModulator* up = Modulator("Up", "up");
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    const cLightModulator* a = down->mLightModulator.mModClient.mpModulator;
    const cLightModulator* b = up->mLightModulator.mModClient.mpModulator;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (s32 y = 0; y < 3; ++y) {
        for (s32 x = 0; x < 2; ++x) {
            const u32 expected = u32(x) | (u32(y) << 8) | (u32(10 * x + y) << 16) | 0xFF000000u;
            EXPECT_EQ(Texel(*a, x, y), expected) << x << "," << y;
            EXPECT_EQ(Texel(*b, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(a->width, 2);
    EXPECT_EQ(a->height, 3);
    EXPECT_FLOAT_EQ(a->mod_base, 0.0f);
    EXPECT_FLOAT_EQ(a->mod_base + 255 * a->mod_scale, 2.0f);
    EXPECT_EQ(down->mLightModulator.mMin, 0.5f);
    down->SimUpdate(cTime(0));
    down->mLightModulator.SimUpdate(cTime(0));
    EXPECT_EQ(a->origin.x, 5.0f);
    EXPECT_EQ(cLights::Singleton.light_modulators, 2u);
    gHybridManager.HybridDestroy(down);
    mLive.erase(std::find(mLive.begin(), mLive.end(), down));
    EXPECT_EQ(cLights::Singleton.light_modulators, 1u);
}

// Refused maps: no modulator, and the per-step update does nothing.
TEST_F(LightMapTest, RefusedFilesMakeNoModulator) {
    const std::vector<u32> pixels = Picture(false);
    std::vector<u8> shortFile = TgaWriter(2, 2, 3, 32).Pixels(pixels).Build();
    shortFile.resize(shortFile.size() - 1);
    std::vector<u8> wrongType = TgaWriter(10, 2, 3, 32).Pixels(pixels).Build();
    std::vector<u8> withId = TgaWriter(2, 2, 3, 32).Id("x").Pixels(pixels).Build();
    std::vector<u8> colourMapped = TgaWriter(2, 2, 3, 32).ColourMapType(1).Pixels(pixels).Build();
    std::vector<u8> depth24 = TgaWriter(2, 2, 3, 24).Pixels(pixels).Build();
    std::vector<u8> zeroWidth = TgaWriter(2, 0, 3, 32).Pixels({}).Build();
    std::vector<u8> zeroHeight = TgaWriter(2, 2, 0, 32).Pixels({}).Build();
    std::vector<u8> header = TgaWriter(2, 2, 3, 32).Pixels(pixels).Build();
    header.resize(17);
    const std::vector<std::pair<const char*, std::vector<u8>>> files = {
        {"short", shortFile},   {"type", wrongType},  {"id", withId},         {"cmap", colourMapped},
        {"depth", depth24},     {"width", zeroWidth}, {"height", zeroHeight}, {"header", header},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Resident(name, bytes);
        cHybridLightModulator* entity = Modulator(name, name);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->mLightModulator.mModClient.mpModulator, nullptr);
        entity->mLightModulator.SimUpdate(cTime(0));
    }
    EXPECT_EQ(cLights::Singleton.light_modulators, 0u);
    // The same size check passes a file of exactly the size asked for.
    Resident("exact", TgaWriter(2, 2, 3, 32).Pixels(pixels).Build());
    EXPECT_NE(Modulator("Exact", "exact")->mLightModulator.mModClient.mpModulator, nullptr);
}

// A map that arrives after Init makes the modulator then; an entity without a texture registers nothing.
TEST_F(LightMapTest, LateMapAndNoTexture) {
    cHybridLightModulator* late = Modulator("Late", "late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->mLightModulator.mModClient.mpModulator, nullptr);
    Resident("late", TgaWriter(2, 2, 3, 32).Pixels(Picture(false)).Build());
    EXPECT_NE(late->mLightModulator.mModClient.mpModulator, nullptr);
    EntityFileWriter writer("HybridLightModulator");
    writer.Plugin("cPluginLightModulator", 0);
    cHybridLightModulator* bare = Load<cHybridLightModulator>(writer, "Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->mLightModulator.mModClient.mRegistered);
}

// [SECTION] Bloom, bloom rays and fog maps

class ScreenPassPluginTest : public RfwPluginTest {
protected:
    void SetUp() override {
        RfwPluginTest::SetUp();
        gBloomRender.PreInit(nullptr);
        for (sBloomRayInstance& record : gBloomRender.mBloomRayInstances) {
            record.mAllocFlag = 0;
        }
        cFogMapRender::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cFogMapRender::mSingleton.mpFogMapHead = nullptr;
    }
    template <typename T>
    T* Entity(const char* type, const char* plugin, const char* name, const float (&rows)[16],
              std::vector<std::pair<const char*, u32>> words = {}, std::vector<std::pair<const char*, float>> floats = {}) {
        EntityFileWriter writer(type);
        writer.Matrix(rows);
        writer.Plugin(plugin, 0);
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        for (const auto& [field, value] : floats) {
            writer.Float(field, value);
        }
        return Load<T>(writer, name);
    }
};

// A bloom on an entity scaled by 3 has radius 3; on a rotated one the radius is the mean of the rotated
// diagonal (a quarter turn about y scaled by 2: (0 + 2 + 0) / 3). Colours with bytes reversed, the layer
// defaults (two on, two off), and the position follows the entity each step.
TEST_F(ScreenPassPluginTest, BloomRadiusAndLayers) {
    const float scaled[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
    cHybridBloom* bloom = Entity<cHybridBloom>("HybridBloom", "cPluginBloom", "Glow", scaled, {{"Colour1", 0x11223344u}});
    ASSERT_NE(bloom, nullptr);
    const sBloomInstance* record = bloom->mBloom.mpInstance;
    ASSERT_EQ(record, &gBloomRender.mBloomInstances[0]);
    EXPECT_FLOAT_EQ(record->mRadius, 3.0f);
    EXPECT_EQ(record->mPosition.y, 2.0f);
    EXPECT_EQ(record->mActiveFlag, 1u);
    EXPECT_EQ(record->mLayers[1].mRGBA.m_RGBA, 0x44332211u);
    EXPECT_EQ(record->mLayers[0].mRGBA.m_RGBA, 0x80808080u);
    const u32 actives[4] = {1, 1, 0, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(record->mLayers[i].mActiveFlag, actives[i]) << i;
    }
    const float turned[16] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1};
    cHybridBloom* rotated = Entity<cHybridBloom>("HybridBloom", "cPluginBloom", "Turned", turned);
    ASSERT_NE(rotated, nullptr);
    EXPECT_FLOAT_EQ(rotated->mBloom.mpInstance->mRadius, 2.0f / 3.0f);
    bloom->mPosition.wa = cVector(9.0f, 8.0f, 7.0f, 1.0f);
    bloom->mBloom.SimUpdate(cTime(0));
    EXPECT_EQ(record->mPosition.x, 9.0f);
    const u32 off = 0;
    bloom->mBloom.Tweak(6, &off);  // "Active2"
    bloom->mBloom.Tweak(3, &(const u32&)0xAABBCCDDu);  // "Colour1"
    EXPECT_EQ(record->mLayers[1].mRGBA.m_RGBA, 0xDDCCBBAAu);
    gHybridManager.HybridDestroy(bloom);
    mLive.erase(std::find(mLive.begin(), mLive.end(), bloom));
    EXPECT_EQ(gBloomRender.mBloomInstances[0].mAllocFlag, 0u);
}

// A bloom ray takes the seed at Init but is placed only by its first step; with every record taken the
// plugin holds none and ignores updates and tweaks.
TEST_F(ScreenPassPluginTest, BloomRayPlacedFromTheFirstStep) {
    gBloomRender.mBloomRayInstances[0].mPosition = cVector(-1.0f, -1.0f, -1.0f, 1.0f);
    const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    cHybridBloomRay* ray = Entity<cHybridBloomRay>("HybridBloomRay", "cPluginBloomRay", "Rays", at, {{"LayerCount", 6}},
                                                   {{"Radius1", 70.0f}});
    ASSERT_NE(ray, nullptr);
    const sBloomRayInstance* record = ray->mBloomRay.mpInstance;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mPosition.x, -1.0f) << "not placed by Init";
    EXPECT_EQ(record->mLayerCount, 6u);
    EXPECT_EQ(record->mRadius0, 20.0f);
    EXPECT_EQ(record->mRadius1, 70.0f);
    EXPECT_FLOAT_EQ(record->mScale0, 0.99f);
    EXPECT_EQ(record->mRGBA1.m_RGBA, 0x40404040u);
    ray->mBloomRay.SimUpdate(cTime(0));
    EXPECT_EQ(record->mPosition.x, 4.0f);
    EXPECT_EQ(record->mPosition.z, 6.0f);

    for (u32 i = 1; i < cBloomRender::kInstances; ++i) {
        gBloomRender.mBloomRayInstances[i].mAllocFlag = 1;
    }
    cHybridBloomRay* none = Entity<cHybridBloomRay>("HybridBloomRay", "cPluginBloomRay", "NoRays", at);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->mBloomRay.mpInstance, nullptr);
    none->mBloomRay.SimUpdate(cTime(0));
    const u32 count = 9;
    none->mBloomRay.Tweak(5, &count);
    EXPECT_EQ(record->mLayerCount, 6u);
}

// The fog map is placed once; "Falloff start" 50 reaches the pass as 0.5; colour bytes x 2/255 (0x80
// about 1.0, 0xFF 2.0, 0x00 0).
TEST_F(ScreenPassPluginTest, FogMapPlacedOnceWithConvertedSettings) {
    const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, -10, 1};
    cHybridFogMap* fog = Entity<cHybridFogMap>("HybridFogMap", "cPluginFogMap", "Fog", at, {{"Colour", 0x80FF0040u}},
                                               {{"Near", 5.0f}, {"Radius", 30.0f}});
    ASSERT_NE(fog, nullptr);
    const FogMapInstance* map = fog->mFogMap.mpFogMapInstance;
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->falloff_start, 0.5f);
    EXPECT_NEAR(map->colour.x, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(map->colour.y, 2.0f);
    EXPECT_EQ(map->colour.z, 0.0f);
    EXPECT_FLOAT_EQ(map->colour.w, 128.0f / 255.0f);
    EXPECT_EQ(map->projection_type, cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y);
    EXPECT_EQ(map->z_near, 5.0f);
    EXPECT_EQ(map->z_far, 100.0f);
    EXPECT_EQ(map->y_top, 100.0f);
    EXPECT_EQ(map->radius, 30.0f);
    EXPECT_EQ(map->position.x, 10.0f);
    fog->mPosition.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    fog->SimUpdate(cTime(0));
    EXPECT_EQ(map->position.x, 10.0f) << "the fog does not follow";
    const float half = 25.0f;
    fog->mFogMap.Tweak(8, &half);
    EXPECT_FLOAT_EQ(map->falloff_start, 0.25f);
    EXPECT_EQ(cFogMapRender::mSingleton.FogMapCount(), 1u);
    gHybridManager.HybridDestroy(fog);
    mLive.erase(std::find(mLive.begin(), mLive.end(), fog));
    EXPECT_EQ(cFogMapRender::mSingleton.FogMapCount(), 0u);
}

// [SECTION] Effects

class EffectPluginTest : public RfwPluginTest {
protected:
    void SetUp() override {
        RfwPluginTest::SetUp();
        mEffects = std::make_unique<Testing::EffectsRuntime>(Morwel::GlobalAllocator::GetSingleton());
        ASSERT_TRUE(mEffects->ok);
        // The effect file resident as its handler leaves it: the definition's address in the first word.
        mWord = Platform::ToConsoleAddress(mEffects->definition);
        cRillFileIdentifier id;
        id.SetFileName(RfwElfHash("spark"), "BEF");
        gRillAssetManager.AssetLoad(&mWord, sizeof mWord, &id);
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mLive.clear();
        mEffects.reset();
        RfwPluginTest::TearDown();
    }
    cHybridBrisaEffect* Effect(const char* name, u32 startOn, u32 entityFlags = 0) {
        EntityFileWriter writer("HybridBrisaEffect");
        if (entityFlags != 0) {
            writer.U32("FilterFlags", entityFlags);
        }
        writer.Plugin("PluginBrisa", 0).Words("BefName", {RfwElfHash("spark"), 0, 0, 0}).U32("StartOn", startOn);
        return Load<cHybridBrisaEffect>(writer, name);
    }

    std::unique_ptr<Testing::EffectsRuntime> mEffects;
    u32 mWord = 0;
};

// A running effect switched off with its entity runs again when the entity is switched on; a stopped
// one stays stopped; TurnOn on an off entity starts it anyway.
TEST_F(EffectPluginTest, OffAndOnRestoresOnlyARunningEffect) {
    cHybridBrisaEffect* running = Effect("Running", 1);
    cHybridBrisaEffect* stopped = Effect("Stopped", 0);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(stopped, nullptr);
    PluginBrisa& on = running->mBrisa;
    PluginBrisa& off = stopped->mBrisa;
    EXPECT_TRUE(on.IsOn());
    EXPECT_NE(on.mBrisaEffect.mpEff, nullptr);
    EXPECT_FALSE(off.IsOn());
    EXPECT_EQ(off.mBrisaEffect.mpEff, nullptr);

    running->SetOff(1);
    stopped->SetOff(1);
    EXPECT_FALSE(on.IsOn());
    EXPECT_TRUE(on.mDesiredActive);
    running->SetOff(0);
    stopped->SetOff(0);
    EXPECT_TRUE(on.IsOn());
    EXPECT_FALSE(off.IsOn());

    stopped->SetOff(1);
    off.TurnOn();
    EXPECT_TRUE(off.IsOn()) << "TurnOn does not look at the entity";
    EXPECT_NE(off.mBrisaEffect.mpEff, nullptr);
    off.TurnOff();
    EXPECT_FALSE(off.IsOn());
    EXPECT_FALSE(off.mDesiredActive);
}

// The locator follows the entity each step; the filter tag is the entity's timeline in the low bits;
// "StartOn" tuned on switches the trigger without making the effect wanted across an off and on.
TEST_F(EffectPluginTest, LocatorFilterTagAndTweak) {
    cHybridBrisaEffect* effect = Effect("Spark", 0);
    ASSERT_NE(effect, nullptr);
    effect->mTimeline = 1;
    effect->mBrisa.TurnOn();
    effect->mBrisa.Init(nullptr);  // again, on timeline 1, wanting nothing
    EXPECT_EQ(effect->mBrisa.mBrisaEffect.mFilterTag, 1u);
    effect->mBrisa.DeInit();
    EntityFileWriter writer("HybridBrisaEffect");
    writer.Plugin("PluginBrisa", 0).Words("BefName", {RfwElfHash("spark"), 0, 0, 0});
    cHybridBrisaEffect* moving = Load<cHybridBrisaEffect>(writer, "Moving");
    ASSERT_NE(moving, nullptr);
    EXPECT_TRUE(moving->mBrisa.IsOn()) << "StartOn defaults to 1";
    EXPECT_EQ(moving->mBrisa.mBrisaEffect.mFilterTag, 0u);
    moving->mPosition.wa = cVector(3.0f, 4.0f, 5.0f, 1.0f);
    moving->mBrisa.SimUpdate(cTime(3000));  // at the trigger's own time: the effect has not run out
    cParticleLocator* locator = moving->mBrisa.GetParticleLocator(0);
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(moving->mBrisa.GetLocatorMatrix().wa.x, 3.0f);
    const bool sampled = locator->mCachePos[0].x == 3.0f || locator->mCachePos[1].x == 3.0f;
    EXPECT_TRUE(sampled) << "the entity's place reached the locator";

    const u32 zero = 0;
    moving->mBrisa.Tweak(2, &zero);
    EXPECT_FALSE(moving->mBrisa.IsOn());
    EXPECT_TRUE(moving->mBrisa.mDesiredActive) << "a tweak leaves the wish";
}

// Two entities cloned from one effect entity play independent instances of the same file.
TEST_F(EffectPluginTest, ClonesPlayIndependentInstances) {
    cHybridBrisaEffect* source = Effect("Source", 1);
    cHybridBrisaEffect* a = Effect("CloneA", 0);
    cHybridBrisaEffect* b = Effect("CloneB", 0);
    ASSERT_NE(b, nullptr);
    source->Clone(a);
    source->Clone(b);
    EXPECT_TRUE(a->mBrisa.IsOn());
    EXPECT_TRUE(b->mBrisa.IsOn());
    EXPECT_EQ(a->mBrisa.mBrisaEffect.mpDef, source->mBrisa.mBrisaEffect.mpDef);
    EXPECT_NE(a->mBrisa.mBrisaEffect.mpEff, b->mBrisa.mBrisaEffect.mpEff);
    EXPECT_NE(a->mBrisa.mBrisaEffect.mpEff, source->mBrisa.mBrisaEffect.mpEff);
    a->mBrisa.TurnOff();
    EXPECT_TRUE(b->mBrisa.IsOn());
    EXPECT_TRUE(source->mBrisa.IsOn());
    source->mBrisa.TurnOff();
    cHybridBrisaEffect* c = Effect("CloneC", 1);
    source->Clone(c);
    EXPECT_FALSE(c->mBrisa.IsOn()) << "a source not wanted on gives a clone that is off";
}

// [SECTION] Fades

class FadePluginTest : public RfwPluginTest {
protected:
    cHybridModelFading* Fading(const char* name, std::vector<std::pair<const char*, u32>> words,
                               std::vector<std::pair<const char*, float>> floats = {}) {
        EntityFileWriter writer("HybridModelFading");
        writer.Plugin("cPluginModel", 0).Words("MeshName", {RfwElfHash("statue"), 0, 0, 0});
        writer.Plugin("PluginFade", 0);
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        for (const auto& [field, value] : floats) {
            writer.Float(field, value);
        }
        return Load<cHybridModelFading>(writer, name);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[0] = cTime(ms * 3); }
    static float Level(cHybridModelFading* e) { return e->mModel.GetModelInstance()->mFadeLevel; }
};

// With the defaults (range 0 to 1, 1000 ms) a fade out writes 0.5 at 500 ms and the upper level with
// FadedOut past 1000; a fade in with a 500 ms delay holds the upper level, then falls linearly.
TEST_F(FadePluginTest, FadesOverGameTime) {
    struct Step {
        s32 ms;  // after the request
        float level;
        PluginFade::FadeState state;
    };
    struct Case {
        const char* name;
        PluginFade::FadeRequestState request;
        std::vector<std::pair<const char*, u32>> words;
        std::vector<Step> steps;
    };
    using F = PluginFade;
    const Case cases[] = {
        {"out", 1, {}, {{0, 0.0f, F::FadeState_Out}, {500, 0.5f, F::FadeState_Out}, {1000, 1.0f, F::FadeState_Out},
                        {1001, 1.0f, F::FadeState_FadedOut}}},
        {"in", 0, {{"PreFadeDelayTime", 500}},
         {{0, 1.0f, F::FadeState_In}, {500, 1.0f, F::FadeState_In}, {750, 0.75f, F::FadeState_In},
          {1250, 0.25f, F::FadeState_In}, {1501, 0.0f, F::FadeState_FadedIn}}},
        {"out zero time", 1, {{"FadeOutTime", 0}}, {{0, 1.0f, F::FadeState_FadedOut}}},
        {"in zero time", 0, {{"FadeInTime", 0}}, {{0, 0.0f, F::FadeState_FadedIn}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, u32>> words = c.words;
        words.push_back({"EnableFade", 1});
        cHybridModelFading* e = Fading((std::string("F_") + std::to_string(&c - cases)).c_str(), words);
        ASSERT_NE(e, nullptr);
        At(10000);
        e->mFade.SetFadeState(c.request, false);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.ms);
            At(10000 + step.ms);
            e->mFade.SimUpdate(cTime(0));
            EXPECT_NEAR(Level(e), step.level, 1e-5f);
            EXPECT_EQ(e->mFade.GetFadeState(), step.state);
        }
    }
}

// Immediate fades: without delay the end level at once, the end state at the next later update; with
// a delay d < T the level starts at upper - (upper - lower)(T - d)/T and reaches lower d ms later.
TEST_F(FadePluginTest, ImmediateFades) {
    cHybridModelFading* out = Fading("Out", {{"EnableFade", 1}}, {{"FadeRangeLower", 0.2f}, {"FadeRangeUpper", 0.9f}});
    At(5000);
    out->mFade.SetFadeState(1, true);
    EXPECT_FLOAT_EQ(Level(out), 0.9f);
    EXPECT_EQ(out->mFade.GetFadeState(), PluginFade::FadeState_Out);
    EXPECT_TRUE(out->mFade.IsFading());
    At(5001);
    out->mFade.SimUpdate(cTime(0));
    EXPECT_EQ(out->mFade.GetFadeState(), PluginFade::FadeState_FadedOut);
    EXPECT_FALSE(out->mFade.IsFading());

    cHybridModelFading* in = Fading("In", {{"EnableFade", 1}, {"PreFadeDelayTime", 400}});
    At(5000);
    in->mFade.SetFadeState(0, true);
    EXPECT_NEAR(Level(in), 1.0f - 600.0f / 1000.0f, 1e-5f);
    At(5400);
    in->mFade.SimUpdate(cTime(0));
    EXPECT_NEAR(Level(in), 0.0f, 1e-5f);
    At(5401);
    in->mFade.SimUpdate(cTime(0));
    EXPECT_EQ(in->mFade.GetFadeState(), PluginFade::FadeState_FadedIn);
    in->mFade.SetFadeState(7, false);
    EXPECT_EQ(in->mFade.GetFadeState(), PluginFade::FadeState_None);
}

// "EnableFade" 0 fades nothing, even with "StartFadedOut"; with it, the first step fades out completely;
// no model leaves the state None; an oscillation of 0.5 around 0.2 never writes below 0.
TEST_F(FadePluginTest, StartFadedOutDisabledNoModelAndOscillation) {
    cHybridModelFading* disabled = Fading("Disabled", {{"StartFadedOut", 1}});
    At(2000);
    disabled->mFade.SimUpdate(cTime(0));
    EXPECT_EQ(disabled->mFade.GetFadeState(), PluginFade::FadeState_None);
    EXPECT_EQ(Level(disabled), 0.0f);
    EXPECT_FALSE(disabled->mModel.GetModelInstance()->mpFadeModel != nullptr);

    cHybridModelFading* start = Fading("Start", {{"StartFadedOut", 1}, {"EnableFade", 1}});
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Level(start), 1.0f) << "faded out completely in the first step";
    At(2001);
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(start->mFade.GetFadeState(), PluginFade::FadeState_FadedOut);

    EntityFileWriter writer("HybridModelFading");
    writer.Plugin("PluginFade", 0).U32("EnableFade", 1);
    cHybridModelFading* bare = Load<cHybridModelFading>(writer, "Bare");
    ASSERT_NE(bare, nullptr);
    bare->mFade.SetFadeState(1, false);
    EXPECT_EQ(bare->mFade.GetFadeState(), PluginFade::FadeState_None);

    cHybridModelFading* wave = Fading("Wave", {{"EnableFade", 1}},
                                      {{"FadeRangeLower", 0.2f}, {"OscillationFrequency", 1.0f}, {"OscillationMagnitude", 0.5f}});
    At(0);
    wave->mFade.SetFadeState(0, true);
    float lowest = 1.0f;
    for (s32 ms = 1; ms <= 1000; ms += 10) {
        At(ms);
        wave->mFade.SimUpdate(cTime(0));
        EXPECT_EQ(wave->mFade.GetFadeState(), PluginFade::FadeState_Oscillate);
        lowest = std::min(lowest, Level(wave));
    }
    EXPECT_EQ(lowest, 0.0f) << "0.2 - 0.5 held at 0";
    const float quarter = 0.2f + 0.5f * std::sin(6.2831855f * 0.251f);
    At(251);
    wave->mFade.SimUpdate(cTime(0));
    EXPECT_NEAR(Level(wave), quarter, 1e-4f);
}

}  // namespace
