/*
 * Turns a big-endian entity file already in memory into a live entity, and takes that entity down
 * again when the asset is unloaded. Loading runs in a fixed order: the type's default seed chain
 * is built and the file checked against it, then references are registered and file offsets become
 * addresses, then attribute values are copied into the seeds, and the manager creates the entity
 * from them. The order matters because binding overwrites the offsets that checking reads, while
 * copying needs the finished addresses. A list of asset records links load to unload, and a shared
 * bitmap of fix-up words serves one file at a time.
 */
#include "hybrid_system/HybridLoader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridManager.h"

HybridAssetHandler gHybridAssetHandler;

namespace {

using Zeph::Endian::big_get;

// What the loader keeps of one entity asset, in its stream buffer beside the entities: the entity the
// asset made (so its unload destroys that one and no other of the same name) and the references built
// for its reference slots. Records of live assets form one list, searched by asset address.
struct alignas(16) HybridAssetRecord {
    // The file's data address, which is the search key; unload has to pass the same address that
    // load was given.
    const void* mpAsset;
    // Null from Bind until HybridCreate has returned an entity.
    Hybrid* mpEntity;
    HybridAssetRecord* mpNext;
    u32 mRefCount;

    // The references follow the record directly in the same allocation, so this pointer is valid
    // only for records that Bind placed.
    HybridRef* Refs() { return reinterpret_cast<HybridRef*>(this + 1); }
};
// Without this the first reference behind the record could be misaligned.
static_assert(sizeof(HybridAssetRecord) % alignof(HybridRef) == 0);

// Newest first: Bind pushes at the head, Refuse and HybridLoader_HybridDelete unlink.
HybridAssetRecord* gpAssetRecords = nullptr;

// Pointer words must be word-aligned; one bit per word of the asset marks the fix-up targets.
constexpr u32 kMaxFileSize = 1u << 20;
// Byte offset 260 is word 65, so its mark is bit 1 of entry 2. The bitmap outlives each file and
// has to be all zero when the next Check starts.
u32 gFixupMarks[kMaxFileSize / 4 / 32];

// Works on the file in place and does not own it. Call Check, then Bind, then Apply; each relies
// on what the one before established. The destructor clears the marks, so an early return from the
// loader leaves none behind.
class EntityFile {
public:
    EntityFile(u8* data, u32 size) : mData(data), mSize(size) {}
    ~EntityFile() { ClearMarks(); }
    EntityFile(const EntityFile&) = delete;
    EntityFile& operator=(const EntityFile&) = delete;

    // Every structural check, before anything is written; one diagnostic on failure.
    bool Check(HybridSeed* seed);
    // Builds the references and the asset record, then turns the pointer words into addresses.
    HybridAssetRecord* Bind(const char* base);
    // Copies every known attribute into the seed chain.
    void Apply(HybridSeed* seed);

    u32 NameOffset() const { return mNameOffset; }
    const HybridInfo* Type() const { return mpType; }

private:
    // Has no bounds check: the caller must already know that four bytes at the offset lie inside
    // the file.
    u32 Word(u32 offset) const { return big_get(mData + offset, 4); }
    // The result is false in all cases, so a check can report and leave in one return statement.
    bool Fail(const char* reason, u32 value) {
        PlatformTrace("HybridLoader_HybridCreate - WARNING %s (%u); the entity file is refused\n", reason, value);
        return false;
    }
    // The alignment test comes first because the shift would otherwise round an odd offset down to
    // its neighbour's mark.
    bool Marked(u32 offset) const { return offset % 4 == 0 && (gFixupMarks[offset / 128] >> (offset / 4 % 32) & 1u) != 0; }
    void ClearMarks();
    // The first comparison keeps the unsigned subtraction from wrapping. The product cannot
    // overflow once Check has held the table to the file size.
    bool InRefTable(u32 offset) const { return offset >= mRefOffset && offset - mRefOffset < mRefCount * kHybridRefSlotSize; }
    // The terminator has to lie within the file; otherwise a reader of the text would run on past
    // its end.
    bool TextEnds(u32 offset) const { return offset < mSize && std::memchr(mData + offset, 0, mSize - offset) != nullptr; }
    // The pointer word at `offset` of a value: 0, or a fix-up target; `target` gets its original offset.
    bool PointerWord(u32 offset, u32& target) const;
    bool CheckValue(const HybridAttributeEntry& entry, u32 value, u32 size, u32 recordSize);
    // Walks `count` attribute records from `pos`; check mode validates against `table`, apply mode copies.
    bool Records(u32& pos, u32 count, const HybridAttributeTable* table, HybridSeedHeader* target, bool apply);
    bool Plugins(u32& pos, HybridSeed* seed, bool apply);
    static HybridSeedHeader* PluginSeed(HybridSeed* seed, u32 kind, u32 ordinal);

