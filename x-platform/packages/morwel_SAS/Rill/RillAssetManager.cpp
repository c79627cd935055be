/*
 * Tracks loaded assets by name and type hash, and connects each one to a handler for its type and
 * to the clients waiting for it. Records sit in a hash table with linear probing; further loads of
 * the same asset get records from a separate pool, chained newest first behind the primary record.
 * AssetLoad fills a record, runs the handler and then tells the clients; AssetUnLoad goes the
 * other way and moves the clients to another loaded copy if there is one. A client may come first:
 * its record then waits without data. Callbacks can call back into the manager, so the loops and
 * flags allow for that.
 */
#include "Rill/RillAssetManager.h"

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "Kettra/Common/String.h"

namespace {

// Marks a record inside AssetUnLoad, so a nested unload or removal of the same record does nothing.
// The asset's size cannot serve for this: a legitimately empty asset has size 0 too.
constexpr u32 kUnloading = 0x40000000u;
// Masking wraps an index correctly only while kSlots is a power of two.
constexpr u32 kSlotMask = cRillAssetList::kSlots - 1;
constexpr int kTrimmedNameBytes = 58;

u32 KeyOf(const cRillFileIdentifier& id) { return id.mNameHash ^ id.mExtHash; }
// Bits 4 to 11 of the key pick the bucket, and homes lie 16 slots apart. Key 0x1234 gives bucket
// 0x23, which is 35, and home 560. The 16 slots are no limit: a full stretch spills over into the
// next bucket's.
u32 BucketOf(const cRillFileIdentifier& id) { return (KeyOf(id) >> 4) & 0xFF; }
u32 HomeOf(u32 bucket) { return bucket * 16; }

// Folds all four bytes of the hash into one: 0x12345678 gives 0x78 ^ 0x56 ^ 0x34 ^ 0x12, which is
// 0x08.
u32 HandlerBucket(u32 hash) { return (hash ^ (hash >> 8) ^ (hash >> 16) ^ (hash >> 24)) & 0xFF; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Names match when either is missing or empty, or when their bare names (no path, no extension)
// are equal with A to Z folded, which is how the name hash was formed.
bool NamesMatch(const char* a, const char* b) {
    // Identifiers built from a hash carry no name, and AssetUnLoad clears the name in a record it
    // keeps; for these the hashes alone decide.
    if (a == nullptr || b == nullptr || *a == '\0' || *b == '\0') {
        return true;
    }
    char trimmedA[kTrimmedNameBytes];
    char trimmedB[kTrimmedNameBytes];
    TrimNameFromPath(a, trimmedA);
    TrimNameFromPath(b, trimmedB);
    for (int i = 0;; ++i) {
        if (FoldCase(trimmedA[i]) != FoldCase(trimmedB[i])) {
            return false;
        }
        if (trimmedA[i] == '\0') {
            return true;
        }
    }
}

u32 HashOfBareName(const char* path) {
    char trimmed[kTrimmedNameBytes];
    return ELFHASH::BuildHash(TrimNameFromPath(path, trimmed));
}

constinit cRillAssetList sAssetList;

}  // namespace

// Both objects are initialised at compile time, so constructors of other static objects can
// already register handlers and clients.
constinit cRillAssetManager gRillAssetManager{&sAssetList};

// [SECTION] cRillFileIdentifier

void cRillFileIdentifier::SetFileName(const char* path, const char* typeName) {
    // A null path leaves the identifier as it was. Otherwise the pointer is kept, not the text, so
    // the string must live as long as the identifier and its copies.
    if (path == nullptr) {
        return;
    }
    mpFileName = path;
    mNameHash = HashOfBareName(path);
    mExtHash = ELFHASH::BuildHash(typeName);
}

void cRillFileIdentifier::SetFileName(u32 nameHash, const char* typeName) {
    mpFileName = nullptr;
    mNameHash = nameHash;
    mExtHash = ELFHASH::BuildHash(typeName);
}

// The caller's hash is taken as given and not compared with the path, which serves only to tell
// names apart in NamesMatch.
void cRillFileIdentifier::SetFileName(const char* path, u32 nameHash, const char* typeName) {
    mpFileName = path;
    mNameHash = nameHash;
    mExtHash = ELFHASH::BuildHash(typeName);
}

void cRillFileIdentifier::SetFileName(u32 nameHash, u32 typeHash) {
    mpFileName = nullptr;
    mNameHash = nameHash;
    mExtHash = typeHash;
}

// [SECTION] Handler and client defaults

bool cRillAssetHandler::IsType(void*, u32, const cRillFileIdentifier*) { return false; }
bool cRillAssetHandler::Relocate(void*, u32, const cRillFileIdentifier*) { return true; }
bool cRillAssetHandler::Delocate(void*, u32, const cRillFileIdentifier*) { return true; }
bool cRillAssetHandler::Init(void*, u32, const cRillFileIdentifier*) { return true; }
bool cRillAssetHandler::DeInit(void*, u32, const cRillFileIdentifier*) { return true; }

void cRillAssetClient::OnLoad(void*, u32, const cRillFileIdentifier*) {}
void cRillAssetClient::OnUnLoad(void*, u32, const cRillFileIdentifier*) {}
void cRillAssetClient::OnRelocate(void*, u32, const cRillFileIdentifier*) {}

// [SECTION] cRillAssetList

template <typename Visit>
cRillAsset* cRillAssetList::Probe(const cRillFileIdentifier& id, Visit visit) {
    // Walks from the bucket's home to its last entry, wrapping at the table's end. An empty slot
    // does not end the walk, because removals leave gaps in front of later records. Records of
    // other buckets can lie in between and are passed over by their hashes. The visitor may return
    // null to go on past a record whose hashes match.
    const u32 bucket = BucketOf(id);
    const u32 last = mLastEntryInBucket[bucket];
    u32 slot = HomeOf(bucket);
    for (u32 visited = 0; visited < kSlots; ++visited) {
        cRillAsset& record = mArray[slot];
        if (record.mFileID.mNameHash == id.mNameHash && record.mFileID.mExtHash == id.mExtHash) {
            if (cRillAsset* found = visit(record)) {
                return found;
            }
        }
        if (slot == last) {
            break;
        }
        slot = (slot + 1) & kSlotMask;
    }
    return nullptr;
}

cRillAsset* cRillAssetList::Find(const cRillFileIdentifier& id) {
    if (id.mNameHash == 0) {
        return nullptr;  // name hash 0 marks an empty slot
    }
    return Probe(id, [&id](cRillAsset& record) {
        return NamesMatch(record.mFileID.mpFileName, id.mpFileName) ? &record : nullptr;
    });
}

void cRillAssetList::Reset() {
    for (cRillAsset& record : mArray) {
        record = cRillAsset{};
    }
    for (cRillAsset& record : mDuplicates) {
        record = cRillAsset{};
    }
    // For a bucket whose home is above 0, a marker of 0 reads as a run that wraps round to slot 0.
    // That is longer than needed but misses no record.
    for (u32& marker : mLastEntryInBucket) {
        marker = 0;
    }
    mCount = 0;
    mDuplicateIndex = 0;
    mDuplicateCount = 0;
}

// Takes the first empty slot from home onwards and stretches the bucket's run to include it. The
// record comes back blank, and a zero name hash means empty, so the caller must fill in mFileID
// before the table is used again.
cRillAsset* cRillAssetList::PlaceFrom(u32 home, u32 bucket) {
    u32 slot = home;
    while (mArray[slot].mFileID.mNameHash != 0) {
        slot = (slot + 1) & kSlotMask;
        if (slot == home) {
            PlatformTrace("cRillAssetList::Place - WARNING asset table full (%u records)\n", kSlots);
            return nullptr;
        }
    }
    u32& marker = mLastEntryInBucket[bucket];
    // The run has not wrapped. With home 560 and marker 562, slot 563 moves the marker, and so
    // does slot 2, reached past the table's end; slot 561 fills a gap and does not.
    if (marker >= home) {
        if (slot > marker || slot < home) {
            marker = slot;
        }
    } else if (marker < slot && slot < home) {
        marker = slot;
    }
    ++mCount;
    mArray[slot] = cRillAsset{};
    return &mArray[slot];
}

cRillAsset* cRillAssetList::Place(const cRillFileIdentifier& id) {
    if (id.mNameHash == 0) {
        PlatformTrace("cRillAssetList::Place - WARNING asset without a name hash refused\n");
        return nullptr;
    }
    const u32 bucket = BucketOf(id);
    cRillAsset* record = PlaceFrom(HomeOf(bucket), bucket);
    if (record != nullptr) {
        record->mFileID = id;
    }
    return record;
}

void cRillAssetList::ClearSlot(u32 slot) {
    // Read before the slot is blanked, as the bucket comes from the record's own hashes.
    const u32 bucket = BucketOf(mArray[slot].mFileID);
    const u32 home = HomeOf(bucket);
    u32& marker = mLastEntryInBucket[bucket];
    // When the last entry goes, the marker steps back to the previous record of the same bucket,
    // or to home if there is none. Left where it was it would only lengthen searches; moved back
    // too far it would hide records.
    if (slot == marker) {
        u32 step = slot;
        while (step != home) {
            step = (step - 1) & kSlotMask;
            const cRillFileIdentifier& other = mArray[step].mFileID;
            if (other.mNameHash != 0 && BucketOf(other) == bucket) {
                break;
            }
        }
        marker = step;
    }
    mArray[slot] = cRillAsset{};
    --mCount;
}

// Takes out a primary record, which must lie in mArray. If it has copies, the newest becomes the
// new primary, so the asset stays findable. That copy changes its address, so pointers to it held
// across this call are no longer valid.
void cRillAssetList::Remove(cRillAsset* record) {
    const u32 slot = static_cast<u32>(record - mArray);
    cRillAsset* newest = record->mpDuplicates;
    if (newest != nullptr) {
        const u32 bucket = BucketOf(record->mFileID);
        cRillAsset* promoted = PlaceFrom(HomeOf(bucket), bucket);
        const bool ownSlot = promoted == nullptr;
        if (ownSlot) {
            promoted = record;  // a full table still leaves the departing record's own slot
        }
        *promoted = *newest;
        // Clients store the address of their record, so they must follow the move.
        for (cRillAssetClient* client = promoted->mpClients; client != nullptr; client = client->mpNext) {
            client->mpAsset = promoted;
            client->mpData = promoted->mpData;
            client->mSize = promoted->mSize;
        }
        FreeDuplicate(newest);
        // The promoted copy now lives in this slot, so clearing it would lose the asset; the count
        // does not change either.
        if (ownSlot) {
            return;
        }
    }
    ClearSlot(slot);
}

// Searches round the pool from the last position used. A taken record stays blank until the caller
// sets its mFileID, and up to then another call would return the same one.
cRillAsset* cRillAssetList::TakeDuplicate() {
    const u32 start = mDuplicateIndex;
    while (mDuplicates[mDuplicateIndex].mFileID.mNameHash != 0) {
        mDuplicateIndex = (mDuplicateIndex + 1) % kDuplicates;
        if (mDuplicateIndex == start) {
            PlatformTrace("cRillAssetList::TakeDuplicate - WARNING all %u duplicate records in use\n", kDuplicates);
            return nullptr;
        }
    }
    ++mDuplicateCount;
    cRillAsset* duplicate = &mDuplicates[mDuplicateIndex];
    *duplicate = cRillAsset{};
    return duplicate;
}

void cRillAssetList::FreeDuplicate(cRillAsset* duplicate) {
    *duplicate = cRillAsset{};
    // The freed record is where the next search starts, so it is found at once.
    mDuplicateIndex = static_cast<u32>(duplicate - mDuplicates);
    --mDuplicateCount;
}

// Primaries and copies share one type and carry no mark; the address alone tells them apart.
bool cRillAssetList::IsDuplicate(const cRillAsset* record) const {
    return record >= mDuplicates && record < mDuplicates + kDuplicates;
}

cRillAsset* cRillAssetList::PrimaryOf(const cRillAsset* duplicate) {
    // The duplicate's file name may already be cleared, so search by hashes and list membership.
    return Probe(duplicate->mFileID, [duplicate](cRillAsset& record) -> cRillAsset* {
        for (const cRillAsset* other = record.mpDuplicates; other != nullptr; other = other->mpDuplicates) {
            if (other == duplicate) {
                return &record;
            }
        }
        return nullptr;
    });
}

// Several copies share one identifier, so the data pointer decides which is meant. The chain found
// by name is tried first, then each chain with the same hashes.
cRillAsset* cRillAssetList::FindLoaded(const cRillFileIdentifier& id, const void* data) {
    const auto holding = [data](cRillAsset* first) -> cRillAsset* {
        for (cRillAsset* record = first; record != nullptr; record = record->mpDuplicates) {
            if (record->mpData == data) {
                return record;
            }
        }
        return nullptr;
    };
    if (cRillAsset* record = holding(Find(id))) {
        return record;
    }
    // Names need not match each other in a chain (an empty name matches any), so once its primary has
    // gone a copy may no longer be found by name; its data still tells it apart.
    if (id.mNameHash == 0) {
        return nullptr;
    }
    return Probe(id, [&holding](cRillAsset& primary) { return holding(&primary); });
}

// [SECTION] cRillAssetManager

void cRillAssetManager::Init(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpHandlers = nullptr;
    for (cRillAssetHandler*& head : HashAssetHandlerTable) {
        head = nullptr;
    }
    mpAllocator = allocator;
}

void cRillAssetManager::AssetHandlerAdd(cRillAssetHandler* handler, const char* typeName) {
    if (handler == nullptr || typeName == nullptr) {
        return;
    }
    for (const cRillAssetHandler* known = mpHandlers; known != nullptr; known = known->mpNext) {
        if (known == handler) {
            // Must run before mExtHash changes below: removal looks in the bucket of the old hash
            // and would otherwise leave the handler linked there.
            AssetHandlerRemove(handler);  // linking it twice would make its lists circular
            break;
        }
    }
    // ".ZDFR" and "ZDFR" thus register the same type, because only the part after the dot is
    // hashed.
    if (*typeName == '.') {
        ++typeName;
    }
    handler->mExtHash = ELFHASH::BuildHash(typeName);
    handler->mpTypeName = typeName;
    cRillAssetHandler*& head = HashAssetHandlerTable[HandlerBucket(handler->mExtHash)];
    // New handlers go to the front, so of two for the same type the one added last is asked first.
    handler->mpHashAssetHandlerNext = head;
    head = handler;
    handler->mpNext = mpHandlers;
    mpHandlers = handler;
}

void cRillAssetManager::AssetHandlerRemove(cRillAssetHandler* handler) {
    if (handler == nullptr) {
        return;
    }
    // Walking the links instead of the handlers lets the head and the later entries be unlinked in
    // the same way. A handler that is not registered matches nothing.
    for (cRillAssetHandler** link = &HashAssetHandlerTable[HandlerBucket(handler->mExtHash)]; *link != nullptr;
         link = &(*link)->mpHashAssetHandlerNext) {
        if (*link == handler) {
            *link = handler->mpHashAssetHandlerNext;
            break;
        }
    }
    for (cRillAssetHandler** link = &mpHandlers; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == handler) {
            *link = handler->mpNext;
            break;
        }
    }
    handler->mpNext = nullptr;
    handler->mpHashAssetHandlerNext = nullptr;
}

