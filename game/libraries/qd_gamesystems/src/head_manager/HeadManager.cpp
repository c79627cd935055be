/*
 * Turns sightings of characters into a plan of which head and body streams get slots. Init folds
 * the character records into one entry per distinct stream name; a request then sets an entry's
 * distance and request factor and moves it towards the front of a linked list. SimUpdate wears
 * both values down and drops faded entries. LoadUpdate marks the entries in m_SetToLoad by their
 * place in the list and then runs the slot manager, whose allocation methods read those marks, so
 * planning has to come first. A character whose record names no stream is dressed by the generic
 * head source instead, if one is set.
 */
#include "head_manager/HeadManager.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "Common/ELFHASH.h"
#include "ModuleSystem/cModuleManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/information/PluginInformation.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

// Named characters 1 to 26 have heads of their own; bodies are shared from 25 on. The rest are generic.
HeadStreamInfo g_HeadStreamData[CharacterId::CHARACTER_COUNT + 1] = {
#include "head_manager/HeadStreamData.inc"
};

HeadManager gHeadManager;
HeadSlotPolicy gHeadSlotPolicy;
BodySlotPolicy gBodySlotPolicy;

namespace {

// A squared distance, so the cap stands for 1000 units.
constexpr float kMaxDistanceSquared = 1000000.0f;
constexpr float kDecayGrowth = 1.1f;
constexpr float kDecayStep = 0.01f;
constexpr s32 kUnloadedHeadSortOrder = 1000;
constexpr s32 kHeadPriorityStep = 4;
// The lowest s32. All body requests share it, so their order has to come from m_SortOrder instead.
constexpr s32 kBodyPriority = static_cast<s32>(0x80000000u);

// A character's head and hair are its first two skinned subordinates; its face, hair and hand textures
// its first three value writers.
constexpr u32 kHeadSubordinate = 0;
constexpr u32 kHairSubordinate = 1;

PluginRenderSkinnedSubordinate* Subordinate(Hybrid* character, u32 n) {
    return static_cast<PluginRenderSkinnedSubordinate*>(
        gHybridManager.GetpPluginIndexed(character, ePLUGIN_RENDER_SKINNED_SUBORDINATE, n));
}

PluginGroper* Groper(Hybrid* character, u32 n) {
    return static_cast<PluginGroper*>(gHybridManager.GetpPluginIndexed(character, ePLUGIN_GROPER, n));
}

PluginInformation* Information(Hybrid* character) {
    return static_cast<PluginInformation*>(gHybridManager.GetpPlugin(character, ePLUGIN_INFORMATION));
}

// The entry named by hash among the first count, or null.
StreamEntry* FindEntry(StreamEntry* entries, u32 count, u32 hash) {
    // Names are compared by hash alone, so two names with the same hash would share one entry.
    for (u32 i = 0; i < count; ++i) {
        if (entries[i].m_StreamHash == hash) {
            return &entries[i];
        }
    }
    return nullptr;
}

// The entry for the name: an existing one raised to the importance, or the next free one; null for no
// name or a full table.
StreamEntry* TakeEntry(StreamEntry* entries, u32& count, u32 capacity, const HeadStreamInfo& record, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const u32 hash = ELFHASH::BuildHash(name);
    // Looked up before the capacity check, so a record that shares a known name still gets its
    // entry when the table is full.
    if (StreamEntry* entry = FindEntry(entries, count, hash)) {
        entry->m_HighestImportance = std::max(entry->m_HighestImportance, record.m_Importance);
        return entry;
    }
    if (count >= capacity) {
        return nullptr;
    }
    StreamEntry& entry = entries[count++];
    // Clears links, status and pairing left by an earlier Init, which restarts the counts but does
    // not wipe the arrays.
    entry = StreamEntry{};
    // Only the pointer is kept, so the record's string must outlive the entry.
    entry.m_StreamName = name;
    entry.m_StreamHash = hash;
    entry.m_HighestImportance = record.m_Importance;
    return &entry;
}

}  // namespace

