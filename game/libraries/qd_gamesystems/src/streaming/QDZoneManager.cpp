/*
 * Chooses which level zones occupy the slots of one stream group, at what priority and from which
 * file. A tracked-zone request is only recorded; Process hands it to the base class, whose
 * allocation pass comes back through the overrides here to place zones and count priorities down.
 * The group manager turns each placed zone into a file name built from the level name and an
 * optional substitute. The current level's zone indices tie these parts together, so substitutes
 * mean something only for the level they were set under.
 */
#include "streaming/QDZoneManager.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "Slots/GlobalSlotManager.h"
#include "streaming/QDStreamManagerModule.h"

namespace {

constexpr const char* kCutsceneZoneMarker = "cutscenes/zones/";
constexpr s32 kPriorityStep = 4;

// Appends `text` at `out`'s end, cut so that `out` stays within `size` bytes and terminated.
void AppendBounded(char* out, int size, const char* text) {
    if (out == nullptr || size <= 0 || text == nullptr) {
        return;
    }
    // The buffer must already be terminated, because its current length decides where the text
    // goes. With size 8, appending "Chapters/" to an empty buffer stores "Chapter" and the
    // terminator.
    std::size_t at = std::strlen(out);
    const auto limit = static_cast<std::size_t>(size - 1);
    for (; *text != '\0' && at < limit; ++text, ++at) {
        out[at] = *text;
    }
    out[at < limit ? at : limit] = '\0';
}

// The zone's place in the loaded level, or -1 with no level or a zone outside it.
int ZoneIndex(const Visibility::Zone* zone) {
    if (zone == nullptr || Visibility::VisibilityModule::msSingleton.mLevel == nullptr) {
        return -1;
    }
    const u32 index = zone->GetIndex();
    return index == Visibility::kNoZone ? -1 : static_cast<int>(index);
}

// Raw storage keeps the manager from being built before the first It() and means no destructor
// runs at exit. Forgetting the pointer is then enough to let the next It() construct over the same
// bytes.
alignas(QDZoneManager) unsigned char sZoneManagerStorage[sizeof(QDZoneManager)];
QDZoneManager* sZoneManager = nullptr;

}  // namespace

// [SECTION] Zone slot group

QDZoneSlotGroupManager::QDZoneSlotGroupManager() : ZoneSlotGroupManager(SAS::SlotGroupId("SSGGame")) {}

QDZoneSlotGroupManager::~QDZoneSlotGroupManager() = default;

void QDZoneSlotGroupManager::SetLevelName(const char* name) {
    // Emptied first, because AppendBounded adds to what is there and leaves the buffer alone for a
    // null name.
    mCurrentLevelName[0] = '\0';
    AppendBounded(mCurrentLevelName, kLevelNameSize, name);
}

void QDZoneSlotGroupManager::GenerateStreamNameForZone(char* out, int size, const Visibility::Zone* zone) const {
    if (out == nullptr || size <= 0) {
        return;
    }
    out[0] = '\0';
    if (zone == nullptr || mCurrentLevelName[0] == '\0') {
        return;
    }
    const char* zoneName = zone->mName.Get();
    // The zone's own name decides the folder, even when a substitute supplies the file. In level
    // "L", zone "a" gives "Chapters/L/Zones/a.str", while "cutscenes/zones/b" already carries its
    // folders and gives "Chapters/L/cutscenes/zones/b.str".
    const bool cutscene = zoneName != nullptr && std::strstr(zoneName, kCutsceneZoneMarker) != nullptr;
    AppendBounded(out, size, "Chapters/");
    AppendBounded(out, size, mCurrentLevelName);
    AppendBounded(out, size, cutscene ? "/" : "/Zones/");
    const char* substitute = GetZoneFileSubstitute(zoneName);
    AppendBounded(out, size, substitute != nullptr ? substitute : zoneName);
    AppendBounded(out, size, ".str");
}

void QDZoneSlotGroupManager::GenerateStreamNameForShadowZone(char* out, int size, const Visibility::Zone* zone) const {
    if (out != nullptr && size > 0 && (zone == nullptr || mCurrentLevelName[0] == '\0')) {
        out[0] = '\0';
    }
}

void QDZoneSlotGroupManager::SetZoneFileSubstitute(const Visibility::Zone* zone, const char* file) {
    const int index = ZoneIndex(zone);
    if (index < 0 || index >= kMaxSubstitutes) {
        return;
    }
    // Only the pointer is kept, so the string must live until the substitute is replaced or reset.
    // A null file removes the substitute.
    mZoneSubstitute[index] = file;
    // A zone already in a slot was loaded under its former file name, so the slot is reloaded to
    // pick up the new one.
    const int slot = FindSlotIndx(zone);
    if (slot >= 0) {
        ReloadSlot(slot);
    }
}

const char* QDZoneSlotGroupManager::GetZoneFileSubstitute(const Visibility::Zone* zone) const {
    const int index = ZoneIndex(zone);
    return index >= 0 && index < kMaxSubstitutes ? mZoneSubstitute[index] : nullptr;
}

const char* QDZoneSlotGroupManager::GetZoneFileSubstitute(const char* zoneName) const {
    const Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    if (visibility.mLevel == nullptr || zoneName == nullptr) {
        return nullptr;
    }
    const u32 index = visibility.FindZoneIndex(zoneName);
    return index < static_cast<u32>(kMaxSubstitutes) ? mZoneSubstitute[index] : nullptr;
}

