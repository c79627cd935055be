#pragma once
// Small helpers of the game-show stage over entities and their plugins.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/rfw/PluginBrisa.h"

namespace GameShowUtils {

// The active timeline's game time: the stamp of every locator placed by the show.
inline const cTime& Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// The bound entity when it is of type T, else null.
template <typename T>
T* EntityAs(const HybridRef& ref) {
    Hybrid* entity = ref.GetpHybrid();
    return entity != nullptr && entity->mTypeID == T::mBaseID ? static_cast<T*>(entity) : nullptr;
}

template <typename P>
P* PluginOf(const Hybrid* entity, u32 kind) {
    return entity != nullptr ? static_cast<P*>(gHybridManager.GetpPlugin(entity, kind)) : nullptr;
}

inline PluginAnimate* AnimateOf(const HybridRef& ref) { return PluginOf<PluginAnimate>(ref.GetpHybrid(), ePLUGIN_ANIMATE); }

// Places an effect that its owner positions (its mUpdatePosition clear): the matrix is stored and, when
// the effect has a particle locator, the locator is marked as placed and given the matrix now.
inline void PlaceEffect(PluginBrisa& effect, const cMatrix& matrix) {
    effect.mLocatorMatrix = matrix;
    if (cParticleLocator* locator = effect.GetParticleLocator(0)) {
        effect.mBrisaEffect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
        locator->Update(matrix, Now());
    }
}

inline void StartAnimation(const HybridRef& ref, const char* name) {
    if (PluginAnimate* animate = AnimateOf(ref)) {
        animate->StartAnimationByName(name, true, false, Callback0<void>());
    }
}

}  // namespace GameShowUtils
