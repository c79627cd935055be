#pragma once
// Which character heads and bodies are kept in memory. Every named character has a head stream and a
// body stream (bodies are shared). A character seen near the camera raises its streams in two
// priority-sorted lists; priorities decay when it is not seen; the best streams go to the head slots
// (the virtual slot group "SSGHead") and the body slots through two slot policies. Characters without
// streams of their own take a look from the generic head source, on their first two skinned
// subordinates (head, hair) and their first three value writers (face, hair, hand textures). Main
// thread only.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "Policy/Policy.h"
#include "Slots/SlotGroupManager.h"
#include "head_manager/HybridGenericHeads.h"
#include "hybrid_system/Hybrid.h"
#include "platform/types.h"

namespace CharacterId {
enum ECharacterId : s32 {
    CHARACTER_NONE = 0,
    CHARACTER_LAST = 153,
    CHARACTER_COUNT = 154,
};
// The names of the character ids, indexed by id.
constexpr u32 kCharacterIdNameCount = 155;
extern const char* const gCharacterIdEnumNames[kCharacterIdNameCount];
}  // namespace CharacterId

enum SetToLoadStatus : s32 {
    SET_LOADED = 0,
    SET_UNLOAD = 1,
    SET_LOAD_REQUEST = 2,
    SET_LOAD_FAILED = 3,
};

struct FloatingPriority {
    float m_DistSquaredFromCamera = 0.0f;
    float m_RequestFactor = -100.0f;
};

struct StreamEntry {
    const char* m_StreamName = nullptr;
    SetToLoadStatus m_SetToLoad = SET_UNLOAD;
    StreamEntry* m_pNext = nullptr;
    StreamEntry* m_pPrev = nullptr;
    u32 m_StreamHash = 0;  // ELF hash of the name
    s32 m_HighestImportance = 0;
    s32 m_SortOrder = 0;
    StreamEntry* m_PairedEntry = nullptr;
    FloatingPriority m_FloatingPriority;
};

struct HeadStreamInfo {
    StreamEntry* m_pHeadEntry;  // filled at Init
    StreamEntry* m_pBodyEntry;  // filled at Init
    s32 m_CharacterId;
    s32 m_Importance;
    const char* m_BodyStreamName;  // null: no body stream of its own
    const char* m_HeadStreamName;  // null: no head stream of its own
};

// One record per character id, then a terminator (id -1).
extern HeadStreamInfo g_HeadStreamData[CharacterId::CHARACTER_COUNT + 1];

// Forwards the streaming system's slot requests to the head slot manager.
class HeadSlotPolicy : public SAS::iPolicy {
public:
    void AllocateSlots(SAS::iPolicyManager* manager) override;
};
class BodySlotPolicy : public SAS::iPolicy {
public:
    void AllocateSlots(SAS::iPolicyManager* manager) override;
};
extern HeadSlotPolicy gHeadSlotPolicy;
extern BodySlotPolicy gBodySlotPolicy;

class HeadSlotGroupManager : public SAS::VirtualSlotGroupManager {
public:
    HeadSlotGroupManager() : VirtualSlotGroupManager(SAS::SlotGroupId("SSGHead")) {}
};

class HeadSlotManager : public SAS::iPolicyManager {
public:
    static constexpr int kPolicyTrackers = 3;

    // Made on first use.
    static HeadSlotManager& It();

    int GetPolicyNum() const override { return kPolicyTrackers; }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(m_Policies); }

    void AllocateHeadSlots(SAS::iPolicyManager* manager);
    void AllocateBodySlots(SAS::iPolicyManager* manager);
    // Orders body slot requests (user data: stream entries) by sort order; 0 when both name one stream.
    static int BodySlotCallback(const void* request, const void* held);

    HeadSlotGroupManager& Group() { return m_Group; }
    int HeadSlotCount() const { return m_Group.IsManagerInitialised() ? m_Group.GetSlotNum() : 0; }

private:
    HeadSlotManager();

    HeadSlotGroupManager m_Group;
    SAS::PolicyTracker m_Policies[kPolicyTrackers];
};

