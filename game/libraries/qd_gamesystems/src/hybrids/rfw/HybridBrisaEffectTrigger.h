#pragma once
// "HybridBrisaEffectTrigger": a trigger volume that switches one effect entity on or off by the trigger
// mail it waits for. Its trigger plugin mails this entity's private mailbox; each step the entity reads
// every mail and acts on the kind its "TriggerState" names:
//   ENTER acts on entering, EXIT on leaving, INSIDE on entering (switching by "Action") and on leaving
//   (switching on only when "Action" is OFF); switching on also plays the effect entity's sound, placed
//   at the trigger.
#include "Common/Endian.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/shared/ResourceIdentifier.h"

struct HybridSeedBrisaEffectTrigger : HybridSeed {
    Zeph::Endian::BigU32 m_TriggerState;  // "TriggerState": ETriggerState
    Zeph::Endian::BigU32 m_Action;        // "Action": EOnOff
    ResourceIdentifierBE m_BrisaEffect;   // "BrisaEffect": word 0 is the effect entity's name hash
};

class cHybridBrisaEffectTrigger : public Hybrid {
public:
    enum EOnOff : u32 {
        NONE = 0,
        ON = 1,
        OFF = 2,
    };

    void Create() override { mMailBox.Init(); }
    void Destroy() override { mMailBox.Deinit(); }
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    cPrivateMailbox* GetMailBox() override { return &mMailBox; }

    // What a trigger mail of that type does to the effect entity.
    void Action(u32 messageType) const;

    PluginTrigger mTriggerBox;
    ETriggerState m_TriggerState = ENTER;
    EOnOff m_Action = NONE;
    HybridRef m_BrisaEffectRef;
    cPrivateMailbox mMailBox;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridBrisaEffectTriggerInfo;
