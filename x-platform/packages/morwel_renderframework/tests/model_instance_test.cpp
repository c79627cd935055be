// The model asset module's handlers and model instances as asset clients of their files: creation and
// defaults, the shown and hidden lists, settings, lighting from the file, fade copies, shadow prepasses,
// relocation and the instance pool.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Gropers/Gropers.h"
#include "LayerManager.h"
#include "Models/FileGeom.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

using Testing::ModelFileDesc;

// Instances and files can arrive in either order: Make creates an instance under a file name,
// Deliver hands the registry a file under the same name, and the registry brings the two together.
// Loading builds the model but leaves its materials waiting, so a test that needs a drawable model
// calls PrepareAll afterwards. The registry, the handlers and the instance lists are process-wide
// globals. SetUp therefore starts from a reset registry, and TearDown undoes everything in reverse
// order.
class ModelInstances : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        harness = std::make_unique<Testing::RenderFrameworkHarness>();
        cModelAssetManager::SetAssetLink(&gModelAssetLink);
        ASSERT_EQ(gModelAssetManager.Init(), MODULE_DONE);
    }
    void TearDown() override {
        // Instances go first, while the asset module and the harness's heap still exist. A null
        // entry does no harm because Destroy ignores null.
        for (cModelInstance* instance : made) {
            cModelInstanceManager::Destroy(instance);
        }
        made.clear();
        gModelAssetManager.DeInit();
        harness.reset();
        SAS::RillAssetManagerResetForTests();
    }

    // The result is recorded even when it is null, so TearDown destroys whatever the test made
    // without further bookkeeping.
    cModelInstance* Make(const char* file, const char* group = nullptr) {
        made.push_back(cModelInstanceManager::CreateFromFileName(file, 0, eUNATTACHED, group, false));
        return made.back();
    }
    // The instance must be one that is still in made, since erasing the end iterator is undefined.
    // It leaves the list before it is destroyed, so that TearDown does not destroy it a second
    // time.
    void Forget(cModelInstance* instance) {
        made.erase(std::find(made.begin(), made.end(), instance));
        cModelInstanceManager::Destroy(instance);
    }
    // The file as a stream delivers it: in console memory at a 32-byte boundary, through the registry.
    void* Deliver(const char* file, const ModelFileDesc& desc) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        // A deque keeps its elements in place when it grows, so the character pointer given to
        // SetFileName stays valid for the whole test. In a vector, a short name stored inside the
        // string object would move.
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "Zeph3");
        gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &id);
        return block;
    }
    static void PrepareAll() {
        // Update works within a time budget, so several calls may be needed. The bound of 1000
        // turns a preparation that never ends into a failed expectation in the caller instead of a
        // hang.
        for (int i = 0; i < 1000 && !cModelRender::IsPrepareComplete(); ++i) {
            cModelRender::Update();
        }
    }
    // Membership is by address, found by walking mpNext from the head of the shown list. Hidden
    // does the same on the other list, and the two together show that an instance sits in exactly
    // one of them.
    static bool Shown(const cModelInstance* instance) {
        for (const cModelInstance* i = cModelInstanceManager::mSingleton.mpInstances; i != nullptr; i = i->mpNext) {
            if (i == instance) return true;
        }
        return false;
    }
    static bool Hidden(const cModelInstance* instance) {
        for (const cModelInstance* i = cModelInstanceManager::mSingleton.mpHiddenInstances; i != nullptr; i = i->mpNext) {
            if (i == instance) return true;
        }
        return false;
    }

    std::unique_ptr<Testing::RenderFrameworkHarness> harness;
    // Owns the instances until TearDown. Forget is the one way out before that.
    std::vector<cModelInstance*> made;
    std::deque<std::string> names;
};

// Finds the first registered handler whose type name has the same text, or null when there is
// none. Handlers without a type name are skipped, because strcmp must not be given null.
cRillAssetHandler* HandlerNamed(const char* type) {
    for (cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr; h = h->mpNext) {
        if (h->mpTypeName != nullptr && std::strcmp(h->mpTypeName, type) == 0) return h;
    }
    return nullptr;
}

