#pragma once
// Plugin kind 50: one state of a state-managed object, as data: its name, physics option, looping, two
// timers, the spell reactions it allows, a centre-of-mass offset and three reaction rows that say how it
// answers prods. The state manager reads it; it does nothing at run time.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/state_manager/StateTypes.h"

struct PluginSeedStateRow {
    Zeph::Endian::BigU32 m_ProdTypes;           // "x: Prod types"
    Zeph::Endian::BigU32 m_ProdResponse;        // "x: Prod response"
    Zeph::Endian::BigU32 m_AnimNum;             // "x: Anim num"
    Zeph::Endian::BigU32 m_TransitionType;      // "x: Transition type"
    Zeph::Endian::BigF32 m_WindupTotalAmount;   // "x: Wind up amount needed"
    Ptr32<const char> m_AudioLoopCategory;      // "x: Audio Loop CatName"
    Ptr32<const char> m_AudioLoopEvent;         // "x: Audio EventName"
};
static_assert(sizeof(PluginSeedStateRow) == 28);

struct PluginSeedState : HybridPluginSeed {
    Ptr32<const char> m_StateName;            // "State Descriptor"
    Zeph::Endian::BigF32 m_CentreOfMassOffsetY;
    Zeph::Endian::BigU32 m_SpellReactions;
    PluginSeedStateRow m_Rows[3];             // A, B, C
    Zeph::Endian::BigU32 m_PhysicsOption;
    Zeph::Endian::BigU32 m_IsCycling;
    Zeph::Endian::BigU32 m_IsCyclingInterruptable;
    Zeph::Endian::BigF32 m_DelayTimerMin;
    Zeph::Endian::BigF32 m_DelayTimerMax;
    Zeph::Endian::BigF32 m_RandomTimerMin;
    Zeph::Endian::BigF32 m_RandomTimerMax;
};
static_assert(sizeof(PluginSeedState) == 140);

struct StateReactionData {
    u32 m_ProdTypes = 0;  // mask of ProdTypes
    EProdResponses m_ProdResponse = NO_EFFECT;
    u32 m_ProdResponseAnim = 0;
    EStateTransitions m_ProdTransitionType = ANIMATION;
    f32 m_WindupAmount = 0.0f;
    u32 m_AudioLoopCategory = 0;
    u32 m_AudioLoopEvent = 0;
};

class PluginState : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_STATE;
    static constexpr u32 kNameSize = 64;
    static constexpr u32 kRows = 3;

    void Init(HybridPluginSeed* seed) override;
    // Attribute numbers as in the seed table, 0 to 30; the looping flags are read as one byte.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // The last of rows A, B, C whose mask holds the prod; null for NONE or no match.
    const StateReactionData* GetReactionDataFromProdType(ProdTypes::EProdTypes prod) const;
    EProdResponses GetResponse(ProdTypes::EProdTypes prod) const;
    u32 GetResponseAnim(ProdTypes::EProdTypes prod) const;
    EStateTransitions GetTransitionType(ProdTypes::EProdTypes prod) const;
    f32 GetWindupTotalAmount(ProdTypes::EProdTypes prod) const;
    // Leaves both unchanged without a matching row.
    void GetAudioLoopData(ProdTypes::EProdTypes prod, u32& category, u32& event) const;
    EStatePhysicsOptions GetPhysicsOption() const { return m_PhysicsOption; }
    bool IsStateCycling() const { return m_IsCycling; }
    bool IsStateCyclingInterruptable() const { return m_IsCyclingInterruptable; }
    void GetDelayTimerParams(f32& minimum, f32& maximum) const {
        minimum = m_DelayTimerParams[0];
        maximum = m_DelayTimerParams[1];
    }
    void GetRandomTimerParams(f32& minimum, f32& maximum) const {
        minimum = m_RandomTimerParams[0];
        maximum = m_RandomTimerParams[1];
    }
    u32 GetSpellReactions() const { return m_SpellReactions; }
    f32 GetCentreOfMassOffsetY() const { return m_CentreOfMassOffsetY; }

    static void SeedDefaults(HybridPluginSeed* seed);

    char m_Name[kNameSize] = {};
    bool m_IsCycling = false;
    bool m_IsCyclingInterruptable = false;
    EStatePhysicsOptions m_PhysicsOption = PHYSICS_DEFAULT;
    f32 m_DelayTimerParams[2] = {0.0f, 0.0f};
    f32 m_RandomTimerParams[2] = {0.0f, 0.0f};
    u32 m_SpellReactions = 0;
    f32 m_CentreOfMassOffsetY = 0.0f;
    StateReactionData m_ReactionData[kRows];

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void SetName(const char* name);
};

extern constinit HybridPluginInfo gPluginStateInfo;
