/*
 * Runs the life of placed entities: start-up numbers the registered types and fills in their
 * plugin tables, creation builds an object from a seed chain, and the step functions walk the
 * linked lists. PreInit has to come first, because creation, updates and lookups index the tables
 * it fills. A new entity is linked and named at once but stays deferred until LinkDeferredHybrids
 * clears its loading flag; HybridDestroy undoes those registrations. The walks share one position
 * per list with HybridUnlink, which is what lets entities leave a list while it is being walked.
 */
#include "hybrid_system/HybridManager.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "Memory/PlatformResource.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridTypeList.h"
#include "plugins/physics/PluginPhysics.h"
#include "spatial_index/SpatialIndex.h"

// Constant-initialised, so static constructors in other source files can use it whatever order
// they run in.
constinit HybridManager gHybridManager;
bool gbPrioritisedHybrids = true;
HybridManagerInGameProxy gHybridManagerInGameProxy;
HybridManagerContinuousProxy gHybridManagerContinuousProxy;

namespace {

// Index into mpFirstPluginOffset. UpdatePhysics casts the plugin found there to PluginPhysics, so
// this number has to stay the kind of that class.
constexpr u32 kPhysicsKind = 8;

}  // namespace

// [SECTION] Start-up

int HybridManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // Has to precede the numbering loops below, which count what is in the two registration lists.
    HybridRegisterTypeList();
    mpAllocator = allocator;
    for (u32 l = 0; l < 2; ++l) {
        mpHybridList[l] = nullptr;
        mpHybridIterator[l] = nullptr;
        for (u32 b = 0; b < kBands; ++b) {
            mpHybridByPriorityHead[l][b] = nullptr;
            mpHybridByPriorityTail[l][b] = nullptr;
        }
    }
    for (Hybrid*& bucket : HashNameTable) {
        bucket = nullptr;
    }

    // A plugin type past the limit still gets its number written, but GetpPluginInfo returns null
    // for 256 and above. A table entry that answers with such a number therefore fails the check
    // in CheckPluginTypes.
    u32 k = 0;
    for (HybridPluginInfo* info = mpPluginInfosList; info != nullptr; info = info->mpNext, ++k) {
        if (k < kMaxPluginTypes) {
            mpPluginInfos[k] = info;
        }
        if (info->mpBaseID != nullptr) {
            *info->mpBaseID = k;
        }
    }
    mPluginCount = k < kMaxPluginTypes ? k : kMaxPluginTypes;
    if (k > kMaxPluginTypes) {
        PlatformTrace("HybridManager::PreInit - WARNING %u plugin types registered, only %u are kept\n", k, kMaxPluginTypes);
    }

    k = 0;
    // The largest size over the whole list, so that one scratch block can hold an object of any
    // kept type in turn.
    mHybridSizeMax = 0;
    for (HybridInfo* info = mpHybridInfosList; info != nullptr; info = info->mpNext, ++k) {
        if (k < kMaxHybridTypes) {
            mpHybridInfos[k] = info;
        }
        if (info->mpBaseID != nullptr) {
            *info->mpBaseID = k;
        }
        if (info->mSize > mHybridSizeMax) {
            mHybridSizeMax = info->mSize;
        }
    }
    // HybridCreate refuses a seed whose mID is not below this count, so a type numbered 512 or
    // more can never be created.
    mHybridCount = k < kMaxHybridTypes ? k : kMaxHybridTypes;
    if (k > kMaxHybridTypes) {
        PlatformTrace("HybridManager::PreInit - WARNING %u entity types registered, only %u are kept\n", k, kMaxHybridTypes);
    }

    // The update walks' short lists; without a scratch block no plugin has a per-step update.
    for (u32 t = 0; t < mHybridCount; ++t) {
        // This first pass already gives mPhysicsOffset its value, which needs nothing but the
        // static table. The per-step list is built again at the end, once the plugins have
        // answered.
        ListUpdatedPlugins(mpHybridInfos[t]);
    }
    void* scratch = allocator != nullptr && mHybridSizeMax != 0
                        ? allocator->Alloc(mHybridSizeMax, "HybridManager::PreInit", 0, 16, 0)
                        : nullptr;
    // Running without the scratch block is not an error: plugin types are then matched by kind and
    // the function still returns 0.
    if (scratch == nullptr) {
        for (u32 t = 0; t < mHybridCount; ++t) {
            for (u32 e = 0; mpHybridInfos[t]->mpOffsets != nullptr && e < mpHybridInfos[t]->mPlugInCount; ++e) {
                mpHybridInfos[t]->mpOffsets[e].SetRunTimeFields(0, false);
            }
        }
        CheckPluginTypes(false);
        return 0;
    }
    for (u32 t = 0; t < mHybridCount; ++t) {
        HybridInfo* info = mpHybridInfos[t];
        if (info->mfConstruct == nullptr || info->mpOffsets == nullptr) {
            continue;
        }
        // Zeroed for each type, so that a constructor never sees bytes left by the type built
        // before it.
        std::memset(scratch, 0, mHybridSizeMax);
        Hybrid* object = info->mfConstruct(scratch);
        // Plugin offsets count from the Hybrid pointer that mfConstruct returns, here as in the
        // update and lookup code.
        auto* base = reinterpret_cast<u8*>(object);
        for (u32 e = 0; e < info->mPlugInCount; ++e) {
            HybridPluginOffset& entry = info->mpOffsets[e];
            const HybridPlugin* plugin = reinterpret_cast<const HybridPlugin*>(base + entry.mOffset);
            // The type index and the per-step flag come from virtual calls, so they can be had
            // only from a constructed object. Storing them in the table spares later code from
            // asking each entity.
            entry.SetRunTimeFields(plugin->GetTypeID(), plugin->HasSimUpdate());
        }
    }
    // Free is given the same size that was allocated, so mHybridSizeMax must not change in
    // between.
    allocator->Free(scratch, mHybridSizeMax);
    CheckPluginTypes(true);
    for (u32 t = 0; t < mHybridCount; ++t) {
        // Has to follow the scratch pass, since the list is filled from the HasSimUpdate flags set
        // there.
        ListUpdatedPlugins(mpHybridInfos[t]);
    }
    return 0;
}