// [SECTION] Slot manager and policies

void HeadSlotPolicy::AllocateSlots(SAS::iPolicyManager* manager) { HeadSlotManager::It().AllocateHeadSlots(manager); }
void BodySlotPolicy::AllocateSlots(SAS::iPolicyManager* manager) { HeadSlotManager::It().AllocateBodySlots(manager); }

// The base is constructed before m_Group, so at that moment it is handed only the address of an
// object that does not exist yet.
HeadSlotManager::HeadSlotManager() : iPolicyManager(&m_Group) { m_Policies[0].mPolicy = &gHeadSlotPolicy; }

HeadSlotManager& HeadSlotManager::It() {
    // Placement into static storage means that no destructor runs at exit, so the manager stays
    // usable while other statics are being destroyed.
    alignas(HeadSlotManager) static unsigned char storage[sizeof(HeadSlotManager)];
    static HeadSlotManager* manager = new (storage) HeadSlotManager();
    return *manager;
}

// Walks the heads best first and gives each a priority four below the one before: with a base of 0
// and three slots they get 12, 8 and 4. A head that gets a slot keeps SET_LOAD_REQUEST, so the
// next pass asks for it again. Every other head that has not failed is marked SET_UNLOAD.
void HeadSlotManager::AllocateHeadSlots(SAS::iPolicyManager* manager) {
    s32 priority = manager->GetSlotGroupBasePriority() + kHeadPriorityStep * HeadSlotCount();
    for (StreamEntry* entry = gHeadManager.m_pHeadList; entry != nullptr; entry = entry->m_pNext) {
        if (entry->m_SetToLoad == SET_LOAD_FAILED) {
            continue;
        }
        if (entry->m_SetToLoad == SET_LOAD_REQUEST && !manager->IsAllSlotAllocated()) {
            manager->AllocateSlot(SAS::FileName(entry->m_StreamName), priority, entry);
            priority -= kHeadPriorityStep;
        } else {
            entry->m_SetToLoad = SET_UNLOAD;
        }
    }
}

// The entry goes along as user data so that BodySlotCallback can rank equal priorities by sort
// order. Unlike a head, a body is marked SET_LOADED as soon as its slot is allocated, which earns
// it the bonus in BetterThan until the next planning pass sets it back to a request.
void HeadSlotManager::AllocateBodySlots(SAS::iPolicyManager* manager) {
    for (StreamEntry* entry = gHeadManager.m_pBodyList; entry != nullptr; entry = entry->m_pNext) {
        if (entry->m_SetToLoad == SET_LOAD_FAILED) {
            continue;
        }
        if (entry->m_SetToLoad == SET_LOAD_REQUEST && !manager->IsAllSlotAllocated()) {
            manager->AllocateSlot(SAS::FileName(entry->m_StreamName), kBodyPriority, entry);
            entry->m_SetToLoad = SET_LOADED;
        } else {
            entry->m_SetToLoad = SET_UNLOAD;
        }
    }
}

// A negative result puts the request first. A null ranks behind any entry, two nulls are equal,
// and a tie in sort order goes to the request.
int HeadSlotManager::BodySlotCallback(const void* request, const void* held) {
    const auto* a = static_cast<const StreamEntry*>(request);
    const auto* b = static_cast<const StreamEntry*>(held);
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? 1 : -1);
    }
    if (a->m_StreamHash == b->m_StreamHash) {
        return 0;
    }
    return a->m_SortOrder <= b->m_SortOrder ? -1 : 1;
}

// [SECTION] Module

HeadManager* HeadManager::GetMe() { return &gHeadManager; }

