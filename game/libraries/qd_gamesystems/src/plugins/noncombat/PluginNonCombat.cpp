/*
 * Gives an entity its reactions to being cast on: it tracks the casters, starts and stops the
 * sound or fire that goes with the current reaction, and holds the targeting and movement settings
 * read from its seed. Init copies the seed into the members, and Tweak can overwrite many of them
 * later by attribute id. Each SimUpdate first retires casters that have finished, which can drop
 * the reaction back to NONE, then clears the hit flag and runs the nav check. SetCurrentReaction
 * and SwitchQuilbetLand act only on a change, so repeated calls with the same value are harmless.
 */
#include "plugins/noncombat/PluginNonCombat.h"

#include <cstring>

#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/flammable/PluginFlammable.h"

namespace {

using Seed = PluginSeedNonCombat;
using namespace NonCombatReactions;

// The fourth number of each row is the id that Tweak switches on, and the offset says where the
// value lies in the seed. Renumbering a row means changing the matching case there too.
constexpr HybridAttributeEntry kPluginNonCombatMetaTags[] = {
    {4, 0, offsetof(Seed, m_SpellReactions), 0, "Spells To React With"},
    {4, 0, offsetof(Seed, m_CastersRequired), 1, "Casters Required"},
    {4, 0, offsetof(Seed, m_Targetable), 2, "Targetable"},
    {4, 0, offsetof(Seed, m_TargetRangeOverride), 3, "TargetRangeOverride"},
    {4, 0, offsetof(Seed, m_LoftaMoveRange), 4, "LoftaMoveRange"},
    {4, 0, offsetof(Seed, m_LoftaHeight), 5, "LoftaHeight"},
    {4, 0, offsetof(Seed, m_UseAbsoluteHeight), 6, "UseAbsoluteHeight"},
    {4, 0, offsetof(Seed, m_QuilbetLandReorientForce), 7, "QuilbetLandReorientForce"},
    {4, 0, offsetof(Seed, m_UseQuilbetSnapto), 8, "UseQuilbetSnapto"},
    {4, 0, offsetof(Seed, m_SnapToRadius), 9, "Snap To Radius"},
    {4, 0, offsetof(Seed, m_EnableVerticalSnapping), 10, "EnableVerticalSnapping"},
    {4, 0, offsetof(Seed, m_EnableQuilbetVertical), 11, "EnableQuilbetVertical"},
    {4, 0, offsetof(Seed, m_MaxVerticalSnapHeight), 12, "MaximumVerticalHeightSnap"},
    {4, 0, offsetof(Seed, m_QuilbetSnapToType), 13, "QuilbetSnapToType"},
    {4, 0, offsetof(Seed, m_UseQuilbetGravityWell), 14, "UseQuilbetGravityWell"},
    {4, 0, offsetof(Seed, m_TargetableFromInFrontOnly), 15, "OnlyTargetableFromInFront"},
    {},
};
constexpr HybridAttributeTable kPluginNonCombatAttributeTable(kPluginNonCombatMetaTags);


}  // namespace

// constinit forces this to be initialized at compile time, so code that runs during static
// start-up can already read it.
constinit HybridPluginInfo gPluginNonCombatInfo("PluginNonCombat", &PluginNonCombat::mBaseID, PluginNonCombat::kKind,
                                                sizeof(PluginNonCombat), sizeof(PluginSeedNonCombat),
                                                &kPluginNonCombatAttributeTable, &PluginNonCombat::SeedDefaults);

// Writes only the fields listed here; the others keep what the seed already held. Init therefore
// passes a value-initialized seed.
void PluginNonCombat::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->m_SpellReactions = 0x3Fu;
    own->m_CastersRequired = 1;
    own->m_Targetable = 1u;
    own->m_TargetRangeOverride = 0.0f;
    own->m_LoftaMoveRange = 10.0f;
    own->m_LoftaHeight = 1.5f;
    own->m_SnapToRadius = 2.5f;
    own->m_MaxVerticalSnapHeight = 3.0f;
}

PluginPhysics* PluginNonCombat::Physics() const {
    return static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_PHYSICS));
}

