/*
 * Runs an entity's fire: it switches particle effects by burning time, places them at the entity
 * or its bone, and lights flammable entities nearby. Effects are handed over after Init, from the
 * weakest level to the strongest, and without one no fire lasts. Ignite starts the burn clock;
 * each SimUpdate then picks a level from the time elapsed and looks for neighbours, spreading the
 * fire through their own Ignite. The burning flag, start time and current effect index carry the
 * state from step to step.
 */
#include "plugins/flammable/PluginFlammable.h"

#include <algorithm>
#include <cmath>

#include "ParticleLocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/PluginBrisa.h"
#include "spatial_index/SpatialIndex.h"

namespace {

using Seed = PluginSeedFlammable;

constexpr HybridAttributeEntry kPluginFlammableMetaTags[] = {
    {4, 0, offsetof(Seed, mNumFireEffects), 0, "Number of levels of fire"},
    {4, 0, offsetof(Seed, mRadius), 1, "Radius this will ignite other things"},
    {4, 0, offsetof(Seed, mBurningTime), 2, "Time to complete burn cycle"},
    {4, 0, offsetof(Seed, mStartIgnited), 3, "Start ignited"},
    {16, 0, offsetof(Seed, mOffset), 4, "Offset where effects should be"},
    {4, 1, offsetof(Seed, mBoneName), 5, "Optional bone for effect"},
    {},
};
constexpr HybridAttributeTable kPluginFlammableAttributeTable(kPluginFlammableMetaTags);

// The active timeline's clock, cut down to a whole millisecond.
cTime Now() {
    const cTime& clock = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    return cTime(clock.mTicks - clock.mTicks % cTime::kTicksPerMillisecond);
}

}  // namespace

constinit HybridPluginInfo gPluginFlammableInfo("PluginFlammable", &PluginFlammable::mBaseID, PluginFlammable::kKind,
                                                sizeof(PluginFlammable), sizeof(PluginSeedFlammable),
                                                &kPluginFlammableAttributeTable, &PluginFlammable::SeedDefaults);

void PluginFlammable::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mNumFireEffects = 1u;
    own->mRadius = 1.0f;
    own->mBurningTime = 20.0f;
    own->mStartIgnited = 0u;
}

void PluginFlammable::Init(HybridPluginSeed* seed) {
    // Without a seed the entity gets the same values SeedDefaults writes: one level, radius 1, 20
    // seconds, not lit. The remaining fields are zero, so there is no offset and no bone name.
    Seed defaults{};
    SeedDefaults(&defaults);
    const Seed* own = seed != nullptr ? static_cast<const Seed*>(seed) : &defaults;
    m_NumFireEffects = static_cast<s32>(u32(own->mNumFireEffects));
    m_Radius = own->mRadius;
    m_BurningTime = own->mBurningTime;
    // Only the lowest bit of the word counts.
    m_StartIgnited = (u32(own->mStartIgnited) & 1u) != 0u;
    m_Offset = cVector(own->mOffset[0], own->mOffset[1], own->mOffset[2], own->mOffset[3]);
    m_Animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
    m_BoneId = PluginAnimate::BoneIdentifier{};
    const char* bone = own->mBoneName.Get();
    // The bone is optional: without an animation plugin or a name, the id keeps its default value.
    if (m_Animate != nullptr && bone != nullptr) {
        m_Animate->GetBoneIdFromName(bone, m_BoneId);
    }
    std::fill(std::begin(m_pEffects), std::end(m_pEffects), nullptr);
    m_CurrentEffect = 0;
    m_FirstUpdate = true;
    // Effects are added after Init, so a start-ignited entity burns only once it has one.
    m_Burning = m_StartIgnited;
    if (m_Burning) {
        m_TimeBurnStarted = Now();
    }
    m_TimeBetweenNeighbourCheck = Now();
}

// Takes the first free slot, so the order of the calls is the order of the fire levels. When every
// slot is taken the effect is not kept.
void PluginFlammable::AddFlammableEffect(PluginBrisa* effect) {
    PluginBrisa** free = std::find(std::begin(m_pEffects), std::end(m_pEffects), nullptr);
    if (free != std::end(m_pEffects)) {
        *free = effect;
    }
}

u32 PluginFlammable::EffectsAdded() const {
    return static_cast<u32>(std::count_if(std::begin(m_pEffects), std::end(m_pEffects),
                                          [](const PluginBrisa* effect) { return effect != nullptr; }));
}

// Limits the wanted number of levels to the effects present, so that levels - 1 can index them.
// Wanting 3 with 2 added gives 2; wanting 0 gives 1. The inner max keeps the upper bound from
// falling below the lower one, which std::clamp requires.
s32 PluginFlammable::Levels() const {
    return std::clamp(m_NumFireEffects, 1, std::max(1, static_cast<s32>(EffectsAdded())));
}

// A burning entity ignores the call, so neighbours that keep igniting it do not restart its clock.
// Once burnt out it can be lit again.
void PluginFlammable::Ignite() {
    if (m_Burning || EffectsAdded() == 0) {
        return;
    }
    m_Burning = true;
    m_TimeBurnStarted = Now();
}