// Entries are shared: two records with the same body name point to one StreamEntry, which keeps
// the higher importance of the two. The table is read up to the first negative id.
int HeadManager::Init() {
    m_NumHeadStreams = 0;
    m_NumBodyStreams = 0;
    m_pHeadList = nullptr;
    m_pBodyList = nullptr;
    m_GenericHeadRequests = m_GenericHeadsGiven = 0;
    std::fill(std::begin(m_HeadInfo), std::end(m_HeadInfo), nullptr);
    u32 records = 0;
    for (HeadStreamInfo* record = g_HeadStreamData; record->m_CharacterId >= 0; ++record, ++records) {
        record->m_pHeadEntry = TakeEntry(m_HeadStreams, m_NumHeadStreams, kMaxHeadStreams, *record, record->m_HeadStreamName);
        record->m_pBodyEntry = TakeEntry(m_BodyStreams, m_NumBodyStreams, kMaxBodyStreams, *record, record->m_BodyStreamName);
        // For a body shared by several heads the last record wins, so its m_PairedEntry names just
        // one of them. BetterThan only asks whether a pair exists.
        if (record->m_pHeadEntry != nullptr && record->m_pBodyEntry != nullptr) {
            record->m_pHeadEntry->m_PairedEntry = record->m_pBodyEntry;
            record->m_pBodyEntry->m_PairedEntry = record->m_pHeadEntry;
        }
        if (record->m_CharacterId < CharacterId::CHARACTER_COUNT) {
            m_HeadInfo[record->m_CharacterId] = record;
        }
    }
    m_NumHeadStreamInfoEntries = records;
    HeadSlotManager& slots = HeadSlotManager::It();
    slots.Init();
    slots.Enable(true);
    return MODULE_DONE;
}

int HeadManager::DeInit() {
    m_NumHeadStreamInfoEntries = 0;
    HeadSlotManager::It().UnInit();
    return MODULE_DONE;
}

int HeadManager::SimUpdate(const cTime&) {
    UpdateFloatingPriorities();
    return MODULE_DONE;
}

// While a level is loading, planning is held back except at one step of the load-level state; in
// other states it runs on each call. Without a flow controller the state is GAMESTATE_NULL, which
// counts as not loading, and flow is then not dereferenced.
int HeadManager::LoadUpdate(const cTime&) {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    const GameFlowStateId state = flow != nullptr ? flow->GetState() : GAMESTATE_NULL;
    const bool loading = state == GAMESTATE_ENTER_LOADING || state == GAMESTATE_LOAD_LEVEL;
    const bool planningStep = state == GAMESTATE_LOAD_LEVEL && flow->m_LoadLevelState.m_Step == kLoadLevelPlanningStep;
    if (!loading || planningStep) {
        // Must come before Process: it sets the SET_LOAD_REQUEST marks without which the
        // allocation methods would turn the entries to SET_UNLOAD.
        ReEvaluateHeadAndBodyRequests();
        HeadSlotManager::It().Process();
    }
    return MODULE_DONE;
}

// [SECTION] Requests

bool HeadManager::BetterThan(const StreamEntry& a, const StreamEntry& b) {
    // The tests run in order: request factor, importance, pairing, distance. Factors within about
    // 0.1 of each other count as equal, so 1.0 beats 0.4 but 0.95 against 0.90 is settled by
    // importance. This makes the relation non-transitive: 1.00 ties with 0.92 and 0.92 with 0.84,
    // yet 1.00 beats 0.84. It therefore suits the neighbour-by-neighbour insertion below but not
    // std::sort.
    if (a.m_SetToLoad == SET_LOAD_FAILED) {
        return false;
    }
    const float requestA = a.m_FloatingPriority.m_RequestFactor;
    const float requestB = b.m_FloatingPriority.m_RequestFactor;
    if (requestA - requestB > kRequestBand) {
        return true;
    }
    if (requestB - requestA >= kRequestBand) {
        return false;
    }
    if (a.m_HighestImportance != b.m_HighestImportance) {
        return a.m_HighestImportance > b.m_HighestImportance;
    }
    if ((a.m_PairedEntry != nullptr) != (b.m_PairedEntry != nullptr)) {
        return a.m_PairedEntry != nullptr;
    }
    // A loaded stream counts closer, so that it is not swapped out for a marginally closer one.
    const float distanceA = a.m_FloatingPriority.m_DistSquaredFromCamera - (a.m_SetToLoad == SET_LOADED ? kLoadedBonus : 0.0f);
    // The bonus is in squared units. A loaded stream at 100 counts as 91, so an unloaded one at 95
    // stays behind it and one at 90 passes it.
    const float distanceB = b.m_FloatingPriority.m_DistSquaredFromCamera - (b.m_SetToLoad == SET_LOADED ? kLoadedBonus : 0.0f);
    return distanceA < distanceB;
}

