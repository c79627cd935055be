/*
 * Moves references between two kinds of intrusive list, an entity's client list and a table of
 * pending buckets, and runs virtual hooks as entities come and go. The Register overloads take a
 * reference out of its current list before Bind or Park puts it into another.
 * HybridRef_OnHybridCreate moves matching references from their bucket to the new entity, and
 * HybridRef_OnHybridDestroy moves them back. A set mpHybrid means the client list, a null one the
 * bucket of mNameHash, so these fields and the links must change together. The derived classes do
 * their work in the hooks.
 */
#include "hybrid_reference/HybridRef.h"

#include "Common/ELFHASH.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"

// Constant initialisation makes this usable from other static initialisers. Assigning it to a
// reference empties that reference.
constinit const HybridRef cHybridRef_Null;

namespace {

// Tied to the 0xFF masks in Park, UnRegister and HybridRef_OnHybridCreate: a new size needs new
// masks there.
constexpr u32 kPendingBuckets = 256;
HybridRef* gpHybridRefUnbounds[kPendingBuckets] = {};

// The reference must be in no list, because its old links are overwritten without being followed.
void PushFront(HybridRef*& head, HybridRef* reference) {
    reference->mpPrev = nullptr;
    reference->mpNext = head;
    if (head != nullptr) {
        head->mpPrev = reference;
    }
    head = reference;
}

// Takes the reference out of the list whose head is given (when it is the head) and joins its neighbours.
void Unlink(HybridRef*& head, HybridRef* reference) {
    // The head must belong to the list the reference is really in, or the true head would go on
    // pointing at it.
    if (head == reference) {
        head = reference->mpNext;
    }
    if (reference->mpPrev != nullptr) {
        reference->mpPrev->mpNext = reference->mpNext;
    }
    if (reference->mpNext != nullptr) {
        reference->mpNext->mpPrev = reference->mpPrev;
    }
    // Cleared links make a second Unlink harmless: there is no neighbour left to rewrite.
    reference->mpNext = nullptr;
    reference->mpPrev = nullptr;
}

}  // namespace

// [SECTION] Registration

void HybridRef::Bind(Hybrid* entity) {
    // Expects an unlinked reference. The hook runs last, so it sees a fully bound reference.
    // During the copy constructor the base version of the hook runs, not a derived one.
    mpHybrid = entity;
    mNameHash = entity->mEntityNameHash;
    PushFront(entity->mpClients, this);
    OnHybridCreate();
}

void HybridRef::Park(u32 nameHash) {
    mpHybrid = nullptr;
    mNameHash = nameHash;
    // Hash 0 is the empty reference: an unnamed entity's references do not wait for another.
    if (nameHash != 0) {
        // The low byte picks the bucket: hash 0x12345678 waits in bucket 0x78, which is 120.
        PushFront(gpHybridRefUnbounds[nameHash & 0xFFu], this);
    }
}

void HybridRef::Register(Hybrid* entity) {
    UnRegister();
    if (entity != nullptr) {
        Bind(entity);
    }
}

void HybridRef::Register(u32 nameHash) {
    Hybrid* entity = gHybridManager.GetpHybridFromEntityNameHash(nameHash);
    UnRegister();
    if (nameHash == 0) {
        return;
    }
    if (entity != nullptr) {
        Bind(entity);
    } else {
        Park(nameHash);
    }
}

void HybridRef::Register(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    const u32 hash = ELFHASH::BuildHash(name);
    Hybrid* entity = gHybridManager.GetpHybridFromEntityName(name, hash);
    UnRegister();
    if (entity != nullptr) {
        Bind(entity);
    } else {
        // The name itself is not kept, so the entity bound later is matched by hash alone.
        Park(hash);
    }
}

void HybridRef::Register(const HybridRef& other) {
    // Without this check a self-assignment would unlink and bind again, running OnHybridCreate a
    // second time.
    if (&other == this) {
        return;
    }
    Hybrid* entity = other.mpHybrid;
    const u32 hash = other.mNameHash;
    UnRegister();
    // The entity is tried before the hash, so a reference bound to an unnamed entity (hash 0)
    // still copies as bound.
    if (entity != nullptr) {
        Bind(entity);
    } else if (hash != 0) {
        Park(hash);
    }
}

// OnHybridDestroy is not called here; that hook belongs to the entity's destruction. On an empty
// reference the call falls to bucket 0, where its null links and absence from the head leave the
// list unchanged.
void HybridRef::UnRegister() {
    if (mpHybrid != nullptr) {
        Unlink(mpHybrid->mpClients, this);
    } else {
        Unlink(gpHybridRefUnbounds[mNameHash & 0xFFu], this);
    }
    mpHybrid = nullptr;
    mNameHash = 0;
}