// Clears the table without reloading any slot, unlike setting a single substitute to null.
void QDZoneSlotGroupManager::ResetZoneFileSubstitutes() {
    for (const char*& substitute : mZoneSubstitute) {
        substitute = nullptr;
    }
}

Visibility::Zone* QDZoneSlotGroupManager::GetZone(const SAS::StreamBufferId& id) const {
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    const SAS::SlotId slotId = slots.GetSlotId(id);
    SAS::Slot* slot = slots.GetSlotByID(slotId);
    const SAS::SlotGroupHandle group = slots.GetSlotGroup(slotId);
    // The user data is untyped, and only normal slots of this very group are taken to hold a zone
    // there. Without these checks the cast below could turn another group's data into a zone
    // pointer.
    if (slot == nullptr || !group.IsValid() || SAS::GlobalSlotManager::GetSlotGroupSubType(group) != SAS::eSST_NORMAL ||
        !(SAS::GlobalSlotManager::GetSlotGroupId(group) == GetSlotGroupId())) {
        return nullptr;
    }
    return static_cast<Visibility::Zone*>(slot->GetUserData());
}

// [SECTION] Zone manager

QDZoneManager& QDZoneManager::It() {
    if (sZoneManager == nullptr) {
        sZoneManager = new (sZoneManagerStorage) QDZoneManager();
    }
    return *sZoneManager;
}

void QDZoneManager::ResetForTests() { sZoneManager = nullptr; }

QDZoneManager::QDZoneManager() : iZonePolicyManager(&mGroup) {}

void QDZoneManager::Init() {
    // The policy table is filled before the base class starts, since the base can reach it through
    // the virtual GetPolicies.
    mPolicies[piDummy].mPolicy = &mDummyPolicy;
    mNextTrackedZone = nullptr;
    iZonePolicyManager::Init();
}

void QDZoneManager::Process() {
    // The base version is called by name because the override would merely record the request
    // again. Comparing first means that an unchanged zone is not set anew each time.
    if (mNextTrackedZone != mTrackedZone) {
        iZonePolicyManager::SetTrackedZone(mNextTrackedZone);
    }
    iZonePolicyManager::Process();
}

void QDZoneManager::SetTrackedZone(Visibility::Zone* zone) {
    mNextTrackedZone = zone;
    mNextTrackedZoneFrame = QDStreamManagerModule::It().mFrameCounter;
}

void QDZoneManager::BeginAllocateSlots() {
    iZonePolicyManager::BeginAllocateSlots();
    // Starts one full band of priorities above the base for each policy; BeginAllocatingPolicy
    // then steps down a band before its zones are placed. With 3 slots, one policy and base 950,
    // the value is 962 here, 950 when the policy begins, and its zones get 950, 946 and 942.
    mCurrentPriority = GetSlotGroupBasePriority() + mGroup.GetSlotNum() * GetPolicyNum() * kPriorityStep;
}

void QDZoneManager::BeginAllocatingPolicy(SAS::iPolicy* policy) {
    iZonePolicyManager::BeginAllocatingPolicy(policy);
    mCurrentPriority -= mGroup.GetSlotNum() * kPriorityStep;
}

int QDZoneManager::AllocateSlot(const Visibility::Zone* zone, int priority) {
    if (zone == nullptr) {
        return -1;
    }
    int index = mGroup.FindSlotIndx(zone);
    // A zone found below mAllocatedSlotNum keeps that slot. One found further up, or not at all,
    // takes the next slot in order.
    if (index < 0 || index >= mAllocatedSlotNum) {
        index = mAllocatedSlotNum++;
    }
    // Masks have 32 bits; later slots are still placed, just not recorded.
    if (index < 32 && mCurrentPolicy >= 0 && mCurrentPolicy < GetPolicyNum()) {
        mPolicies[mCurrentPolicy].mSlotMask |= 1u << index;
    }
    // Checked after the counting, so a zone that finds no room still raises mAllocatedSlotNum and
    // marks its bit. In a group of one slot, the second zone gets index 1, sets mask bit 1 and
    // returns -1.
    if (index >= mGroup.GetSlotNum()) {
        return -1;
    }
    // kGroupBasePriority asks for the running priority. Any other value is used as given, yet the
    // running priority still drops by 4 below.
    if (priority == SAS::kGroupBasePriority) {
        priority = mCurrentPriority;
    }
    mGroup.SetSlot(index, zone, priority);
    mCurrentPriority -= kPriorityStep;
    return index;
}

Visibility::Zone* QDZoneManager::FindZone(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    if (Visibility::Zone* zone = visibility.FindZone(name)) {
        return zone;
    }
    const Visibility::Level* level = visibility.mLevel;
    if (name[0] == '\0' || level == nullptr) {
        return nullptr;
    }
    // Substitutes are compared only after the real names have failed, so a real zone name wins
    // over an equal file name. If several zones share a substitute, the one with the lowest index
    // is returned.
    for (u32 i = 0; i < level->GetNumZones(); ++i) {
        Visibility::Zone* zone = level->GetZone(i);
        const char* substitute = mGroup.GetZoneFileSubstitute(zone);
        if (substitute != nullptr && strcasecmp(substitute, name) == 0) {
            return zone;
        }
    }
    return nullptr;
}