// Sets mpRefusedPlugin, which HybridCreate tests before it allocates anything. An entry passes
// when its type index leads to a registered plugin type whose mEnum equals the entry's kind. The
// first entry that fails marks the whole type and ends its check, so one missing plugin gives one
// warning per type.
void HybridManager::CheckPluginTypes(bool asked) {
    for (u32 t = 0; t < mHybridCount; ++t) {
        HybridInfo* info = mpHybridInfos[t];
        info->mpRefusedPlugin = nullptr;
        info->mRefusedKind = 0;
        for (u32 e = 0; info->mpOffsets != nullptr && e < info->mPlugInCount; ++e) {
            HybridPluginOffset& entry = info->mpOffsets[e];
            const u32 kind = entry.Kind();
            const HybridPluginInfo* plugin = GetpPluginInfo(entry.PluginTypeID());
            if (plugin != nullptr && plugin->mEnum == kind) {
                continue;
            }
            // Unasked plugins (no scratch block) are matched by kind; an asked one answered for itself.
            u32 found = kHybridNoTypeIndex;
            for (u32 p = 0; !asked && p < mPluginCount && found == kHybridNoTypeIndex; ++p) {
                found = mpPluginInfos[p]->mEnum == kind ? p : found;
            }
            // Repairs the index and keeps the per-step flag as it was. This is reached only when
            // asked is false, because the search loop does not run otherwise.
            if (found != kHybridNoTypeIndex) {
                entry.SetRunTimeFields(found, entry.HasSimUpdate());
                continue;
            }
            const char* name = HybridPluginNameOfKind(kind);
            info->mpRefusedPlugin = name != nullptr ? name : "an unknown plugin";
            info->mRefusedKind = kind;
            PlatformTrace("HybridManager::PreInit - WARNING entity type %s is refused: its plugin %s (kind %u) is not registered\n",
                          info->mpName, info->mpRefusedPlugin, kind);
            break;
        }
    }
}

