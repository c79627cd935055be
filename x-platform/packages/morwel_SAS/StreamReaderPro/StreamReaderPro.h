#pragma once
// The chunk readers of de-packed asset files.
// - A file is a sequence of chunks: four ASCII characters and a big-endian size that counts the 8-byte
//   header. "STRM" and "AGRP" hold chunk sequences, "GHDR" is a group header, "ASET" one asset, and
//   "DATA", "PADD" and "STRS" hold asset data, padding and the string pool.
// - Offsets in headers count from the start of the file. Loading fixes them up in place: an asset's
//   data, name and extra data, and a group's type name, become console addresses (Ptr32); every other
//   field stays big-endian. The file stays fixed up until it is unloaded.
// - Every size and offset is checked against the file before use: a chunk that does not fit its parent
//   ends the walk of its sequence, and an asset pointing outside the file, or beyond the 2048 entries of
//   the asset list, is skipped; each gives one diagnostic line. Files live in console memory.
// - Main thread only.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/console_memory.h"
#include "platform/types.h"

namespace SAS {

struct Chunk {
    Zeph::Endian::BigU32 mMagic;  // four characters in file order, e.g. "STRM" = 0x5354524D
    Zeph::Endian::BigU32 mSize;   // the whole chunk, these 8 bytes included
};
static_assert(sizeof(Chunk) == 8);

struct GroupHeader {
    Zeph::Endian::BigU32 mAlignment;
    Ptr32<const char> mTypename;  // file offset until fixed up
};
static_assert(sizeof(GroupHeader) == 8 && offsetof(GroupHeader, mTypename) == 4);

struct ResourceHeader {
    Zeph::Endian::BigU32 mGuid[4];  // [0] hash of the bare file name, [1] hash of the type name
    Ptr32<void> mpData;             // file offset until fixed up
    Zeph::Endian::BigU32 mDataSize;
    Ptr32<const char> mFilename;    // file offset until fixed up
    Ptr32<void> mExtraDataPtr;      // file offset until fixed up; 0 for none
};
static_assert(sizeof(ResourceHeader) == 32 && offsetof(ResourceHeader, mpData) == 16 &&
              offsetof(ResourceHeader, mDataSize) == 20 && offsetof(ResourceHeader, mFilename) == 24 &&
              offsetof(ResourceHeader, mExtraDataPtr) == 28);

constexpr u32 kChunkSTRM = Zeph::Endian::make_id32('S', 'T', 'R', 'M');
constexpr u32 kChunkAGRP = Zeph::Endian::make_id32('A', 'G', 'R', 'P');
constexpr u32 kChunkGHDR = Zeph::Endian::make_id32('G', 'H', 'D', 'R');
constexpr u32 kChunkASET = Zeph::Endian::make_id32('A', 'S', 'E', 'T');
constexpr u32 kChunkDATA = Zeph::Endian::make_id32('D', 'A', 'T', 'A');
constexpr u32 kChunkPADD = Zeph::Endian::make_id32('P', 'A', 'D', 'D');
constexpr u32 kChunkSTRS = Zeph::Endian::make_id32('S', 'T', 'R', 'S');

class StreamReaderPro {
public:
    // Chunk sequences nest no deeper than this (a stream holds groups that hold assets).
    static constexpr int kMaxDepth = 16;

    constexpr StreamReaderPro() = default;
    virtual ~StreamReaderPro() = default;

    // Called for each chunk of a sequence, its size already checked; false ends the sequence.
    virtual bool OnChunk(Chunk* chunk) = 0;

    void Parse(void* data, int size);
    // Parses the chunk's payload.
    void Parse(Chunk* chunk);

protected:
    int mDepth = 0;
};

struct AssetEntry {
    GroupHeader* pGroupHdr;
    ResourceHeader* pHdr;
};

struct AssetList {
    static constexpr int kMaxAssets = 2048;
    int assetCount = -1;
    AssetEntry entries[kMaxAssets] = {};
};

// Walks a file, fixing it up in place, and hands each asset over at once or collects it in a list.
class OOPChunkedStreamReaderBase : public StreamReaderPro {
public:
    constexpr OOPChunkedStreamReaderBase() = default;

    bool OnChunk(Chunk* chunk) override;
    virtual void OnResource(GroupHeader* group, ResourceHeader* header) = 0;

    // Walks the whole file; with buildAssetList the assets are collected for ProcessAssets.
    void ParseData(void* data, int size, bool buildAssetList);
    // Hands listed assets to OnResource (from the first, or from the last when not forward) for as long
    // as no more than `budget` milliseconds have passed, at least one. True, with the reader reset, once
    // all are done. `processed` receives the number handed over by this call.
    bool ProcessAssets(u32 budget, bool forward, u32* processed);

    void* mData = nullptr;  // the file's start
    s32 mSize = 0;
    s32 mAssetIndex = -1;   // next list entry to process
    bool mBuildAssetList = false;
    AssetList mAssetList;
    GroupHeader* mpGroupHdr = nullptr;  // the group header last seen

protected:
    // The walk's checks, shared with the no-fix-up walker. Offsets count from the file's start.
    bool Holds(u32 offset, u32 bytes) const;
    bool HoldsText(u32 offset) const;
    u32 OffsetOf(u32 consoleAddress) const { return consoleAddress - mBase; }
    // Appends the asset to the list or hands it over; refuses it when the list is full.
    void Deliver(ResourceHeader* header);
    // Every chunk but a group header or an asset, alike in both walks: sequences are walked, data,
    // padding and strings passed over; an unknown chunk ends the sequence.
    bool OnOtherChunk(Chunk* chunk);

    u32 mBase = 0;  // console address of mData
};

// Walks a file that is already fixed up, without changing it.
class OOPChunkedStreamReaderBaseNoFixUp : public OOPChunkedStreamReaderBase {
public:
    constexpr OOPChunkedStreamReaderBaseNoFixUp() = default;

    bool OnChunk(Chunk* chunk) override;
};

// Enters each asset of a loaded file into the asset registry.
class RillStreamReader : public OOPChunkedStreamReaderBase {
public:
    constexpr RillStreamReader() = default;

    void OnResource(GroupHeader* group, ResourceHeader* header) override;
};

// Removes the assets of a loaded file from the asset registry in two passes: first everything except
// the engine assets (textures "tga", models "Zeph3", effect files "BEF"), then, with the flag set,
// only those.
class RillStreamUnloader : public OOPChunkedStreamReaderBaseNoFixUp {
public:
    explicit RillStreamUnloader(u32 deferredEngineUnload) : mDefferedEngineUnload(deferredEngineUnload) {}

    void OnResource(GroupHeader* group, ResourceHeader* header) override;
    static bool IsEngineAsset(u32 typeHash);

    u32 mDefferedEngineUnload = 0;
};

// Passes the assets of one type hash to a callback.
class RillStreamFilteredParser : public OOPChunkedStreamReaderBaseNoFixUp {
public:
    using Callback = void (*)(void* context, GroupHeader* group, ResourceHeader* header);

    RillStreamFilteredParser(u32 typeHash, Callback callback, void* context)
        : mTypeHash(typeHash), mpCallback(callback), mpContext(context) {}

    void OnResource(GroupHeader* group, ResourceHeader* header) override;

    u32 mTypeHash;
    Callback mpCallback;
    void* mpContext;
};

// The reader of every load.
extern RillStreamReader reader;

}  // namespace SAS
