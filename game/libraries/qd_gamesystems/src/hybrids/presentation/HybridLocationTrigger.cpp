/*
 * Registers three entity kinds and runs the two location volumes; the third kind is a bare region
 * with no code here beyond its tables. Init copies the seed, then links the volume into its
 * class's sorted list, so the id must be set before the link. SimUpdate drains the private mailbox
 * through ReadLocationMail, which turns trigger messages into enter and exit handling and keeps
 * the class's current volume. The list, mail and last-id helpers are shared by both classes, while
 * each class owns separate statics.
 */
#include "hybrids/presentation/HybridLocationTrigger.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "hybrids/HybridKind.h"
#include "presentation/EventHandler.h"

namespace {

using Location = cHybridLocationTrigger;
using LocationTql = cHybridLocationTriggerTql;

constinit auto gLocationOffsets = HybridPluginTable<1>({{offsetof(Location, mTriggerBox), ePLUGIN_TRIGGER}});
constinit auto gLocationTqlOffsets = HybridPluginTable<1>({{offsetof(LocationTql, mTriggerBox), ePLUGIN_TRIGGER}});
// The plugin tag has to match the member's type: this box is a PluginRegion, while the two volumes
// above hold a PluginTrigger.
constinit auto gScriptTriggerOffsets =
    HybridPluginTable<1>({{offsetof(cHybridScriptTrigger, mTriggerBox), ePLUGIN_REGION}});

// The fourth value of each entry is the field number that Tweak switches on, 0 for StringId up to
// 3 for MapPosition, so the two must change together. The empty entry ends the table.
constexpr HybridAttributeEntry gLocationMetaTags[] = {
    {4, 1, offsetof(HybridSeedLocationTrigger, mStringId), 0, "StringId"},
    {4, 0, offsetof(HybridSeedLocationTrigger, mShowNotifier), 1, "ShowNotifier"},
    {4, 0, offsetof(HybridSeedLocationTrigger, mIsMapLocation), 2, "IsMapLocation"},
    {16, 0, offsetof(HybridSeedLocationTrigger, mMapPosition), 3, "MapPosition"},
    {},
};
constexpr HybridAttributeTable gLocationAttributeTable(gLocationMetaTags);

// Tweak handles only fields 0 and 1 of this kind; LocationBehaviour and ActivateList take effect
// through the seed in Init.
constexpr HybridAttributeEntry gLocationTqlMetaTags[] = {
    {4, 1, offsetof(HybridSeedLocationTriggerTql, mStringId), 0, "StringId"},
    {4, 0, offsetof(HybridSeedLocationTriggerTql, mShowNotifier), 1, "ShowNotifier"},
    {4, 0, offsetof(HybridSeedLocationTriggerTql, mLocationBehaviour), 2, "LocationBehaviour"},
    {8, 0, offsetof(HybridSeedLocationTriggerTql, mActivateList), 3, "ActivateList"},
    {},
};
constexpr HybridAttributeTable gLocationTqlAttributeTable(gLocationTqlMetaTags);

void LocationSeedDefaults(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedLocationTrigger*>(seed);
    own->mShowNotifier = 1u;
    own->mIsMapLocation = 1u;
    // The seed keeps its floats big-endian, so the position is converted one component at a time
    // instead of being copied as a vector.
    const cVector& p = Location::DEFAULT_POSITION;
    own->mMapPosition[0] = p.x;
    own->mMapPosition[1] = p.y;
    own->mMapPosition[2] = p.z;
    own->mMapPosition[3] = p.w;
}

void LocationTqlSeedDefaults(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedLocationTriggerTql*>(seed);
    own->mShowNotifier = 1u;
    // With 1, entering goes through the last-location check in OnThingEnter; 0 would run the
    // activate commands on every entry.
    own->mLocationBehaviour = 1u;
}

// Clearing all 40 bytes first gives every id the same zero padding, which EnterLocation needs
// because it compares whole buffers. The copy stops at 39 characters, so the last byte stays zero:
// a 45-character text keeps its first 39. Null text yields an empty id.
void CopyStringId(char (&out)[kLocationStringIdSize], const char* text) {
    std::memset(out, 0, sizeof out);
    if (text != nullptr) {
        std::strncpy(out, text, kLocationStringIdSize - 1);
    }
}

// The class-wide list of one location kind, kept in string-id order. T has the links and the statics.
template <typename T>
struct LocationList {
    // A null previous link means either the head or a volume outside the list, so the head is
    // compared as well. This works only while unlinked volumes have their previous link cleared.
    static bool Contains(const T* volume) { return volume->m_pPrevLocationTrigger != nullptr || T::ms_pFirstLocationTrigger == volume; }