// Flattens the plugin table into byte offsets so that the per-step code need not search it.
// Offsets are stored in table order, which is therefore the update order. 0xFFFFFFFF in
// mPhysicsOffset means the type has no physics plugin.
void HybridManager::ListUpdatedPlugins(HybridInfo* info) {
    const u8 physics = info->mpFirstPluginOffset[kPhysicsKind];
    info->mPhysicsOffset = physics != kNoPluginEntry && info->mpOffsets != nullptr ? info->mpOffsets[physics].mOffset : 0xFFFFFFFFu;
    info->mSimUpdateCount = 0;
    for (u32 e = 0; info->mpOffsets != nullptr && e < info->mPlugInCount; ++e) {
        if (!info->mpOffsets[e].HasSimUpdate()) {
            continue;
        }
        // One more per-step plugin than the array holds: the count becomes a marker that makes
        // SimUpdate go through the full table instead. The offsets stored so far are then ignored.
        if (info->mSimUpdateCount == HybridInfo::kMaxSimUpdatePlugins) {
            info->mSimUpdateCount = HybridInfo::kSimUpdateWalkTable;
            return;
        }
        info->mSimUpdateOffsets[info->mSimUpdateCount++] = info->mpOffsets[e].mOffset;
    }
}

// [SECTION] Per step

template <typename Visit>
void HybridManager::Walk(u32 list, Visit visit) {
    // The step to the next entity reads the stored position and not entity->mpNext, because the
    // visit may have moved or destroyed entities. With A, B, C in the list, the position is B
    // while A is visited; if A destroys B, HybridUnlink moves the position to C and the walk goes
    // on there. An entity linked behind the last one during that last visit is not reached, as the
    // position is already null. Each list has a single position, so a visit must not start another
    // walk of the same list.
    for (Hybrid* entity = mpHybridList[list]; entity != nullptr; entity = mpHybridIterator[list]) {
        mpHybridIterator[list] = entity->mpNext;
        visit(entity);
    }
    mpHybridIterator[list] = nullptr;
}

int HybridManager::SimUpdate(const cTime& time) {
    const u32 timeline = static_cast<u32>(Morwel::Clocks::m_ActiveTimeline);
    if (timeline == Morwel::Clocks::eTIMELINE_INGAME) {
        // A separate pass, so that the physics plugins have all been updated before the first
        // entity's own update reads their results. It runs in the in-game step alone, although
        // both proxies call SimUpdate.
        UpdatePhysics();
    }
    // Types are fixed after start-up: the table is read once per walk.
    const u32 types = mHybridCount;
    HybridInfo* const* infos = mpHybridInfos;
    Walk(eLIST_ACTIVE, [&](Hybrid* entity) {
        if (entity->mTimeline != timeline || entity->IsDeferred() || entity->mbIsAsleep) {
            return;
        }
        // An entity with a type index out of range still gets its own SimUpdate; just its plugins
        // and the step count are left out.
        HybridInfo* const info = entity->mTypeID < types ? infos[entity->mTypeID] : nullptr;
        if (info != nullptr) {
            auto* base = reinterpret_cast<u8*>(entity);
            if (info->mSimUpdateCount == HybridInfo::kSimUpdateWalkTable) {
                entity->ForEachPlugin([&](HybridPlugin& plugin, const HybridPluginOffset& entry) {
                    if (entry.HasSimUpdate()) {
                        plugin.SimUpdate(time);
                    }
                });
            } else {
                for (u32 i = 0; i < info->mSimUpdateCount; ++i) {
                    reinterpret_cast<HybridPlugin*>(base + info->mSimUpdateOffsets[i])->SimUpdate(time);
                }
            }
        }
        entity->SimUpdate(time);
        if (info != nullptr) {
            ++info->mSteppedCount;
        }
    });
    return 0;
}

