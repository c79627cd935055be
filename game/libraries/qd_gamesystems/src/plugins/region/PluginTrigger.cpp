/*
 * Reports what enters, stays in and leaves a region, by mail to its own entity's mailbox and by
 * calls to the registered handlers. Each step of an active trigger is a mark and sweep over
 * m_ItemList: marks are cleared, whatever is found is reported and marked again, and items left
 * unmarked are removed and reported as exits. The seed decides what is looked for: the game
 * camera, a list of entities, or everything in the bounding box. Switching the trigger or its
 * entity off runs the same sweep with nothing marked.
 */
#include "plugins/region/PluginTrigger.h"

#include "Common/PlatformTrace.h"
#include "spatial_index/SpatialIndex.h"

namespace {

using Seed = PluginSeedTrigger;

constexpr HybridAttributeEntry kPluginTriggerMetaTags[] = {
    {4, 0, offsetof(Seed, mRegionType), 0, "RegionType"},
    {4, 0, offsetof(Seed, mActive), 1, "Active"},
    {4, 0, offsetof(Seed, mDisableTime), 2, "DisableTime"},
    {4, 0, offsetof(Seed, mEnableTime), 3, "EnableTime"},
    {4, 0, offsetof(Seed, mOneShot), 4, "One-Shot"},
    {4, 0, offsetof(Seed, mFilterFlags), 5, "FilterFlags"},
    {8, 0, offsetof(Seed, mFilterList), 6, "FilterList"},
    {4, 0, offsetof(Seed, mCharacterId), 7, "CharacterId"},
    {4, 0, offsetof(Seed, mMaxObjects), 8, "Max Objects"},
    {},
};
constexpr HybridAttributeTable kPluginTriggerAttributeTable(kPluginTriggerMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginTriggerInfo("PluginTrigger", &PluginTrigger::mBaseID, PluginTrigger::kKind,
                                              sizeof(PluginTrigger), sizeof(PluginSeedTrigger),
                                              &kPluginTriggerAttributeTable, &PluginTrigger::SeedDefaults);

cMailMessageClassInfo cTriggerMessage::sClassInfo("cTriggerMessage", &cTriggerMessage::suMailMessageClassID,
                                                  sizeof(cTriggerMessage));

void PluginTrigger::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mRegionType = Box;
    own->mActive = 1u;
    own->mDisableTime = 0.0f;
    own->mEnableTime = 0.0f;
    own->mOneShot = 0u;
    own->mFilterFlags = 0u;
    // A nonzero id makes the camera the default thing to watch; Max Objects matters only once this
    // is 0 and the filter list is empty.
    own->mCharacterId = 1u;
    own->mMaxObjects = 16u;
}

void PluginTrigger::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    InitRegion(own);
    if (own != nullptr) {
        m_FilterFlags = own->mFilterFlags;
        m_FilterList = own->mFilterList;
        m_CharacterId = own->mCharacterId;
        m_Active = own->mActive != 0u;
        m_OneShot = own->mOneShot != 0u;
        m_EnableTime = own->mEnableTime;
        m_DisableTime = own->mDisableTime;
    }
    m_EnableTimer.Start(0.0f);
    m_DisableTimer.Start(0.0f);
    // Goes through SetActive so that the timer for the starting state is armed with its real time,
    // replacing the zero start above.
    SetActive(m_Active);
    // The list needs room only for what Process can look for. With CharacterId 0, three filter
    // entries and Max Objects 16 the capacity is 3; with a nonzero CharacterId it is 1.
    s32 capacity = own != nullptr ? static_cast<s32>(static_cast<u32>(own->mMaxObjects)) : 0;
    if (m_CharacterId != 0) {
        capacity = 1;
    } else if (m_FilterList.Count() != 0) {
        capacity = static_cast<s32>(m_FilterList.Count());
    }
    m_ItemList.Resize(capacity);
    m_pTriggerHandlers = nullptr;
}

void PluginTrigger::SimUpdate(const cTime& time) {
    // The frame must follow the entity first, or Process would test against the region's old
    // place.
    PluginRegion::SimUpdate(time);
    // With both times set the trigger alternates: DisableTime 5 and EnableTime 2 keep it on for 5,
    // then off for 2, and so on. A time of 0 means that timer never switches it.
    if (m_Active && m_DisableTime > 0.0f) {
        m_DisableTimer.Update();
        if (!m_DisableTimer.IsRunning()) {
            SetActive(false);
        }
    }
    if (!m_Active && m_EnableTime > 0.0f) {
        m_EnableTimer.Update();
        if (!m_EnableTimer.IsRunning()) {
            SetActive(true);
        }
    }
    if (m_Active) {
        Process();
    }
}

// Sends the exits but leaves m_Active alone unless the trigger is one-shot, so an ordinary trigger
// reports its contents as entering again once it is processed anew.
void PluginTrigger::HybridTurnedOff() {
    ClearList();
    HandleExits();
}

void PluginTrigger::SetActive(bool active) {
    // Set before the exits go out, so handlers called from them already see the new state.
    m_Active = active;
    if (!active) {
        ClearList();
        HandleExits();
    }
    // Reads m_Active again instead of the parameter: a handler may have called SetActive during
    // the exits, and the timer has to match the state that resulted.
    if (m_Active && m_DisableTime > 0.0f) {
        m_DisableTimer.Start(m_DisableTime);
    } else if (!m_Active && m_EnableTime > 0.0f) {
        m_EnableTimer.Start(m_EnableTime);
    }
}