// [SECTION] Handlers

TEST_F(ModelInstances, TheModuleRegistersItsFourHandlersAndRemovesThem) {
    EXPECT_EQ(HandlerNamed("Zeph3"), &gModelAssetHandler);
    EXPECT_EQ(HandlerNamed("TGA"), &SAS::gTextureHandler);
    EXPECT_EQ(HandlerNamed("PSH"), &SAS::gPixelShaderHandler);
    EXPECT_EQ(HandlerNamed("VSH"), &SAS::gVertexShaderHandler);
    gModelAssetManager.DeInit();
    for (const char* type : {"Zeph3", "TGA", "PSH", "VSH"}) {
        EXPECT_EQ(HandlerNamed(type), nullptr) << type;
    }
    // Besides showing that the handlers can be registered again, this leaves the module
    // initialised for the DeInit in TearDown.
    gModelAssetManager.Init();
    EXPECT_EQ(HandlerNamed("Zeph3"), &gModelAssetHandler) << "registered again under the same name";
}

TEST_F(ModelInstances, TexturesAndShadersAreTakenAsTheyAreAndModelsAreRelocated) {
    // Nine arbitrary bytes, matching the size passed below. All three handlers answer true to
    // every step and leave the bytes as they were, so they neither check nor change the content.
    std::vector<u8> any = {'R', 'P', 'M', '8', 1, 2, 3, 4, 5};
    const std::vector<u8> before = any;
    for (cRillAssetHandler* h : {static_cast<cRillAssetHandler*>(&SAS::gTextureHandler), static_cast<cRillAssetHandler*>(&SAS::gPixelShaderHandler),
                                 static_cast<cRillAssetHandler*>(&SAS::gVertexShaderHandler)}) {
        EXPECT_TRUE(h->IsType(any.data(), 9, nullptr));
        EXPECT_TRUE(h->Relocate(any.data(), 9, nullptr));
        EXPECT_TRUE(h->Init(any.data(), 9, nullptr));
        EXPECT_TRUE(h->DeInit(any.data(), 9, nullptr));
        EXPECT_TRUE(h->Delocate(any.data(), 9, nullptr));
    }
    EXPECT_EQ(any, before);

    const std::vector<u8> file = Testing::ModelFileWriter::Build(Testing::OneQuadModel("wood"));
    // Each attempt gets its own aligned copy, so one call to Relocate cannot influence the next.
    auto place = [&](const std::vector<u8>& bytes) {
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    };
    std::vector<u8> notModel = file;
    notModel[0] = 'X';
    EXPECT_FALSE(gModelAssetHandler.Relocate(place(notModel), static_cast<u32>(file.size()), nullptr));
    // The block holds the whole file and only the stated size is 32 bytes short, so the refusal
    // comes from checking that size against the content.
    EXPECT_FALSE(gModelAssetHandler.Relocate(place(file), static_cast<u32>(file.size()) - 32, nullptr)) << "truncated";
    void* good = place(file);
    EXPECT_TRUE(gModelAssetHandler.Relocate(good, static_cast<u32>(file.size()), nullptr));
    EXPECT_TRUE(cFileGeomRelocator::IsRelocated(good, static_cast<u32>(file.size())));
    // Delocate answers true but leaves the block relocated, so a caller cannot use it to get the
    // delivered bytes back.
    EXPECT_TRUE(gModelAssetHandler.Delocate(good, static_cast<u32>(file.size()), nullptr));
    EXPECT_TRUE(cFileGeomRelocator::IsRelocated(good, static_cast<u32>(file.size()))) << "never turned back";
}

// [SECTION] Instances

