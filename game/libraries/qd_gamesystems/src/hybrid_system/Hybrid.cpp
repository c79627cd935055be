/*
 * Carries out the shared work of entities and plugins: setting fields by name, registering types,
 * switching on and off, and saving state. An entity's type index leads through the manager to its
 * registration record, whose plugin table gives the offsets at which its plugins are visited, so
 * types must be registered before entities use them. The Base methods wrap the overridable hooks
 * and fix their order: plugins are told before the entity itself. Without a record, plugin walks
 * and tweaks by name do nothing.
 */
#include "hybrid_system/Hybrid.h"

#include <cstring>

#include "hybrid_system/HybridManager.h"

// [SECTION] Seeds

cMatrix LoadMatrixBE(const Zeph::Endian::BigF32* words) {
    float f[16];
    for (u32 i = 0; i < 16; ++i) {
        f[i] = words[i].Get();
    }
    return cMatrix(cVector(f[0], f[1], f[2], f[3]), cVector(f[4], f[5], f[6], f[7]), cVector(f[8], f[9], f[10], f[11]),
                   cVector(f[12], f[13], f[14], f[15]));
}

// Uses the word order LoadMatrixBE reads, with the translation in words 12 to 14, so a stored
// matrix loads back unchanged.
void StoreMatrixBE(const cMatrix& matrix, Zeph::Endian::BigF32* words) {
    const cVector* rows[4] = {&matrix.GetAxisX(), &matrix.GetAxisY(), &matrix.GetAxisZ(), &matrix.GetAxisW()};
    for (u32 r = 0; r < 4; ++r) {
        words[r * 4 + 0] = rows[r]->x;
        words[r * 4 + 1] = rows[r]->y;
        words[r * 4 + 2] = rows[r]->z;
        words[r * 4 + 3] = rows[r]->w;
    }
}

// [SECTION] Attribute tables

const HybridAttributeEntry* HybridAttributeTable::Find(u32 nameHash) const {
    for (u32 i = 0; i < mEntryCount; ++i) {
        // Only hashes are compared, so of two names with the same hash the earlier entry wins.
        if (mpEntries[i].mNameHash == nameHash) {
            return &mpEntries[i];
        }
    }
    return nullptr;
}

void HybridAttributeTable::BuildAttribute(u32 nameHash, const void* value, void* seed) const {
    if (value == nullptr || seed == nullptr) {
        return;
    }
    if (const HybridAttributeEntry* entry = Find(nameHash)) {
        // A raw copy without conversion: value must already have the seed's byte order and supply
        // mTypeSize bytes, and the seed must be of the type this table describes.
        std::memcpy(static_cast<u8*>(seed) + entry->mOffset, value, entry->mTypeSize);
    }
}

namespace {

const HybridAttributeEntry* FindByName(const HybridAttributeTable* table, const char* name) {
    return table != nullptr && name != nullptr ? table->Find(ELFHASH::BuildHash(name)) : nullptr;
}

}  // namespace

void TweakHybridAttribute(const char* name, const void* value, Hybrid* entity) {
    if (value == nullptr || entity == nullptr) {
        return;
    }
    const HybridInfo* info = gHybridManager.GetpHybridInfo(entity->mTypeID);
    // A missing type record or attribute table becomes a null table, which finds no entry, so the
    // call ends quietly.
    if (const HybridAttributeEntry* entry = FindByName(info != nullptr ? info->mpAttributeTable : nullptr, name)) {
        entity->Tweak(entry->mEnum, value);
    }
}

void TweakPluginAttribute(const char* name, const void* value, HybridPlugin* plugin) {
    if (value == nullptr || plugin == nullptr) {
        return;
    }
    const HybridPluginInfo* info = gHybridManager.GetpPluginInfo(plugin->GetTypeID());
    if (const HybridAttributeEntry* entry = FindByName(info != nullptr ? info->mpAttributeTable : nullptr, name)) {
        plugin->Tweak(entry->mEnum, value);
    }
}

// [SECTION] Registration records

void HybridInfo::Register() {
    // Linking a record twice would make the list run in a circle.
    if (mbRegistered) {
        return;
    }
    mbRegistered = true;
    mpNext = HybridManager::mpHybridInfosList;
    HybridManager::mpHybridInfosList = this;
    // The array starts zeroed, but 0 is a valid entry index, so each kind must first be marked as
    // absent.
    for (u8& first : mpFirstPluginOffset) {
        first = kNoPluginEntry;
    }
    mPlugInCount = 0;
    // The terminator's packed word gives kind 0xFFFF, which stops the scan.
    for (u32 i = 0; mpOffsets != nullptr && mpOffsets[i].Kind() != 0xFFFF; ++i) {
        const u32 kind = mpOffsets[i].Kind();
        // Kinds 7, 3, 7 give first entries 0 for kind 7 and 1 for kind 3, and a count of 3.
        // Entries from index 255 on are counted but not indexed, since 255 in a byte means none.
        if (kind < kHybridPluginKinds && mpFirstPluginOffset[kind] == kNoPluginEntry && i < kNoPluginEntry) {
            mpFirstPluginOffset[kind] = static_cast<u8>(i);
        }
        mPlugInCount = i + 1;
    }
}

