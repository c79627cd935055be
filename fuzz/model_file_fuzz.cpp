// Model files of any shape: the input after its option byte is copied into a block of exactly its size on
// a 32-byte boundary of console memory (the heap poisons what follows it), relocated, built into a model
// (a fade copy or unsorted on request), prepared to the end, drawn by every draw variant into a frame,
// and cleaned. After each input no model may wait for preparation and no animated material may stay
// registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Gropers/Gropers.h"
#include "Models/FileGeom.h"
#include "Models/cModelRender.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "cCamera.h"
#include "cFogMapRender.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/render_framework_harness.h"

namespace {

void Quiet(void*, const char*) {}

bool AnyMaterialRegistered() {
    for (u32 word = 0; word < GROPERS::kMaterialWords; ++word) {
        if (GROPERS::mMaterialActiveFlags[word] != 0) {
            return true;
        }
    }
    return false;
}

void DrawEverything(cModelRender& model, std::uint8_t options) {
    cMatrix I;
    I.BuildIdentity();
    cMatrix cull;
    cull.BuildScale(0.1f);
    RenderRegionManager::SetCulling_Params(RenderRegionManager::active_RenderRegion, cull, cull, cull, nullptr);
    cCamera camera;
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
    for (int i = 0; i < 64; ++i) {
        weights[i] = (i & 1) != 0 ? 0.5f : 0.0f;
    }
    const cMatrix groups[8] = {I, I, I, I, I, I, I, I};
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static Testing::RenderFrameworkHarness* harness = new Testing::RenderFrameworkHarness();
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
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
    model.Clean();
    if (!cModelRender::IsPrepareComplete() || AnyMaterialRegistered()) {
        std::abort();
    }
    heap->Free(block, length);
    return 0;
}