TEST_F(ModelInstances, NewInstancesTakeTheirDefaultsAndWaitForTheirFile) {
    // Without a file identifier there is nothing to wait for, so the result is null and no
    // instance is made.
    EXPECT_EQ(cModelInstanceManager::Create(nullptr, 0, eUNATTACHED, nullptr, false), nullptr);
    cModelInstanceManager::Destroy(nullptr);  // ignored
    cModelInstance* a = Make("crate.rpm");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->mLocator.GetAxisX().x == 1.0f && a->mLocator.GetAxisW().x == 0.0f);
    EXPECT_EQ(a->mTimeline, Morwel::Clocks::eTIMELINE_INGAME);
    EXPECT_EQ(a->mRGBA, 0x80808080u);
    EXPECT_EQ(a->mLightingType, eNONE);
    EXPECT_EQ(a->mShadowType, eNOSHADOW);
    EXPECT_EQ(a->mCellIndex, -1);
    EXPECT_FLOAT_EQ(a->mShadowLevel, 1.0f);
    // A new instance has its update flag raised and all 64 bits of the mask's first word set, the
    // state it keeps until a cell mask is supplied.
    EXPECT_TRUE(a->mCellMaskUpdateRequired);
    EXPECT_EQ(a->mLastKnownCellMask.v[0], ~u64{0});
    EXPECT_EQ(a->mLightSet, static_cast<u32>(cLight::LIGHTSET_GLOBAL));
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_FALSE(a->IsRenderReady());
    // The identifier is hashed from the name and from "Zeph3", the type under which the model
    // handler is registered. Deliver builds its identifier the same way, and equal hashes let a
    // file find its instances.
    cRillFileIdentifier crate;
    crate.SetFileName("crate.rpm", "Zeph3");
    EXPECT_EQ(a->mFileID.mNameHash, crate.mNameHash);
    EXPECT_EQ(a->mFileID.mExtHash, crate.mExtHash);
    cModelInstance* b = Make("barrel.rpm");
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpInstances, b) << "new instances go to the head";
    EXPECT_EQ(b->mpNext, a);
    EXPECT_EQ(a->mpPrev, b);

    // Attached to the ground: no cell search, never culled.
    cModelInstance* c = made.emplace_back(cModelInstanceManager::CreateFromFileName("post.rpm", 0, eATTACH_XZ, nullptr, false));
    EXPECT_FALSE(c->mCellMaskUpdateRequired);
    EXPECT_EQ(c->mDisableCullingFlag, 1u);
    // A name of 65 characters is refused with null, which leaves nothing to record in made.
    EXPECT_EQ(cModelInstanceManager::CreateFromFileName(std::string(65, 'x').c_str(), 0, eUNATTACHED, nullptr, false), nullptr);

    ModelFileDesc lit = Testing::OneQuadModel("oak");
    lit.flags = 1;
    // Type 2 leads to both the PROP light set and the PROPS layer group checked below, while flag
    // 1 turns the lighting on.
    lit.type = 2;
    Deliver("crate.rpm", lit);
    EXPECT_TRUE(a->IsLoaded());
    // Loaded and ready are separate states: delivery makes IsLoaded true at once, but
    // IsRenderReady has to wait until the materials are prepared.
    EXPECT_FALSE(a->IsRenderReady()) << "preparing";
    PrepareAll();
    EXPECT_TRUE(a->IsRenderReady());
    EXPECT_EQ(a->mLightingType, eLIT) << "the file's lit flag";
    EXPECT_EQ(a->mLightSet, static_cast<u32>(cLight::LIGHTSET_PROP));
    EXPECT_STREQ(a->mModel.pContextName, "PROPS");
    // The file was delivered as crate.rpm, so an instance waiting for barrel.rpm is not touched.
    EXPECT_FALSE(b->IsLoaded());
}