    u8* mData;
    u32 mSize;
    u32 mFixupCount = 0;
    u32 mFixupOffset = 0;
    u32 mRefCount = 0;
    u32 mRefOffset = 0;
    u32 mNameOffset = 0;  // 0: unnamed
    bool mMarked = false;
    u32 mLowestMark = 0;  // the fix-up targets marked, while mMarked
    u32 mHighestMark = 0;
    const HybridInfo* mpType = nullptr;
};

// Clears whole 32-bit entries: with marks from 260 to 900, entries 2 to 7 are zeroed. Calling it
// again does nothing.
void EntityFile::ClearMarks() {
    if (!mMarked) {
        return;
    }
    // By the range marked, not by the fix-up table: the entity made from the file may have written over
    // the table by then, and a mark left behind would take a word of the next file for a bound pointer.
    std::fill(gFixupMarks + mLowestMark / 128, gFixupMarks + mHighestMark / 128 + 1, 0u);
    mMarked = false;
}

// A non-zero word without a fix-up fails, because Bind would leave it as a bare offset that later
// code would take for an address.
bool EntityFile::PointerWord(u32 offset, u32& target) const {
    target = 0;
    if (Marked(offset)) {
        target = Word(offset);
        return true;
    }
    return Word(offset) == 0;
}

// Leaves the file untouched but fills `seed` with the type's default chain, since attribute fields
// are checked against the sizes of those seeds. On success the marks stay set for the rest of the
// load.
bool EntityFile::Check(HybridSeed* seed) {
    if (mSize < kHybridFileHeaderSize) {
        return Fail("the file is shorter than its 100-byte header", mSize);
    }
    // The mark bitmap covers exactly this many bytes, so a larger file would index past its end.
    if (mSize > kMaxFileSize) {
        return Fail("the file is larger than an entity file may be", mSize);
    }
    mFixupCount = Word(4);
    mFixupOffset = Word(8);
    mRefCount = Word(12);
    mRefOffset = Word(16);
    // Dividing the space left avoids an overflowing multiplication: in a 200-byte file a table at
    // 180 may hold at most (200 - 180) / 4 = 5 entries.
    if (mFixupOffset > mSize || mFixupCount > (mSize - mFixupOffset) / 4) {
        return Fail("the fix-up table lies outside the file", mFixupOffset);
    }
    if (mRefOffset > mSize || mRefCount > (mSize - mRefOffset) / kHybridRefSlotSize) {
        return Fail("the reference table lies outside the file", mRefOffset);
    }
    for (u32 i = 0; i < mFixupCount; ++i) {
        const u32 target = Word(mFixupOffset + i * 4);
        // The name is the one header word that may be a pointer; a fix-up on another would replace
        // a count or offset with an address.
        const bool header = target < kHybridFileHeaderSize && target != offsetof(HybridFileHeader, mName);
        // Bind reads this table while it rewrites words, so no target may overlap it.
        const bool table = target + 4 > mFixupOffset && target < mFixupOffset + mFixupCount * 4;
        // Testing target + 3 as well catches a word whose last bytes reach into the reference
        // table.
        if (target % 4 != 0 || target > mSize - 4 || header || table || InRefTable(target) || InRefTable(target + 3)) {
            ClearMarks();
            return Fail("a fix-up names a word that is not a pointer of the file", target);
        }
        // Bind would convert such a word twice, the second time reading an address as if it were
        // an offset.
        if (Marked(target)) {
            ClearMarks();
            return Fail("a fix-up names its word twice", target);
        }
        gFixupMarks[target / 128] |= 1u << (target / 4 % 32);
        mLowestMark = mMarked ? std::min(mLowestMark, target) : target;
        mHighestMark = mMarked ? std::max(mHighestMark, target) : target;
        mMarked = true;
        const u32 pointer = Word(target);
        // A pointer into the reference table must hit the start of a slot, because Bind maps it to
        // a HybridRef by slot index.
        if (pointer >= mSize || (InRefTable(pointer) && (pointer - mRefOffset) % kHybridRefSlotSize != 0)) {
            return Fail("a pointer leads outside the file or into a reference slot", pointer);
        }
    }
    if (!PointerWord(offsetof(HybridFileHeader, mName), mNameOffset) || (mNameOffset != 0 && !TextEnds(mNameOffset))) {
        return Fail("the entity name is not a text of the file", Word(offsetof(HybridFileHeader, mName)));
    }
    const u32 typeHash = Word(offsetof(HybridFileHeader, mTypeHash));
    // CreateHybridSeed refuses such a type too, but its null result would end in the general
    // message below; here the trace names the missing plugin.
    if (const HybridInfo* type = gHybridManager.GetpHybridInfoByNameHash(typeHash); type != nullptr && type->mpRefusedPlugin != nullptr) {
        PlatformTrace("HybridLoader_HybridCreate - WARNING entity type %s is refused: its plugin %s (kind %u) is not "
                      "registered; the entity file is refused\n",
                      type->mpName, type->mpRefusedPlugin, type->mRefusedKind);
        return false;
    }
    mpType = CreateHybridSeed(typeHash, seed);
    if (mpType == nullptr) {
        return Fail("no entity type has this hash, or its seeds exceed 16384 bytes", typeHash);
    }
    // `pos` is passed by reference: the plugin blocks begin where the entity's own attribute
    // records end, so Plugins may run only after Records has succeeded.
    u32 pos = kHybridFileHeaderSize;
    return Records(pos, Word(offsetof(HybridFileHeader, mAttributeCount)), mpType->mpAttributeTable, seed, false) &&
           Plugins(pos, seed, false);
}

// `value` is the file offset of the attribute's data, `size` its length in the file and
// `recordSize` the size of the seed it goes into. Kinds other than text and arrays are checked for
// size alone.
bool EntityFile::CheckValue(const HybridAttributeEntry& entry, u32 value, u32 size, u32 recordSize) {
    // Subtracting after the first test cannot wrap. In a 64-byte seed, a field of 8 bytes at
    // offset 60 fails because 8 > 4.
    if (entry.mOffset > recordSize || entry.mTypeSize > recordSize - entry.mOffset) {
        return Fail("a field lies outside its seed", entry.mOffset);
    }
    // Apply mode uses the same size test, so a value passed over here is not copied later either.
    if (size < entry.mTypeSize) {
        return true;  // too short for the field: skipped
    }
    u32 target = 0;
    if (entry.mKind == eHYBRIDFIELD_TEXT) {
        if (entry.mTypeSize != 4 || !PointerWord(value, target) || (target != 0 && !TextEnds(target))) {
            return Fail("a text attribute is not a text of the file", target);
        }
    } else if (entry.mKind == eHYBRIDFIELD_REFERENCES || entry.mKind == eHYBRIDFIELD_VECTORS ||
               entry.mKind == eHYBRIDFIELD_WORDS) {
        // An array value is a count followed by a pointer word, 8 bytes together.
        const u32 count = Word(value);
        if (entry.mTypeSize != 8 || !PointerWord(value + 4, target)) {
            return Fail("an array attribute does not point into the file", Word(value + 4));
        }
        // A null array is valid only with a count of zero.
        bool fits = target == 0 ? count == 0 : false;
        // The count may not run past the last slot: with 5 slots and a pointer to slot 3, at most
        // 2 references fit.
        if (target != 0 && entry.mKind == eHYBRIDFIELD_REFERENCES) {
            fits = InRefTable(target) && count <= mRefCount - (target - mRefOffset) / kHybridRefSlotSize;
        } else if (target != 0) {
            const u32 elementSize = entry.mKind == eHYBRIDFIELD_WORDS ? 4u : 16u;
            // With 48 bytes left behind the target, 12 words or 3 vectors fit.
            fits = !InRefTable(target) && target % 4 == 0 && count <= (mSize - target) / elementSize;
        }
        if (!fits) {
            return Fail("an array attribute runs past its data", count);
        }
    }
    return true;
}

// A record is a 4-byte hash, a 4-byte size and the value. With a null table or target the records
// are still stepped over, so `pos` ends at the right place for whatever follows.
bool EntityFile::Records(u32& pos, u32 count, const HybridAttributeTable* table, HybridSeedHeader* target, bool apply) {
    for (u32 i = 0; i < count; ++i) {
        // Cannot wrap, as Check has already required a full header.
        if (pos > mSize - 8) {
            return Fail("an attribute record runs past the end of the file", pos);
        }
        const u32 hash = Word(pos);
        const u32 size = Word(pos + 4);
        if (size > mSize - pos - 8) {
            return Fail("an attribute value runs past the end of the file", size);
        }
        // An attribute the table doesn't know is skipped, not refused.
        const HybridAttributeEntry* entry = table != nullptr && target != nullptr ? table->Find(hash) : nullptr;
        if (entry != nullptr) {
            if (!apply && !CheckValue(*entry, pos + 8, size, target->mSize)) {
                return false;
            }
            if (apply && size >= entry->mTypeSize) {
                table->BuildAttribute(hash, mData + pos + 8, target);
            }
        }
        // Steps by the size in the file, not the field's, and without padding: a 12-byte value at
        // record offset 100 puts the next record at 120.
        pos += 8 + size;
    }
    return true;
}

// Steps from seed to seed by mSize, beginning behind the entity's own seed. It relies on the end
// word that CreateHybridSeed writes; null means the entity has no such plugin.
HybridSeedHeader* EntityFile::PluginSeed(HybridSeed* seed, u32 kind, u32 ordinal) {
    auto* record = reinterpret_cast<u8*>(seed);
    for (;;) {
        record += reinterpret_cast<HybridSeedHeader*>(record)->mSize;
        auto* header = reinterpret_cast<HybridSeedHeader*>(record);
        // Tested before the other fields, because the end marker is a single word with nothing
        // behind it.
        if (header->mType != eHYBRIDSEED_PLUGIN) {
            return nullptr;
        }
        if (header->mID == kind && header->mIndex == ordinal) {
            return header;
        }
    }
}

// A block holds an ordinal, the plugin's name hash, an attribute count and then its records. The
// ordinal separates plugins of one kind on the same entity.
bool EntityFile::Plugins(u32& pos, HybridSeed* seed, bool apply) {
    if (pos > mSize - 4) {
        return Fail("the plugin block count lies past the end of the file", pos);
    }
    const u32 blocks = Word(pos);
    pos += 4;
    for (u32 b = 0; b < blocks; ++b) {
        if (pos > mSize - 12) {
            return Fail("a plugin block runs past the end of the file", pos);
        }
        const u32 ordinal = Word(pos);
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfoByNameHash(Word(pos + 4));
        const u32 count = Word(pos + 8);
        pos += 12;
        // An unregistered plugin, or one this entity lacks, gives a null target: its block is
        // walked but changes nothing.
        HybridSeedHeader* target = plugin != nullptr ? PluginSeed(seed, plugin->mEnum, ordinal) : nullptr;
        if (!Records(pos, count, plugin != nullptr ? plugin->mpAttributeTable : nullptr, target, apply)) {
            return false;
        }
    }
    return true;
}

// From here on the file's pointer words are addresses, so Check cannot run on this data again.
// Null means the stream buffer had no room and nothing was registered.
HybridAssetRecord* EntityFile::Bind(const char* base) {
    const u32 bytes = static_cast<u32>(sizeof(HybridAssetRecord)) + mRefCount * static_cast<u32>(sizeof(HybridRef));
    const u32 context = PlatformResource::GetCurrentContext();
    SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(SAS::StreamBufferId(static_cast<s32>(context)));
    void* memory = buffer != nullptr ? buffer->BSS_Alloc(bytes) : nullptr;
    if (memory == nullptr) {
        Fail("no room for the file's references in the stream buffer", context);
        return nullptr;
    }
    // Linked at once, so that Refuse can find the record by the data address if a later step
    // fails.
    auto* record = new (memory) HybridAssetRecord{mData, nullptr, gpAssetRecords, mRefCount};
    gpAssetRecords = record;
    for (u32 i = 0; i < mRefCount; ++i) {
        HybridRef* reference = new (record->Refs() + i) HybridRef();
        reference->Register(Word(mRefOffset + i * kHybridRefSlotSize));
    }
    for (u32 i = 0; i < mFixupCount; ++i) {
        const u32 target = Word(mFixupOffset + i * 4);
        const u32 pointer = Word(target);
        // A pointer to a slot is redirected to the HybridRef built for it; other pointers become
        // addresses relative to `base`.
        const void* address = InRefTable(pointer)
                                  ? static_cast<const void*>(record->Refs() + (pointer - mRefOffset) / kHybridRefSlotSize)
                                  : static_cast<const void*>(base + pointer);
        const Ptr32<const void> word(address);
        std::memcpy(mData + target, &word, sizeof word);
    }
    return record;
}

// Repeats Check's walk in copy mode. It must follow Bind, so that the pointer words copied into
// the seeds are addresses.
void EntityFile::Apply(HybridSeed* seed) {
    u32 pos = kHybridFileHeaderSize;
    Records(pos, Word(offsetof(HybridFileHeader, mAttributeCount)), mpType->mpAttributeTable, seed, true);
    Plugins(pos, seed, true);
}

// `link` receives the pointer that leads to the record, either the list head or a predecessor's
// mpNext, so callers unlink both cases alike. It is left unset when null is returned.
HybridAssetRecord* FindRecord(const void* data, HybridAssetRecord*** link) {
    for (HybridAssetRecord** at = &gpAssetRecords; *at != nullptr; at = &(*at)->mpNext) {
        if ((*at)->mpAsset == data) {
            *link = at;
            return *at;
        }
    }
    return nullptr;
}

// Unregisters the references of an unlinked record; they live in the asset's own memory.
void Release(HybridAssetRecord* record) {
    // The objects were made by placement new in stream buffer memory, so their destructors are
    // called by hand and nothing is freed here.
    for (u32 i = 0; i < record->mRefCount; ++i) {
        record->Refs()[i].~HybridRef();
    }
    record->~HybridAssetRecord();
}

// A refused file gives back what it registered: the asset system never de-initialises an asset whose
// Init failed, so its references would stay linked into memory that the next stream reuses.
bool Refuse(const char* data) {
    // Returns false in all cases, with or without a record, so the loader can return it directly.
    HybridAssetRecord** link = nullptr;
    if (HybridAssetRecord* record = FindRecord(data, &link)) {
        *link = record->mpNext;
        Release(record);
    }
    return false;
}

}  // namespace

