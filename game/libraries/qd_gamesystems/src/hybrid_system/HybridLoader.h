#pragma once
// Entity files: one small asset of type "Entity" per placed entity, every word big-endian.
//   0 magic 0x66600001 | 4 fix-up count F | 8 fix-up table offset | 12 reference count R |
//   16 reference table offset | 20 reserved (the loader keeps its record of the asset here) |
//   24 name (a pointer word) | 28 type hash | 32 world matrix, 16 floats | 96 attribute count A |
//   100 A attribute records {name hash, size S, S bytes}, then P plugin blocks
//   {ordinal, plugin type hash, count, records}.
// Fix-up entries name pointer words; loading turns the offset in each into a console address. The
// reference table has R slots of 20 bytes whose first word is an entity-name hash: the live references
// are built in a side array in the stream buffer, and a pointer onto slot i is redirected to side
// reference i. Every count, offset, pointer, text and record is checked against the asset first: a
// damaged file gets one diagnostic line and is refused. Main thread only.
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"

constexpr u32 kHybridFileMagic = 0x66600001u;
constexpr u32 kHybridFileHeaderSize = 100;
constexpr u32 kHybridRefSlotSize = 20;
constexpr u32 kHybridSeedBufferSize = 16384;

struct HybridFileHeader {
    Zeph::Endian::BigU32 mMagic;
    Zeph::Endian::BigU32 mFixupCount;
    Zeph::Endian::BigU32 mFixupOffset;
    Zeph::Endian::BigU32 mRefCount;
    Zeph::Endian::BigU32 mRefOffset;
    Zeph::Endian::BigU32 mReserved;
    Zeph::Endian::BigU32 mName;
    Zeph::Endian::BigU32 mTypeHash;
    Zeph::Endian::BigF32 mPosition[16];
    Zeph::Endian::BigU32 mAttributeCount;
};
static_assert(sizeof(HybridFileHeader) == kHybridFileHeaderSize && offsetof(HybridFileHeader, mName) == 24 &&
              offsetof(HybridFileHeader, mAttributeCount) == 96);

// Builds the default seed chain of a type in `buffer` (capacity bytes, 16-byte aligned); null when no
// type has the hash or the chain would not fit (nothing is written then).
HybridInfo* CreateHybridSeed(u32 typeHash, HybridSeed* buffer, u32 capacity = kHybridSeedBufferSize);

// Creates the entity an entity file describes; `base` is the address the fixed-up offsets count from
// (the asset itself). False for a damaged file, a name already in use, an unknown type or a failed creation;
// a refused file keeps no reference registered, since no DeInit follows a failed Init.
bool HybridLoader_HybridCreate(char* data, u32 size, char* base);
// Destroys the entity this asset created and releases its references.
bool HybridLoader_HybridDelete(char* data, const cRillFileIdentifier* identifier);

// Tests only: forgets the records of every entity asset.
void HybridLoaderResetForTests();

class HybridAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern HybridAssetHandler gHybridAssetHandler;
// Registers the handler under "Entity" / removes it.
void HybridAssetHandlerAdd();
void HybridAssetHandlerRemove();