bool HybridRef::operator==(const HybridRef& other) const {
    // Pointers decide when both are bound, since two different unnamed entities share hash 0.
    if (mpHybrid != nullptr && other.mpHybrid != nullptr) {
        return mpHybrid == other.mpHybrid;
    }
    return mNameHash == other.mNameHash;
}

void HybridRef_OnHybridCreate(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    const u32 hash = entity->mEntityNameHash;
    if (hash != 0) {
        HybridRef*& bucket = gpHybridRefUnbounds[hash & 0xFFu];
        for (HybridRef* reference = bucket; reference != nullptr;) {
            // Saved first because Unlink clears mpNext.
            HybridRef* next = reference->mpNext;
            // A bucket mixes hashes with the same low byte, such as 0x101 and 0x201, so the full
            // hash is compared.
            if (reference->mNameHash == hash) {
                Unlink(bucket, reference);
                // Bind is not used here: it would run OnHybridCreate at once, and the loop below
                // would run it again.
                reference->mpHybrid = entity;
                PushFront(entity->mpClients, reference);
            }
            reference = next;
        }
    }
    // Covers references bound directly to the entity earlier as well as those just moved. The next
    // pointer is read first so that a hook may unregister its own reference.
    for (HybridRef* reference = entity->mpClients; reference != nullptr;) {
        HybridRef* next = reference->mpNext;
        reference->OnHybridCreate();
        reference = next;
    }
}

void HybridRef_OnHybridDestroy(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    // Takes the head each time instead of walking the list, as Park reuses the links. The
    // reference is unlinked before its hook runs, but mpHybrid stays set until Park so the hook
    // can still read the entity.
    while (HybridRef* reference = entity->mpClients) {
        Unlink(entity->mpClients, reference);
        if (reference->mpHybrid == entity) {
            reference->OnHybridDestroy();
            reference->Park(entity->mEntityNameHash);
        }
    }
}

// Only the heads are reset. References that were waiting keep their hash, but no entity creation
// finds them until they are registered again.
void HybridRef_ClearPending() {
    for (HybridRef*& head : gpHybridRefUnbounds) {
        head = nullptr;
    }
}

void HybridRefResetPendingForTests() { HybridRef_ClearPending(); }

void HybridRefForgetForTests(HybridRef& reference) {
    // No link is followed. With hash 0 and null links, a later UnRegister has no neighbour to
    // write through.
    reference.mNameHash = 0;
    reference.mpHybrid = nullptr;
    reference.mpNext = nullptr;
    reference.mpPrev = nullptr;
}

HybridRef* HybridRef_PendingBucket(u32 bucket) { return bucket < kPendingBuckets ? gpHybridRefUnbounds[bucket] : nullptr; }

// [SECTION] Callback, saved and script references

void CallbackHybridRef::OnHybridCreate() {
    if (m_InCallback != nullptr) {
        m_InCallback(m_pInCallbackOwner, this, m_Data);
    }
}

void CallbackHybridRef::OnHybridDestroy() {
    if (m_OutCallback != nullptr) {
        m_OutCallback(m_pOutCallbackOwner, this, m_Data);
    }
}

void SavedHybridRef::OnHybridCreate() {
    // A clear flag leaves the entity in the state it was created with.
    if (mpHybrid != nullptr && cHybridScriptBase::GetSaveFlag(static_cast<GlobalSaveFlags::EGlobalSaveFlags>(m_SaveFlag), 0)) {
        mpHybrid->SetOff(1);
    }
}

void SavedHybridRef::OnHybridDestroy() {
    if (mpHybrid != nullptr) {
        // Writes both outcomes, so an entity switched on again clears the flag. Relies on running
        // before Park nulls mpHybrid.
        cHybridScriptBase::SetSaveFlag(static_cast<GlobalSaveFlags::EGlobalSaveFlags>(m_SaveFlag), mpHybrid->IsOff(), 0);
    }
}

