#include "NGC/Scene.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "NGC/RenderRegion.h"

bool Scene::init = false;
bool Scene::in_scene = false;
bool Scene::rendering_enabled = true;
bool Scene::renderdone = true;
u32 Scene::scenes_started = 0;
u32 Scene::scenes_submitted = 0;
u32 Scene::scenes_finished = 0;
u32 Scene::MaxDisplayRate = 1;
bool Scene::MaxDisplayRate_Enable = false;
eAntiAlias Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
eAntiAlias Scene::s_LastAntiAlias = ANTIALIAS_MSAA_4X;
float Scene::shaderTime = 0.0f;
u8 Scene::LayerRemap[144] = {};
u32 Scene::LayerRemapSize = 144;

bool Scene::Begin() {
    if (in_scene) {
        return false;
    }
    in_scene = true;
    WaitRender(false);
    if (!rendering_enabled) {
        in_scene = false;
        return false;
    }
    RenderRegionManager::RenderRegions_InUseMask = 0;
    RenderRegionManager::RenderRegions_In_Scene = 0;
    for (u32 i = 0; i < 144; ++i) {
        LayerRemap[i] = static_cast<u8>(i);
    }
    return true;
}

void Scene::End(bool wait) {
    if (!in_scene) {
        PlatformTrace("Scene::End - called without a preceeding Scene::Begin\n");
    }
    ++scenes_submitted;
    ++scenes_started;
    // Without a graphics processor the queued frame is drawn and shown at once.
    scenes_finished = scenes_submitted;
    renderdone = true;
    if (wait) {
        WaitRender(true);
    }
    in_scene = false;
}

void Scene::WaitRender(bool) { renderdone = true; }

void Scene::SetMaxDisplayRate(bool enable, s32 rate) {
    MaxDisplayRate_Enable = enable;
    MaxDisplayRate = static_cast<u32>(rate);
}

void Scene::AddResolvePrimitive(s16 material) {
    if (!in_scene) {
        PlatformTrace("Scene::AddResolvePrimitive - WARNING material %d outside a frame\n", material);
    }
}

void Scene::SetLayerRemapTable(const s8* table, u32 count) {
    if (table == nullptr) {
        return;
    }
    if (count > 144) {
        PlatformTrace("Scene::SetLayerRemapTable - WARNING %u layers, only 144 kept\n", count);
        count = 144;
    }
    std::memcpy(LayerRemap, table, count);
    LayerRemapSize = count;
}

void Scene::ResetForTests() {
    in_scene = false;
    rendering_enabled = true;
    renderdone = true;
    scenes_started = 0;
    scenes_submitted = 0;
    scenes_finished = 0;
    MaxDisplayRate = 1;
    MaxDisplayRate_Enable = false;
    s_AntiAlias = ANTIALIAS_MSAA_4X;
    s_LastAntiAlias = ANTIALIAS_MSAA_4X;
    shaderTime = 0.0f;
    LayerRemapSize = 144;
    RenderRegionManager::RenderRegions_InUseMask = 0;
    RenderRegionManager::RenderRegions_In_Scene = 0;
    RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
}