// [SECTION] Seeds

HybridInfo* CreateHybridSeed(u32 typeHash, HybridSeed* buffer, u32 capacity) {
    // Writes one contiguous chain: the entity seed, a seed for each entry of the type's plugin
    // table in order, then an end word. Null means that the type is unknown or refused, the buffer
    // is null or the chain does not fit.
    HybridInfo* info = gHybridManager.GetpHybridInfoByNameHash(typeHash);
    if (info == nullptr || buffer == nullptr) {
        return nullptr;
    }
    if (info->mpRefusedPlugin != nullptr) {
        PlatformTrace("CreateHybridSeed - WARNING no seed for %s: its plugin %s (kind %u) is not registered\n",
                      info->mpName, info->mpRefusedPlugin, info->mRefusedKind);
        return nullptr;
    }
    // The extra 4 bytes are for the end word. This sum must use the same rounding and minimum
    // sizes as the writing below, or the capacity test no longer protects the buffer.
    u64 total = HybridSeedRound(info->mSeedSize < sizeof(HybridSeed) ? sizeof(HybridSeed) : info->mSeedSize) + 4u;
    for (u32 e = 0; e < info->mPlugInCount; ++e) {
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(info->mpOffsets[e].PluginTypeID());
        const u32 seedSize = plugin != nullptr ? plugin->mSeedSize : static_cast<u32>(sizeof(HybridPluginSeed));
        total += HybridSeedRound(seedSize < sizeof(HybridPluginSeed) ? sizeof(HybridPluginSeed) : seedSize);
    }
    // Comes before the first write, so a chain that is too large leaves the buffer unchanged.
    if (total > capacity) {
        return nullptr;
    }

    auto* out = reinterpret_cast<u8*>(buffer);
    const u32 entitySize = HybridSeedRound(info->mSeedSize < sizeof(HybridSeed) ? sizeof(HybridSeed) : info->mSeedSize);
    std::memset(out, 0, entitySize);
    auto* seed = new (out) HybridSeed{};
    seed->mType = eHYBRIDSEED_HYBRID;
    seed->mID = info->mpBaseID != nullptr ? *info->mpBaseID : 0;
    seed->mIndex = 0;
    seed->mSize = entitySize;
    cMatrix identity;
    identity.BuildIdentity();
    seed->SetPosition(identity);
    // Runs after the header and identity position are set, so a type's own defaults can replace
    // them.
    if (info->mfSeedInit != nullptr) {
        info->mfSeedInit(seed);
    }
    out += entitySize;
    for (u32 e = 0; e < info->mPlugInCount; ++e) {
        const HybridPluginOffset& entry = info->mpOffsets[e];
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(entry.PluginTypeID());
        const u32 seedSize = plugin != nullptr ? plugin->mSeedSize : static_cast<u32>(sizeof(HybridPluginSeed));
        const u32 size = HybridSeedRound(seedSize < sizeof(HybridPluginSeed) ? sizeof(HybridPluginSeed) : seedSize);
        std::memset(out, 0, size);
        auto* pluginSeed = reinterpret_cast<HybridPluginSeed*>(out);
        pluginSeed->mType = eHYBRIDSEED_PLUGIN;
        pluginSeed->mID = entry.Kind();
        pluginSeed->mSize = size;
        // Counts earlier entries of the same kind: kinds A, B, A get ordinals 0, 0, 1. PluginSeed
        // matches the file's plugin blocks against this number.
        u32 ordinal = 0;
        for (u32 before = 0; before < e; ++before) {
            ordinal += info->mpOffsets[before].Kind() == entry.Kind() ? 1u : 0u;
        }
        pluginSeed->mIndex = ordinal;
        if (plugin != nullptr && plugin->mfPluginSeedInit != nullptr) {
            plugin->mfPluginSeedInit(pluginSeed);
        }
        out += size;
    }
    const u32 end = eHYBRIDSEED_END;
    std::memcpy(out, &end, sizeof end);
    return info;
}

