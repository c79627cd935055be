/*
 * Gathers pointers to the renderer's module objects in one fixed table and hands out a reference
 * to it. It takes addresses only, so asking for the table calls no module.
 */
#include "RenderFrameWorkSetUp.h"

#include "Brisa/cBrisaModule.h"
#include "Gropers/cGroperModule.h"
#include "LoadingScreen/cStartScreen.h"
#include "Models/cModelAssetManager.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "ShadowRender.h"
#include "Visibility/Visibility.h"
#include "Vodez/VodezModule.h"
#include "cBloomRender.h"
#include "cDofRender.h"
#include "cFadeRender.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cMotionBlurRenderCG.h"

const std::array<iModule*, kRenderFrameWorkModuleCount>& RenderFrameWorkModules() {
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // entries must match kRenderFrameWorkModuleCount: one too many fails to compile, one too few
    // leaves a null pointer.
    static const std::array<iModule*, kRenderFrameWorkModuleCount> modules = {
        &gBloomRender,
        &cFadeRender::mSingleton,
        &cFogMapRender::mSingleton,
        &cLights::Singleton,
        &ShadowRender::mSingleton,
        &gGroperModule,
        &gDofRender,
        &gMotionBlurRenderCG,
        &cBrisaModule::mSingleton,
        &gModelAssetManager,
        &cModelInstanceManager::mSingleton,
        &cModelPropManager::mSingleton,
        &cModelSkinManager::mSingleton,
        &gVodezModule,
        &gStartScreenModule,
        &Visibility::VisibilityModule::msSingleton,
    };
    return modules;
}
