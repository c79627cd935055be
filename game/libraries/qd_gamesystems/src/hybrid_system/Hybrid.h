#pragma once
// Entities (Hybrid) and their plugins, the seed records they are created from, and the static records
// that register entity and plugin types.
//  - An entity is an object of a concrete subclass whose plugins are member objects at fixed offsets;
//    the type's plugin table lists them, so generic code finds a plugin by its kind.
//  - Seeds keep the console's form: 16-byte headers, records rounded up to 16 bytes, numbers in
//    big-endian wrappers and text pointers as console addresses, so that entity-file values are copied
//    into them byte for byte.
//  - Registration records are built constant-initialised and reach the manager through the explicit
//    type list (HybridTypeList.cpp) that the manager's PreInit walks; nothing depends on the linker.
// Main thread only.
#include <cstddef>
#include <cstring>
#include <new>

#include "Common/ELFHASH.h"
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Visibility/Visibility.h"
#include "platform/console_memory.h"
#include "platform/types.h"

class Hybrid;
class HybridPlugin;
class HybridRef;
class cPrivateMailbox;

constexpr u32 kHybridPluginKinds = 132;
constexpr u8 kNoPluginEntry = 255;
// The index a plugin class answers until the manager numbers its registered type: it fits the plugin
// table's 15-bit field and names no registered type, so an unregistered plugin is never taken for
// whichever type got index 0.
constexpr u32 kHybridNoTypeIndex = 0x7FFF;

// [SECTION] Seeds

// A matrix as 16 big-endian floats, rows x, y, z, translation.
cMatrix LoadMatrixBE(const Zeph::Endian::BigF32* words);
void StoreMatrixBE(const cMatrix& matrix, Zeph::Endian::BigF32* words);

enum eHybridSeedType : u32 {
    eHYBRIDSEED_HYBRID = 0,
    eHYBRIDSEED_PLUGIN = 1,
    eHYBRIDSEED_END = 2,  // an end record is this word only
};

struct HybridSeedHeader {
    u32 mType;   // eHybridSeedType
    u32 mID;     // entity seed: the type index; plugin seed: the plugin kind
    u32 mIndex;  // plugin seed: ordinal among the entity's plugins of this kind
    u32 mSize;   // bytes to the next record, a multiple of 16
};
static_assert(sizeof(HybridSeedHeader) == 16);

// The entity seed; each type's seed extends it with its own fields.
struct HybridSeed : HybridSeedHeader {
    Ptr32<const char> mpEntityName;  // into the entity file; null for an unnamed entity
    Zeph::Endian::BigU32 mFlags;     // the initial entity flags
    Zeph::Endian::BigF32 mPosition[16];

    cMatrix GetPosition() const { return LoadMatrixBE(mPosition); }
    void SetPosition(const cMatrix& matrix) { StoreMatrixBE(matrix, mPosition); }
};
static_assert(sizeof(HybridSeed) == 88 && offsetof(HybridSeed, mFlags) == 20 && offsetof(HybridSeed, mPosition) == 24);

struct HybridPluginSeed : HybridSeedHeader {};

static_assert(sizeof(HybridPluginSeed) == 16);

constexpr u32 HybridSeedRound(u32 size) { return (size + 15u) & ~15u; }

// [SECTION] Attribute tables

// What a seed field holds, so that the loader can check the file data it points at.
enum eHybridFieldKind : u32 {
    eHYBRIDFIELD_VALUE = 0,       // numbers, flags, vectors, names: copied as they are
    eHYBRIDFIELD_TEXT = 1,        // a pointer to a text of the file
    eHYBRIDFIELD_REFERENCES = 2,  // HybridRefArray: a count and a pointer to reference slots
    eHYBRIDFIELD_VECTORS = 3,     // a count and a pointer to that many 16-byte vectors of the file
    eHYBRIDFIELD_WORDS = 4,       // HybridWordArray: a count and a pointer to that many 4-byte words of the file
};

