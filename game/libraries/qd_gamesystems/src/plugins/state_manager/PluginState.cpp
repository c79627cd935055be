/*
 * Turns the seed of one state into plain members and answers queries about them. Init fills the
 * members in one go, from a given seed or from defaults, and Tweak later overwrites single values
 * by attribute number. The numbers in the attribute table and those decoded in Tweak have to
 * agree. The getters that take a prod share one row lookup, GetReactionDataFromProdType, and
 * differ in the field they read and in what they give for a prod without a row.
 */
#include "plugins/state_manager/PluginState.h"

#include <cstdio>
#include <cstring>

#include "audio/AudioHelper.h"

namespace {

using Seed = PluginSeedState;

// Expands to seven entries for one reaction row, numbered first to first + 6. The second value is
// 1 for the two string pointers and 0 for the numeric fields. Row 2 begins 2 * 28 = 56 bytes into
// m_Rows. Tweak decodes the same order with % 7, so a field added or moved here has to change
// there too.
#define STATE_ROW_ATTRIBUTES(row, letter, first)                                                                     \
    {4, 0, offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_ProdTypes), first, \
     letter ": Prod types"},                                                                                          \
        {4, 0, offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_ProdResponse), \
         first + 1, letter ": Prod response"},                                                                        \
        {4, 0, offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_AnimNum),   \
         first + 2, letter ": Anim num"},                                                                             \
        {4, 0,                                                                                                        \
         offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_TransitionType),  \
         first + 3, letter ": Transition type"},                                                                      \
        {4, 0,                                                                                                        \
         offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_WindupTotalAmount), \
         first + 4, letter ": Wind up amount needed"},                                                                \
        {4, 1,                                                                                                        \
         offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_AudioLoopCategory), \
         first + 5, letter ": Audio Loop CatName"},                                                                   \
        {4, 1,                                                                                                        \
         offsetof(Seed, m_Rows) + row * sizeof(PluginSeedStateRow) + offsetof(PluginSeedStateRow, m_AudioLoopEvent),  \
         first + 6, letter ": Audio EventName"}

// The rows take 3 to 9, 10 to 16 and 17 to 23, which is why the single fields resume at 24.
constexpr HybridAttributeEntry kPluginStateMetaTags[] = {
    {4, 1, offsetof(Seed, m_StateName), 0, "State Descriptor"},
    {4, 0, offsetof(Seed, m_CentreOfMassOffsetY), 1, "Centre Of Mass Offset Y"},
    {4, 0, offsetof(Seed, m_SpellReactions), 2, "Spells To React With"},
    STATE_ROW_ATTRIBUTES(0, "A", 3),
    STATE_ROW_ATTRIBUTES(1, "B", 10),
    STATE_ROW_ATTRIBUTES(2, "C", 17),
    {4, 0, offsetof(Seed, m_PhysicsOption), 24, "Physics Option"},
    {4, 0, offsetof(Seed, m_IsCycling), 25, "Looping"},
    {4, 0, offsetof(Seed, m_IsCyclingInterruptable), 26, "Always interruptable looping"},
    {4, 0, offsetof(Seed, m_DelayTimerMin), 27, "Delay timer (min)"},
    {4, 0, offsetof(Seed, m_DelayTimerMax), 28, "Delay timer (max)"},
    {4, 0, offsetof(Seed, m_RandomTimerMin), 29, "Random timer (min)"},
    {4, 0, offsetof(Seed, m_RandomTimerMax), 30, "Random timer (max)"},
    {},
};
#undef STATE_ROW_ATTRIBUTES
constexpr HybridAttributeTable kPluginStateAttributeTable(kPluginStateMetaTags);


}  // namespace

constinit HybridPluginInfo gPluginStateInfo("PluginState", &PluginState::mBaseID, PluginState::kKind, sizeof(PluginState),
                                            sizeof(PluginSeedState), &kPluginStateAttributeTable, &PluginState::SeedDefaults);

// Writes just two kinds of default, so the caller has to hand over a seed whose other fields are
// already set, as Init does with a value-initialised one. 0x3F sets the six lowest reaction bits.
void PluginState::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->m_SpellReactions = 0x3Fu;
    for (PluginSeedStateRow& row : own->m_Rows) {
        row.m_AnimNum = 1u;
    }
}

// Copies the text, cut to 63 characters plus the terminator, so the caller's string need not
// outlive the call. A null name gives a made-up one ending in the low 32 bits of the object's
// address in hex.
void PluginState::SetName(const char* name) {
    if (name != nullptr) {
        std::snprintf(m_Name, sizeof m_Name, "%s", name);
    } else {
        std::snprintf(m_Name, sizeof m_Name, "UNKNOWNSTATENAME%x", static_cast<u32>(reinterpret_cast<std::uintptr_t>(this)));
    }
}