TEST_F(ModelInstances, LightingFollowsTheFileUnlessFlatWasAsked) {
    cModelInstance* flat = Make("a.rpm");
    cModelInstance* plain = Make("b.rpm");
    cModelInstance* custom = Make("c.rpm");
    // Flat is requested before the file arrives and must survive its arrival: a.rpm carries the
    // lit flag, yet the instance stays flat.
    cModelInstanceManager::SetLightingType(flat, eFLAT);
    cModelInstanceManager::SetLightingType(plain, eLIT);
    EXPECT_EQ(plain->mLightingType, eNONE) << "only flat is stored";
    // A custom set replaces the one chosen from the file's type but is still extended. Type 4
    // gives PEOPLE and CREATURE by default, while this instance ends with CREATURE and TARGET.
    custom->mCustomLightSet = cLight::LIGHTSET_CREATURE;
    ModelFileDesc character = Testing::OneQuadModel("skin");
    character.type = 4;
    character.flags = 1;
    Deliver("a.rpm", character);
    // Deliver builds new bytes on each call, so changing the description here does not affect
    // a.rpm. The next two files have no lit flag.
    character.flags = 0;
    Deliver("b.rpm", character);
    Deliver("c.rpm", character);
    EXPECT_EQ(flat->mLightingType, eFLAT);
    EXPECT_EQ(plain->mLightingType, eNONE);
    EXPECT_EQ(plain->mLightSet, static_cast<u32>(cLight::LIGHTSET_PEOPLE | cLight::LIGHTSET_CREATURE));
    EXPECT_EQ(custom->mLightSet, static_cast<u32>(cLight::LIGHTSET_CREATURE | cLight::LIGHTSET_TARGET));
}

TEST_F(ModelInstances, HidingMovesBetweenTheListsAndLocatorsFlagOnlyRealMoves) {
    cModelInstance* a = Make("a.rpm");
    cModelInstance* b = Make("b.rpm");
    cModelInstanceManager::SetHiddenFlag(a, 1);
    EXPECT_TRUE(Hidden(a));
    EXPECT_FALSE(Shown(a));
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpInstances, b);
    EXPECT_EQ(b->mpNext, nullptr);
    // 0x10001 and the stored 1 agree in their low 16 bits, so this counts as no change and the
    // instance is not linked a second time.
    cModelInstanceManager::SetHiddenFlag(a, 0x10001);  // the low 16 bits are the same
    EXPECT_TRUE(Hidden(a));
    cModelInstanceManager::SetHiddenFlag(a, 0);
    EXPECT_TRUE(Shown(a));
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpHiddenInstances, nullptr);

    // Supplying a mask clears the update flag, which gives the two moves below a known starting
    // point.
    cModelInstanceManager::SetCellMask(a, Visibility::CellMask{{1, 0}});
    EXPECT_FALSE(a->mCellMaskUpdateRequired);
    cMatrix nudged;
    nudged.BuildTranslation(cVector(0.003f, 0.0f, 0.0f));  // 0.000009 squared
    // The move is stored although it is too small to raise the flag. The limit on the squared
    // distance lies between 0.000009, which passes unnoticed here, and 0.000016, which does not.
    cModelInstanceManager::SetLocator(a, nudged);
    EXPECT_FALSE(a->mCellMaskUpdateRequired);
    EXPECT_FLOAT_EQ(a->mLocator.GetAxisW().x, 0.003f);
    nudged.BuildTranslation(cVector(0.007f, 0.0f, 0.0f));  // 0.000016 from the last
    cModelInstanceManager::SetLocator(a, nudged);
    EXPECT_TRUE(a->mCellMaskUpdateRequired);

    // Unlinking has to mend both directions: a must be the head and must not keep a back pointer
    // to the destroyed neighbour.
    Forget(b);
    EXPECT_EQ(cModelInstanceManager::mSingleton.mpInstances, a);
    EXPECT_EQ(a->mpPrev, nullptr);
}

TEST_F(ModelInstances, FadeCopiesAreBuiltWhenTheFileIsThere) {
    cModelInstance* early = Make("a.rpm");
    cModelInstanceManager::SetFadeEnable(early, true);
    ASSERT_NE(early->mpFadeModel, nullptr);
    // The fade copy exists before the file does, but only as an empty object. Its address is kept
    // to show that neither the second call nor the delivery replaces it.
    cModelRender* fade = early->mpFadeModel;
    cModelInstanceManager::SetFadeEnable(early, true);
    EXPECT_EQ(early->mpFadeModel, fade) << "enabling again does nothing";
    EXPECT_FALSE(fade->loaded);
    Deliver("a.rpm", Testing::OneQuadModel("glass"));
    EXPECT_TRUE(fade->loaded_ok) << "built when the file arrived";
    EXPECT_EQ(fade->type, cModelRender::eTYPE_FADE);
    EXPECT_STREQ(fade->pContextName, "FADE");

    // The registry already holds a.rpm, so the instance is loaded during creation, without another
    // delivery.
    cModelInstance* late = Make("a.rpm");
    EXPECT_TRUE(late->IsLoaded()) << "the file was already there";
    cModelInstanceManager::SetFadeEnable(late, true);
    ASSERT_NE(late->mpFadeModel, nullptr);
    EXPECT_TRUE(late->mpFadeModel->loaded_ok) << "built at once";
    // Preparation finishes first, so the copy is off the preparing list by the time fading is
    // disabled and the copy is dropped.
    PrepareAll();
    cModelInstanceManager::SetFadeEnable(late, false);
    EXPECT_EQ(late->mpFadeModel, nullptr);
}