// Filters on IsDeferred and IsOff and does not compare mTimeline, so a physics plugin is updated
// here whichever timeline its entity belongs to.
void HybridManager::UpdatePhysics() {
    const u32 types = mHybridCount;
    HybridInfo* const* infos = mpHybridInfos;
    Walk(eLIST_ACTIVE, [&](Hybrid* entity) {
        if (entity->IsDeferred() || entity->IsOff()) {
            return;
        }
        const HybridInfo* info = entity->mTypeID < types ? infos[entity->mTypeID] : nullptr;
        if (info != nullptr && info->mPhysicsOffset != 0xFFFFFFFFu) {
            reinterpret_cast<PluginPhysics*>(reinterpret_cast<u8*>(entity) + info->mPhysicsOffset)->UpdatePhysics();
        }
    });
}

// [SECTION] Creation and destruction

Hybrid* HybridManager::HybridCreate(HybridSeed* seed) {
    if (seed == nullptr || seed->mID >= mHybridCount) {
        return nullptr;
    }
    const HybridInfo* info = mpHybridInfos[seed->mID];
    if (info->mpRefusedPlugin != nullptr) {
        PlatformTrace("HybridManager::HybridCreate - WARNING no %s is made: its plugin %s (kind %u) is not registered\n",
                      info->mpName, info->mpRefusedPlugin, info->mRefusedKind);
        return nullptr;
    }
    const u32 context = PlatformResource::GetCurrentContext();
    SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(SAS::StreamBufferId(static_cast<s32>(context)));
    // The memory is never given back singly; it lives as long as the stream buffer's allocation
    // does.
    void* memory = buffer != nullptr ? buffer->BSS_Alloc(info->mSize) : nullptr;
    if (memory == nullptr || info->mfConstruct == nullptr) {
        PlatformTrace("HybridManager::HybridCreate - WARNING no memory for a %s in stream buffer %u\n", info->mpName,
                      context);
        return nullptr;
    }
    Hybrid* entity = info->mfConstruct(memory);
    entity->mpClients = nullptr;
    entity->mpNext = nullptr;
    entity->mpPrev = nullptr;
    entity->mFlags = 0;
    entity->mCellID = -1;
    entity->mbBeingInitialised = 1;
    entity->Create();
    // Set before linking, so that a walk already in progress which reaches the new entity skips
    // it.
    entity->mbIsDeferred_loading = 1;
    // The streaming calls compare this byte with mStreamIndex to find the entities of a buffer.
    entity->mbufferId = static_cast<u8>(context & 0xFFu);
    HybridLink(entity, &mpHybridList[eLIST_ACTIVE]);
    entity->BaseInit(seed);

    // Done after BaseInit, because the bucket follows from mEntityNameHash as it stands now. The
    // hash must not change while the entity is in the table, or RemoveFromNameTable would search
    // another bucket. The four bytes are XORed: 0x12345678 gives 0x12 ^ 0x34 ^ 0x56 ^ 0x78 = 0x08,
    // bucket 8.
    Hybrid*& bucket = HashNameTable[NameBucket(entity->mEntityNameHash)];
    entity->mpHashNameNext = bucket;
    bucket = entity;

    auto* record = reinterpret_cast<u8*>(seed);
    for (;;) {
        // Each mSize leads to the next record: an entity record of 64 bytes and a plugin record of
        // 32 put the headers at 64 and 96. The chain has to end with a header that is not of
        // plugin type, as nothing else stops the loop.
        record += reinterpret_cast<HybridSeedHeader*>(record)->mSize;
        auto* header = reinterpret_cast<HybridSeedHeader*>(record);
        if (header->mType != eHYBRIDSEED_PLUGIN) {
            break;
        }
        // mID is the plugin kind and mIndex picks among several of that kind. A record for a
        // plugin the entity does not have is passed over.
        if (HybridPlugin* plugin = GetpPluginIndexed(entity, header->mID, header->mIndex)) {
            // Set before Init, so the plugin can reach its entity while it reads its seed.
            plugin->mpHybrid = entity;
            plugin->Init(static_cast<HybridPluginSeed*>(header));
        }
    }
    entity->mbBeingInitialised = 0;
    ++mpHybridInfos[seed->mID]->mCreatedCount;
    PlatformTrace("HybridManager: created %s \"%s\"\n", info->mpName,
                  entity->mpEntityName != nullptr ? entity->mpEntityName : "");
    return entity;
}