    // Walks from the head each time, so the cost grows with the list; an empty list gives null.
    static void RecomputeLast() {
        T* last = T::ms_pFirstLocationTrigger;
        while (last != nullptr && last->m_pNextLocationTrigger != nullptr) {
            last = last->m_pNextLocationTrigger;
        }
        T::ms_pLastLocationTrigger = last;
    }

    // The entry passed as next must already be linked. Its previous link is read for the new
    // volume and the neighbour before being overwritten at the end.
    static void LinkBefore(T* volume, T* next) {
        volume->m_pNextLocationTrigger = next;
        volume->m_pPrevLocationTrigger = next->m_pPrevLocationTrigger;
        if (next->m_pPrevLocationTrigger != nullptr) {
            next->m_pPrevLocationTrigger->m_pNextLocationTrigger = volume;
        } else {
            T::ms_pFirstLocationTrigger = volume;
        }
        next->m_pPrevLocationTrigger = volume;
    }

    // Does nothing for a volume outside the list, so DeInit can call it even when Insert kept the
    // volume out because of an equal id.
    static void Unlink(T* volume) {
        if (!Contains(volume)) {
            return;
        }
        if (volume->m_pPrevLocationTrigger != nullptr) {
            volume->m_pPrevLocationTrigger->m_pNextLocationTrigger = volume->m_pNextLocationTrigger;
        } else {
            T::ms_pFirstLocationTrigger = volume->m_pNextLocationTrigger;
        }
        if (volume->m_pNextLocationTrigger != nullptr) {
            volume->m_pNextLocationTrigger->m_pPrevLocationTrigger = volume->m_pPrevLocationTrigger;
        }
        // With cleared links Contains answers false again, which lets the same volume be inserted
        // later.
        volume->m_pNextLocationTrigger = nullptr;
        volume->m_pPrevLocationTrigger = nullptr;
        RecomputeLast();
    }

