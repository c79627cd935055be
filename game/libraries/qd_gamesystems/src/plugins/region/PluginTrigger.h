#pragma once
// Plugin kind 30: a region that keeps track of which entities are inside it and tells its own entity,
// by mail (cTriggerMessage into the entity's private mailbox), when one enters, on every step it stays
// inside and when it leaves. What it watches: the game camera's entity ("CharacterId" non-zero, the
// default), else the entities of "FilterList", else everything the spatial index finds in its bounding
// box, its own entity excepted. It can be switched off after its first emptying (one-shot) and can
// alternate between on ("DisableTime" seconds) and off ("EnableTime" seconds). Switching off, by any
// means, reports the exit of every entity inside.
// A full item pool reports an entity as entering on every step it is found, and never as inside or leaving.
#include "Kettra/Common/ManagedList.h"
#include "game_timer/GameTimer.h"
#include "mailbox/PostOffice.h"
#include "plugins/region/PluginRegion.h"

struct PluginSeedTrigger : PluginSeedRegion {
    Zeph::Endian::BigU32 mUnnamed;       // unused word of the entity files' layout
    Zeph::Endian::BigU32 mActive;        // "Active"
    Zeph::Endian::BigF32 mDisableTime;   // "DisableTime": seconds on before switching off; 0 never
    Zeph::Endian::BigF32 mEnableTime;    // "EnableTime": seconds off before switching on; 0 never
    Zeph::Endian::BigU32 mOneShot;       // "One-Shot"
    Zeph::Endian::BigU32 mFilterFlags;   // "FilterFlags": every bit must be set in the entity's flags
    HybridRefArray mFilterList;          // "FilterList"
    Zeph::Endian::BigU32 mCharacterId;   // "CharacterId"
    Zeph::Endian::BigU32 mMaxObjects;    // "Max Objects": signed
};
static_assert(sizeof(PluginSeedTrigger) == 60 && offsetof(PluginSeedTrigger, mActive) == 24 &&
              offsetof(PluginSeedTrigger, mFilterList) == 44 && offsetof(PluginSeedTrigger, mMaxObjects) == 56);

enum ETriggerState : u32 {
    ENTER = 0,
    EXIT = 1,
    INSIDE = 2,
    ALL_ENTERED = 3,
    ALL_EXITED = 4,
};

// The mail a trigger sends its own entity. The host keeps the entity pointer whole, so the message is
// larger than the console's 16 bytes; muSize says how large.
struct cTriggerMessage : cMailMessage {
    u32 m_MessageType;    // ENTER, EXIT or INSIDE
    Hybrid* m_HybridRef;  // the entity that entered, stayed or left; null when it has gone meanwhile

    static inline u32 suMailMessageClassID = 0;
    static cMailMessageClassInfo sClassInfo;
};

// Told of a trigger's reports after its mail, in the order of the trigger's list; the entity is the one
// that entered, left or stayed (null when it has gone meanwhile).
class ITriggerHandler {
public:
    virtual ~ITriggerHandler() = default;
    virtual void OnEnter(Hybrid* entity) = 0;
    virtual void OnExit(Hybrid* entity) = 0;
    virtual void OnInside(Hybrid* entity) = 0;

    ITriggerHandler* mpNext = nullptr;
};

class PluginTrigger : public PluginRegion {
public:
    static constexpr u32 kKind = ePLUGIN_TRIGGER;

    struct TriggerItem {
        HybridRef m_Hybrid;
        bool m_Inside = false;  // seen inside during the current pass
    };

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOff() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    virtual void OnThingEnter(const HybridRef& thing);
    virtual void OnThingExit(const HybridRef& thing);
    virtual void OnThingInside(const HybridRef& thing);

    // Off reports the exit of every item; a timer for the new state starts when one applies.
    void SetActive(bool active);
    s32 NumInside() const;
    void ClearList();
    // Removes every item not seen inside, each followed by its exit report.
    void HandleExits();

    static void SeedDefaults(HybridPluginSeed* seed);

    // The game camera's entity, or null; the shell installs the camera code's answer.
    using GameCameraHook = Hybrid* (*)();
    static void SetGameCameraHook(GameCameraHook hook) { msGameCamera = hook; }

    // Mails sent by every trigger since start (or the last reset), by ETriggerState.
    static u32 MailsSent(ETriggerState type) { return type <= INSIDE ? msMailsSent[type] : 0; }
    static void ResetMailCountsForTests() { msMailsSent[ENTER] = msMailsSent[EXIT] = msMailsSent[INSIDE] = 0; }

    ManagedList<TriggerItem> m_ItemList;
    u32 m_FilterFlags = 0;
    HybridRefArray m_FilterList;
    u32 m_CharacterId = 0;
    bool m_Active = false;
    bool m_OneShot = false;
    float m_EnableTime = 0.0f;
    float m_DisableTime = 0.0f;
    BasicGameTimer m_EnableTimer;
    BasicGameTimer m_DisableTimer;
    // Null from Init on: the plugin itself never adds a handler.
    ITriggerHandler* m_pTriggerHandlers = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void Process();
    void ProcessEntity(Hybrid* entity);
    // The mail, then every handler.
    void Report(const HybridRef& thing, ETriggerState type);
    void Mail(Hybrid* entity, ETriggerState type);

    static inline GameCameraHook msGameCamera = nullptr;
    static inline u32 msMailsSent[3] = {0, 0, 0};
};

extern constinit HybridPluginInfo gPluginTriggerInfo;