// Takes the entity apart roughly in reverse of creation. Plugins go first, while the entity still
// has its name, references and links; the list links go last before the destructor, since
// HybridUnlink reads them from the object.
void HybridManager::HybridDestroy(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    if (entity->mTypeID < mHybridCount) {
        entity->ForEachPlugin([](HybridPlugin& plugin, const HybridPluginOffset&) { plugin.DeInit(); });
    }
    gSpatialIndex.Unlink(entity);
    HybridRef_OnHybridDestroy(entity);
    // Has to come before BaseDeInit, because the bucket is found from the name hash.
    RemoveFromNameTable(entity);
    // The base forgets the name at its de-initialisation; the trace names the entity that goes.
    const char* name = entity->mpEntityName != nullptr ? entity->mpEntityName : "";
    entity->BaseDeInit();
    entity->Destroy();
    HybridUnlink(entity);
    if (entity->mTypeID < mHybridCount) {
        HybridInfo* info = mpHybridInfos[entity->mTypeID];
        ++info->mDestroyedCount;
        PlatformTrace("HybridManager: destroyed %s \"%s\"\n", info->mpName, name);
    }
    // The memory belongs to the stream buffer: only the destructor runs.
    entity->~Hybrid();
}

// Walks the addresses of the links rather than the entities, so removing the first of a bucket
// needs no special case. An entity that is not in the bucket changes nothing.
void HybridManager::RemoveFromNameTable(Hybrid* entity) {
    for (Hybrid** link = &HashNameTable[NameBucket(entity->mEntityNameHash)]; *link != nullptr;
         link = &(*link)->mpHashNameNext) {
        if (*link == entity) {
            *link = entity->mpHashNameNext;
            entity->mpHashNameNext = nullptr;
            return;
        }
    }
}

// [SECTION] Lists

void HybridManager::HybridLink(Hybrid* entity, Hybrid** list) {
    if (entity == nullptr || list == nullptr) {
        return;
    }
    // An address other than the inactive head counts as the active list.
    const u32 l = list == &mpHybridList[eLIST_INACTIVE] ? eLIST_INACTIVE : eLIST_ACTIVE;
    // With priorities switched off everything shares band 0, which leaves plain linking order.
    const u32 band = gbPrioritisedHybrids ? entity->mPriority : 0u;
    Hybrid** heads = mpHybridByPriorityHead[l];
    Hybrid** tails = mpHybridByPriorityTail[l];
    // The band has members, so the entity goes right behind its tail, ahead of the next band. The
    // list head cannot change here.
    if (Hybrid* tail = tails[band]) {
        entity->mpPrev = tail;
        entity->mpNext = tail->mpNext;
        if (tail->mpNext != nullptr) {
            tail->mpNext->mpPrev = entity;
        }
        tail->mpNext = entity;
        tails[band] = entity;
        return;
    }
    // First of its band: it is placed between the neighbouring bands. With A, B in band 0 and D in
    // band 2, linking C in band 1 finds after = B and before = D, giving A, B, C, D.
    heads[band] = entity;
    tails[band] = entity;
    Hybrid* after = nullptr;  // the tail of the nearest lower non-empty band
    for (u32 b = band; b-- > 0;) {
        if (tails[b] != nullptr) {
            after = tails[b];
            break;
        }
    }
    Hybrid* before = nullptr;  // the head of the nearest higher non-empty band
    for (u32 b = band + 1; b < kBands; ++b) {
        if (heads[b] != nullptr) {
            before = heads[b];
            break;
        }
    }
    entity->mpPrev = after;
    entity->mpNext = before;
    if (after != nullptr) {
        after->mpNext = entity;
    } else {
        mpHybridList[l] = entity;
    }
    if (before != nullptr) {
        before->mpPrev = entity;
    }
}