void HeadManager::Unlink(StreamEntry** list, StreamEntry* entry) {
    if (entry->m_pPrev != nullptr) {
        entry->m_pPrev->m_pNext = entry->m_pNext;
    } else if (*list == entry) {
        *list = entry->m_pNext;
    }
    if (entry->m_pNext != nullptr) {
        entry->m_pNext->m_pPrev = entry->m_pPrev;
    }
    // The links must be cleared, because UpdateStreamInfoAndSort takes an entry with a previous
    // link for one that is still listed.
    entry->m_pNext = nullptr;
    entry->m_pPrev = nullptr;
}

// Records the request in the entry, appends the entry if it is not listed, then moves it forward
// past each neighbour it beats. It never moves an entry back: one whose rating fell is overtaken
// when others are updated. A null entry, from a record without that stream, is ignored.
void HeadManager::UpdateStreamInfoAndSort(StreamEntry** list, StreamEntry* entry, float distanceSquared, bool firstRequest,
                                          bool switchedOff) {
    if (entry == nullptr) {
        return;
    }
    FloatingPriority& priority = entry->m_FloatingPriority;
    // A negative factor marks the stored distance as meaningless, and ResetEntry leaves it at 0,
    // which no real distance could undercut. Otherwise only a closer distance is taken, so a
    // stream shared by several characters keeps the nearest one.
    if (priority.m_RequestFactor < 0.0f || distanceSquared < priority.m_DistSquaredFromCamera) {
        priority.m_DistSquaredFromCamera = distanceSquared;
    }
    if (switchedOff) {
        // Only a factor above 0.2 and up to 0.4 is lowered. A stream at 1.0 has been asked for
        // repeatedly, perhaps for another character, and keeps its standing.
        if (priority.m_RequestFactor <= kFirstRequestFactor && priority.m_RequestFactor > kSwitchedOffRequestFactor) {
            priority.m_RequestFactor = kSwitchedOffRequestFactor;
        }
    } else {
        priority.m_RequestFactor = firstRequest ? kFirstRequestFactor : 1.0f;
    }
    // The first entry has no previous link either, hence the second test.
    const bool listed = entry->m_pPrev != nullptr || *list == entry;
    if (!listed) {
        StreamEntry* last = *list;
        while (last != nullptr && last->m_pNext != nullptr) {
            last = last->m_pNext;
        }
        entry->m_pPrev = last;
        entry->m_pNext = nullptr;
        (last != nullptr ? last->m_pNext : *list) = entry;
    }
    // Insertion towards the front.
    while (entry->m_pPrev != nullptr && BetterThan(*entry, *entry->m_pPrev)) {
        // Taken before Unlink, which clears the entry's own links. The previous link of "before"
        // is rewritten last, since the two steps ahead of that still read it.
        StreamEntry* before = entry->m_pPrev;
        Unlink(list, entry);
        entry->m_pPrev = before->m_pPrev;
        entry->m_pNext = before;
        (before->m_pPrev != nullptr ? before->m_pPrev->m_pNext : *list) = entry;
        before->m_pPrev = entry;
    }
}