cRillAssetHandler* cRillAssetManager::AssetHandlerFind(const cRillAsset* record) {
    if (record == nullptr) {
        return nullptr;
    }
    const u32 ext = record->mFileID.mExtHash;
    for (cRillAssetHandler* handler = HashAssetHandlerTable[HandlerBucket(ext)]; handler != nullptr;
         handler = handler->mpHashAssetHandlerNext) {
        // A bucket can hold several types, so the full hash is compared before the handler is
        // asked. With no match the asset is still loaded, only without set-up.
        if (handler->mExtHash == ext && handler->IsType(record->mpData, record->mSize, &record->mFileID)) {
            return handler;
        }
    }
    return nullptr;
}

void cRillAssetManager::AssetClientAdd(cRillAssetClient* client, const cRillFileIdentifier* id) {
    if (client == nullptr || id == nullptr) {
        return;
    }
    cRillAsset* record = mpAssets->Find(*id);
    if (record == nullptr) {
        // Nothing is loaded under this name yet, so the client waits on a record without data,
        // which AssetLoad later finds and fills.
        record = mpAssets->Place(*id);
    }
    if (record == nullptr) {
        client->mpAsset = nullptr;
        client->mpData = nullptr;
        client->mSize = 0;
        return;
    }
    // The first in the chain is the newest copy, so a new client gets the data loaded last.
    if (record->mpDuplicates != nullptr) {
        record = record->mpDuplicates;
    }
    // The client is linked before OnLoad runs, so it may remove itself from inside the callback.
    // It must not be linked to a record already, since this overwrites mpNext.
    client->mpNext = record->mpClients;
    record->mpClients = client;
    client->mpAsset = record;
    if (record->mpData != nullptr && record->IsSetUp()) {
        client->mpData = record->mpData;
        client->mSize = record->mSize;
        client->OnLoad(record->mpData, record->mSize, &record->mFileID);
    } else {
        client->mpData = nullptr;
        client->mSize = 0;
    }
}