// The caller need not say which list the entity is in: both are searched by address, and so are
// the bands, so a priority changed since linking does no harm. The entity's own links are read
// throughout and cleared last.
void HybridManager::HybridUnlink(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    for (u32 l = 0; l < 2; ++l) {
        // A walk in progress must not land on an entity that has left its list.
        if (mpHybridIterator[l] == entity) {
            mpHybridIterator[l] = entity->mpNext;
        }
        if (mpHybridList[l] == entity) {
            mpHybridList[l] = entity->mpNext;
        }
        for (u32 b = 0; b < kBands; ++b) {
            Hybrid*& head = mpHybridByPriorityHead[l][b];
            Hybrid*& tail = mpHybridByPriorityTail[l][b];
            // Worked out before head is changed, because head and tail are references to the
            // stored pointers. Without this case, removing the sole member of band 1 would make
            // the first entity of band 2 the head of band 1.
            const bool alone = head == entity && tail == entity;
            if (head == entity) {
                head = alone ? nullptr : entity->mpNext;
            }
            if (tail == entity) {
                tail = alone ? nullptr : entity->mpPrev;
            }
        }
    }
    if (entity->mpPrev != nullptr) {
        entity->mpPrev->mpNext = entity->mpNext;
    }
    if (entity->mpNext != nullptr) {
        entity->mpNext->mpPrev = entity->mpPrev;
    }
    entity->mpNext = nullptr;
    entity->mpPrev = nullptr;
}

// The entity joins the end of its band, even if it was active before. A walk of the active list
// that has not yet passed that place will visit it.
void HybridManager::HybridMoveToActive(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    if (mpHybridIterator[eLIST_INACTIVE] == entity) {
        mpHybridIterator[eLIST_INACTIVE] = entity->mpNext;
    }
    HybridUnlink(entity);
    HybridLink(entity, &mpHybridList[eLIST_ACTIVE]);
}

void HybridManager::HybridMoveToInactive(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    if (mpHybridIterator[eLIST_ACTIVE] == entity) {
        mpHybridIterator[eLIST_ACTIVE] = entity->mpNext;
    }
    HybridUnlink(entity);
    HybridLink(entity, &mpHybridList[eLIST_INACTIVE]);
}

// [SECTION] Streaming

void HybridManager::StreamPrepareCallback(const SAS::StreamBufferId&) { LinkDeferredHybrids(); }

// Works in separate passes so that HybridRef_OnHybridCreate has run for the waiting entities
// before the first BasePreUpdate. Entities in the inactive list are handled too, as one may be
// switched off while still deferred.
void HybridManager::LinkDeferredHybrids() {
    // A hook may switch its entity off (or on), moving it into the list walked next: each arrival is
    // told once.
    for (u32 l = 0; l < 2; ++l) {
        Walk(l, [](Hybrid* entity) {
            if (entity->IsDeferred() && !entity->mbArrivalTold) {
                entity->mbArrivalTold = true;
                HybridRef_OnHybridCreate(entity);
            }
        });
    }
    for (u32 l = 0; l < 2; ++l) {
        // A plain loop is enough, since clearing the mark calls nothing that could change the
        // list.
        for (Hybrid* entity = mpHybridList[l]; entity != nullptr; entity = entity->mpNext) {
            entity->mbArrivalTold = false;
        }
    }
    for (u32 l = 0; l < 2; ++l) {
        Walk(l, [](Hybrid* entity) {
            if (entity->IsDeferred()) {
                // Cleared before the call, so BasePreUpdate sees an entity that is no longer
                // waiting to load, and one it moves to the inactive list is not taken for a new
                // arrival there.
                entity->mbIsDeferred_loading = 0;
                entity->BasePreUpdate();
            }
        });
    }
}

