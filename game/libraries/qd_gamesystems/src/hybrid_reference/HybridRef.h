#pragma once
// References to entities by the ELF hash of their names. A reference is empty (hash 0), waiting (parked
// in one of 256 pending buckets, by the low byte of its hash) or bound (in its entity's client list).
// Entity creation binds the waiting references of its name; destruction parks the bound ones again, so
// a reference follows its entity through unloads and reloads. A reference links through its own
// memory: unregister (or destroy) it before that memory is reused. Main thread only.
#include "Common/Endian.h"
#include "platform/console_memory.h"
#include "platform/types.h"

class Hybrid;

class HybridRef {
public:
    enum PropertyFlags : u32 {
        ePF_On = 0,
        ePF_Static = 1,
        ePF_WandOut = 2,
        ePF_Enlisted = 3,
        ePF_Interactable = 4,
        ePF_Targetable = 5,
        ePF_EffectOn = 6,
        ePF_Hidden = 7,
        ePF_Broken = 8,
        ePF_GivesMission = 9,
        ePF_UsesMissionSpam = 10,
        ePF_UsesMissionSpamInAllAIStates = 11,
        ePF_CanNagWithoutLineOfSight = 12,
        ePF_Climbable = 13,
        ePF_DontSleep = 14,
        ePF_FlagCount = 15,
    };

    HybridRef() = default;
    virtual ~HybridRef() { UnRegister(); }
    HybridRef(const HybridRef& other) { Register(other); }
    HybridRef& operator=(const HybridRef& other) {
        Register(other);
        return *this;
    }

    // The entity has been bound.
    virtual void OnHybridCreate() {}
    // The entity is going away; mpHybrid still points at it.
    virtual void OnHybridDestroy() {}
    virtual bool IsSafeToReassign() const { return true; }
    // Recording setters of the script layer; only script references record.
    virtual void SetFlag(PropertyFlags, bool) {}
    virtual void SetGivesMission(s32) {}
    virtual void SetCompletesMission(s32) {}
    virtual void SetGroperState(s32) {}
    virtual void SetLoftaHeight(f32) {}
    virtual void SetState(s32) {}
    virtual void SetLineIdOverride(s32, const char*) {}
    virtual void UnsetLineIdOverride(s32) {}
    virtual void SetMissionSpamFrequency(f32, f32) {}
    virtual void SetPortraitAnims(const char*) {}
    virtual void ResetPortraitAnims() {}
    virtual void ResetLock() {}

    // Null empties the reference.
    void Register(Hybrid* entity);
    // Binds to the entity of that hash, or waits for it; 0 empties the reference.
    void Register(u32 nameHash);
    // A null or empty name changes nothing.
    void Register(const char* name);
    void Register(const HybridRef& other);
    void UnRegister();

    // Bound: the same entity; otherwise the same hash.
    bool operator==(const HybridRef& other) const;

    Hybrid* GetpHybrid() const { return mpHybrid; }
    u32 GetHash() const { return mNameHash; }
    bool IsBound() const { return mpHybrid != nullptr; }

    u32 mNameHash = 0;
    Hybrid* mpHybrid = nullptr;
    HybridRef* mpNext = nullptr;
    HybridRef* mpPrev = nullptr;

private:
    friend void HybridRef_OnHybridCreate(Hybrid*);
    friend void HybridRef_OnHybridDestroy(Hybrid*);
    void Bind(Hybrid* entity);
    void Park(u32 nameHash);
};

// A seed field: a count and that many consecutive references (the references built for slots of an
// entity file's reference table), in the seed's form: a big-endian count and a console address.
struct HybridRefArray {
    Zeph::Endian::BigU32 mCount;
    Ptr32<HybridRef> mpData;

    u32 Count() const { return mCount; }
    HybridRef* At(u32 index) const { return index < Count() ? mpData.Get() + index : nullptr; }
};
static_assert(sizeof(HybridRefArray) == 8);

// Calls plain functions when its entity is bound and when it goes.
class CallbackHybridRef : public HybridRef {
public:
    using Callback = void (*)(Hybrid* owner, CallbackHybridRef* reference, s32 data);

    void OnHybridCreate() override;
    void OnHybridDestroy() override;

    Hybrid* m_pInCallbackOwner = nullptr;
    Hybrid* m_pOutCallbackOwner = nullptr;
    Callback m_InCallback = nullptr;
    Callback m_OutCallback = nullptr;
    s32 m_Data = 0;
};

// Keeps its entity's off state in a global save flag, so an entity a script switched off stays off
// when its zone unloads and loads again.
class SavedHybridRef : public HybridRef {
public:
    void OnHybridCreate() override;
    void OnHybridDestroy() override;