void cRillAssetManager::UnlinkClient(cRillAsset* record, cRillAssetClient* client) {
    for (cRillAssetClient** link = &record->mpClients; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == client) {
            *link = client->mpNext;
            break;
        }
    }
    client->mpNext = nullptr;
}

// Gives up a record in the way its place demands: a primary through Remove, a copy by leaving its
// chain and returning to the pool. Its clients must be gone or moved by then.
void cRillAssetManager::Discard(cRillAsset* record) {
    cRillAssetList& list = *mpAssets;
    if (!list.IsDuplicate(record)) {
        list.Remove(record);
        return;
    }
    if (cRillAsset* primary = list.PrimaryOf(record)) {
        for (cRillAsset** link = &primary->mpDuplicates; *link != nullptr; link = &(*link)->mpDuplicates) {
            if (*link == record) {
                *link = record->mpDuplicates;
                break;
            }
        }
    }
    list.FreeDuplicate(record);
}

void cRillAssetManager::AssetClientRemove(cRillAssetClient* client) {
    if (client == nullptr || client->mpAsset == nullptr) {
        return;
    }
    cRillAsset* record = client->mpAsset;
    // During an unload AssetUnLoad tells the clients itself, so a client that removes itself in
    // that callback is not told a second time.
    if (record->mpData != nullptr && (record->mFlags & kUnloading) == 0 && record->IsSetUp()) {
        client->OnUnLoad(record->mpData, record->mSize, &record->mFileID);
    }
    UnlinkClient(record, client);
    client->mpAsset = nullptr;
    client->mpData = nullptr;
    client->mSize = 0;
    // A record lives as long as it has data or a client. AssetUnLoad keeps mpData set during its
    // callbacks, so the last client leaving there does not discard the record under the running
    // loop.
    if (record->mpClients == nullptr && record->mpData == nullptr) {
        Discard(record);
    }
}

