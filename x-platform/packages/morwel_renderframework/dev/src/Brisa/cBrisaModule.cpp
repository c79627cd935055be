/*
 * Runs the effects runtime through the module's life and through each frame. PreInit brings up the
 * runtime and the channel definitions, Init the renderer and file handlers; DeInit and PostDeInit
 * undo them in reverse. Per frame, RenderUpdate advances the effects for each view and Render
 * draws them, both picking clock and filter tag by world and slot, so a view touches only its own
 * world's effects.
 */
#include "Brisa/cBrisaModule.h"

#include "BrisaSmallAlloc.h"
#include "ParticleRender.h"
#include "Vodez/Vodez.h"
#include "cRenderFrameWork.h"

cBrisaModule cBrisaModule::mSingleton;
cBrisaVodezDefinitionManager cBrisaVodezDefinitionManager::mSingleton;

// [SECTION] Module

int cBrisaModule::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mTimeOverrideFlag = 0;
    mTime = cTime(0);
    // A failure leaves the runtime off (said once): the module runs without effects.
    cBrisaFX::Init(allocator, &gParticleRenderSC, 512, 9600, 2048);
    cBrisaVodezDefinitionManager::mSingleton.Init(allocator);
    mpAllocator = allocator;
    return MODULE_DONE;
}

int cBrisaModule::Init() {
    // The renderer is ready before the handlers can bring in files whose materials use it.
    gParticleRenderSC.Init();
    if (mpAssetLink != nullptr) {
        mpAssetLink->AddHandlers();
    }
    return MODULE_DONE;
}

int cBrisaModule::DeInit() {
    // The particle materials release their shader-core materials as their files go; the renderer's own
    // go after the last.
    if (mpAssetLink != nullptr) {
        mpAssetLink->RemoveHandlers();
    }
    gParticleRenderSC.DeInit();
    return MODULE_DONE;
}

int cBrisaModule::PostDeInit() {
    // The channel definitions go before the runtime whose locators, scalers and triggers they
    // drive.
    cBrisaVodezDefinitionManager::mSingleton.DeInit();
    cBrisaFX::DeInit();
    mpAllocator = nullptr;
    return MODULE_DONE;
}

// Each bit of the override flag stands for one world: with 0x4, world 2 gets the fixed time and
// the others keep the slot's clock. The limit of 32 keeps the shift within the flag's width.
cTime cBrisaModule::TimeFor(u32 worldIndex, u32 slot) const {
    const bool overridden = worldIndex < 32 && ((mTimeOverrideFlag >> worldIndex) & 1u) != 0;
    return overridden ? mTime : Morwel::Clocks::m_GameRenderClock[slot & 1];
}

int cBrisaModule::RenderUpdate(sRenderScene& scene, const cTime& time) {
    mpScene = &scene;
    // The count is capped so that the loop stays inside the scene's view array.
    const u32 views = scene.mViewCount < sRenderScene::kMaxViews ? scene.mViewCount : sRenderScene::kMaxViews;
    for (u32 i = 0; i < views; ++i) {
        sRenderView& view = scene.mViews[i];
        gParticleRenderSC.mpView = &view;
        for (u8 slot = 0; slot < 2; ++slot) {
            cBrisaFX::Update(TimeFor(view.mWorldIndex, slot), ConstructFilterTag(slot, static_cast<u8>(view.mWorldIndex)));
        }
    }
    // Channel definitions belong to no single world, so an override of any world puts them all on
    // the fixed time.
    cBrisaVodezDefinitionManager::mSingleton.Update(mTimeOverrideFlag != 0 ? mTime : time);
    return MODULE_DONE;
}

int cBrisaModule::Render(sRenderView& view, const cTime&) {
    // The renderer's own update is tied to views of world 0, and must come before that view's
    // effects are drawn.
    if (view.mWorldIndex == 0) {
        gParticleRenderSC.RenderUpdate();
    }
    mpView = &view;
    for (cBrisaParticleEffect* effect = cBrisaParticleEffectManager::mSingleton.mpEffects; effect != nullptr; effect = effect->mpNext) {
        for (cParticleDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
            // Cycle counts start again at 0 for each view, before either slot is drawn.
            d->mCycles = 0;
        }
    }
    gParticleRenderSC.mpView = &view;
    for (u8 slot = 0; slot < 2; ++slot) {
        cBrisaFX::Render(TimeFor(view.mWorldIndex, slot), ConstructFilterTag(slot, static_cast<u8>(view.mWorldIndex)), 0, 63);
    }
    return MODULE_DONE;
}

// Forgets the state instead of releasing it. The page list is cleared before the allocator's
// DeInit, so that call starts from an empty list. The asset link and the time override are kept;
// PreInit resets the latter.
void cBrisaModule::ResetForTests() {
    cBrisaFX::ForgetForTests();
    BrisaSmallAlloc::mpPages = nullptr;
    BrisaSmallAlloc::DeInit();
    gParticleRenderSC = cParticleRenderSC{};
    cBrisaLightEffectManager::mSingleton.mLightUpdates = 0;
    cBrisaVodezDefinitionManager::mSingleton = cBrisaVodezDefinitionManager{};
    mpAllocator = nullptr;
    mpScene = nullptr;
    mpView = nullptr;
}

// [SECTION] Render data channel glue

void cBrisaVodezDefinitionManager::Update(const cTime& time) {
    for (cBrisaVodezDefinition* d = mpDefs; d != nullptr; d = d->mpDefNext) {
        d->Update(time);
    }
}

// The watcher runs first, so the instances read their channels after it has been brought to the
// same time.
void cBrisaVodezDefinition::Update(const cTime& time) {
    if (mpWatcher != nullptr) {
        VODEZ::NodeWatcherUpdate(mpWatcher, time);
    }
    mTime = time;
    for (cBrisaVodezInstance* i = mpInstances; i != nullptr; i = i->mpNext) {
        i->Update(time);
    }
}

// Copies channel values into the effect's locator, scaler and trigger, skipping those without a
// reader. The values set before each read stand if the reader writes nothing: no movement, scale
// 0, trigger on.
void cBrisaVodezInstance::Update(const cTime& time) {
    if (mpLocatorReader != nullptr) {
        cMatrix matrix;
        matrix.BuildIdentity();
        VODEZ::ReaderUpdate(mpLocatorReader, &matrix, time);
        if (mpLocator != nullptr) {
            mpLocator->Update(matrix, time);
        }
    }
    if (mpScalerReader != nullptr) {
        float scale = 0.0f;
        VODEZ::ReaderUpdate(mpScalerReader, &scale, time);
        cBrisaFX::ScalerUpdate(mpScaler, scale, time);
    }
    if (mpTriggerReader != nullptr) {
        u32 on = 1;
        VODEZ::ReaderUpdate(mpTriggerReader, &on, time);
        cBrisaFX::TriggerUpdate(mpTrigger, on, time);
    }
}