// A seed field of eHYBRIDFIELD_WORDS: the count as stored (big-endian), then the words' address. The
// loader has checked that count x 4 bytes lie inside the entity file, where the words stay.
struct HybridWordArray {
    Zeph::Endian::BigU32 mCount;
    Ptr32<const u8> mpWords;

    u32 Count() const { return mCount; }
    // Word i of the file, big-endian there.
    u32 Word(u32 i) const { return Zeph::Endian::big_get(mpWords.Get() + 4u * i, 4); }
};
static_assert(sizeof(HybridWordArray) == 8);

// One seed field that entity files may set, found by the ELF hash of its name. By default a pointer
// field is a text and an 8-byte field a reference array.
struct HybridAttributeEntry {
    constexpr HybridAttributeEntry() = default;
    constexpr HybridAttributeEntry(u32 typeSize, u32 pointerFlag, u32 offset, u32 fieldEnum, const char* name)
        : HybridAttributeEntry(typeSize, pointerFlag, offset, fieldEnum, name,
                               pointerFlag != 0 ? eHYBRIDFIELD_TEXT
                               : typeSize == 8  ? eHYBRIDFIELD_REFERENCES
                                                : eHYBRIDFIELD_VALUE) {}
    constexpr HybridAttributeEntry(u32 typeSize, u32 pointerFlag, u32 offset, u32 fieldEnum, const char* name,
                                   eHybridFieldKind kind)
        : mTypeSize(typeSize),
          mTypePointerFlag(pointerFlag),
          mOffset(offset),
          mEnum(fieldEnum),
          mpName(name),
          mNameHash(ELFHASH::BuildHash(name)),
          mbEnd(false),
          mKind(kind) {}

    u32 mTypeSize = 0;         // bytes in the seed: 4 numbers and text, 8 arrays, 16 vectors
    u32 mTypePointerFlag = 0;  // 1: a pointer into the entity file
    u32 mOffset = 0;           // in the seed record
    u32 mEnum = 0;             // the field number passed to Tweak
    const char* mpName = nullptr;  // null ends a list
    u32 mNameHash = 0;
    bool mbEnd = true;  // the default-constructed entry ends a list
    eHybridFieldKind mKind = eHYBRIDFIELD_VALUE;
};

class HybridAttributeTable {
public:
    // Counts the entries up to the end entry (the default-constructed one, with a null name).
    template <u32 N>
    constexpr explicit HybridAttributeTable(const HybridAttributeEntry (&entries)[N]) : mpEntries(entries) {
        while (mEntryCount < N && !entries[mEntryCount].mbEnd) {
            ++mEntryCount;
        }
    }
    // An empty table.
    constexpr explicit HybridAttributeTable(std::nullptr_t) {}

    // The first entry with that name hash, or null.
    const HybridAttributeEntry* Find(u32 nameHash) const;
    // Copies the field's bytes from value into the seed; nothing for an unknown hash or a null pointer.
    void BuildAttribute(u32 nameHash, const void* value, void* seed) const;

    const HybridAttributeEntry* mpEntries = nullptr;
    u32 mEntryCount = 0;
};

// Calls Tweak with the field number of the named field; nothing for an unknown name or a null argument.
void TweakHybridAttribute(const char* name, const void* value, Hybrid* entity);
void TweakPluginAttribute(const char* name, const void* value, HybridPlugin* plugin);
// A Tweak value of a number field, read as the field's type (the value may be unaligned).
template <typename T>
T HybridTweakValue(const void* value) {
    T number{};
    std::memcpy(&number, value, sizeof number);
    return number;
}

// [SECTION] Plugin tables and registration records

// One plugin-table entry: [offset][31..16: kind | 15..1: plugin-type index | 0: has a per-step update].
struct HybridPluginOffset {
    u32 mOffset;  // of the plugin in the entity object; 0xFFFFFFFF in the terminator
    u32 mPacked;  // 0xFFFFFFFE in the terminator