void cRillAssetManager::AssetClientReload(cRillAssetClient* client) {
    if (client == nullptr || client->mpAsset == nullptr) {
        return;
    }
    cRillAsset* record = client->mpAsset;
    if (record->mpData == nullptr || !record->IsSetUp() || (record->mFlags & kUnloading) != 0) {
        return;
    }
    // Only this client goes through unload and load; the handler and the other clients are not
    // involved.
    client->OnUnLoad(record->mpData, record->mSize, &record->mFileID);
    client->mpData = record->mpData;
    client->mSize = record->mSize;
    client->OnLoad(record->mpData, record->mSize, &record->mFileID);
}

void cRillAssetManager::AssetLoad(void* data, u32 size, const cRillFileIdentifier* id) {
    if (id == nullptr) {
        return;
    }
    if (id->mNameHash == 0) {
        PlatformTrace("cRillAssetManager::AssetLoad - WARNING asset without a name hash refused\n");
        return;
    }
    cRillAssetList& list = *mpAssets;
    cRillAsset* record = list.Find(*id);
    if (record == nullptr) {
        // A record whose data is still null was made by a waiting client and is filled in place,
        // so that client is served below. A loaded one gets a copy instead, and its clients stay
        // with the data they have.
        record = list.Place(*id);
    } else if (record->mpData != nullptr) {
        cRillAsset* duplicate = list.TakeDuplicate();
        if (duplicate != nullptr) {
            duplicate->mpDuplicates = record->mpDuplicates;
            record->mpDuplicates = duplicate;
        }
        record = duplicate;
    }
    if (record == nullptr) {
        return;
    }
    record->mpData = data;
    record->mSize = size;
    record->mFileID = *id;
    cRillAssetHandler* handler = AssetHandlerFind(record);
    record->mFlags |= cRillAsset::kSetUp;
    if (handler != nullptr) {
        if (!handler->Relocate(data, size, &record->mFileID) || !handler->Init(data, size, &record->mFileID)) {
            // The data stays in the record, so AssetUnLoad can still find it, but without the flag
            // neither clients nor the handler are called for it.
            record->mFlags &= ~cRillAsset::kSetUp;
            return;
        }
    }
    for (cRillAssetClient* client = record->mpClients; client != nullptr;) {
        // Read before the callback, because a client that removes itself has its mpNext cleared.
        cRillAssetClient* next = client->mpNext;
        client->mpData = record->mpData;
        client->mSize = record->mSize;
        client->OnLoad(data, size, &record->mFileID);
        client = next;
    }
}

