/*
 * Keeps bone effects in a small pool of parallel arrays, where one slot number selects the effect,
 * its status, its name hashes and its channel reader. A start event claims a slot, switches the
 * effect on and places it once from the parent plugin's pose. After that, Update moves the
 * attached effects through their readers, steps every used slot and frees those whose effect has
 * ended. The status says whether a slot is taken, and the reader lives exactly as long as the slot
 * does.
 */
#include "plugins/animate/PluginAnimateBrisaModule.h"

#include <cstdio>

#include "Brisa/cBrisaModule.h"
#include "Common/ELFHASH.h"
#include "Vodez/Vodez.h"
#include "framework/toolkits/time/Clocks.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/shared/HybridNodeName.h"

namespace {

const cTime& Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// A null name hashes to 0. Slots are stored and searched through this same function, so an event
// without a bone name still finds the slot that was started without one.
u32 NameHash(const char* name) { return name != nullptr ? ELFHASH::BuildHash(name) : 0u; }

bool IsSlot(s32 slot) { return slot >= 0 && slot < PluginAnimateBrisaModule::kSlots; }

}  // namespace

// Reader pointers are overwritten here without being destroyed, so a module with used slots has to
// go through DeInit before it is initialised again.
void PluginAnimateBrisaModule::Init(PluginAnimate* parent) {
    for (s32 slot = 0; slot < kSlots; ++slot) {
        m_EffectStatus[slot] = EFFECT_UNUSED;
        m_IsEffectAttached[slot] = true;
        m_EffectNames[slot] = 0;
        m_BoneNames[slot] = 0;
        m_EffectScales[slot] = 0.0f;
        m_pVodezReaders[slot] = nullptr;
        m_BrisaEffects[slot].Init();
    }
    m_myParentPlugin = parent;
}

void PluginAnimateBrisaModule::DeInit() {
    for (s32 slot = 0; slot < kSlots; ++slot) {
        CleanBrisaEffectSlot(slot);
    }
}

void PluginAnimateBrisaModule::ReceiveBrisaEvent(const char* effectName, s32 kind, const char* boneName, bool attached,
                                                 float scale) {
    switch (kind) {
        case 0: {
            // When no slot is free the result is -1, which both calls below reject, so a refused
            // start needs no test here.
            const s32 slot = CreateBrisaEffect(effectName, boneName, attached, scale, true);
            TurnBrisaEffectOn(slot);
            InitialPlacement(slot, boneName);
            break;
        }
        case 1:
            TurnBrisaEffectOff(effectName, boneName, true);
            break;
        case 2:
            TurnBrisaEffectOff(effectName, boneName, false);
            break;
        default:
            break;
    }
}

s32 PluginAnimateBrisaModule::CreateBrisaEffect(const char* effectName, const char* boneName, bool attached, float scale,
                                                bool inUse) {
    s32 slot = 0;
    // Takes the lowest free slot. A dying effect still holds its place: with slots 0 in use, 1
    // dying and 2 unused, the new effect gets slot 2.
    while (slot < kSlots && m_EffectStatus[slot] != EFFECT_UNUSED) {
        ++slot;
    }
    if (slot == kSlots) {
        ++ms_EffectsRefused;
        return -1;
    }
    // The don't-clean status is matched by neither TurnBrisaEffectOff nor the cleanup in Update.
    // Events always pass true and so never produce it.
    m_EffectStatus[slot] = inUse ? EFFECT_IN_USE : EFFECT_IN_USE_DONT_CLEAN;
    m_IsEffectAttached[slot] = attached;
    m_EffectNames[slot] = NameHash(effectName);
    m_BoneNames[slot] = NameHash(boneName);
    m_EffectScales[slot] = scale;
    cBrisaInstance& effect = m_BrisaEffects[slot];
    effect.Init();
    cBrisaFX::ScalerUpdate(effect.mpScaler, scale, Now());
    if (effectName != nullptr) {
        effect.SetBefName(effectName);
    }
    const Hybrid* entity = m_myParentPlugin != nullptr ? m_myParentPlugin->mpHybrid : nullptr;
    effect.SetFilterTag(cBrisaModule::ConstructFilterTag(entity != nullptr ? entity->mTimeline : 0, 0));
    char node[kHybridNodeNameSize];
    char variable[96];
    BuildHybridNodeName(node, sizeof node, entity);
    // The prefix takes 16 of the 95 usable characters, so a bone name longer than 79 is cut and
    // the reader then asks for the shortened name.
    std::snprintf(variable, sizeof variable, "bonestack.bones.%s", boneName != nullptr ? boneName : "");
    // A reader is made for unattached effects too, although Update reads it only for attached
    // ones; CleanBrisaEffectSlot destroys it in both cases.
    m_pVodezReaders[slot] = VODEZ::ReaderCreate(nullptr, node, variable, "cMatrix", Now(), 0);
    ++ms_EffectsStarted;
    return slot;
}