    // Before the first entry whose id orders after the new one, else at the end. An entry with an equal id
    // is replaced when replaceEqual says so; otherwise the new volume stays out of the list.
    template <typename ReplaceEqual>
    static void Insert(T* volume, ReplaceEqual replaceEqual) {
        if (Contains(volume)) {
            return;
        }
        T* last = nullptr;
        for (T* entry = T::ms_pFirstLocationTrigger; entry != nullptr; entry = entry->m_pNextLocationTrigger) {
            // With "cave", "mill" and "well" in the list, "lake" orders after "cave" and before
            // "mill", so it is linked in front of "mill".
            const int order = std::strcmp(volume->m_LocationStringId, entry->m_LocationStringId);
            if (order == 0) {
                if (replaceEqual(volume, entry)) {
                    // The new volume goes in before the old one comes out, so the old entry still
                    // marks the place: A, old, C becomes A, new, old, C and then A, new, C.
                    LinkBefore(volume, entry);
                    Unlink(entry);
                }
                RecomputeLast();
                return;
            }
            if (order < 0) {
                LinkBefore(volume, entry);
                RecomputeLast();
                return;
            }
            last = entry;
        }
        // Reached when the list is empty or every id orders before the new one; last is then null
        // or the old tail.
        volume->m_pPrevLocationTrigger = last;
        volume->m_pNextLocationTrigger = nullptr;
        if (last != nullptr) {
            last->m_pNextLocationTrigger = volume;
        } else {
            T::ms_pFirstLocationTrigger = volume;
        }
        RecomputeLast();
    }
};

// The reference names no volume (a volume that went away still counts until its exit).
bool IsEmpty(const HybridRef& reference) { return reference.GetpHybrid() == nullptr && reference.GetHash() == 0; }

// Reads the private mailbox oldest first; every mail is deleted once looked at. Entering makes the
// volume current; leaving clears it only when it is current (then runs onExit); being inside makes it
// current only when none is.
template <typename T, typename OnExit>
void ReadLocationMail(T* volume, OnExit onExit) {
    while (const cMailMessage* mail = volume->m_MailBox.GetMail()) {
        // Both the class id and the size are checked before the cast, so a mail of another class
        // or one too short is dropped unread.
        if (mail->muID == cTriggerMessage::suMailMessageClassID && mail->muSize >= sizeof(cTriggerMessage)) {
            const auto* trigger = static_cast<const cTriggerMessage*>(mail);
            switch (trigger->m_MessageType) {
                case ENTER: {
                    HybridRef thing;
                    thing.Register(trigger->m_HybridRef);
                    // Runs before the volume becomes current, so a handler that looked at the
                    // current reference would still find the earlier one.
                    volume->OnThingEnter(thing);
                    T::ms_CurrentLocationTrigger.Register(volume);
                    break;
                }
                case EXIT:
                    // With overlapping volumes, entering A and then B makes B current; a later
                    // exit from A must not clear B.
                    if (T::ms_CurrentLocationTrigger.GetpHybrid() == volume) {
                        T::ms_CurrentLocationTrigger.Register(static_cast<Hybrid*>(nullptr));
                        onExit();
                    }
                    break;
                case INSIDE:
                    // Brings back an outer volume after an overlap: enter A, enter B, exit B
                    // leaves none, and A's next INSIDE mail makes A current. OnThingEnter is not
                    // called here, so the last location id remains B's.
                    if (IsEmpty(T::ms_CurrentLocationTrigger)) {
                        T::ms_CurrentLocationTrigger.Register(volume);
                    }
                    break;
                default:
                    break;
            }
        }
        volume->m_MailBox.SetMailAsReadAndDelete();
    }
}

// Takes the id as the last location when it differs; true when it did.
bool EnterLocation(char (&last)[kLocationStringIdSize], u32& lastHash, const char (&id)[kLocationStringIdSize]) {
    if (std::memcmp(last, id, kLocationStringIdSize) == 0) {
        return false;
    }
    std::memcpy(last, id, kLocationStringIdSize);
    // Text and hash change together here; until the first change the text is "NONE" and the hash
    // 0.
    lastHash = ELFHASH::BuildHash(id, 0);
    return true;
}

}  // namespace

constinit HybridInfo gHybridLocationTriggerInfo("HybridLocationTrigger", HybridConstruct<Location>, gLocationOffsets.data(),
                                                &Location::mBaseID, sizeof(Location), sizeof(HybridSeedLocationTrigger),
                                                &gLocationAttributeTable, LocationSeedDefaults);
constinit HybridInfo gHybridLocationTriggerTqlInfo("HybridLocationTriggerTql", HybridConstruct<LocationTql>,
                                                   gLocationTqlOffsets.data(), &LocationTql::mBaseID, sizeof(LocationTql),
                                                   sizeof(HybridSeedLocationTriggerTql), &gLocationTqlAttributeTable,
                                                   LocationTqlSeedDefaults);