s32 PluginTrigger::NumInside() const {
    s32 inside = 0;
    for (const auto* node = m_ItemList.Begin(); node != nullptr; node = node->m_pNext) {
        inside += node->m_Data.m_Inside ? 1 : 0;
    }
    return inside;
}

void PluginTrigger::ClearList() {
    for (auto* node = m_ItemList.Begin(); node != nullptr; node = node->m_pNext) {
        node->m_Data.m_Inside = false;
    }
}

void PluginTrigger::HandleExits() {
    // An exit report can switch a one-shot trigger off, which empties the list under this walk: each
    // removal starts again from the head, so every item leaves once with one exit.
    for (;;) {
        auto* node = m_ItemList.Begin();
        while (node != nullptr && node->m_Data.m_Inside) {
            node = node->m_pNext;
        }
        if (node == nullptr) {
            return;
        }
        // The copy outlives the node, which is removed before the report so that NumInside and any
        // nested walk no longer meet this item.
        const HybridRef thing(node->m_Data.m_Hybrid);
        node->m_Data.m_Hybrid.UnRegister();
        m_ItemList.Remove(node);
        OnThingExit(thing);
    }
}

void PluginTrigger::Process() {
    ClearList();
    // Any nonzero id selects the camera; its value is not compared with anything. Without a camera
    // nothing gets marked, so one listed earlier exits.
    if (m_CharacterId != 0) {
        Hybrid* camera = msGameCamera != nullptr ? msGameCamera() : nullptr;
        if (camera != nullptr && Contains(camera->mPosition.GetAxisW())) {
            ProcessEntity(camera);
        }
    } else if (m_FilterList.Count() != 0) {
        for (u32 i = 0; i < m_FilterList.Count(); ++i) {
            const HybridRef* watched = m_FilterList.At(i);
            if (watched != nullptr && Contains(*watched)) {
                ProcessEntity(watched->GetpHybrid());
            }
        }
    } else {
        // Everything whose position lies in the bounding box counts, whatever the region's shape.
        BoxSpatialIterator scan(m_WorldFrame, m_LocalScale, -1, -1);
        // Checking m_Active ends the scan as soon as a report has switched the trigger off.
        for (Hybrid* entity = scan.Current(); entity != nullptr && m_Active; entity = scan.Next()) {
            // The trigger's own entity sits at the centre of its box and would otherwise always be
            // found.
            if (entity != mpHybrid) {
                ProcessEntity(entity);
            }
        }
    }
    HandleExits();
}

void PluginTrigger::ProcessEntity(Hybrid* entity) {
    // Every filter bit must be present: with filter 6, an entity with flags 4 is ignored and one
    // with flags 7 passes. This holds for the camera and listed entities too.
    if (entity == nullptr || (m_FilterFlags != 0 && (entity->mFlags & m_FilterFlags) != m_FilterFlags)) {
        return;
    }
    for (auto* node = m_ItemList.Begin(); node != nullptr; node = node->m_pNext) {
        if (node->m_Data.m_Hybrid.GetpHybrid() == entity) {
            OnThingInside(node->m_Data.m_Hybrid);
            node->m_Data.m_Inside = true;
            return;
        }
    }
    HybridRef thing;
    thing.Register(entity);
    OnThingEnter(thing);
    if (auto* node = m_ItemList.NewAtStart()) {
        node->m_Data.m_Hybrid.Register(entity);
        node->m_Data.m_Inside = true;
    }
}

void PluginTrigger::OnThingEnter(const HybridRef& thing) { Report(thing, ENTER); }

void PluginTrigger::OnThingInside(const HybridRef& thing) { Report(thing, INSIDE); }

void PluginTrigger::OnThingExit(const HybridRef& thing) {
    // The leaving item is already off the list, so this asks whether anything else is still
    // marked. If two entities leave in one step, the first exit already sees 0 and switches off;
    // the nested sweep then reports the second entity before the first.
    if (m_OneShot && NumInside() == 0) {
        SetActive(false);
    }
    Report(thing, EXIT);
}

void PluginTrigger::Report(const HybridRef& thing, ETriggerState type) {
    // Null when the reference no longer resolves, as when a listed entity has gone; handlers must
    // accept a null entity on exit.
    Hybrid* entity = thing.GetpHybrid();
    Mail(entity, type);
    // mpNext is read after the callback returns, so a handler must still exist at that point.
    for (ITriggerHandler* handler = m_pTriggerHandlers; handler != nullptr; handler = handler->mpNext) {
        switch (type) {
            case ENTER: handler->OnEnter(entity); break;
            case EXIT: handler->OnExit(entity); break;
            default: handler->OnInside(entity); break;
        }
    }
}

void PluginTrigger::Mail(Hybrid* entity, ETriggerState type) {
    // Without a mailbox only the handlers hear of the event.
    cPrivateMailbox* mailbox = mpHybrid != nullptr ? mpHybrid->GetMailBox() : nullptr;
    if (mailbox == nullptr) {
        return;
    }
    auto* message = static_cast<cTriggerMessage*>(gPostOffice.AllocateMessageData(sizeof(cTriggerMessage)));
    if (message == nullptr) {
        PlatformTrace("PluginTrigger - WARNING no memory for a trigger message; one report lost\n");
        return;
    }
    message->muID = cTriggerMessage::suMailMessageClassID;
    message->muSize = sizeof(cTriggerMessage);
    message->m_MessageType = type;
    message->m_HybridRef = entity;
    // Counts only mails the mailbox accepted, separately for each report type.
    if (mailbox->SendMail(message) != nullptr) {
        ++msMailsSent[type];
    }
}