// Accepts any index; one out of range or an empty slot does nothing.
void PluginFlammable::SwitchOff(s32 index) const {
    if (index >= 0 && index < static_cast<s32>(kMaxEffects) && m_pEffects[index] != nullptr) {
        m_pEffects[index]->TurnOff();
    }
}

void PluginFlammable::Extinguish() {
    if (!m_Burning) {
        return;
    }
    SwitchOff(m_CurrentEffect);
    m_CurrentEffect = 0;
    m_Burning = false;
}

void PluginFlammable::Place(PluginBrisa* effect, const cMatrix& placement) const {
    if (effect == nullptr) {
        return;
    }
    // An effect without a locator cannot be placed and is left as it is.
    if (cParticleLocator* locator = effect->mBrisaEffect.mpLocator) {
        effect->mBrisaEffect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
        locator->Update(placement, Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
    }
}

void PluginFlammable::CalculateCurrentEffect(const cTime& time) {
    if (!m_Burning) {
        return;
    }
    if (EffectsAdded() == 0) {
        m_Burning = false;  // a start-ignited entity that was never given an effect
        return;
    }
    // 3000 ticks make a second, so t is in seconds like m_BurningTime.
    const f32 t = static_cast<f32>((time - m_TimeBurnStarted).mTicks) / 3000.0f;
    cMatrix placement;
    placement.BuildIdentity();
    const cVector at = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    // The offset is added along the world axes; the entity's rotation is not applied to it.
    placement.GetAxisW() = cVector(at.x + m_Offset.x, at.y + m_Offset.y, at.z + m_Offset.z, 1.0f);
    const auto followBone = [&] {
        // A negative index means no bone, and the placement stays at the entity's position plus
        // the offset.
        if (m_Animate != nullptr && m_BoneId.m_Index >= 0) {
            cMatrix rootToBone;
            m_Animate->GetRootToBoneMatrixById(m_BoneId, rootToBone);
            placement = rootToBone * placement;
        }
    };
    const s32 levels = Levels();
    // A burning time of -1 has no end: the top level is used from the start and the time is not
    // looked at.
    if (m_BurningTime == -1.0f) {
        followBone();
        PluginBrisa* strongest = m_pEffects[levels - 1];
        if (strongest != nullptr && !strongest->IsOn()) {
            strongest->TurnOn();
            strongest->mUpdatePosition = false;
        }
        Place(strongest, placement);
        return;
    }
    if (t > m_BurningTime) {
        SwitchOff(m_CurrentEffect);
        m_Burning = false;
        return;
    }
    // The fire climbs through the levels in the first half and falls back in the second. With 20
    // seconds and 2 levels a step is 5 seconds: t = 3 gives index 0, t = 7 and t = 13 give 1, t =
    // 17 gives 0. At t = 0 the level is 0, and the clamp lifts index -1 to 0.
    const f32 half = 0.5f * m_BurningTime;
    const f32 step = half / static_cast<f32>(levels);
    const f32 level = t < half ? std::ceil(t / step) : std::ceil((m_BurningTime - t) / step);
    const s32 index = std::clamp(static_cast<s32>(level) - 1, 0, levels - 1);
    PluginBrisa* effect = m_pEffects[index];
    // Effects are switched only when the wanted one is off, so a level that lasts many steps is
    // not restarted in each. The old one is switched off before m_CurrentEffect moves on, as that
    // index is the only record of it.
    if (effect != nullptr && !effect->IsOn()) {
        SwitchOff(m_CurrentEffect);
        effect->TurnOn();
        effect->mUpdatePosition = false;
        m_CurrentEffect = index;
    }
    followBone();
    // Placed again in every burning step, so the fire follows a moving entity or bone.
    Place(m_pEffects[m_CurrentEffect], placement);
}

void PluginFlammable::CheckForNeighbours(const cTime& time) {
    // Radius 0 means this entity never lights others.
    if (m_Radius == 0.0f) {
        return;
    }
    if ((time - m_TimeBetweenNeighbourCheck).mTicks <= kNeighbourCheckMs * cTime::kTicksPerMillisecond) {
        return;
    }
    // The timer restarts even when nothing burns, so an entity lit between two checks waits for
    // the next one before it spreads fire.
    m_TimeBetweenNeighbourCheck = Now();
    if (!m_Burning || mpHybrid == nullptr) {
        return;
    }
    const cVector at = mpHybrid->mPosition.GetAxisW();
    const cVector centre(at.x + m_Offset.x, at.y + m_Offset.y, at.z + m_Offset.z, 1.0f);
    SphereSpatialIterator near(centre, m_Radius, -1, -1, -1, false);
    for (Hybrid* entity = near.Current(); entity != nullptr; entity = near.Next()) {
        // The search is centred near this entity and can find it too.
        if (entity == mpHybrid) {
            continue;
        }
        if (auto* flammable = static_cast<PluginFlammable*>(gHybridManager.GetpPlugin(entity, kKind))) {
            flammable->Ignite();
        }
    }
}

void PluginFlammable::SimUpdate(const cTime& time) {
    // The burn state is settled first, so an entity whose fire ends in this step no longer lights
    // its neighbours.
    CalculateCurrentEffect(time);
    CheckForNeighbours(time);
}