void HeadManager::UpdateStreamInfoInternal(CharacterId::ECharacterId id, float distanceSquared, bool firstRequest,
                                           bool switchedOff) {
    HeadStreamInfo* info = GetHeadStreamInfo(id);
    // GetHeadStreamInfo accepts id 0, so CHARACTER_NONE has to be refused here.
    if (info == nullptr || id <= CharacterId::CHARACTER_NONE) {
        return;
    }
    UpdateStreamInfoAndSort(&m_pHeadList, info->m_pHeadEntry, distanceSquared, firstRequest, switchedOff);
    UpdateStreamInfoAndSort(&m_pBodyList, info->m_pBodyEntry, distanceSquared, firstRequest, switchedOff);
}

// Takes one of two paths. A character with a head or body stream has its entries rated by
// distance, and the result is false whatever link was passed in. Any other character takes a look
// once, when it is not yet linked and a source exists. A null character leaves the link as it was.
bool HeadManager::UpdateHeadRequest(CharacterId::ECharacterId id, Hybrid* character, bool firstRequest, bool genericHeadLinked,
                                    GroperSet& gropers, const cHybridGenericHeads::ForceGenericHeadAttributes& force) {
    if (character == nullptr) {
        return genericHeadLinked;
    }
    const HeadStreamInfo* info = id > CharacterId::CHARACTER_NONE ? GetHeadStreamInfo(id) : nullptr;
    if (info != nullptr && (info->m_pHeadEntry != nullptr || info->m_pBodyEntry != nullptr)) {
        const CameraManager* camera = CameraManager::GetInstance();
        // Without a camera the distance is measured from the origin.
        const cVector eye = camera != nullptr ? camera->GetCameraPosition() : cVector(0.0f, 0.0f, 0.0f);
        const float distanceSquared = (character->mPosition.GetAxisW() - eye).SquaredLength();
        UpdateStreamInfoInternal(id, distanceSquared, firstRequest, false);
        return false;
    }
    PluginRenderSkinnedSubordinate* head = Subordinate(character, kHeadSubordinate);
    PluginRenderSkinnedSubordinate* hair = Subordinate(character, kHairSubordinate);
    bool linked = genericHeadLinked;
    ++m_GenericHeadRequests;
    if (!linked && m_pGenericHeadSource != nullptr) {
        ++m_GenericHeadsGiven;
        GenericHeadResultSet look;
        m_pGenericHeadSource->RequestHeadData(*character, look, force);
        PutOnHead(look, head, hair);
        gropers = look.m_Gropers;
        linked = true;
    }
    // Runs on each call for a linked character, not only when the look is new, so the caller has
    // to keep the same gropers between calls.
    if (linked) {
        const u32 values[] = {gropers.m_FaceIx, gropers.m_HairIx, gropers.m_HandIx};
        for (u32 n = 0; n < 3; ++n) {
            if (PluginGroper* groper = Groper(character, n)) {
                groper->SetValue(values[n]);
            }
        }
    }
    // The hair follows the head's answer, so that the two do not show meshes of different looks.
    if (head != nullptr && hair != nullptr) {
        bool changed = false;
        hair->UseAlternateMesh(head->ShouldWeUseAlternateMesh(changed));
    }
    return linked;
}

void HeadManager::PutOnHead(const GenericHeadResultSet& look, PluginRenderSkinnedSubordinate* head,
                            PluginRenderSkinnedSubordinate* hair) {
    for (auto [plugin, mesh] : {std::pair{head, &look.m_headResource}, std::pair{hair, &look.m_hairResource}}) {
        if (plugin != nullptr) {
            plugin->ReplaceAlternateMeshResource(mesh);
            plugin->UseAlternateMesh(true);
        }
    }
}

void HeadManager::ForceHeadLoad(CharacterId::ECharacterId id, bool firstRequest) {
    // A squared distance of 1 rates the streams as if the character stood one unit from the
    // camera; no character object is needed.
    UpdateStreamInfoInternal(id, 1.0f, firstRequest, false);
}

