#pragma once
// The entity core as far as the input modules use it: entities, their plugins found by plugin kind
// through the type's plugin table, and the lookup of entities by name hash.
// Plugins sit inside the entity object at the offsets of the type's plugin table.
#include "platform/types.h"

class Hybrid;

constexpr u32 kHybridPluginKinds = 132;
constexpr u8 kNoPluginEntry = 255;

class HybridPlugin {
public:
    HybridPlugin() = default;
    virtual ~HybridPlugin() = default;
    HybridPlugin(const HybridPlugin&) = delete;
    HybridPlugin& operator=(const HybridPlugin&) = delete;

    Hybrid* mpHybrid = nullptr;  // the owning entity
};

// One plugin-table entry: [offset][31..16: kind | 15..1: plugin-type index | 0: has a per-step update].
struct HybridPluginOffset {
    u32 mOffset;  // 0xFFFFFFFF in the terminator
    u32 mPacked;  // 0xFFFFFFFE in the terminator

    constexpr u32 Kind() const { return mPacked >> 16; }
};
constexpr HybridPluginOffset kHybridPluginTableEnd = {0xFFFFFFFF, 0xFFFFFFFE};

// The registration record of one entity type.
struct HybridInfo {
    // Hashes the name, puts the record at the front of the type list and scans the plugin table.
    HybridInfo(const char* name, const HybridPluginOffset* offsets, u32* baseID);
    HybridInfo(const HybridInfo&) = delete;
    HybridInfo& operator=(const HybridInfo&) = delete;

    const char* mpName;
    u32 mNameHash;
    const HybridPluginOffset* mpOffsets;
    u8 mpFirstPluginOffset[kHybridPluginKinds];  // first table entry of each kind, 255 for none
    u32* mpBaseID;                                // receives the type index
    u32 mPlugInCount;
    HybridInfo* mpNext;
};

class Hybrid {
public:
    Hybrid() = default;
    virtual ~Hybrid();
    Hybrid(const Hybrid&) = delete;
    Hybrid& operator=(const Hybrid&) = delete;

    u32 mTypeID = 0;           // index of the entity's type
    u32 mEntityNameHash = 0;   // ELFHASH of the entity's name
    const char* mpName = nullptr;
    Hybrid* mpNextInBucket = nullptr;  // link of the name-hash bucket
};

class HybridManager {
public:
    static constexpr u32 kNameBuckets = 256;

    // Numbers the registered types: the record constructed last gets index 0.
    static void NumberTypes();
    static HybridInfo* GetTypeInfo(u32 typeIndex);
    // The entity's first plugin of that kind; null for a null entity, a kind of 132 or more, or a type
    // without one.
    static HybridPlugin* GetpPlugin(const Hybrid* entity, u32 kind);
    // Entities become findable by name once added; an entity leaves the table when destroyed.
    static void AddToNameTable(Hybrid* entity);
    static void RemoveFromNameTable(Hybrid* entity);
    static Hybrid* GetpHybridFromEntityNameHash(u32 hash);

    static HybridInfo* mpHybridInfosList;
    static u32 mHybridCount;
    static Hybrid* mpNameBuckets[kNameBuckets];
};