// Marks the buffer's entities and drops the references to them, but leaves them linked and named
// until HybridDestroy. That function calls HybridRef_OnHybridDestroy again for the same entity, so
// the hook has to cope with a second call.
void HybridManager::DeferrForUnload_Hybrids(const SAS::StreamBufferId& buffer) {
    for (u32 l = 0; l < 2; ++l) {
        Walk(l, [&](Hybrid* entity) {
            if (static_cast<s32>(entity->mbufferId) == buffer.mStreamIndex) {
                entity->mbIsDeferred_unloading = 1;
                HybridRef_OnHybridDestroy(entity);
            }
        });
    }
}

// Covers the inactive list as well, so an entity switched on later is still asleep until its
// buffer wakes. Entities with mbDontSleep are left alone.
void HybridManager::Sleep_Hybrids(const SAS::StreamBufferId& buffer) {
    for (u32 l = 0; l < 2; ++l) {
        for (Hybrid* entity = mpHybridList[l]; entity != nullptr; entity = entity->mpNext) {
            if (static_cast<s32>(entity->mbufferId) == buffer.mStreamIndex && !entity->mbDontSleep) {
                entity->mbIsAsleep = 1;
            }
        }
    }
}

void HybridManager::Wake_Hybrids(const SAS::StreamBufferId& buffer) {
    for (u32 l = 0; l < 2; ++l) {
        for (Hybrid* entity = mpHybridList[l]; entity != nullptr; entity = entity->mpNext) {
            if (static_cast<s32>(entity->mbufferId) == buffer.mStreamIndex && !entity->mbDontSleep) {
                entity->mbIsAsleep = 0;
            }
        }
    }
}

void SleepHybrids(const SAS::StreamBufferId& buffer, SAS::SleepState state) {
    if (state == SAS::SLEEPSTATE_ASLEEP) {
        gHybridManager.Sleep_Hybrids(buffer);
    } else {
        gHybridManager.Wake_Hybrids(buffer);
    }
}

// [SECTION] Lookups

u32 HybridManager::GetHybridID(const char* name) const {
    for (u32 t = 0; name != nullptr && t < mHybridCount; ++t) {
        if (strcasecmp(mpHybridInfos[t]->mpName, name) == 0) {
            return t;
        }
    }
    return 0;
}

const char* HybridManager::GetpHybridName(u32 index) const {
    return index < mHybridCount ? mpHybridInfos[index]->mpName : nullptr;
}

HybridInfo* HybridManager::GetpHybridInfoByNameHash(u32 hash) const {
    for (u32 t = 0; t < mHybridCount; ++t) {
        if (mpHybridInfos[t]->mNameHash == hash) {
            return mpHybridInfos[t];
        }
    }
    return nullptr;
}

HybridPluginInfo* HybridManager::GetpPluginInfoByNameHash(u32 hash) const {
    for (u32 t = 0; t < mPluginCount; ++t) {
        if (mpPluginInfos[t]->mNameHash == hash) {
            return mpPluginInfos[t];
        }
    }
    return nullptr;
}

// Despite its name, mpFirstPluginOffset holds an index into mpOffsets; the byte offset comes from
// the entry found there.
HybridPlugin* HybridManager::GetpPlugin(const Hybrid* entity, u32 kind) const {
    const HybridInfo* info = entity != nullptr ? GetpHybridInfo(entity->mTypeID) : nullptr;
    if (info == nullptr || kind >= kHybridPluginKinds || info->mpFirstPluginOffset[kind] == kNoPluginEntry) {
        return nullptr;
    }
    auto* base = reinterpret_cast<u8*>(const_cast<Hybrid*>(entity));
    return reinterpret_cast<HybridPlugin*>(base + info->mpOffsets[info->mpFirstPluginOffset[kind]].mOffset);
}