void HeadManager::CharacterSwitchedOffWhileLoading(CharacterId::ECharacterId id, Hybrid& character) {
    // With switchedOff set, the firstRequest argument has no effect.
    UpdateStreamInfoInternal(id, 1.0f, false, true);
    FinishedWithHead(&character);
}

void HeadManager::FinishedWithHead(Hybrid* character) {
    if (m_pGenericHeadSource != nullptr && character != nullptr) {
        m_pGenericHeadSource->FinishedWithHeadData(*character);
    }
}

// Unlike UpdateHeadRequest, this does not write the texture values into the character's plugins;
// they are only returned in gropers.
bool HeadManager::SwitchHeads(Hybrid* character, PluginRenderSkinnedSubordinate* head, PluginRenderSkinnedSubordinate* hair,
                              GroperSet& gropers, const cHybridGenericHeads::ForceGenericHeadAttributes& force) {
    if (m_pGenericHeadSource == nullptr || character == nullptr) {
        return false;
    }
    // The look worn so far is given back first, so that the character does not simply keep it.
    m_pGenericHeadSource->FinishedWithHeadData(*character);
    GenericHeadResultSet look;
    m_pGenericHeadSource->RequestHeadData(*character, look, force);
    PutOnHead(look, head, hair);
    gropers = look.m_Gropers;
    return true;
}

// Touches only the meshes. The look stays taken at the source until FinishedWithHead gives it
// back.
void HeadManager::RemoveGenericHead(Hybrid* character) {
    for (u32 n : {kHeadSubordinate, kHairSubordinate}) {
        if (PluginRenderSkinnedSubordinate* plugin = Subordinate(character, n)) {
            plugin->RemoveAlternateMesh();
        }
    }
}

void HeadManager::RemoveGenericHeadsCallback(Hybrid* character) {
    if (PluginInformation* information = Information(character)) {
        information->RemoveGenericHead();
    }
}

void HeadManager::SetGenericHeadSource(cHybridGenericHeads* source) {
    // Stored before the registration, which is not handed the source.
    m_pGenericHeadSource = source;
    if (source == nullptr) {
        return;
    }
    PluginInformation::RegisterCharacterHeadTypes();
}

void HeadManager::ReserveHeadData(const cHybridGenericHeads::ForceGenericHeadAttributes& force, bool ringFence) {
    if (m_pGenericHeadSource != nullptr) {
        m_pGenericHeadSource->ReserveHeadData(force, ringFence);
    }
}

void HeadManager::ResetAllHeadAndBodyRequests() {
    for (StreamEntry* list : {m_pHeadList, m_pBodyList}) {
        for (StreamEntry* entry = list; entry != nullptr; entry = entry->m_pNext) {
            // The entries stay listed and keep their distances. The next Decay removes those that
            // are not marked SET_UNLOAD.
            entry->m_FloatingPriority.m_RequestFactor = 0.0f;
        }
    }
}

void HeadManager::ResetEntry(StreamEntry& entry, bool head) {
    entry.m_FloatingPriority.m_DistSquaredFromCamera = 0.0f;
    // The negative factor makes the next request accept its distance whatever it is.
    entry.m_FloatingPriority.m_RequestFactor = -100.0f;
    if (head) {
        entry.m_SortOrder = kUnloadedHeadSortOrder;
    }
}

void HeadManager::UnloadAllHeadsAndBodies() {
    m_pGenericHeadSource = nullptr;
    for (StreamEntry** list : {&m_pHeadList, &m_pBodyList}) {
        // Unlinking the first entry moves the list head on, so the loop ends with an empty list.
        while (StreamEntry* entry = *list) {
            ResetEntry(*entry, true);
            // Also overwrites SET_LOAD_FAILED, which planning and allocation otherwise leave
            // alone, so a failed stream still on the list can be tried again.
            entry->m_SetToLoad = SET_UNLOAD;
            Unlink(list, entry);
        }
    }
    HeadSlotManager::It().Group().Reset(nullptr);
}