TEST_F(ModelInstances, ProjectedShadowsOwnOnePrepassEach) {
    cModelInstance* a = Make("a.rpm");
    cModelInstance* b = Make("b.rpm");
    cModelInstanceManager::SetShadowType(a, ePROJECTED);
    // The handles are remembered because a repeated request for the same shadow type must keep
    // them and not create a second set.
    const s32 texture = a->mShadowPrepassTexture;
    const s16 material = a->mShadowPrepassMaterial;
    ASSERT_NE(texture, 0);
    cModelInstanceManager::SetShadowType(a, ePROJECTED);
    EXPECT_EQ(a->mShadowPrepassTexture, texture) << "created once";
    EXPECT_EQ(a->mShadowPrepassMaterial, material);
    const EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rstate.alpha_mode(), 3u);
    EXPECT_EQ(m->rstate.frame_mask(), 0xFF000000u);
    EXPECT_EQ(m->texture_list[0].not_wrapping_u(), 1u);
    EXPECT_NE(a->mShadowPrepassResolveMaterial, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    // In submission order: each caster's image is copied out right after its own silhouette.
    EXPECT_EQ(m->sort_type(), 1u);
    ASSERT_NE(EngineMaterialManager::MaterialGetFromId(a->mShadowPrepassResolveMaterial), nullptr);
    EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(a->mShadowPrepassResolveMaterial)->sort_type(), 1u);
    cModelInstanceManager::SetShadowType(b, ePROJECTED);
    EXPECT_NE(b->mShadowPrepassTexture, texture) << "a texture of its own";
    // Named by a counter the whole process shares: the two newest names are consecutive.
    auto named = [](u32 n) {
        char name[32];
        std::snprintf(name, sizeof name, "ShadowPrepass0x%x", n);
        return EngineTextureManager::TextureGetFromName(name, false) != nullptr;
    };
    // The counter is shared by the process, so the numbers depend on which tests ran earlier. The
    // scan finds the highest name in use instead of expecting fixed numbers; the two casters here
    // then account for newest and newest - 1.
    u32 newest = 0;
    for (u32 n = 1; n < 4096; ++n) {
        if (named(n)) newest = n;
    }
    // This also protects the subtraction below: newest is unsigned, and 0 - 1 would wrap to a huge
    // number.
    ASSERT_GE(newest, 2u) << "named by a counter";
    EXPECT_TRUE(named(newest - 1));
    // Leaving the projected type gives up the prepass, and the material handle goes back to the
    // invalid value so that nothing can draw with the old one.
    cModelInstanceManager::SetShadowType(a, eBLOB);
    EXPECT_FALSE(a->mShadowPrepass);
    EXPECT_EQ(a->mShadowType, eBLOB);
    EXPECT_EQ(a->mShadowPrepassMaterial, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
}