HybridPlugin* HybridManager::GetpPluginIndexed(Hybrid* entity, u32 kind, u32 n) const {
    const HybridInfo* info = entity != nullptr ? GetpHybridInfo(entity->mTypeID) : nullptr;
    if (info == nullptr || kind >= kHybridPluginKinds || info->mpFirstPluginOffset[kind] == kNoPluginEntry) {
        return nullptr;
    }
    for (u32 e = info->mpFirstPluginOffset[kind]; e < info->mPlugInCount; ++e) {
        // n counts down on entries of the right kind alone, as the test of the kind comes first.
        // For kinds 8, 3, 8 and n = 1, the first entry lowers n to 0, the second is passed over
        // and the third is returned.
        if (info->mpOffsets[e].Kind() == kind && n-- == 0) {
            return reinterpret_cast<HybridPlugin*>(reinterpret_cast<u8*>(entity) + info->mpOffsets[e].mOffset);
        }
    }
    return nullptr;
}

// Creation puts entities at the front of the bucket, so of two with the same hash the newest is
// found. Deferred and switched-off entities are found as well, since they stay in the table until
// destroyed.
Hybrid* HybridManager::GetpHybridFromEntityNameHash(u32 hash) const {
    for (Hybrid* entity = HashNameTable[NameBucket(hash)]; entity != nullptr; entity = entity->mpHashNameNext) {
        if (entity->mEntityNameHash == hash) {
            return entity;
        }
    }
    return nullptr;
}

Hybrid* HybridManager::GetpHybridFromEntityName(const char* name, u32 hash) const {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    if (hash == 0) {
        hash = ELFHASH::BuildHash(name);
    }
    // Different names can share a hash, so the text decides. A non-zero hash has to be the one the
    // entity was stored under, or the search finds nothing.
    for (Hybrid* entity = HashNameTable[NameBucket(hash)]; entity != nullptr; entity = entity->mpHashNameNext) {
        if (entity->mEntityNameHash == hash && entity->mpEntityName != nullptr && std::strcmp(entity->mpEntityName, name) == 0) {
            return entity;
        }
    }
    return nullptr;
}

// The type records are chained through mpNext, so each successor is saved before its link is cut.
// Clearing mbRegistered goes with emptying the lists, so that the records no longer count as
// members.
void HybridManager::ResetForTests() {
    for (HybridInfo* info = mpHybridInfosList; info != nullptr;) {
        HybridInfo* next = info->mpNext;
        info->mpNext = nullptr;
        info->mbRegistered = false;
        info->mCreatedCount = info->mDestroyedCount = info->mSteppedCount = 0;
        info = next;
    }
    for (HybridPluginInfo* info = mpPluginInfosList; info != nullptr;) {
        HybridPluginInfo* next = info->mpNext;
        info->mpNext = nullptr;
        info->mbRegistered = false;
        if (info->mpBaseID != nullptr) {
            *info->mpBaseID = kHybridNoTypeIndex;
        }
        info = next;
    }
    // The two list heads are static members, which the placement new below does not reset.
    mpHybridInfosList = nullptr;
    mpPluginInfosList = nullptr;
    // Puts the non-static members back to their initial values in place. Entities still in the
    // lists are forgotten without being de-initialised.
    new (this) HybridManager();
    HybridRefResetPendingForTests();
}

// [SECTION] Proxies

int HybridManagerInGameProxy::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    return gHybridManager.PreInit(allocator);
}

int HybridManagerInGameProxy::Init() {
    HybridAssetHandlerAdd();
    // Both mask words start with all bits set, so no cell is masked out at first.
    gHybridManager.mVisibleCellMask.v[0] = ~u64{0};
    gHybridManager.mVisibleCellMask.v[1] = ~u64{0};
    HybridRef_ClearPending();
    SAS::Stream::msSingleton.mSleepCallback = SleepHybrids;
    return MODULE_DONE;
}

int HybridManagerInGameProxy::DeInit() {
    HybridAssetHandlerRemove();
    return MODULE_DONE;
}

int HybridManagerContinuousProxy::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    return MODULE_DONE;
}