    constexpr u32 Kind() const { return mPacked >> 16; }
    constexpr u32 PluginTypeID() const { return (mPacked >> 1) & 0x7FFFu; }
    constexpr bool HasSimUpdate() const { return (mPacked & 1u) != 0; }
    void SetRunTimeFields(u32 pluginTypeID, bool hasSimUpdate) {
        mPacked = (mPacked & 0xFFFF0000u) | ((pluginTypeID & 0x7FFFu) << 1) | (hasSimUpdate ? 1u : 0u);
    }
};
constexpr HybridPluginOffset HybridPluginEntry(u32 offset, u32 kind) { return {offset, kind << 16}; }
constexpr HybridPluginOffset kHybridPluginTableEnd = {0xFFFFFFFF, 0xFFFFFFFE};

// The registration record of one entity type.
struct HybridInfo {
    using ConstructFn = Hybrid* (*)(void* memory);
    using SeedInitFn = void (*)(HybridSeed* seed);

    constexpr HybridInfo(const char* name, ConstructFn construct, HybridPluginOffset* offsets, u32* baseID, u32 size,
                         u32 seedSize, const HybridAttributeTable* attributes, SeedInitFn seedInit)
        : mpName(name),
          mNameHash(ELFHASH::BuildHash(name)),
          mfConstruct(construct),
          mfSeedInit(seedInit),
          mpOffsets(offsets),
          mpBaseID(baseID),
          mSize(size),
          mSeedSize(seedSize),
          mpAttributeTable(attributes) {}
    HybridInfo(const HybridInfo&) = delete;
    HybridInfo& operator=(const HybridInfo&) = delete;

    // Puts the record at the front of the entity-type list (once) and scans its plugin table for the
    // first entry of each kind.
    void Register();

    const char* mpName;
    u32 mNameHash;
    ConstructFn mfConstruct;
    SeedInitFn mfSeedInit;
    HybridPluginOffset* mpOffsets;
    u8 mpFirstPluginOffset[kHybridPluginKinds] = {};  // entry index per kind, 255 for none
    u32* mpBaseID;
    u32 mSize;
    u32 mSeedSize;
    u32 mPlugInCount = 0;
    u32 mUsageCount = 0;
    const HybridAttributeTable* mpAttributeTable;
    HybridInfo* mpNext = nullptr;
    bool mbRegistered = false;
    // Entities of the type the manager created, destroyed and stepped (the type's SimUpdate calls).
    u32 mCreatedCount = 0;
    u32 mDestroyedCount = 0;
    u32 mSteppedCount = 0;
    // Set at the manager's PreInit when a plugin of the type's table has no registered plugin type: the
    // kind and its plugin name. Such a type makes no seeds and no entities.
    const char* mpRefusedPlugin = nullptr;
    u32 mRefusedKind = 0;

    // Filled at the manager's PreInit from the completed plugin table, so the per-step walk reads one
    // short list: the offset of the first physics plugin (0xFFFFFFFF for none) and the offsets of the
    // plugins with a per-step update, in table order (kSimUpdateWalkTable: too many, walk the table).
    static constexpr u32 kMaxSimUpdatePlugins = 24;
    static constexpr u32 kSimUpdateWalkTable = 0xFFFFFFFF;
    u32 mPhysicsOffset = 0xFFFFFFFF;
    u32 mSimUpdateCount = 0;
    u32 mSimUpdateOffsets[kMaxSimUpdatePlugins] = {};
};

// The registration record of one plugin type.
struct HybridPluginInfo {
    using SeedInitFn = void (*)(HybridPluginSeed* seed);