TEST_F(ModelInstances, RelocationRebuildsWithoutCuttingThePreparingList) {
    ModelFileDesc many = Testing::OneQuadModel("brick");
    // Six materials and a single ContinuePrepare leave five to do, so the relocation hits a model
    // in the middle of its preparation.
    many.materials.assign(6, Testing::ModelMaterialDesc{});
    cModelInstance* first = Make("a.rpm");
    cModelInstance* second = Make("b.rpm");
    Deliver("a.rpm", many);
    Deliver("b.rpm", many);
    // The models wait in the order of their delivery, linked through mNextPreparing.
    EXPECT_EQ(cModelRender::first_preparing_model, &first->mModel);
    EXPECT_EQ(first->mModel.mNextPreparing, &second->mModel);
    first->mModel.ContinuePrepare();
    // The handle is copied now because the rebuild replaces the table it stands in.
    const u16 prepared = first->mModel.groper[0];

    // The same file at another address.
    const std::vector<u8> bytes = Testing::ModelFileWriter::Build(many);
    void* copy = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "copy", 0, 32, 0);
    std::memcpy(copy, bytes.data(), bytes.size());
    // OnRelocate expects a block whose offsets are already turned into pointers, since a build
    // from an unrelocated block is refused.
    ASSERT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(copy, static_cast<s32>(bytes.size()), 0, false));
    first->OnRelocate(copy, static_cast<u32>(bytes.size()), nullptr);
    // The active flags are packed 32 to a word: handle 37, for example, is bit 5 of word 1. A
    // cleared bit means the slot was released and not leaked by the rebuild.
    EXPECT_EQ((GROPERS::mMaterialActiveFlags[prepared >> 5] >> (prepared & 31)) & 1u, 0u) << "the old build was cleaned";
    EXPECT_EQ(first->mModel.header, copy);
    // Both still wait, the second first now.
    EXPECT_EQ(cModelRender::first_preparing_model, &second->mModel);
    EXPECT_EQ(second->mModel.mNextPreparing, &first->mModel);
    PrepareAll();
    EXPECT_TRUE(first->IsRenderReady());
    EXPECT_TRUE(second->IsRenderReady());
}

TEST_F(ModelInstances, IdentityAndLayerChangesRebuildTheModel) {
    cModelInstance* a = Make("a.rpm", "WORLD");
    Deliver("a.rpm", Testing::OneQuadModel("tile"));
    PrepareAll();
    int identity = 0;
    cModelInstanceManager::SetInstanceID(a, &identity);
    // The pointer itself is stored, not the value it points to, and the model is still built after
    // the change.
    EXPECT_EQ(a->mModel.mapInstanceID, &identity);
    EXPECT_TRUE(a->mModel.loaded_ok);
    // A group name that is not known rejects the whole call, so the layer keeps its old value of 0
    // too.
    cModelInstanceManager::SetBaseLayer(a, "NO_SUCH_GROUP", 4);
    EXPECT_EQ(a->mModel.base_layer, 0) << "unknown group: nothing";
    cModelInstanceManager::SetBaseLayer(a, "PROPS", 4);
    EXPECT_EQ(a->mModel.base_layer, 4);
    // base_layer changes at once, but the registered materials take their group and layer when
    // they are prepared, so they can be checked only after this.
    PrepareAll();
    EXPECT_STREQ(GROPERS::mMaterials[a->mModel.groper[0]].mpGroupName, "PROPS");
    EXPECT_EQ(GROPERS::mMaterials[a->mModel.groper[0]].mLayer, 4);
}

TEST_F(ModelInstances, ThePoolHolds430AndTheHeapTakesTheRest) {
    const u32 live = cModelInstanceManager::LiveInstances();
    // One more than the pool holds: the first 430 fill its slots and the last has to come from the
    // heap. All share one file name, which shows that instances are not merged by name.
    for (u32 i = 0; i < cModelInstanceManager::kSlots + 1; ++i) {
        made.push_back(cModelInstanceManager::CreateFromFileName("many.rpm", 0, eUNATTACHED, nullptr, false));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    // The live count covers pool and heap instances alike, measured from the value before the loop
    // so that instances made elsewhere do not matter.
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), live + 431);
    const cSlotAllocator& pool = cModelInstanceManager::mSingleton.mInstanceAllocator;
    EXPECT_EQ(pool.mSlotUsedCount, 430);
    EXPECT_EQ(pool.mAllocCount, 1);
    // The overflow instance lies outside the pool's memory, and Owns is how the two kinds are told
    // apart. TearDown gives both to the same Destroy.
    EXPECT_FALSE(pool.Owns(made.back()));
}

}  // namespace