// This kind uses the plain HybridSeed and adds no attributes, hence the null attribute table and
// null defaults function.
constinit HybridInfo gHybridScriptTriggerInfo("HybridScriptTrigger", HybridConstruct<cHybridScriptTrigger>,
                                              gScriptTriggerOffsets.data(), &cHybridScriptTrigger::mBaseID,
                                              sizeof(cHybridScriptTrigger), sizeof(HybridSeed), nullptr, nullptr);

// [SECTION] Location volume

void cHybridLocationTrigger::Init(HybridSeed* seed) {
    const auto* own = static_cast<const HybridSeedLocationTrigger*>(seed);
    // Without a seed the fields keep the values they had, but the volume is still registered under
    // its present id.
    if (own != nullptr) {
        CopyStringId(m_LocationStringId, own->mStringId.Get());
        // The flag is a single bit, so the seed value is reduced to 0 or 1 first; storing 2
        // directly would keep only its low bit and read as 0.
        m_ShowNotifier = own->mShowNotifier != 0u ? 1 : 0;
        m_IsMapLocation = own->mIsMapLocation != 0u ? 1 : 0;
        m_MapPosition = cVector(own->mMapPosition[0], own->mMapPosition[1], own->mMapPosition[2], own->mMapPosition[3]);
    }
    // Contains reads these links, so they are cleared before registering; a stale previous link
    // would make Insert return early.
    m_pNextLocationTrigger = nullptr;
    m_pPrevLocationTrigger = nullptr;
    RegisterLocationTrigger();
}

void cHybridLocationTrigger::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 0:
            CopyStringId(m_LocationStringId, static_cast<const char*>(value));
            break;
        case 1:
            m_ShowNotifier = HybridTweakValue<u32>(value) != 0u ? 1 : 0;
            break;
        case 2:
            // Taken out and put back because the flag decides who wins between equal ids: once
            // set, this volume can displace a non-map volume of the same id. Clearing the flag
            // leaves it unlisted.
            UnregisterLocationTrigger();
            m_IsMapLocation = HybridTweakValue<u32>(value) != 0u ? 1 : 0;
            if (m_IsMapLocation != 0) {
                RegisterLocationTrigger();
            }
            break;
        case 3: {
            const auto v = HybridTweakValue<std::array<f32, 4>>(value);
            m_MapPosition = cVector(v[0], v[1], v[2], v[3]);
            break;
        }
        default:
            break;
    }
}

void cHybridLocationTrigger::SimUpdate(const cTime&) {
    // The exit action is empty: leaving clears the current volume but keeps the last location id.
    ReadLocationMail(this, [] {});
}

void cHybridLocationTrigger::OnThingEnter(const HybridRef&) {
    EnterLocation(ms_LastLocationStringId, ms_LastLocationStringIdHash, m_LocationStringId);
}

void cHybridLocationTrigger::RegisterLocationTrigger() {
    // A map location displaces a listed volume of the same id that is not one; in any other tie
    // the listed volume stays. The displaced volume remains unlisted until it registers again.
    LocationList<Location>::Insert(this, [](const Location* added, const Location* old) {
        return added->m_IsMapLocation != 0 && old->m_IsMapLocation == 0;
    });
}

void cHybridLocationTrigger::UnregisterLocationTrigger() { LocationList<Location>::Unlink(this); }

void cHybridLocationTrigger::ResetForTests() {
    CopyStringId(ms_LastLocationStringId, "NONE");
    ms_LastLocationStringIdHash = 0;
    ms_pFirstLocationTrigger = nullptr;
    ms_pLastLocationTrigger = nullptr;
    HybridRefForgetForTests(ms_CurrentLocationTrigger);
}

// [SECTION] Older location volume