void ScriptHybridRef::SetFlag(PropertyFlags flag, bool on) {
    if (flag >= ePF_FlagCount) {
        return;
    }
    const u32 bit = 1u << flag;
    m_PropertyFlags = on ? (m_PropertyFlags | bit) : (m_PropertyFlags & ~bit);
    // The changed bit separates "set to false" from "never set". SetFlag(ePF_Hidden, false) clears
    // bit 7 (0x80) in the values but sets it here, so the false is replayed.
    m_PropertyFlagsChanged |= bit;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetGivesMission(s32 id) {
    m_GivesMission = id;
    m_GivesMissionChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetCompletesMission(s32 id) {
    m_CompletesMission = id;
    m_CompletesMissionChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetGroperState(s32 state) {
    m_GroperState = state;
    m_GroperStateChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetLoftaHeight(f32 height) {
    m_LoftaHeight = height;
    m_LoftaHeightChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetState(s32 state) {
    m_State = state;
    m_StateChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetLineIdOverride(s32 lineId, const char* text) {
    if (!ValidLine(lineId)) {
        return;
    }
    // Only the pointer is stored, so the text must outlive the record.
    m_SetLineIdOverrideStrings[lineId] = text;
    SetSetLineIdOverrideChanged(lineId, true);
    SetUnsetLineIdOverrideChanged(lineId, false);
    m_SafeToReassign = false;
}

void ScriptHybridRef::UnsetLineIdOverride(s32 lineId) {
    if (!ValidLine(lineId)) {
        return;
    }
    SetUnsetLineIdOverrideChanged(lineId, true);
    SetSetLineIdOverrideChanged(lineId, false);
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetMissionSpamFrequency(f32 a, f32 b) {
    m_MissionSpamFrequency[0] = a;
    m_MissionSpamFrequency[1] = b;
    m_MissionSpamFrequencyChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::SetPortraitAnims(const char* anims) {
    m_PortraitAnims = anims;
    m_PortraitAnimsChanged = true;
    m_SafeToReassign = false;
}

void ScriptHybridRef::ResetPortraitAnims() {
    // Drops the record so the next creation leaves the portrait anims alone; m_SafeToReassign is
    // not touched.
    m_PortraitAnimsChanged = false;
    m_PortraitAnims = "";
}

void ScriptHybridRef::ApplyFlag(PropertyFlags flag) {
    using Script = cHybridScriptBase;
    const bool value = GetFlag(flag);
    switch (flag) {
        case ePF_On: Script::SetOn(*this, value); break;
        case ePF_Static: Script::SetStatic(*this, value); break;
        case ePF_Enlisted: value ? Script::Enlist(*this) : Script::Delist(*this); break;
        case ePF_Interactable: Script::SetInteractable(*this, value, false); break;
        case ePF_Targetable: Script::SetTargetableForSpells(*this, value); break;
        case ePF_EffectOn: Script::SetBrisaEffectOn(*this, value); break;
        case ePF_Hidden: Script::SetHidden(*this, value); break;
        case ePF_Broken: value ? Script::ResetAsBroken(*this) : Script::ResetAsFixed(*this); break;
        case ePF_GivesMission: Script::SetGivesMission(*this, value); break;
        case ePF_UsesMissionSpam: Script::SetUseMissionSpamSpeech(*this, value); break;
        case ePF_UsesMissionSpamInAllAIStates: Script::SetUseMissionSpamSpeechInAllAIStates(*this, value); break;
        case ePF_CanNagWithoutLineOfSight: Script::SetCanNagWithoutLineOfSight(*this, value); break;
        case ePF_Climbable: Script::SetClimbable(*this, value); break;
        case ePF_DontSleep: Script::SetDontSleep(*this, value); break;
        default: break;
    }
}

// The record belongs to the reference, not the entity: binding to a different entity applies the
// same settings to that one. Flags go first, in enum order.
void ScriptHybridRef::OnHybridCreate() {
    using Script = cHybridScriptBase;
    for (u32 flag = 0; flag < ePF_FlagCount; ++flag) {
        if (GetFlagChanged(static_cast<PropertyFlags>(flag))) {
            ApplyFlag(static_cast<PropertyFlags>(flag));
        }
    }
    // The changed flag is tested rather than the value, because 0 can be a recorded value.
    if (m_GivesMissionChanged) {
        Script::SetGivesMissionId(*this, m_GivesMission);
    }
    if (m_CompletesMissionChanged) {
        Script::SetCompletesMissionId(*this, m_CompletesMission);
    }
    if (m_GroperStateChanged) {
        Script::SetGroperState(*this, m_GroperState);
    }
    if (m_LoftaHeightChanged) {
        Script::SetLoftaHeight(*this, m_LoftaHeight);
    }
    if (m_StateChanged) {
        // Uses the active timeline's clock at replay time, not the time when SetState was called.
        Script::ResetIntoState(*this, m_State, Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
    }
    for (s32 line = 0; line < static_cast<s32>(kLineIds); ++line) {
        if (GetSetLineIdOverrideChanged(line)) {
            Script::SetLineIdOverride(*this, line, m_SetLineIdOverrideStrings[line]);
        }
        if (GetUnsetLineIdOverrideChanged(line)) {
            Script::UnsetLineIdOverride(*this, line);
        }
    }
    if (m_MissionSpamFrequencyChanged) {
        Script::SetMissionSpamFrequency(*this, m_MissionSpamFrequency[0], m_MissionSpamFrequency[1]);
    }
    if (m_PortraitAnimsChanged) {
        Script::SetPortraitAnims(*this, m_PortraitAnims);
    }
    // Comes last so the callback sees the entity with the record already applied.
    CallbackHybridRef::OnHybridCreate();
}

// Nothing recorded is cleared, so the next creation can replay it.
void ScriptHybridRef::OnHybridDestroy() { CallbackHybridRef::OnHybridDestroy(); }
