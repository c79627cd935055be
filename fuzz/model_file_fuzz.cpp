// Model files of any shape: the input after its option byte is copied into a block of exactly its size on
// a 32-byte boundary of console memory (the heap poisons what follows it), relocated, built into a model
// (a fade copy or unsorted on request), prepared to the end, drawn by every draw variant into a frame,
// and cleaned. Then the same block becomes a skin's model file: the skin is bound to a pose named by the
// file's own bones (and one name more), drawn by the skin module with the shadow type the options give,
// and its palettes are built at every level of detail and past the last, and its rigid matrices. After
// each input no model may wait for preparation and no animated material may stay registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/PlatformTrace.h"
#include "Gropers/Gropers.h"
#include "Models/FileGeom.h"
#include "Models/cModelRender.h"
#include "Models/cModelSkinManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "Rill/RillAssetManager.h"
#include "Vodez/Vodez.h"
#include "cCamera.h"
#include "cFogMapRender.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/render_framework_harness.h"

namespace {

// Feeds one fuzz input through two users of the same memory block in turn: a standalone
// cModelRender, then a skin that gets the block through the asset manager. The entry point peels
// off the option byte, relocates the file and draws the model inside a harness frame. It cleans
// that model before SkinEverything takes the block over. The harness, the material flags and the
// preparation state outlive an input, so each run has to undo what it registered before the
// closing check.
void Quiet(void*, const char*) {}

// Each word packs many flags, so one nonzero word is enough to show that a material is still
// registered.
bool AnyMaterialRegistered() {
    for (u32 word = 0; word < GROPERS::kMaterialWords; ++word) {
        if (GROPERS::mMaterialActiveFlags[word] != 0) {
            return true;
        }
    }
    return false;
}

// Issues the draws one after another with identity placement, so it has to be called from within a
// harness frame. Some variants are also given null lights or fog, to take the paths without them.
void DrawEverything(cModelRender& model, std::uint8_t options) {
    cMatrix I;
    I.BuildIdentity();
    cMatrix cull;
    cull.BuildScale(0.1f);
    RenderRegionManager::SetCulling_Params(RenderRegionManager::active_RenderRegion, cull, cull, cull, nullptr);
    cCamera camera;
    // Option bit 0x20 puts the camera at the origin, where the model itself is drawn; otherwise it
    // stands 7 units back along z.
    camera.mPos = cVector(0.0f, 0.0f, (options & 0x20) != 0 ? 0.0f : -7.0f);
    camera.mLodScale2 = 2.56f;
    camera.mLodOffset = 0.0f;
    camera.mLodIndexMin = (options >> 6) & 1;
    cSceneLights lights;
    lights.m_NumDirectionalLights = 1;
    Fogmap fog{};
    fog.projection = I;
    fog.rgba = 0x80FFFFFFu;
    const cBound clip = {cVector(-1, -1, -1), cVector(1, 1, 1)};
    cMatrix* palette = reinterpret_cast<cMatrix*>(Scene::Add_Matrix(I));
    float weights[64];
    // Odd weights are 0.5 and even ones 0, so both active and idle blend shapes are met.
    for (int i = 0; i < 64; ++i) {
        weights[i] = (i & 1) != 0 ? 0.5f : 0.0f;
    }
    const cMatrix groups[8] = {I, I, I, I, I, I, I, I};
    // A model without a header has no group to ask, so it counts as 0 and still goes through the
    // rigid draws.
    const u32 count = model.header != nullptr ? static_cast<u32>(model.Group()->submodels) : 0;
    const cMatrix* Ws = count <= 8 ? groups : nullptr;  // one matrix per group; larger models skip the rigid draws
    s16 material = cModelRender::untex_image;
    const u32 flags = (options & 0x10) != 0 ? 0x200u : 0u;
    model.Render(I, I, camera, &lights, &fog, flags);
    model.Render(I, I, camera, nullptr, nullptr, flags);
    model.RenderLit(I, I, camera, lights, flags);
    model.RenderFogLit(I, I, camera, lights, fog, flags);
    model.RenderFade(I, I, camera, &lights, 0x40808080u, flags);
    model.RenderFadeFog(I, I, camera, nullptr, 0x40808080u, fog, flags);
    model.RenderLitFade(I, I, camera, lights, 0x40808080u, flags);
    model.RenderFogLitFade(I, I, camera, lights, 0x40808080u, fog, flags);
    model.RenderFlat(I, I, camera, 0xFF00FF00u, flags);
    if (Ws != nullptr) {
        model.RenderRigidAnimation(I, camera, Ws, &lights, flags);
        model.RenderLitRigidAnimation(I, camera, Ws, lights, flags);
        model.RenderFogRigidAnimation(I, camera, Ws, nullptr, fog, flags);
        model.RenderFogLitRigidAnimation(I, camera, Ws, lights, fog, flags);
        model.RenderSilhouetteRigidAnimation(I, &camera, material, Ws, 0);
    }
    for (u32 level = 0; level < 2; ++level) {
        model.RenderSkin(I, I, level, &lights, palette, weights, clip, 0);
        model.RenderLitSkin(I, I, level, lights, palette, weights, clip, 0);
        model.RenderLitFadeSkin(I, I, level, lights, 0x40808080u, palette, weights, clip, 0);
        model.RenderFogLitSkin(I, I, level, lights, fog, palette, weights, clip, 0);
        model.RenderFlatSkin(I, I, level, 0xFF00FF00u, palette, weights, clip, 0);
    }
    model.RenderSilhouette(I, I, material, 0x80808080u, 0, flags);
    model.RenderSilhouetteSkin(I, I, material, 0, palette, weights, &clip, 0);
    model.RenderShadow(I, I, I, material, clip, 0x80808080u);
    model.RenderWorldVerticalShadow(I, I, clip, material, 0x80808080u);
}

// Gives each bone index its own turn and offset: bone 4 is turned by 0.4 and placed at (1, 1, -2).
cMatrix PoseBone(u32 i) {
    cMatrix m;
    m.BuildRotateY(0.1f * static_cast<float>(i));
    m.wa = cVector(0.25f * static_cast<float>(i), 1.0f, -0.5f * static_cast<float>(i), 1.0f);
    return m;
}

// Creates the skin, loads its file, publishes a pose and blend weights, binds the skin to them,
// finishes preparation and only then opens a frame. If the skin can't be created it returns before
// anything else is set up.
void SkinEverything(Testing::RenderFrameworkHarness& harness, std::uint8_t* block, u32 length, std::uint8_t options) {
    cRillFileIdentifier id;
    id.SetFileName("fuzz_skin", "Zeph3");
    // The skin is created under the same name hash that the asset is loaded with, which ties the
    // two together.
    const u32 words[2] = {id.mNameHash, 0};
    cModelSkin* skin = cModelSkinManager::Create(reinterpret_cast<const ResourceIdentifier*>(words), 0);
    if (skin == nullptr) {
        return;
    }
    gRillAssetManager.AssetLoad(block, length, &id);
    std::vector<const char*> names;
    if (const SBoneMapping* map = skin->BoneMap()) {
        const BigPtr32<const char>* boneNames = map->ppBoneNames.Get();
        for (u32 i = 0; boneNames != nullptr && i < map->realBones; ++i) {
            const char* name = boneNames[i].Get();
            // The names go on as C strings, so a missing one is replaced by a word instead of a
            // null pointer.
            names.push_back(name != nullptr ? name : "NONE");
        }
    }
    // Keeps the array from being empty when the file has no bone map; a file with two bones gives
    // three names.
    names.push_back("ROOT");
    const cTime zero(0);
    cVodezWriter* bones = VODEZ::WriterCreate(nullptr, "FuzzSkin", "POSE", "cSkinBones", zero, 0, 1, 1);
    VODEZ::WriterDefineArray(bones, "BONES", static_cast<u32>(names.size()), "cMatrix", names.data());
    const char* weightNames[] = {"W0", "W1", "W2", "W3"};
    cVodezWriter* weights = VODEZ::WriterCreate(nullptr, "FuzzSkin", "BLENDS", "cSkinBlendShapes", zero, 0, 1, 1);
    VODEZ::WriterDefineArray(weights, "WEIGHTS", 4, "FP32", weightNames);
    static cSkinBones pose;
    std::memset(&pose, 0, sizeof pose);
    // A count past the pose's 128 bones is read as 128.
    pose.mCount = (options & 0x80) != 0 ? 200u : static_cast<u32>(names.size());
    pose.mOrigin = PoseBone(0);
    // All the bones are filled, whatever mCount says, so an index beyond the named bones still
    // reads a proper matrix.
    for (u32 i = 0; i < cSkinBones::kMaxBones; ++i) {
        pose.mBones[i] = PoseBone(i);
    }
    const cTime now = Morwel::Clocks::m_GameRenderClock[0];
    VODEZ::WriterUpdateForTeleport(bones, &pose, now);
    cSkinBlendShapes blend{};
    blend.mCount = 4;
    blend.mWeights[1] = 0.5f;
    VODEZ::WriterUpdateForTeleport(weights, &blend, now);
    cModelSkinManager::SetNode(skin, "FuzzSkin", "POSE", "BLENDS", zero);
    // Three bits give 0 to 7 and the remainder folds 7 back to 0, keeping the cast within seven
    // values. Options 0x8D give 3.
    cModelSkinManager::SetShadowType(skin, static_cast<cModelSkinManager::eShadowType>(((options >> 2) & 7) % 7));
    // The limit keeps a preparation that never completes from hanging the run.
    for (int i = 0; i < 100000 && !cModelRender::IsPrepareComplete(); ++i) {
        cModelRender::Update();
    }
    harness.Frame([&] {
        if (!skin->Update(&skin->mCurrBlends, &skin->mCurrAnimBlends, true, true, now)) {
            // Leaves only the lambda; the teardown after the frame still runs.
            return;
        }
        cMatrix view;
        view.BuildTranslation(cVector(0.0f, 0.0f, 7.0f));
        cMatrix shadow;
        shadow.BuildScale(0.1f);
        const cMatrix xform = skin->Group()->model_xform.Get();
        for (u32 lod = 0; lod < 5; ++lod) {
            Scene::BonePalettes palettes;
            skin->BuildBoneMatrices(skin->mpCurrBones, skin->BoneMap(), xform, lod, &palettes, view, shadow);
        }
        static cMatrix rigid[cModelSkinBase::kMaxRigid];
        skin->BuildRigidMatrices(skin->mpCurrBones, skin->BoneMap(), rigid);
    });
    harness.Frames().ClearEvents();
    // The skin goes first, while the writers it was bound to and its file still exist.
    cModelSkinManager::Destroy(skin);
    VODEZ::WriterDestroy(bones, zero);
    VODEZ::WriterDestroy(weights, zero);
    gRillAssetManager.AssetUnLoad(block, length, &id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static Testing::RenderFrameworkHarness* harness = new Testing::RenderFrameworkHarness();
    // A lone option byte is accepted and stands for an empty model file.
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
    // Bits are shared between uses: bits 2 and 3 feed both Init and the shadow type, and bit 4
    // both the shadow type and the draw flags.
    const std::uint8_t options = data[0];
    ++data;
    --size;
    Zeph::Allocator::ITaggedAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
    const u32 length = static_cast<u32>(size);
    auto* block = static_cast<std::uint8_t*>(heap->Alloc(length != 0 ? length : 1, "model_file_fuzz", 0, 32, 0));
    if (block == nullptr) {
        return 0;
    }
    std::memcpy(block, data, size);
    // Works on the block itself, and SkinEverything later receives this same block, not a fresh
    // copy of the input.
    cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(length), 0, false);
    cModelRender model;
    model.Init("fuzz", nullptr, (options >> 2) & 3, (options & 1) != 0 ? cModelRender::eTYPE_FADE : cModelRender::eTYPE_NORMAL,
               false, (options & 2) != 0);
    model.BuildModel(block, length, nullptr);
    for (int i = 0; i < 100000 && !model.ContinuePrepare(); ++i) {
    }
    cModelRender::Update();
    harness->Frame([&] { DrawEverything(model, options); });
    harness->Frames().ClearEvents();
    // Has to come before the skin takes the block, so that two models don't hold it at once.
    model.Clean();
    SkinEverything(*harness, block, length, options);
    // Checked after both models are gone, so anything left over was leaked by this input; aborting
    // makes the fuzzer report it.
    if (!cModelRender::IsPrepareComplete() || AnyMaterialRegistered()) {
        std::abort();
    }
    heap->Free(block, length);
    return 0;
}