void cHybridLocationTriggerTql::Init(HybridSeed* seed) {
    const auto* own = static_cast<const HybridSeedLocationTriggerTql*>(seed);
    if (own != nullptr) {
        m_ActivateList = own->mActivateList;
        CopyStringId(m_LocationStringId, own->mStringId.Get());
        m_ShowNotifier = own->mShowNotifier != 0u ? 1 : 0;
        m_LocationBehaviour = own->mLocationBehaviour != 0u ? 1 : 0;
    }
    m_pNextLocationTrigger = nullptr;
    m_pPrevLocationTrigger = nullptr;
    RegisterLocationTrigger();
}

void cHybridLocationTriggerTql::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    if (field == 0) {
        CopyStringId(m_LocationStringId, static_cast<const char*>(value));
    } else if (field == 1) {
        m_ShowNotifier = HybridTweakValue<u32>(value) != 0u ? 1 : 0;
    }
}

void cHybridLocationTriggerTql::SimUpdate(const cTime&) {
    // OnThingExit runs only when this volume was the current one, and after the current reference
    // has been cleared.
    ReadLocationMail(this, [this] { OnThingExit(); });
}

void cHybridLocationTriggerTql::OnThingEnter(const HybridRef&) {
    static constexpr const char* kActivate = "Presentation.Screens.ActivateScreenNoFocus";
    // This mode activates the screens on each entry and touches neither the last location nor the
    // notifier flag.
    if (m_LocationBehaviour == 0) {
        RunScreenCommands(kActivate);
        return;
    }
    // The flag is cleared only when the location changes. Entering "A" activates its screens;
    // leaving and entering "A" again does not, since the id is the same and the flag still set;
    // entering "B" clears it. Volumes sharing an id count as one location.
    if (EnterLocation(ms_LastLocationStringId, ms_LastLocationStringIdHash, m_LocationStringId)) {
        ms_NotifierShown = false;
    }
    if (m_ShowNotifier != 0 && !ms_NotifierShown) {
        ms_NotifierShown = true;
        RunScreenCommands(kActivate);
    }
}

// Sent whether or not the matching entry activated anything, as a repeated entry may have skipped
// it.
void cHybridLocationTriggerTql::OnThingExit() { RunScreenCommands("Presentation.Screens.DeactivateScreenNoFocus"); }

void cHybridLocationTriggerTql::RunScreenCommands(const char* command) const {
    for (u32 i = 0; i < m_ActivateList.Count(); ++i) {
        // References are resolved on each run, so an entity that is absent now is passed over
        // while the rest of the list still runs.
        const Hybrid* entity = m_ActivateList.At(i)->GetpHybrid();
        if (entity == nullptr) {
            continue;
        }
        // Level data must not add words to a command line.
        const char* name = entity->mpEntityName;
        if (!Presentation::EventHandler::IsCommandWord(name)) {
            PlatformTrace("cHybridLocationTriggerTql::RunScreenCommands - WARNING refused screen name of entity %08x in %s",
                          entity->mEntityNameHash, command);
            continue;
        }
        char line[kCommandSize];
        // The buffer holds 127 characters and a terminator. The activate command with its space
        // takes 43, leaving 84 for the name; the deactivate command takes 45, leaving 82.
        std::snprintf(line, sizeof line, "%s %s", command, name);
        Presentation::EventHandler::RunCommandString(line);
    }
}

void cHybridLocationTriggerTql::RegisterLocationTrigger() {
    // A tie is never replaced, so the volume registered first keeps its place and a later one with
    // the same id stays out.
    LocationList<LocationTql>::Insert(this, [](const LocationTql*, const LocationTql*) { return false; });
}

void cHybridLocationTriggerTql::UnregisterLocationTrigger() { LocationList<LocationTql>::Unlink(this); }

void cHybridLocationTriggerTql::ResetForTests() {
    CopyStringId(ms_LastLocationStringId, "NONE");
    ms_LastLocationStringIdHash = 0;
    ms_NotifierShown = false;
    ms_pFirstLocationTrigger = nullptr;
    ms_pLastLocationTrigger = nullptr;
    HybridRefForgetForTests(ms_CurrentLocationTrigger);
}