void cRillAssetManager::AssetUnLoad(void* data, u32, const cRillFileIdentifier* id) {
    if (id == nullptr || data == nullptr) {
        return;
    }
    cRillAssetList& list = *mpAssets;
    cRillAsset* record = list.FindLoaded(*id, data);
    if (record == nullptr || (record->mFlags & kUnloading) != 0) {
        return;
    }
    // The unload callbacks receive the data pointer but a size of 0.
    record->mSize = 0;
    record->mFlags |= kUnloading;
    if (record->IsSetUp()) {
        // Clients let go before the handler takes the asset apart, the reverse of the order in
        // AssetLoad.
        for (cRillAssetClient* client = record->mpClients; client != nullptr;) {
            cRillAssetClient* next = client->mpNext;
            client->OnUnLoad(data, 0, &record->mFileID);
            client->mpData = nullptr;
            client->mSize = 0;
            client = next;
        }
        if (cRillAssetHandler* handler = AssetHandlerFind(record)) {
            if (handler->DeInit(data, 0, &record->mFileID)) {
                handler->Delocate(data, 0, &record->mFileID);
            }
        }
    }
    record->mpData = nullptr;
    record->mSize = 0;
    // A record that stays for its clients must not hold on to the caller's string; from here on
    // its hashes identify it.
    record->mFileID.mpFileName = nullptr;
    record->mFlags &= ~kUnloading;

    // The callbacks may have reshaped the duplicate list, so find the primary again from the record.
    cRillAsset* primary = list.IsDuplicate(record) ? list.PrimaryOf(record) : record;
    cRillAsset* other = nullptr;
    for (cRillAsset* copy = primary; copy != nullptr; copy = copy->mpDuplicates) {
        if (copy != record && copy->IsSetUp()) {
            other = copy;
            break;
        }
    }
    // Another copy is still set up, so the clients move there and get OnRelocate with its data
    // instead of waiting for a new load.
    if (other != nullptr) {
        for (cRillAssetClient* client = record->mpClients; client != nullptr;) {
            cRillAssetClient* next = client->mpNext;
            client->mpAsset = other;
            client->mpNext = other->mpClients;
            other->mpClients = client;
            if (other->mpData != nullptr) {
                client->mpData = other->mpData;
                client->mSize = other->mSize;
                client->OnRelocate(other->mpData, other->mSize, &other->mFileID);
            }
            client = next;
        }
        record->mpClients = nullptr;
        Discard(record);
    } else if (record->mpClients == nullptr) {
        Discard(record);
    }
}

void SAS::RillAssetManagerResetForTests() {
    gRillAssetManager.Init(nullptr);
    gRillAssetManager.mpAssets = &sAssetList;
    sAssetList.Reset();
}