// Puts the members in their starting state from the seed, or from the SeedDefaults values when the
// seed is null. Entity-dependent steps are skipped without an owner.
void PluginNonCombat::Init(HybridPluginSeed* seed) {
    Seed defaults{};
    SeedDefaults(&defaults);
    const Seed* own = seed != nullptr ? static_cast<const Seed*>(seed) : &defaults;
    if (mpHybrid != nullptr) {
        mpHybrid->SetTargetingRelated();
    }
    m_CastersRequired = own->m_CastersRequired;
    m_SpellReactions = own->m_SpellReactions;
    m_pPreviousCaster = nullptr;
    m_LoftaMoveHash = audio::helper::MakeHash("volume");
    m_CollisionMoveHash = audio::helper::MakeHash("ObjectMove");
    m_CollisionScrapeHash = audio::helper::MakeHash("scrape");
    // Assigned directly, not through SetCurrentReaction, so no sound is stopped here. The audio
    // pointers are cleared just below, and SetCurrentReaction skips a sound whose pointer is null.
    m_CurrentReaction = NonCombatReactions::NONE;
    for (PluginAudio*& audio : m_pAudio) {
        audio = nullptr;
    }
    m_pCollisionAudio = nullptr;
    m_LastFrameVel = 0.0f;
    m_Targetable = u32(own->m_Targetable) != 0u;
    m_TargetableFromInFrontOnly = u32(own->m_TargetableFromInFrontOnly) != 0u;
    m_TargetRangeOverride = own->m_TargetRangeOverride;
    m_LoftaHeight = own->m_LoftaHeight;
    m_LoftaMoveRange = own->m_LoftaMoveRange;
    m_HoverByMotion = false;
    // Goes through the switch instead of clearing the flag, so that if the mode was on, the hit
    // handler is also unregistered from the physics plugin.
    SwitchQuilbetLand(false);
    m_QuilbetSnapTo = false;
    m_QuilbetSnapToYOnlyReorient = false;
    m_PlayEffectOnUnload = false;
    m_OffNavMesh = true;
    m_MovedOffMesh = false;
    if (mpHybrid != nullptr) {
        // The default keeps all of mPosition, while the last position takes only its W axis.
        m_DefaultPosition = mpHybrid->mPosition;
        m_LastPosition = mpHybrid->mPosition.GetAxisW();
    }
    m_LastPositionOnNav = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_QuilbetCasterPreviousPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_QuilbetLandReorientForce = own->m_QuilbetLandReorientForce;
    m_UseQuilbetSnapto = u32(own->m_UseQuilbetSnapto) != 0u;
    m_SnapToRadius = own->m_SnapToRadius;
    m_EnableVerticalSnapping = u32(own->m_EnableVerticalSnapping) != 0u;
    m_MaxVerticalSnapHeight = own->m_MaxVerticalSnapHeight;
    m_UseQuilbetGravityWell = u32(own->m_UseQuilbetGravityWell) != 0u;
    m_UseAbsoluteHeight = u32(own->m_UseAbsoluteHeight) != 0u;
    m_QuilbetSnapToType = own->m_QuilbetSnapToType;
    m_AbsoluteHeightAtStart = 0.0f;
    m_SnapToOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_bCanBeShotByCombatSpell = true;
    m_HitHandler.hitThisFrame = false;
}

// Overwrites one setting on the live plugin. A null value or an id without a case changes nothing,
// and for the flags any nonzero value means true.
void PluginNonCombat::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 0: m_SpellReactions = HybridTweakValue<u32>(value); break;
        case 1: m_CastersRequired = static_cast<s32>(HybridTweakValue<u32>(value)); break;
        case 2: m_Targetable = HybridTweakValue<u32>(value) != 0u; break;
        case 3: m_TargetRangeOverride = HybridTweakValue<f32>(value); break;
        case 4: m_LoftaMoveRange = HybridTweakValue<f32>(value); break;
        case 5: m_LoftaHeight = HybridTweakValue<f32>(value); break;
        case 6: m_UseAbsoluteHeight = HybridTweakValue<u32>(value) != 0u; break;
        case 7: m_QuilbetLandReorientForce = HybridTweakValue<f32>(value); break;
        case 8: m_UseQuilbetSnapto = HybridTweakValue<u32>(value) != 0u; break;
        case 9: m_SnapToRadius = HybridTweakValue<f32>(value); break;
        case 10: m_EnableVerticalSnapping = HybridTweakValue<u32>(value) != 0u; break;
        case 12: m_MaxVerticalSnapHeight = HybridTweakValue<f32>(value); break;
        case 13: m_QuilbetSnapToType = HybridTweakValue<u32>(value); break;
        case 14: m_UseQuilbetGravityWell = HybridTweakValue<u32>(value) != 0u; break;
        default: break;
    }
}

