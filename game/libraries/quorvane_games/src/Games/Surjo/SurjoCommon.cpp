/*
 * Changes an entity through its plug-ins: the model, effect, fade and variant methods ask the
 * hybrid manager for one kind of plug-in, check its type and then call it, so nothing is
 * remembered between calls. Placing a model is the exception, as it writes the entity's matrix
 * directly. Crowd reactions take another path: the reaction picks a row of a constant table, a
 * random draw picks the column, and the current game-show game plays the sound once it is
 * initialised.
 */
#include "Games/Surjo/SurjoCommon.h"

#include "DPR/GameShowManager.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/render/PluginRender.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/PluginFade.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// The entity's plug-in of the kind, when it is of class T.
template <typename T>
T* Plugin(Hybrid* entity, u32 kind) {
    HybridPlugin* plugin = entity != nullptr ? gHybridManager.GetpPlugin(entity, kind) : nullptr;
    // The type is compared first because static_cast checks nothing itself. A plug-in of another
    // type comes back as null, just like a missing one, so callers need a single test.
    return plugin != nullptr && plugin->GetTypeID() == T::mBaseID ? static_cast<T*>(plugin) : nullptr;
}

using GameShowCommon::eCrowdReaction;
// Rows are indexed by the values of SjCrowdReaction, 0 to 3, so both must keep the same order.
constexpr eCrowdReaction kCandidates[4][2] = {
    {GameShowCommon::eCR_Gasp, GameShowCommon::eCR_BigOooo},
    {GameShowCommon::eCR_Whoo, GameShowCommon::eCR_Cheer},
    {GameShowCommon::eCR_Ahh, GameShowCommon::eCR_SmallOooo},
    {GameShowCommon::eCR_Whoo, GameShowCommon::eCR_WahHay},
};

}  // namespace

void SurjoCommon::SetModelVisible(Hybrid* entity, bool visible) {
    // The two lookups are independent, so an entity with either plug-in, or with both, is handled.
    if (auto* render = Plugin<PluginRender>(entity, ePLUGIN_RENDER)) {
        render->SetHiddenFlag(!visible);
    }
    if (auto* skinned = Plugin<PluginRenderSkinned>(entity, ePLUGIN_RENDER_SKINNED)) {
        skinned->SetHiddenFlag(!visible);
    }
}

void SurjoCommon::SetModelPosition(Hybrid* entity, const cMatrix& transform) {
    if (entity != nullptr) {
        entity->mPosition = transform;
    }
}

bool SurjoCommon::EffectIsOn(Hybrid* entity) {
    const auto* effect = Plugin<PluginBrisa>(entity, ePLUGIN_BRISA);
    return effect != nullptr && effect->IsOn();
}

void SurjoCommon::SetEffectOn(Hybrid* entity, bool on) {
    if (auto* effect = Plugin<PluginBrisa>(entity, ePLUGIN_BRISA)) {
        on ? effect->TurnOn() : effect->TurnOff();
    }
}

void SurjoCommon::SetEffectPosition(Hybrid* entity, const cMatrix& transform) {
    auto* effect = Plugin<PluginBrisa>(entity, ePLUGIN_BRISA);
    if (effect == nullptr) {
        return;
    }
    // The matrix is stored even when the effect has no locator 0; only the immediate update is
    // skipped then.
    effect->GetLocatorMatrix() = transform;
    if (cParticleLocator* locator = effect->GetParticleLocator(0)) {
        locator->Update(transform, GetActiveGameClock());
    }
}

void SurjoCommon::SetModelFadeState(Hybrid* entity, bool visible, bool immediate) {
    if (auto* fade = Plugin<PluginFade>(entity, ePLUGIN_FADE)) {
        fade->SetFadeState(visible ? 0u : 1u, immediate);
    }
}

bool SurjoCommon::ModelIsFading(Hybrid* entity) {
    const auto* fade = Plugin<PluginFade>(entity, ePLUGIN_FADE);
    return fade != nullptr && fade->IsFading();
}

void SurjoCommon::SetGroperValue(Hybrid* entity, u32 value) {
    if (auto* groper = Plugin<PluginGroper>(entity, ePLUGIN_GROPER)) {
        groper->SetValue(value);
    }
}

void SurjoCommon::PlayCrowdReaction(SjCrowdReaction reaction) {
    // Keeps the row index inside the table's four rows; the enum is unsigned, so an upper bound is
    // enough.
    if (reaction > CROWD_MINOR_SUCCESS) {
        return;
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    const s32 pick = random != nullptr ? random->Rand(0, 2) : 0;
    // The column is 0 or 1 whatever Rand returns, and 0 without a random manager.
    // CROWD_MINOR_SUCCESS (row 3) with a pick of 1 gives eCR_WahHay, with any other pick eCR_Whoo.
    const eCrowdReaction chosen = kCandidates[reaction][pick == 1 ? 1 : 0];
    GameShowGame* stage = gGameShowManager.m_pGameShowGame;
    if (stage != nullptr && stage->IsInitialised()) {
        stage->PlayCrowdReaction(chosen);
    }
}

void SurjoCommon::PlayCrowdReactionMinorResult(bool success, f32 chance) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // This draw only decides whether to react; PlayCrowdReaction draws again for the sound.
    // Without a random manager nothing plays here, while a direct call still plays the first
    // sound.
    if (random != nullptr && random->FRand() < chance) {
        PlayCrowdReaction(success ? CROWD_MINOR_SUCCESS : CROWD_MINOR_FAIL);
    }
}
