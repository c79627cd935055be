#include "LoadingScreen/cStartScreen.h"

#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"

constinit cStartScreen gStartScreen;

void cStartScreen::Next() {
    if (Scene::IsRenderDone() && Scene::Begin()) {
        const s32 region = RenderRegionManager::Create("fullscreen", 0, 0, Screen::current_ScreenWidth,
                                                       Screen::current_ScreenHeight, 0x36, 0, 7, 0x30, 800, 450);
        if (region != RenderRegionManager::INVALID_RENDERREGION_HANDLE) {
            RenderRegionManager::SetActiveRenderRegion(region);
            Render();
        }
        Scene::End(false);
    }
    ++mDotCount;
}