// The local defaults object has to live as long as own, which may point at it. The state name is
// copied and the audio names are reduced to hashes, so the members hold no pointers to the seed's
// strings.
void PluginState::Init(HybridPluginSeed* seed) {
    Seed defaults{};
    SeedDefaults(&defaults);
    const Seed* own = seed != nullptr ? static_cast<const Seed*>(seed) : &defaults;
    SetName(own->m_StateName.Get());
    m_PhysicsOption = static_cast<EStatePhysicsOptions>(u32(own->m_PhysicsOption));
    m_IsCycling = u32(own->m_IsCycling) != 0u;
    m_IsCyclingInterruptable = u32(own->m_IsCyclingInterruptable) != 0u;
    m_DelayTimerParams[0] = own->m_DelayTimerMin;
    m_DelayTimerParams[1] = own->m_DelayTimerMax;
    m_RandomTimerParams[0] = own->m_RandomTimerMin;
    m_RandomTimerParams[1] = own->m_RandomTimerMax;
    m_SpellReactions = own->m_SpellReactions;
    m_CentreOfMassOffsetY = own->m_CentreOfMassOffsetY;
    for (u32 r = 0; r < kRows; ++r) {
        const PluginSeedStateRow& from = own->m_Rows[r];
        StateReactionData& row = m_ReactionData[r];
        row.m_ProdTypes = from.m_ProdTypes;
        row.m_ProdResponse = static_cast<EProdResponses>(u32(from.m_ProdResponse));
        row.m_ProdResponseAnim = from.m_AnimNum;
        row.m_ProdTransitionType = static_cast<EStateTransitions>(u32(from.m_TransitionType));
        row.m_WindupAmount = from.m_WindupTotalAmount;
        row.m_AudioLoopCategory = audio::helper::MakeHash(from.m_AudioLoopCategory.Get());
        row.m_AudioLoopEvent = audio::helper::MakeHash(from.m_AudioLoopEvent.Get());
    }
}

// Attribute 0 is handled ahead of the null check because SetName accepts null and makes up a name.
// PluginStateManager works with its own copy of the timer bounds, taken on entry to a state, so a
// tweak of 27 to 30 shows at the next entry.
void PluginState::Tweak(u32 attribute, const void* value) {
    if (attribute == 0) {
        SetName(static_cast<const char*>(value));
        return;
    }
    if (attribute > 30 || value == nullptr) {
        return;
    }
    // Division picks the row and the remainder the field: 15 gives 12 / 7 = 1, row B, and 12 % 7 =
    // 5, the audio category. The top value 23 gives row 2 and remainder 6, the default case.
    if (attribute >= 3 && attribute <= 23) {
        StateReactionData& row = m_ReactionData[(attribute - 3) / 7];
        switch ((attribute - 3) % 7) {
            case 0: row.m_ProdTypes = HybridTweakValue<u32>(value); break;
            case 1: row.m_ProdResponse = static_cast<EProdResponses>(HybridTweakValue<u32>(value)); break;
            case 2: row.m_ProdResponseAnim = HybridTweakValue<u32>(value); break;
            case 3: row.m_ProdTransitionType = static_cast<EStateTransitions>(HybridTweakValue<u32>(value)); break;
            case 4: row.m_WindupAmount = HybridTweakValue<f32>(value); break;
            case 5: row.m_AudioLoopCategory = audio::helper::MakeHash(static_cast<const char*>(value)); break;
            default: row.m_AudioLoopEvent = audio::helper::MakeHash(static_cast<const char*>(value)); break;
        }
        return;
    }
    // With 0, 3 to 23 and numbers above 30 already handled, default stands for 30 alone.
    switch (attribute) {
        case 1: m_CentreOfMassOffsetY = HybridTweakValue<f32>(value); break;
        case 2: m_SpellReactions = HybridTweakValue<u32>(value); break;
        case 24: m_PhysicsOption = static_cast<EStatePhysicsOptions>(HybridTweakValue<u32>(value)); break;
        case 25: m_IsCycling = *static_cast<const u8*>(value) != 0u; break;
        case 26: m_IsCyclingInterruptable = *static_cast<const u8*>(value) != 0u; break;
        case 27: m_DelayTimerParams[0] = HybridTweakValue<f32>(value); break;
        case 28: m_DelayTimerParams[1] = HybridTweakValue<f32>(value); break;
        case 29: m_RandomTimerParams[0] = HybridTweakValue<f32>(value); break;
        default: m_RandomTimerParams[1] = HybridTweakValue<f32>(value); break;
    }
}

const StateReactionData* PluginState::GetReactionDataFromProdType(ProdTypes::EProdTypes prod) const {
    if (prod == ProdTypes::NONE) {
        return nullptr;
    }
    const StateReactionData* found = nullptr;
    // The loop goes on after a hit, so with a prod in the masks of both A and C, C's row is
    // returned; a break here would reverse that precedence. The pointer leads into m_ReactionData,
    // so later tweaks show through it.
    for (const StateReactionData& row : m_ReactionData) {
        if ((row.m_ProdTypes & prod) != 0u) {
            found = &row;
        }
    }
    return found;
}

EProdResponses PluginState::GetResponse(ProdTypes::EProdTypes prod) const {
    const StateReactionData* row = GetReactionDataFromProdType(prod);
    return row != nullptr ? row->m_ProdResponse : NO_EFFECT;
}

u32 PluginState::GetResponseAnim(ProdTypes::EProdTypes prod) const {
    const StateReactionData* row = GetReactionDataFromProdType(prod);
    return row != nullptr ? row->m_ProdResponseAnim : 0u;
}

// The ANIMATION fallback gives StartTransition an index into its transition array even when no row
// matches.
EStateTransitions PluginState::GetTransitionType(ProdTypes::EProdTypes prod) const {
    const StateReactionData* row = GetReactionDataFromProdType(prod);
    return row != nullptr ? row->m_ProdTransitionType : ANIMATION;
}

f32 PluginState::GetWindupTotalAmount(ProdTypes::EProdTypes prod) const {
    const StateReactionData* row = GetReactionDataFromProdType(prod);
    return row != nullptr ? row->m_WindupAmount : 0.0f;
}

// SimUpdate sets both values to 0 before the call, so a prod without a row ends up as category 0
// and event 0.
void PluginState::GetAudioLoopData(ProdTypes::EProdTypes prod, u32& category, u32& event) const {
    if (const StateReactionData* row = GetReactionDataFromProdType(prod)) {
        category = row->m_AudioLoopCategory;
        event = row->m_AudioLoopEvent;
    }
}
