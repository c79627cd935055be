#pragma once
// The asset registry: connects the assets that streams load with the code that uses them.
// - A handler registers for one asset type name; each loaded asset of that type is relocated and
//   initialised by it, then de-initialised and delocated before its memory goes away.
// - A client registers for one asset identity, before or after the asset arrives; it is told of the
//   load (OnLoad), the unload (OnUnLoad) and of moves to another copy of the same asset (OnRelocate).
// - The same asset loaded by two streams is kept as a primary record with duplicates; clients move to
//   a remaining copy when one goes away.
// - Main thread only. Handlers and clients are called synchronously from these functions.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

class cRillAsset;

// The identity of an asset: the ELF hash of its file name without path or extension, the ELF hash of
// its type name, and (optionally) the name itself to tell apart names whose hashes collide.
class cRillFileIdentifier {
public:
    // Nothing changes for a null path.
    void SetFileName(const char* path, const char* typeName);
    void SetFileName(u32 nameHash, const char* typeName);
    void SetFileName(const char* path, u32 nameHash, const char* typeName);
    void SetFileName(u32 nameHash, u32 typeHash);

    const char* mpFileName = nullptr;  // may be null
    u32 mNameHash = 0;
    u32 mExtHash = 0;
};

// Base of an asset handler. IsType must be overridden: a handler is used for an asset only when it
// answers true. Sizes are in bytes; at unload the size passed is 0.
class cRillAssetHandler {
public:
    virtual bool IsType(void* data, u32 size, const cRillFileIdentifier* id);
    virtual bool Relocate(void* data, u32 size, const cRillFileIdentifier* id);
    virtual bool Delocate(void* data, u32 size, const cRillFileIdentifier* id);
    virtual bool Init(void* data, u32 size, const cRillFileIdentifier* id);
    virtual bool DeInit(void* data, u32 size, const cRillFileIdentifier* id);

    u32 mExtHash = 0;                                  // the type-name hash it was registered under
    const char* mpTypeName = nullptr;                  // that type name (the registering caller's constant)
    cRillAssetHandler* mpNext = nullptr;               // next in the list of all handlers
    cRillAssetHandler* mpHashAssetHandlerNext = nullptr;  // next in its hash bucket

protected:
    // Handlers are never destroyed through this base.
    ~cRillAssetHandler() = default;
};

// Base of an asset client. The destructor does not detach: owners call AssetClientRemove first.
class cRillAssetClient {
public:
    virtual ~cRillAssetClient() = default;
    virtual void OnLoad(void* data, u32 size, const cRillFileIdentifier* id);
    virtual void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id);
    virtual void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id);
    virtual bool IsLoaded() const { return mpData != nullptr; }

    cRillAsset* mpAsset = nullptr;  // the record the client is attached to
    void* mpData = nullptr;         // the data last given; null while the asset is not loaded
    u32 mSize = 0;
    cRillAssetClient* mpNext = nullptr;  // next client of the same record
};

// One asset record.
class cRillAsset {
public:
    static constexpr u32 kSetUp = 0x80000000u;  // mFlags: set up by its handler, or had none

    bool IsSetUp() const { return (mFlags & kSetUp) != 0; }

    cRillFileIdentifier mFileID;
    cRillAsset* mpDuplicates = nullptr;  // primary: the newest duplicate; duplicate: the next older one
    void* mpData = nullptr;
    u32 mSize = 0;
    cRillAssetClient* mpClients = nullptr;  // newest first
    u32 mFlags = 0;
};

// The record table: 256 buckets of 16 home slots, probed linearly with wrap-around, and a ring of
// 256 records for duplicates. An empty slot has name hash 0.
class cRillAssetList {
public:
    static constexpr u32 kSlots = 4096;
    static constexpr u32 kBuckets = 256;
    static constexpr u32 kDuplicates = 256;

    // The record for an identity, or null.
    cRillAsset* Find(const cRillFileIdentifier& id);
    // Clears every record, duplicate and bucket marker.
    void Reset();

    // A fresh record for the identity, or null (with a diagnostic) when the table is full.
    cRillAsset* Place(const cRillFileIdentifier& id);
    // Removes a primary record; its newest duplicate, if any, takes its place.
    void Remove(cRillAsset* record);
    // A cleared duplicate record, or null (with a diagnostic) when all are in use.
    cRillAsset* TakeDuplicate();
    void FreeDuplicate(cRillAsset* duplicate);
    bool IsDuplicate(const cRillAsset* record) const;
    // The primary record whose duplicate list holds this duplicate, or null.
    cRillAsset* PrimaryOf(const cRillAsset* duplicate);
    // The record, primary or duplicate, of an identity that holds this data, or null.
    cRillAsset* FindLoaded(const cRillFileIdentifier& id, const void* data);

    cRillAsset mArray[kSlots];
    u32 mLastEntryInBucket[kBuckets] = {};
    cRillAsset mDuplicates[kDuplicates];
    u32 mCount = 0;
    u32 mDuplicateIndex = 0;
    u32 mDuplicateCount = 0;

private:
    // Walks the identity's bucket; `visit` sees each record whose hashes match and ends the walk by
    // returning non-null.
    template <typename Visit>
    cRillAsset* Probe(const cRillFileIdentifier& id, Visit visit);
    cRillAsset* PlaceFrom(u32 home, u32 bucket);
    void ClearSlot(u32 slot);
};

class cRillAssetManager {
public:
    static constexpr u32 kHandlerBuckets = 256;

    constexpr explicit cRillAssetManager(cRillAssetList* assets) : mpAssets(assets) {}

    // Empties the handler list and bucket table; the allocator is kept but not used.
    void Init(Zeph::Allocator::ITaggedAllocator* allocator);
    void DeInit() {}

    // The type name may start with one '.', which is skipped. Later handlers are asked first.
    void AssetHandlerAdd(cRillAssetHandler* handler, const char* typeName);
    void AssetHandlerRemove(cRillAssetHandler* handler);
    // Attaches the client; it gets OnLoad at once when the asset is already set up.
    void AssetClientAdd(cRillAssetClient* client, const cRillFileIdentifier* id);
    void AssetClientRemove(cRillAssetClient* client);
    void AssetClientReload(cRillAssetClient* client);
    // Called by the stream reader for each asset of a parsed file, and by the unloader.
    void AssetLoad(void* data, u32 size, const cRillFileIdentifier* id);
    void AssetUnLoad(void* data, u32 size, const cRillFileIdentifier* id);
    cRillAssetHandler* AssetHandlerFind(const cRillAsset* record);

    cRillAssetHandler* mpHandlers = nullptr;  // newest first
    cRillAssetList* mpAssets = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cRillAssetHandler* HashAssetHandlerTable[kHandlerBuckets] = {};

private:
    void UnlinkClient(cRillAsset* record, cRillAssetClient* client);
    void Discard(cRillAsset* record);
};

// The one registry.
extern cRillAssetManager gRillAssetManager;

namespace SAS {
// Tests only: forgets every handler, record and duplicate.
void RillAssetManagerResetForTests();
}  // namespace SAS
