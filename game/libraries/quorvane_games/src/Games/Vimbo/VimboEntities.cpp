/*
 * Looks up one plug-in on an entity by kind and passes a single call on to it, so that game code
 * needs no plug-in handling of its own. The lookups share one template that turns a null entity,
 * an absent plug-in or one of another type into a null pointer, which the callers test before use.
 * Nothing is cached, so each lookup asks gHybridManager again. The two effect setters instead take
 * a pointer that the caller got earlier, for instance from Effect.
 */
#include "Games/Vimbo/VimboEntities.h"

#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/rfw/PluginBrisa.h"

namespace {

// The type ID is compared before the static_cast, since the cast itself checks nothing at run
// time. The index picks among several plug-ins of the same kind.
template <typename T>
T* Plugin(Hybrid* entity, u32 kind, u32 index = 0) {
    HybridPlugin* plugin = entity != nullptr ? gHybridManager.GetpPluginIndexed(entity, kind, index) : nullptr;
    return plugin != nullptr && plugin->GetTypeID() == T::mBaseID ? static_cast<T*>(plugin) : nullptr;
}

}  // namespace

namespace VimboEntities {

PluginBrisa* Effect(Hybrid* entity) { return Plugin<PluginBrisa>(entity, ePLUGIN_BRISA); }

bool HasSkinnedModel(Hybrid* entity) { return Plugin<PluginRenderSkinned>(entity, ePLUGIN_RENDER_SKINNED) != nullptr; }

bool BoneMatrix(Hybrid* entity, const char* bone, cMatrix& out) {
    const PluginAnimate* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE);
    if (animate == nullptr) {
        return false;
    }
    animate->GetRootToBoneMatrixByName(bone, out);
    // True says only that an animate plug-in was there; whether the bone name was found is not
    // reported.
    return true;
}

void PlayModelAnimation(Hybrid* entity, const char* name) {
    if (PluginAnimate* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE)) {
        animate->StartAnimationByName(name, false, false, Callback0<void>());
    }
}

void StopModelAnimation(Hybrid* entity) {
    if (PluginAnimate* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE)) {
        animate->Stop();
    }
}

bool IsModelAnimating(Hybrid* entity) {
    const PluginAnimate* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE);
    // A missing plug-in counts as not animating, so code that waits for an animation to end does
    // not hang on such an entity.
    return animate != nullptr && !animate->IsAnimationComplete();
}

void SetModelAnimSpeed(Hybrid* entity, f32 speed) {
    if (PluginAnimate* animate = Plugin<PluginAnimate>(entity, ePLUGIN_ANIMATE)) {
        animate->SetAnimSpeed(speed);
    }
}

void SetModelHidden(Hybrid* entity, bool hidden) {
    if (PluginRenderSkinned* skinned = Plugin<PluginRenderSkinned>(entity, ePLUGIN_RENDER_SKINNED)) {
        skinned->SetHiddenFlag(hidden);
    }
}

bool IsModelHidden(Hybrid* entity) {
    const PluginRenderSkinned* skinned = Plugin<PluginRenderSkinned>(entity, ePLUGIN_RENDER_SKINNED);
    return skinned != nullptr && skinned->IsHidden();
}

void SetGroper(Hybrid* entity, u32 index, const char* variable, u32 value) {
    if (PluginGroper* groper = Plugin<PluginGroper>(entity, ePLUGIN_GROPER, index)) {
        groper->SetVarName(variable, entity);
        groper->SetValue(value);
    }
}

void PlaceEffect(PluginBrisa* effect, const cMatrix& transform) {
    if (effect == nullptr) {
        return;
    }
    effect->GetLocatorMatrix() = transform;
    // The first particle locator gets the same transform at once, together with the game clock of
    // the active timeline.
    if (cParticleLocator* locator = effect->GetParticleLocator(0)) {
        locator->Update(transform, Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
    }
}

void SetEffectOn(PluginBrisa* effect, bool on) {
    if (effect != nullptr) {
        on ? effect->TurnOn() : effect->TurnOff();
    }
}

}  // namespace VimboEntities