void PluginAnimateBrisaModule::TurnBrisaEffectOn(s32 slot) {
    if (!IsSlot(slot) || m_EffectStatus[slot] == EFFECT_UNUSED) {
        return;
    }
    cBrisaInstance& effect = m_BrisaEffects[slot];
    effect.mFlags |= cBrisaInstance::kFlagWantedOn;
    // Instantiation needs a definition and is skipped when an instance exists, so a repeated call
    // only raises the flag and the trigger again.
    if (effect.mpDef != nullptr && effect.mpEff == nullptr) {
        effect.EffectInstantiate();
    }
    cBrisaFX::TriggerUpdate(effect.mpTrigger, 1, Now());
}

// Takes the bone from the parent's pose rather than the reader, so the effect is placed during the
// event itself. For an unattached effect this is the one placement it gets from this module.
void PluginAnimateBrisaModule::InitialPlacement(s32 slot, const char* boneName) {
    if (!IsSlot(slot) || m_myParentPlugin == nullptr || m_myParentPlugin->mpHybrid == nullptr) {
        return;
    }
    PluginAnimate::BoneIdentifier id;
    // The bone lookup uses PluginAnimate's own hash, not the value in m_BoneNames, so the name has
    // to be passed in again.
    m_myParentPlugin->GetBoneIdFromHash(boneName != nullptr ? PluginAnimate::HashName(boneName) : 0u, id);
    cMatrix rootToBone;
    m_myParentPlugin->GetRootToBoneMatrixById(id, rootToBone);
    // The bone matrix goes on the left and the entity's on the right: first from bone to entity,
    // then from entity to world.
    const cMatrix M = rootToBone * m_myParentPlugin->mpHybrid->mPosition;
    cBrisaInstance& effect = m_BrisaEffects[slot];
    if (effect.mpLocator != nullptr) {
        effect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
        effect.mpLocator->Update(M, Now());
    }
}

void PluginAnimateBrisaModule::TurnBrisaEffectOff(const char* effectName, const char* boneName, bool clean) {
    const u32 effectHash = NameHash(effectName);
    const u32 boneHash = NameHash(boneName);
    for (s32 slot = 0; slot < kSlots; ++slot) {
        // A soft stop passes over slots that are already dying, while a clean stop takes them as
        // well. With the same effect in slots 0 and 1, a first soft stop marks slot 0, a second
        // marks slot 1, and a clean stop after that frees slot 0.
        const bool live = m_EffectStatus[slot] == EFFECT_IN_USE || (clean && m_EffectStatus[slot] == EFFECT_DYING);
        if (!live || m_EffectNames[slot] != effectHash || m_BoneNames[slot] != boneHash) {
            continue;
        }
        if (clean) {
            CleanBrisaEffectSlot(slot);
        } else {
            cBrisaInstance& effect = m_BrisaEffects[slot];
            // The slot and its reader are kept while the particles die out, so an attached effect
            // goes on following its bone until Update frees it.
            m_EffectStatus[slot] = EFFECT_DYING;
            effect.mFlags &= ~cBrisaInstance::kFlagWantedOn;
            cBrisaFX::TriggerUpdate(effect.mpTrigger, 0, Now());
        }
        return;
    }
}

void PluginAnimateBrisaModule::CleanBrisaEffectSlot(s32 slot) {
    if (!IsSlot(slot)) {
        return;
    }
    m_BrisaEffects[slot].DeInit();
    // The status guards the reader, so cleaning a slot twice, or running DeInit over unused slots,
    // does not destroy a reader again.
    if (m_EffectStatus[slot] != EFFECT_UNUSED) {
        m_EffectStatus[slot] = EFFECT_UNUSED;
        VODEZ::ReaderDestroy(m_pVodezReaders[slot], Now());
        m_pVodezReaders[slot] = nullptr;
    }
}

void PluginAnimateBrisaModule::Update() {
    for (s32 slot = 0; slot < kSlots; ++slot) {
        if (m_EffectStatus[slot] == EFFECT_UNUSED) {
            continue;
        }
        cBrisaInstance& effect = m_BrisaEffects[slot];
        if (m_IsEffectAttached[slot]) {
            cMatrix bone;
            bone.BuildIdentity();
            // A bone the channel does not hold leaves the effect where it was.
            if (VODEZ::ReaderUpdate(m_pVodezReaders[slot], &bone, Now()) && effect.mpLocator != nullptr) {
                effect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
                effect.mpLocator->Update(bone, Now());
            }
        }
        // Stepping comes after the locator update, so the effect runs with this step's bone
        // position.
        effect.Update(Now());
        // No instance after the step means that the effect has ended or never came into being.
        // Either way the slot is freed, whether it was in use or dying.
        if (effect.mpEff == nullptr && m_EffectStatus[slot] != EFFECT_IN_USE_DONT_CLEAN) {
            CleanBrisaEffectSlot(slot);
        }
    }
}