    constexpr HybridPluginInfo(const char* name, u32* baseID, u32 kind, u32 size, u32 seedSize,
                               const HybridAttributeTable* attributes, SeedInitFn seedInit)
        : mpName(name),
          mNameHash(ELFHASH::BuildHash(name)),
          mpBaseID(baseID),
          mEnum(kind),
          mSize(size),
          mSeedSize(seedSize),
          mfPluginSeedInit(seedInit),
          mpAttributeTable(attributes) {}
    HybridPluginInfo(const HybridPluginInfo&) = delete;
    HybridPluginInfo& operator=(const HybridPluginInfo&) = delete;

    // Puts the record at the front of the plugin-type list (once).
    void Register();

    const char* mpName;
    u32 mNameHash;
    u32* mpBaseID;
    u32 mEnum;  // the plugin kind, below 132
    u32 mSize;
    u32 mSeedSize;
    u32 mUsageCount = 0;
    SeedInitFn mfPluginSeedInit;
    const HybridAttributeTable* mpAttributeTable;
    HybridPluginInfo* mpNext = nullptr;
    bool mbRegistered = false;
};

// [SECTION] Plugins

class HybridPlugin {
public:
    HybridPlugin() = default;
    virtual ~HybridPlugin() = default;
    HybridPlugin(const HybridPlugin&) = delete;
    HybridPlugin& operator=(const HybridPlugin&) = delete;

    virtual void DeInit() {}
    virtual void Tweak(u32 field, const void* value);
    virtual void PreUpdate() {}
    virtual void SimUpdate(const cTime& time);
    // A constant of the plugin class: asked once per type at start-up.
    virtual bool HasSimUpdate() const = 0;
    virtual void HybridTurnedOn() {}
    virtual void HybridTurnedOff() {}
    virtual u32 Save(void* buffer, u32 size);
    virtual u32 Load(const void* buffer);
    // The plugin type's index (its class's mBaseID).
    virtual u32 GetTypeID() const = 0;
    virtual void TweakPosition() {}
    virtual void Init(HybridPluginSeed* seed);

    Hybrid* mpHybrid = nullptr;  // the owning entity, set before Init
};

// [SECTION] Entities

// Entity flags (mFlags).
enum eHybridFlags : u32 {
    eHYBRIDFLAG_CLIMBABLE = 0x1,
    eHYBRIDFLAG_TARGETING_RELATED = 0x2,
    eHYBRIDFLAG_TARGETING_LIT = 0x4,
    eHYBRIDFLAG_CHARACTER_INTEREST = 0x400,
    eHYBRIDFLAG_STARTS_OFF = 0x800,
    eHYBRIDFLAG_TORREL_BLOCK = 0x4000,
    eHYBRIDFLAG_OFF = 0x80000000u,
};

// The fixed part of an entity's saved state, big-endian.
struct HybridSaveData {
    Zeph::Endian::BigF32 mPosition[16];
    Zeph::Endian::BigU32 mFlags;
    u8 mPad[12];
};
static_assert(sizeof(HybridSaveData) == 80);

// Where the world matrix starts before the seed's is copied in.
inline constexpr cVector CreationPoint(0.0f, -10.0f, 0.0f, 1.0f);

class Hybrid {
public:
    Hybrid();
    virtual ~Hybrid() = default;
    Hybrid(const Hybrid&) = delete;
    Hybrid& operator=(const Hybrid&) = delete;

    virtual void TurnedOff() {}
    // After construction, before the entity is linked and initialised.
    virtual void Create() {}
    // Last call before the destructor.
    virtual void Destroy() {}
    virtual void Init(HybridSeed* seed);
    // Once, when the entity becomes live.
    virtual void PreUpdate() {}
    virtual void DeInit() {}
    virtual void Tweak(u32 field, const void* value);
    virtual void SimUpdate(const cTime& time);
    virtual void TurnedOn() {}
    // Bytes written: the 80-byte fixed record, then each plugin's; 0 when size is below 80.
    virtual u32 Save(void* buffer, u32 size);
    virtual u32 Load(const void* buffer);
    virtual void TweakPosition() {}
    // The entity's mailbox, or null.
    virtual cPrivateMailbox* GetMailBox() { return nullptr; }