// A caster marked for removal stops counting at once, although its slot stays bound until its
// timer ends.
s32 PluginNonCombat::GetCurrentNumberOfCasters() const {
    s32 count = 0;
    for (const CasterInfo& caster : m_Casters) {
        count += caster.m_Character.IsBound() && !caster.m_ToBeRemoved ? 1 : 0;
    }
    return count;
}

void PluginNonCombat::UpdateCasters() {
    for (CasterInfo& caster : m_Casters) {
        if (!caster.m_ToBeRemoved) {
            continue;
        }
        // The timer is advanced before it is tested, so a slot whose time runs out in this step is
        // freed in this same step.
        caster.m_TimeSinceCastFinished.Update();
        if (!caster.m_TimeSinceCastFinished.IsRunning()) {
            caster.m_Character.UnRegister();
            caster.m_ToBeRemoved = false;
        }
    }
    // Marked casters are not counted, so the reaction ends before their slots are free: with one
    // caster, marked and its timer still running, the count is 0 and the reaction becomes NONE
    // now.
    if (GetCurrentNumberOfCasters() == 0) {
        SetCurrentReaction(NonCombatReactions::NONE);
    }
}

// Starts the effect of the new reaction. Asking for the current one returns early, so a sound is
// not restarted while its reaction lasts.
void PluginNonCombat::SetCurrentReaction(ENonCombatReactions reaction) {
    if (reaction == m_CurrentReaction) {
        return;
    }
    switch (reaction) {
        case REACT_SPELL_0:
        case REACT_SPELL_1:
            if (m_pCollisionAudio != nullptr) {
                m_pCollisionAudio->Send(m_CollisionScrapeHash, true);
            }
            break;
        case REACT_SPELL_2:
            if (m_pAudio[0] != nullptr) {
                m_pAudio[0]->Play();
            }
            break;
        case REACT_SPELL_5:
            if (m_pAudio[2] != nullptr) {
                m_pAudio[2]->Play();
            }
            break;
        case REACT_SPELL_3:
            // Looked up at the moment of use; an entity without this plugin still takes on the
            // reaction, just without igniting.
            if (auto* flammable = static_cast<PluginFlammable*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_FLAMMABLE))) {
                flammable->Ignite();
            }
            break;
        case NonCombatReactions::NONE:
            // m_CurrentReaction still holds the outgoing reaction here, which tells which sound to
            // stop.
            if (m_CurrentReaction == REACT_SPELL_2 && m_pAudio[0] != nullptr) {
                m_pAudio[0]->Stop();
            } else if (m_CurrentReaction == REACT_SPELL_5 && m_pAudio[2] != nullptr) {
                m_pAudio[2]->Stop();
            }
            break;
        default: break;
    }
    // Must stay after the switch, because the NONE case reads the old value.
    m_CurrentReaction = reaction;
}

// Registers or unregisters m_HitHandler only when the state flips, so repeated calls do not
// register it twice. The flag changes even when the entity has no physics plugin.
void PluginNonCombat::SwitchQuilbetLand(bool on) {
    if (on == m_QuilbetLand) {
        return;
    }
    if (PluginPhysics* physics = Physics()) {
        if (on) {
            physics->RegisterPhysicsHitHandler(&m_HitHandler);
        } else {
            physics->UnregisterPhysicsHitHandler(&m_HitHandler);
        }
    }
    m_QuilbetLand = on;
}

// The time argument is unused; the caster timers advance through their own Update.
void PluginNonCombat::SimUpdate(const cTime&) {
    UpdateCasters();
    // Cleared once per step, so a recorded hit lasts no longer than the next SimUpdate, and the
    // nav check below already runs with the flag false.
    m_HitHandler.hitThisFrame = false;
    CheckUnNavLockedObjects();
}