    u32 m_SaveFlag = 0;  // EGlobalSaveFlags
};

// The script layer's reference: records every property a script sets on the entity and applies the
// record again whenever the entity is created anew.
class ScriptHybridRef : public CallbackHybridRef {
public:
    static constexpr u32 kLineIds = 33;  // dialogue line ids 0 to 32

    void OnHybridCreate() override;
    void OnHybridDestroy() override;
    bool IsSafeToReassign() const override { return m_SafeToReassign; }
    void SetFlag(PropertyFlags flag, bool on) override;
    void SetGivesMission(s32 id) override;
    void SetCompletesMission(s32 id) override;
    void SetGroperState(s32 state) override;
    void SetLoftaHeight(f32 height) override;
    void SetState(s32 state) override;
    // Line ids outside 0 to 32 are ignored.
    void SetLineIdOverride(s32 lineId, const char* text) override;
    void UnsetLineIdOverride(s32 lineId) override;
    void SetMissionSpamFrequency(f32 a, f32 b) override;
    void SetPortraitAnims(const char* anims) override;
    void ResetPortraitAnims() override;

    void ApplyFlag(PropertyFlags flag);
    bool GetFlag(PropertyFlags flag) const { return flag < ePF_FlagCount && (m_PropertyFlags >> flag & 1u) != 0; }
    bool GetFlagChanged(PropertyFlags flag) const {
        return flag < ePF_FlagCount && (m_PropertyFlagsChanged >> flag & 1u) != 0;
    }
    bool GetSetLineIdOverrideChanged(s32 lineId) const { return TestBit(m_SetLineIdOverrideChangedBitfields, lineId); }
    void SetSetLineIdOverrideChanged(s32 lineId, bool on) { PutBit(m_SetLineIdOverrideChangedBitfields, lineId, on); }
    bool GetUnsetLineIdOverrideChanged(s32 lineId) const { return TestBit(m_UnsetLineIdOverrideChangedBitfields, lineId); }
    void SetUnsetLineIdOverrideChanged(s32 lineId, bool on) { PutBit(m_UnsetLineIdOverrideChangedBitfields, lineId, on); }

    bool m_SafeToReassign = true;
    bool m_GivesMissionChanged = false;
    bool m_CompletesMissionChanged = false;
    bool m_GroperStateChanged = false;
    bool m_LoftaHeightChanged = false;
    bool m_StateChanged = false;
    bool m_MissionSpamFrequencyChanged = false;
    bool m_PortraitAnimsChanged = false;
    u32 m_PropertyFlags = 0;
    u32 m_PropertyFlagsChanged = 0;
    s32 m_GivesMission = 0;
    s32 m_CompletesMission = 0;
    s32 m_GroperState = 0;
    f32 m_LoftaHeight = 0.0f;
    s32 m_State = 0;
    f32 m_MissionSpamFrequency[2] = {0.0f, 0.0f};
    const char* m_PortraitAnims = "";
    const char* m_SetLineIdOverrideStrings[kLineIds] = {};
    u32 m_SetLineIdOverrideChangedBitfields[2] = {0, 0};
    u32 m_UnsetLineIdOverrideChangedBitfields[2] = {0, 0};

private:
    static bool ValidLine(s32 lineId) { return lineId >= 0 && lineId < static_cast<s32>(kLineIds); }
    static bool TestBit(const u32 (&bits)[2], s32 lineId) {
        return ValidLine(lineId) && (bits[lineId / 32] >> (lineId % 32) & 1u) != 0;
    }
    static void PutBit(u32 (&bits)[2], s32 lineId, bool on) {
        if (ValidLine(lineId)) {
            const u32 mask = 1u << (lineId % 32);
            bits[lineId / 32] = on ? (bits[lineId / 32] | mask) : (bits[lineId / 32] & ~mask);
        }
    }
};

// The empty reference.
extern const HybridRef cHybridRef_Null;

// Binds the waiting references of a newly live entity's name, then tells every bound reference.
void HybridRef_OnHybridCreate(Hybrid* entity);
// Tells every reference bound to the entity and parks it under the entity's name hash.
void HybridRef_OnHybridDestroy(Hybrid* entity);
// Empties the 256 pending buckets (the in-game proxy's Init).
void HybridRef_ClearPending();
// Tests only: the same, without touching the references that were waiting.
void HybridRefResetPendingForTests();
// Tests only: empties the reference without unlinking it, for references whose entity's memory is gone.
void HybridRefForgetForTests(HybridRef& reference);
// The head of a pending bucket (tests and diagnostics).
HybridRef* HybridRef_PendingBucket(u32 bucket);