bool HeadManager::IsLoadPending() const {
    HeadSlotManager& slots = HeadSlotManager::It();
    return slots.Group().IsManagerInitialised() && slots.Group().IsBusy();
}

bool HeadManager::IsHeadLoaded(CharacterId::ECharacterId id) const {
    const HeadStreamInfo* info = GetHeadStreamInfo(id);
    if (info == nullptr || info->m_pHeadEntry == nullptr) {
        return false;
    }
    HeadSlotGroupManager& group = HeadSlotManager::It().Group();
    // Asks the slot group rather than m_SetToLoad, because a head with a slot still reads
    // SET_LOAD_REQUEST.
    return group.IsManagerInitialised() && group.IsFileReady(SAS::FileName(info->m_pHeadEntry->m_StreamName).GetHash());
}

// Null for an id out of range and for one that has no record.
HeadStreamInfo* HeadManager::GetHeadStreamInfo(long id) const {
    return id >= 0 && id < CharacterId::CHARACTER_COUNT ? m_HeadInfo[id] : nullptr;
}

// [SECTION] Decay and planning

void HeadManager::Decay(StreamEntry** list, bool heads) {
    for (StreamEntry* entry = *list; entry != nullptr;) {
        // Saved first, because Unlink clears the entry's next link.
        StreamEntry* next = entry->m_pNext;
        FloatingPriority& priority = entry->m_FloatingPriority;
        // Growing the stored distance lets a later, larger one replace it, since requests only
        // accept smaller values. From 100 it reaches the cap after about 97 updates.
        priority.m_DistSquaredFromCamera = std::min(priority.m_DistSquaredFromCamera * kDecayGrowth, kMaxDistanceSquared);
        // One hundredth per update: a factor of 1.0 lasts about 100 updates without a request, 0.4
        // about 40 and 0.2 about 20.
        priority.m_RequestFactor = std::max(priority.m_RequestFactor - kDecayStep, 0.0f);
        // An entry marked SET_UNLOAD stays listed at factor 0; the others leave the list, and with
        // it the planning.
        if (priority.m_RequestFactor <= 0.0f && entry->m_SetToLoad != SET_UNLOAD) {
            ResetEntry(*entry, heads);
            Unlink(list, entry);
        }
        entry = next;
    }
}

void HeadManager::UpdateFloatingPriorities() {
    Decay(&m_pHeadList, true);
    Decay(&m_pBodyList, false);
}

// Marks the first heads in list order, as many as there are slots, and sends the rest to
// SET_UNLOAD. Failed heads are passed over without using up a place: with two slots and the first
// head failed, the second and third are planned. If the slot group is not initialised the count is
// 0 and no head is planned.
void HeadManager::ReEvaluateHeadAndBodyRequests() {
    const int slots = HeadSlotManager::It().HeadSlotCount();
    int planned = 0;
    for (StreamEntry* entry = m_pHeadList; entry != nullptr; entry = entry->m_pNext) {
        if (entry->m_SetToLoad == SET_LOAD_FAILED) {
            continue;
        }
        if (planned < slots) {
            ++planned;
            if (entry->m_SetToLoad != SET_LOADED) {
                entry->m_SetToLoad = SET_LOAD_REQUEST;
            }
        } else {
            entry->m_SetToLoad = SET_UNLOAD;
        }
    }
    // Bodies are not limited here. Each is numbered by its place and requested again, even if
    // loaded, because AllocateBodySlots unloads whatever is not a request; that method applies the
    // slot limit.
    s32 order = 1;
    for (StreamEntry* entry = m_pBodyList; entry != nullptr; entry = entry->m_pNext) {
        if (entry->m_SetToLoad != SET_LOAD_FAILED) {
            entry->m_SortOrder = order++;
            entry->m_SetToLoad = SET_LOAD_REQUEST;
        }
    }
}