// [SECTION] Loading and unloading

bool HybridLoader_HybridCreate(char* data, u32 size, char* base) {
    // The size test comes before the read of the magic word, which needs 4 bytes.
    if (data == nullptr || size < 4 || big_get(data, 4) != kHybridFileMagic) {
        PlatformTrace("HybridLoader_HybridCreate - WARNING not an entity file\n");
        return false;
    }
    // `data` is where the file is read and written, `base` the address its pointers are built
    // from; Bind stores those addresses as 32-bit words.
    if (base == nullptr || !Platform::IsConsoleMemory(base, size)) {
        PlatformTrace("HybridLoader_HybridCreate - WARNING the entity file is not in console memory\n");
        return false;
    }
    // The seeds live only for this call; the texts and arrays they point to stay in the asset.
    alignas(16) u8 seedBuffer[kHybridSeedBufferSize];
    auto* seed = reinterpret_cast<HybridSeed*>(seedBuffer);
    EntityFile file(reinterpret_cast<u8*>(data), size);
    if (!file.Check(seed)) {
        return false;
    }
    HybridAssetRecord* record = file.Bind(base);
    if (record == nullptr) {
        return false;
    }
    const auto* header = reinterpret_cast<const HybridFileHeader*>(data);
    const char* name = nullptr;
    // Bind has already turned the name word into an address, so it is read as a Ptr32 and not as
    // an offset.
    if (file.NameOffset() != 0) {
        Ptr32<const char> word;
        std::memcpy(&word, data + offsetof(HybridFileHeader, mName), sizeof word);
        name = word.Get();
    }
    const u32 nameHash = ELFHASH::BuildHash(name);
    // Unnamed entities skip the duplicate test, so several of them can be loaded.
    if (name != nullptr && gHybridManager.GetpHybridFromEntityNameHash(nameHash) != nullptr) {
        PlatformTrace("HybridLoader_HybridCreate - WARNING an entity named %s exists already\n", name);
        // Once Bind has succeeded, a failure has to leave through Refuse, or the record and its
        // references stay registered.
        return Refuse(data);
    }
    file.Apply(seed);
    // Set after Apply, so the header's name and matrix win over attributes that write the same
    // fields. The name points into the asset itself.
    seed->mpEntityName = name;
    for (u32 i = 0; i < 16; ++i) {
        seed->mPosition[i] = header->mPosition[i].Get();
    }
    record->mpEntity = gHybridManager.HybridCreate(seed);
    return record->mpEntity != nullptr || Refuse(data);
}