    void BaseInit(HybridSeed* seed);
    void BaseDeInit();
    // Starts-off entities go off first; then the plugins' and the entity's PreUpdate.
    void BasePreUpdate();
    void BaseTurnedOn();
    void BaseTurnedOff();
    // Non-zero switches the entity off (inactive list), zero on; nothing when already so.
    void SetOff(u32 off);

    bool IsOff() const { return (mFlags & eHYBRIDFLAG_OFF) != 0; }
    bool IsStartingOff() const { return (mFlags & eHYBRIDFLAG_STARTS_OFF) != 0; }
    void SetAsClimbable(bool climbable) { SetFlag(eHYBRIDFLAG_CLIMBABLE, climbable); }
    void SetTargetingRelated() { mFlags |= eHYBRIDFLAG_TARGETING_RELATED; }
    void SetCharacterInterest() { mFlags |= eHYBRIDFLAG_CHARACTER_INTEREST; }
    bool GetIsTargetingLit() const { return (mFlags & eHYBRIDFLAG_TARGETING_LIT) != 0; }
    void SetTorrelBlock(bool block) { SetFlag(eHYBRIDFLAG_TORREL_BLOCK, block); }
    // Only while being initialised; the band is masked to two bits.
    void SetPriority(u32 priority) {
        if (mbBeingInitialised) {
            mPriority = priority & 3u;
        }
    }
    bool IsDeferred() const { return mbIsDeferred_loading || mbIsDeferred_unloading; }

    // Every plugin in plugin-table order.
    template <typename Visit>
    void ForEachPlugin(Visit visit);

    cMatrix mPosition;
    u32 mTypeID = 0;
    Hybrid* mNextInCell = nullptr;
    Hybrid* mPrevInCell = nullptr;
    u32 mFlags = 0;
    Hybrid* mpNext = nullptr;
    Hybrid* mpPrev = nullptr;
    u32 mEntityNameHash = 0;
    const char* mpEntityName = nullptr;  // into the entity file; not owned
    Visibility::CellMask* mpPluginMask = nullptr;
    HybridRef* mpClients = nullptr;  // references resolved to this entity
    s32 mCellID = -1;
    u8 mbIsDeferred_loading : 1;
    u8 mbIsDeferred_unloading : 1;
    u8 mbIsAsleep : 1;
    u8 mbDontSleep : 1;
    u8 mTimeline : 1;  // Morwel::Clocks::Timeline that updates it
    u8 mPriority : 2;  // update band 0..2, lower first
    u8 mbBeingInitialised : 1;
    u8 mbufferId = 255;  // the stream buffer holding the entity
    // Set while the stream-prepare pass tells the references of its arrival, so that an entity a hook
    // moves into the list walked next is not announced twice.
    bool mbArrivalTold = false;
    Hybrid* mpHashNameNext = nullptr;

private:
    void SetFlag(u32 flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
};

// The type's plugin table, or null for an unregistered type index.
const HybridPluginOffset* HybridPluginTable(const Hybrid* entity);

template <typename Visit>
void Hybrid::ForEachPlugin(Visit visit) {
    const HybridPluginOffset* table = HybridPluginTable(this);
    if (table == nullptr) {
        return;
    }
    auto* base = reinterpret_cast<u8*>(this);
    for (const HybridPluginOffset* entry = table; entry->mOffset != 0xFFFFFFFFu; ++entry) {
        visit(*reinterpret_cast<HybridPlugin*>(base + entry->mOffset), *entry);
    }
}

// The construct function of entity class T: builds it in place and stamps its type index (T::mBaseID).
template <typename T>
Hybrid* HybridConstruct(void* memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    T* object = new (memory) T();
    object->mTypeID = T::mBaseID;
    return object;
}