void HybridPluginInfo::Register() {
    if (mbRegistered) {
        return;
    }
    mbRegistered = true;
    mpNext = HybridManager::mpPluginInfosList;
    HybridManager::mpPluginInfosList = this;
}

// [SECTION] Plugins

void HybridPlugin::Tweak(u32, const void*) {}
void HybridPlugin::SimUpdate(const cTime&) {}
// Zero bytes here and in Load keep a plugin without state out of the record. An override's Load
// must return exactly what its Save wrote, or the plugins after it read from the wrong place.
u32 HybridPlugin::Save(void*, u32) { return 0; }
u32 HybridPlugin::Load(const void*) { return 0; }
void HybridPlugin::Init(HybridPluginSeed*) {}

// [SECTION] Entities

const HybridPluginOffset* HybridPluginTable(const Hybrid* entity) {
    const HybridInfo* info = entity != nullptr ? gHybridManager.GetpHybridInfo(entity->mTypeID) : nullptr;
    return info != nullptr ? info->mpOffsets : nullptr;
}

// The bit-fields have no initialisers in the class, so they are set here.
Hybrid::Hybrid()
    : mbIsDeferred_loading(0),
      mbIsDeferred_unloading(0),
      mbIsAsleep(0),
      mbDontSleep(0),
      mTimeline(0),
      mPriority(0),
      mbBeingInitialised(0) {
    mPosition.BuildIdentity();
    mPosition.SetAxisW(CreationPoint);
}

void Hybrid::Init(HybridSeed*) {}
void Hybrid::Tweak(u32, const void*) {}
void Hybrid::SimUpdate(const cTime&) {}

void Hybrid::BaseInit(HybridSeed* seed) {
    // The common fields are filled before Init, so an override can already use them. The name is
    // kept as a pointer into the entity file, which must stay in memory while the entity uses it.
    mPosition = seed->GetPosition();
    mFlags = seed->mFlags;
    const char* name = seed->mpEntityName.Get();
    mpEntityName = name;
    mEntityNameHash = name != nullptr ? ELFHASH::BuildHash(name) : 0;
    mpPluginMask = nullptr;
    Init(seed);
}

void Hybrid::BaseDeInit() {
    // Runs first so that the hook can still read the name.
    DeInit();
    mpEntityName = nullptr;
}

void Hybrid::BasePreUpdate() {
    // An entity whose off flag is already set is not told again. One switched off here still gets
    // its PreUpdate calls below.
    if (IsStartingOff() && !IsOff()) {
        mFlags |= eHYBRIDFLAG_OFF;
        BaseTurnedOff();
        gHybridManager.HybridMoveToInactive(this);
    }
    ForEachPlugin([](HybridPlugin& plugin, const HybridPluginOffset&) { plugin.PreUpdate(); });
    PreUpdate();
}

void Hybrid::BaseTurnedOn() {
    ForEachPlugin([](HybridPlugin& plugin, const HybridPluginOffset&) { plugin.HybridTurnedOn(); });
    TurnedOn();
}

void Hybrid::BaseTurnedOff() {
    ForEachPlugin([](HybridPlugin& plugin, const HybridPluginOffset&) { plugin.HybridTurnedOff(); });
    TurnedOff();
}

void Hybrid::SetOff(u32 off) {
    if (off != 0) {
        if (IsOff()) {
            return;
        }
        // The flag changes before the hooks run, so IsOff already gives the new state inside them;
        // the move between lists comes last.
        mFlags |= eHYBRIDFLAG_OFF;
        BaseTurnedOff();
        gHybridManager.HybridMoveToInactive(this);
    } else {
        if (!IsOff()) {
            return;
        }
        mFlags &= ~eHYBRIDFLAG_OFF;
        BaseTurnedOn();
        gHybridManager.HybridMoveToActive(this);
    }
}

u32 Hybrid::Save(void* buffer, u32 size) {
    if (buffer == nullptr || size < sizeof(HybridSaveData)) {
        return 0;
    }
    // Zeroed so that the padding bytes are written with a fixed value.
    HybridSaveData record{};
    StoreMatrixBE(mPosition, record.mPosition);
    record.mFlags = mFlags;
    std::memcpy(buffer, &record, sizeof record);
    u32 written = sizeof record;
    ForEachPlugin([&](HybridPlugin& plugin, const HybridPluginOffset&) {
        // Each plugin gets the space left and must not report more than that, or the unsigned
        // remainder wraps. With 120 bytes the first gets 40 at offset 80; if it writes 16, the
        // next gets 24 at offset 96.
        written += plugin.Save(static_cast<u8*>(buffer) + written, size - written);
    });
    return written;
}

u32 Hybrid::Load(const void* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    HybridSaveData record;
    // Copied out because the buffer need not be aligned for the record. It must hold what Save
    // wrote for the same plugin table.
    std::memcpy(&record, buffer, sizeof record);
    mPosition = LoadMatrixBE(record.mPosition);
    // Restores the flags alone: no on or off hook runs and the entity changes no list.
    mFlags = record.mFlags;
    u32 consumed = sizeof record;
    ForEachPlugin([&](HybridPlugin& plugin, const HybridPluginOffset&) {
        consumed += plugin.Load(static_cast<const u8*>(buffer) + consumed);
    });
    return consumed;
}
