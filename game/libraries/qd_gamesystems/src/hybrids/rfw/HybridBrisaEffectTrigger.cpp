/*
 * Turns the messages of a trigger volume into on and off calls on another entity's plugins. Init
 * converts the seed's settings and registers a reference to the effect entity by name hash.
 * SimUpdate then empties the mailbox at each step and hands the type of each trigger message to
 * Action, which weighs it against the two settings and looks the target's plugins up afresh. The
 * tables and the HybridInfo describe the kind to the hybrid system.
 */
#include "hybrids/rfw/HybridBrisaEffectTrigger.h"

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"

namespace {

using Seed = HybridSeedBrisaEffectTrigger;
using Trigger = cHybridBrisaEffectTrigger;

constinit auto gHybridBrisaEffectTriggerOffsetEntries =
    HybridPluginTable<1>({{offsetof(Trigger, mTriggerBox), ePLUGIN_TRIGGER}});

constexpr HybridAttributeEntry gHybridBrisaEffectTriggerMetaTags[] = {
    {4, 0, offsetof(Seed, m_TriggerState), 0, "TriggerState"},
    {4, 0, offsetof(Seed, m_Action), 1, "Action"},
    {16, 0, offsetof(Seed, m_BrisaEffect), 2, "BrisaEffect"},
    {},
};
constexpr HybridAttributeTable gHybridBrisaEffectTriggerAttributeTable(gHybridBrisaEffectTriggerMetaTags);

}  // namespace

constinit HybridInfo gHybridBrisaEffectTriggerInfo("HybridBrisaEffectTrigger", HybridConstruct<Trigger>,
                                                   gHybridBrisaEffectTriggerOffsetEntries.data(), &Trigger::mBaseID,
                                                   sizeof(Trigger), sizeof(Seed), &gHybridBrisaEffectTriggerAttributeTable,
                                                   nullptr);

void cHybridBrisaEffectTrigger::Init(HybridSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    // With no seed the header's defaults stand (ENTER, NONE) and no effect entity is registered.
    if (own == nullptr) {
        return;
    }
    m_BrisaEffectRef.Register(static_cast<u32>(own->m_BrisaEffect.m_Data[0]));
    m_TriggerState = static_cast<ETriggerState>(static_cast<u32>(own->m_TriggerState));
    m_Action = static_cast<EOnOff>(static_cast<u32>(own->m_Action));
}

void cHybridBrisaEffectTrigger::SimUpdate(const cTime&) {
    while (const cMailMessage* mail = mMailBox.GetMail()) {
        // The size is checked as well as the class, because the cast below reads a whole
        // cTriggerMessage.
        if (mail->muID == cTriggerMessage::suMailMessageClassID && mail->muSize >= sizeof(cTriggerMessage)) {
            Action(static_cast<const cTriggerMessage*>(mail)->m_MessageType);
        }
        // Mail of other classes is deleted too; the mail pointer must not be used after this.
        mMailBox.SetMailAsReadAndDelete();
    }
}

void cHybridBrisaEffectTrigger::Action(u32 messageType) const {
    bool on = false;
    switch (m_TriggerState) {
        case ENTER:
        case EXIT:
            if (messageType != static_cast<u32>(m_TriggerState)) {
                return;
            }
            // NONE counts as off here, just like OFF.
            on = m_Action == ON;
            break;
        // With ON, entering switches on and leaving off; with OFF it is the reverse; with NONE
        // both switch off.
        case INSIDE:
            if (messageType == ENTER) {
                on = m_Action == ON;
            } else if (messageType == EXIT) {
                on = m_Action == OFF;
            } else {
                return;
            }
            break;
        default:
            return;
    }
    Hybrid* effect = m_BrisaEffectRef.GetpHybrid();
    auto* brisa = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(effect, PluginBrisa::kKind));
    // An entity without the effect plugin gets no sound either.
    if (brisa == nullptr) {
        return;
    }
    if (on) {
        brisa->TurnOn();
        if (auto* audio = static_cast<PluginAudio*>(gHybridManager.GetpPlugin(effect, PluginAudio::kKind))) {
            // The sound comes from where the trigger stands.
            audio->mpPosition = &mPosition.wa;
            audio->Play();
        }
    } else {
        brisa->TurnOff();
    }
}
