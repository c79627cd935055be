#include "hybrid_system/Hybrid.h"

#include "Common/ELFHASH.h"

HybridInfo* HybridManager::mpHybridInfosList = nullptr;
u32 HybridManager::mHybridCount = 0;
Hybrid* HybridManager::mpNameBuckets[kNameBuckets] = {};

HybridInfo::HybridInfo(const char* name, const HybridPluginOffset* offsets, u32* baseID)
    : mpName(name),
      mNameHash(ELFHASH::BuildHash(name)),
      mpOffsets(offsets),
      mpFirstPluginOffset{},
      mpBaseID(baseID),
      mPlugInCount(0),
      mpNext(HybridManager::mpHybridInfosList) {
    HybridManager::mpHybridInfosList = this;
    for (u8& first : mpFirstPluginOffset) {
        first = kNoPluginEntry;
    }
    for (u32 i = 0; offsets != nullptr && offsets[i].Kind() != 0xFFFF; ++i) {
        const u32 kind = offsets[i].Kind();
        if (kind < kHybridPluginKinds && mpFirstPluginOffset[kind] == kNoPluginEntry && i < kNoPluginEntry) {
            mpFirstPluginOffset[kind] = static_cast<u8>(i);
        }
        mPlugInCount = i + 1;
    }
}

Hybrid::~Hybrid() { HybridManager::RemoveFromNameTable(this); }

void HybridManager::NumberTypes() {
    u32 index = 0;
    for (HybridInfo* info = mpHybridInfosList; info != nullptr; info = info->mpNext) {
        if (info->mpBaseID != nullptr) {
            *info->mpBaseID = index;
        }
        ++index;
    }
    mHybridCount = index;
}

HybridInfo* HybridManager::GetTypeInfo(u32 typeIndex) {
    u32 index = 0;
    for (HybridInfo* info = mpHybridInfosList; info != nullptr; info = info->mpNext, ++index) {
        if (index == typeIndex) {
            return info;
        }
    }
    return nullptr;
}

HybridPlugin* HybridManager::GetpPlugin(const Hybrid* entity, u32 kind) {
    if (entity == nullptr || kind >= kHybridPluginKinds) {
        return nullptr;
    }
    const HybridInfo* info = GetTypeInfo(entity->mTypeID);
    if (info == nullptr || info->mpFirstPluginOffset[kind] == kNoPluginEntry) {
        return nullptr;
    }
    const u32 offset = info->mpOffsets[info->mpFirstPluginOffset[kind]].mOffset;
    // The plugin is a member of the entity object at that offset.
    auto* base = reinterpret_cast<u8*>(const_cast<Hybrid*>(entity));
    return reinterpret_cast<HybridPlugin*>(base + offset);
}

void HybridManager::AddToNameTable(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    RemoveFromNameTable(entity);
    Hybrid*& head = mpNameBuckets[entity->mEntityNameHash % kNameBuckets];
    entity->mpNextInBucket = head;
    head = entity;
}

void HybridManager::RemoveFromNameTable(Hybrid* entity) {
    if (entity == nullptr) {
        return;
    }
    for (Hybrid** link = &mpNameBuckets[entity->mEntityNameHash % kNameBuckets]; *link != nullptr;
         link = &(*link)->mpNextInBucket) {
        if (*link == entity) {
            *link = entity->mpNextInBucket;
            entity->mpNextInBucket = nullptr;
            return;
        }
    }
}

Hybrid* HybridManager::GetpHybridFromEntityNameHash(u32 hash) {
    for (Hybrid* entity = mpNameBuckets[hash % kNameBuckets]; entity != nullptr; entity = entity->mpNextInBucket) {
        if (entity->mEntityNameHash == hash) {
            return entity;
        }
    }
    return nullptr;
}