class HeadManager final : public iModule {
public:
    static constexpr u32 kMaxHeadStreams = 26;
    static constexpr u32 kMaxBodyStreams = 24;
    static constexpr float kFirstRequestFactor = 0.4f;
    static constexpr float kSwitchedOffRequestFactor = 0.2f;
    static constexpr float kLoadedBonus = 9.0f;
    static constexpr float kRequestBand = 0.1f;
    static constexpr u32 kLoadLevelPlanningStep = 15;

    static HeadManager* GetMe();

    const char* GetpModuleName() const override { return "HeadManager"; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;
    int LoadUpdate(const cTime& time) override;

    // The character's streams at its squared distance from the camera; a generic character not yet
    // linked takes a look from the generic source. Returns whether a generic head is linked to it now
    // (characters with streams of their own never get one); `gropers` receives the look's values.
    bool UpdateHeadRequest(CharacterId::ECharacterId id, Hybrid* character, bool firstRequest, bool genericHeadLinked,
                           GroperSet& gropers, const cHybridGenericHeads::ForceGenericHeadAttributes& force);
    void ForceHeadLoad(CharacterId::ECharacterId id, bool firstRequest);
    void CharacterSwitchedOffWhileLoading(CharacterId::ECharacterId id, Hybrid& character);
    // Returns the character's look to the generic source.
    void FinishedWithHead(Hybrid* character);
    // A new look from the generic source on the given head and hair plugins; false without a source.
    bool SwitchHeads(Hybrid* character, PluginRenderSkinnedSubordinate* head, PluginRenderSkinnedSubordinate* hair,
                     GroperSet& gropers, const cHybridGenericHeads::ForceGenericHeadAttributes& force);
    // Takes the look's meshes off the character's head and hair plugins.
    void RemoveGenericHead(Hybrid* character);
    // The same through the character's information plugin, which also forgets the link.
    static void RemoveGenericHeadsCallback(Hybrid* character);
    // Stores the source; every character's information plugin registers its head types with it.
    void SetGenericHeadSource(cHybridGenericHeads* source);
    void RemoveGenericHeadSource() { m_pGenericHeadSource = nullptr; }
    void ReserveHeadData(const cHybridGenericHeads::ForceGenericHeadAttributes& force, bool ringFence);
    void ResetAllHeadAndBodyRequests();
    void UnloadAllHeadsAndBodies();
    bool IsLoadPending() const;
    bool IsHeadLoaded(CharacterId::ECharacterId id) const;
    HeadStreamInfo* GetHeadStreamInfo(long id) const;

    // a should come before b.
    static bool BetterThan(const StreamEntry& a, const StreamEntry& b);
    void UpdateStreamInfoAndSort(StreamEntry** list, StreamEntry* entry, float distanceSquared, bool firstRequest,
                                 bool switchedOff);
    void UpdateFloatingPriorities();
    void ReEvaluateHeadAndBodyRequests();

    u32 m_NumHeadStreamInfoEntries = 0;
    HeadStreamInfo* m_HeadInfo[CharacterId::CHARACTER_COUNT] = {};
    u32 m_NumHeadStreams = 0;
    StreamEntry m_HeadStreams[kMaxHeadStreams];
    u32 m_NumBodyStreams = 0;
    StreamEntry m_BodyStreams[kMaxBodyStreams];
    StreamEntry* m_pHeadList = nullptr;
    StreamEntry* m_pBodyList = nullptr;
    cHybridGenericHeads* m_pGenericHeadSource = nullptr;
    // For the run report, since Init: head requests of characters without streams of their own, and
    // the looks the generic source gave them.
    u32 m_GenericHeadRequests = 0;
    u32 m_GenericHeadsGiven = 0;

private:
    void UpdateStreamInfoInternal(CharacterId::ECharacterId id, float distanceSquared, bool firstRequest, bool switchedOff);
    void Decay(StreamEntry** list, bool heads);
    static void Unlink(StreamEntry** list, StreamEntry* entry);
    static void ResetEntry(StreamEntry& entry, bool head);
    // The look's meshes as the plugins' alternate meshes, shown.
    static void PutOnHead(const GenericHeadResultSet& look, PluginRenderSkinnedSubordinate* head,
                          PluginRenderSkinnedSubordinate* hair);
};

extern HeadManager gHeadManager;
