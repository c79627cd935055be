#pragma once
// Location volumes and the script region.
// - "HybridLocationTrigger": a trigger volume naming a location. Its kind remembers the location entered
//   last (id and ELF hash), the volume the player is in now and a list of its registered volumes.
// - "HybridLocationTriggerTql": the older location volume, with statics and a list of its own; entering
//   it also activates presentation screens named by the entities of its activate list, leaving it
//   deactivates them.
// - "HybridScriptTrigger": a bare region that level scripts test against.
// Both lists are ordered by string id, ascending byte order (strcmp); nothing reads the order.
// Statics live for the whole run and survive level changes. Main thread only.
#include "Common/Endian.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"

inline constexpr u32 kLocationStringIdSize = 40;  // at most 39 characters kept

struct HybridSeedLocationTrigger : HybridSeed {
    Ptr32<const char> mStringId;         // "StringId"
    Zeph::Endian::BigU32 mShowNotifier;  // "ShowNotifier"
    Zeph::Endian::BigU32 mIsMapLocation; // "IsMapLocation"
    Zeph::Endian::BigF32 mMapPosition[4];  // "MapPosition"
};

struct HybridSeedLocationTriggerTql : HybridSeed {
    Ptr32<const char> mStringId;              // "StringId"
    Zeph::Endian::BigU32 mShowNotifier;       // "ShowNotifier"
    Zeph::Endian::BigU32 mLocationBehaviour;  // "LocationBehaviour"
    HybridRefArray mActivateList;             // "ActivateList"
};

class cHybridLocationTrigger : public Hybrid {
public:
    static constexpr cVector DEFAULT_POSITION{-10000.0f, -10000.0f, -10000.0f, 0.0f};

    void Create() override { m_MailBox.Init(); }
    void Destroy() override { m_MailBox.Deinit(); }
    void Init(HybridSeed* seed) override;
    void DeInit() override { UnregisterLocationTrigger(); }
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    cPrivateMailbox* GetMailBox() override { return &m_MailBox; }

    void OnThingEnter(const HybridRef& thing);
    void RegisterLocationTrigger();
    void UnregisterLocationTrigger();

    // Tests only: the statics as at start.
    static void ResetForTests();

    PluginTrigger mTriggerBox;
    char m_LocationStringId[kLocationStringIdSize] = {};
    cVector m_MapPosition = DEFAULT_POSITION;
    u8 m_IsMapLocation : 1 = 0;
    u8 m_ShowNotifier : 1 = 0;
    cHybridLocationTrigger* m_pNextLocationTrigger = nullptr;
    cHybridLocationTrigger* m_pPrevLocationTrigger = nullptr;
    cPrivateMailbox m_MailBox;

    static inline char ms_LastLocationStringId[kLocationStringIdSize] = "NONE";
    static inline u32 ms_LastLocationStringIdHash = 0;
    static inline cHybridLocationTrigger* ms_pFirstLocationTrigger = nullptr;
    static inline cHybridLocationTrigger* ms_pLastLocationTrigger = nullptr;
    static inline HybridRef ms_CurrentLocationTrigger;

    static inline u32 mBaseID = 0;
};

class cHybridLocationTriggerTql : public Hybrid {
public:
    static constexpr u32 kCommandSize = 128;  // at most 127 characters kept

    void Create() override { m_MailBox.Init(); }
    void Destroy() override { m_MailBox.Deinit(); }
    void Init(HybridSeed* seed) override;
    void DeInit() override { UnregisterLocationTrigger(); }
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    cPrivateMailbox* GetMailBox() override { return &m_MailBox; }

    void OnThingEnter(const HybridRef& thing);
    void OnThingExit();
    void RegisterLocationTrigger();
    void UnregisterLocationTrigger();
    // Both yield no text.
    static const char* GetLastLocation() { return nullptr; }
    const char* GetStringId() const { return nullptr; }

    static void ResetForTests();

    PluginTrigger mTriggerBox;
    char m_LocationStringId[kLocationStringIdSize] = {};
    u8 m_ShowNotifier : 1 = 0;
    u8 m_LocationBehaviour : 1 = 0;
    cHybridLocationTriggerTql* m_pNextLocationTrigger = nullptr;
    cHybridLocationTriggerTql* m_pPrevLocationTrigger = nullptr;
    HybridRefArray m_ActivateList{};
    cPrivateMailbox m_MailBox;

    static inline char ms_LastLocationStringId[kLocationStringIdSize] = "NONE";
    static inline u32 ms_LastLocationStringIdHash = 0;
    static inline bool ms_NotifierShown = false;
    static inline cHybridLocationTriggerTql* ms_pFirstLocationTrigger = nullptr;
    static inline cHybridLocationTriggerTql* ms_pLastLocationTrigger = nullptr;
    static inline HybridRef ms_CurrentLocationTrigger;

    static inline u32 mBaseID = 0;

private:
    // Runs "<command> <entity name>" for each entity of the activate list, in order.
    void RunScreenCommands(const char* command) const;
};

class cHybridScriptTrigger : public Hybrid {
public:
    void Init(HybridSeed*) override {}

    PluginRegion mTriggerBox;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridLocationTriggerInfo;
extern constinit HybridInfo gHybridLocationTriggerTqlInfo;
extern constinit HybridInfo gHybridScriptTriggerInfo;