// Returns true only if the record held an entity. The identifier serves the trace alone; the
// lookup goes by address.
bool HybridLoader_HybridDelete(char* data, const cRillFileIdentifier* identifier) {
    HybridAssetRecord** link = nullptr;
    HybridAssetRecord* record = FindRecord(data, &link);
    const u32 hash = identifier != nullptr ? identifier->mNameHash : 0;
    if (record == nullptr) {
        PlatformTrace("HybridLoader_HybridDelete - not found - %x\n", hash);
        return false;
    }
    *link = record->mpNext;
    const bool found = record->mpEntity != nullptr;
    if (found) {
        // Destroyed before Release, because the entity's seeds may have given it pointers to the
        // references kept in the record.
        gHybridManager.HybridDestroy(record->mpEntity);
    } else {
        PlatformTrace("HybridLoader_HybridDelete - not found - %x\n", hash);
    }
    Release(record);
    return found;
}

// Only forgets the list: no entity is destroyed and no reference unregistered.
void HybridLoaderResetForTests() { gpAssetRecords = nullptr; }

// [SECTION] The asset handler

bool HybridAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    // The file is used where it was loaded, so the address written through and the pointer base
    // are the same.
    return HybridLoader_HybridCreate(static_cast<char*>(data), size, static_cast<char*>(data));
}

bool HybridAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier* id) {
    return HybridLoader_HybridDelete(static_cast<char*>(data), id);
}

// Assets of type "Entity" reach Init and DeInit through this registration.
void HybridAssetHandlerAdd() { gRillAssetManager.AssetHandlerAdd(&gHybridAssetHandler, "Entity"); }

void HybridAssetHandlerRemove() { gRillAssetManager.AssetHandlerRemove(&gHybridAssetHandler); }
