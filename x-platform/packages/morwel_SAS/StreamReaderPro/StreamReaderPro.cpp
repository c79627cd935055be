/*
 * Walks a loaded asset file as nested chunks and hands accepted assets, with their group header,
 * to a reader's OnResource. ParseData records the file's bounds and starts Parse, which calls
 * OnChunk for the chunks at one level; container chunks lead back into Parse. One OnChunk turns
 * stored file offsets into console addresses in place, the other expects that to be done already.
 * Deliver calls OnResource at once or lists the asset for ProcessAssets, which works through the
 * list in time slices.
 */
#include "StreamReaderPro/StreamReaderPro.h"

#include <cstdint>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "Rill/RillAssetManager.h"
#include "framework/toolkits/time/Clocks.h"

namespace SAS {

namespace {

// A chunk's size word, at offset 4, counts these bytes too: a chunk of size 24 has 16 bytes of
// payload.
constexpr u32 kChunkHeaderBytes = 8;

bool WordAligned(const void* address) { return reinterpret_cast<std::uintptr_t>(address) % 4 == 0; }

// Reads a pointer field before its fix-up, while it still holds a big-endian file offset.
u32 StoredWord(const void* field) { return Zeph::Endian::big_get(field, 4); }

// The registry's key of a fixed-up asset.
cRillFileIdentifier IdentifierOf(const ResourceHeader& header) {
    // The name pointer leads into the file itself, so the header must be fixed up before this is
    // called.
    cRillFileIdentifier id;
    id.mpFileName = header.mFilename.Get();
    id.mNameHash = header.mGuid[0];
    id.mExtHash = header.mGuid[1];
    return id;
}

}  // namespace

constinit RillStreamReader reader;

// [SECTION] StreamReaderPro

void StreamReaderPro::Parse(void* data, int size) {
    // Containers recurse through OnOtherChunk, so this limit bounds the stack that a deeply nested
    // file can use.
    if (mDepth >= kMaxDepth) {
        PlatformTrace("SAS::StreamReaderPro::Parse - WARNING chunks nested deeper than %d\n", kMaxDepth);
        return;
    }
    ++mDepth;
    auto* p = static_cast<u8*>(data);
    u32 left = size > 0 ? static_cast<u32>(size) : 0;
    while (left > 0) {
        // Fewer than 8 bytes left count as size 0 and are refused below. Refusing sizes under 8
        // also guarantees that each round moves forward.
        const u32 chunkSize = left >= kChunkHeaderBytes ? Zeph::Endian::big_get(p + 4, 4) : 0;
        if (chunkSize < kChunkHeaderBytes || chunkSize > left) {
            PlatformTrace("SAS::StreamReaderPro::Parse - WARNING chunk of %u bytes does not fit the %u bytes left\n",
                          chunkSize, left);
            break;
        }
        // False ends this level only. OnOtherChunk returns true after parsing a container, so the
        // enclosing level goes on with its next chunk.
        if (!OnChunk(reinterpret_cast<Chunk*>(p))) {
            break;
        }
        p += chunkSize;
        left -= chunkSize;
    }
    --mDepth;
}

// Relies on the enclosing Parse having checked that the size is at least 8 and fits. An empty
// container gives size 0 and no rounds.
void StreamReaderPro::Parse(Chunk* chunk) {
    Parse(reinterpret_cast<u8*>(chunk) + kChunkHeaderBytes, static_cast<int>(chunk->mSize.Get() - kChunkHeaderBytes));
}

// [SECTION] OOPChunkedStreamReaderBase

bool OOPChunkedStreamReaderBase::Holds(u32 offset, u32 bytes) const {
    // The sum is taken in 64 bits because it could wrap in 32: offset 0x10 plus 0xFFFFFFF8 bytes
    // would come out as 8. An offset equal to the size is refused even for zero bytes.
    const u64 size = mSize > 0 ? static_cast<u64>(mSize) : 0;
    return offset < size && u64{offset} + bytes <= size;
}

bool OOPChunkedStreamReaderBase::HoldsText(u32 offset) const {
    // The terminator must lie between the offset and the file's end. Holds runs first, so the
    // length given to memchr is at least 1.
    return Holds(offset, 1) &&
           std::memchr(static_cast<const u8*>(mData) + offset, 0, static_cast<u32>(mSize) - offset) != nullptr;
}

void OOPChunkedStreamReaderBase::Deliver(ResourceHeader* header) {
    if (!mBuildAssetList) {
        OnResource(mpGroupHdr, header);
        return;
    }
    if (mAssetList.assetCount >= AssetList::kMaxAssets) {
        PlatformTrace("SAS::OOPChunkedStreamReaderBase::OnChunk - WARNING more than %d assets, asset refused\n",
                      AssetList::kMaxAssets);
        return;
    }
    // The group header is stored with the asset because mpGroupHdr will have moved on by the time
    // ProcessAssets runs.
    mAssetList.entries[mAssetList.assetCount++] = AssetEntry{mpGroupHdr, header};
}

bool OOPChunkedStreamReaderBase::OnOtherChunk(Chunk* chunk) {
    switch (chunk->mMagic) {
        case kChunkSTRM:
        case kChunkAGRP:
            Parse(chunk);
            return true;
        // Nothing to do for these: asset data and names are reached through the offsets in the
        // headers.
        case kChunkDATA:
        case kChunkSTRS:
        case kChunkPADD:
            return true;
        default:
            PlatformTrace("Unrecognised chunk found during Rill parse!\n");
            return false;
    }
}

bool OOPChunkedStreamReaderBase::OnChunk(Chunk* chunk) {
    u8* payload = reinterpret_cast<u8*>(chunk) + kChunkHeaderBytes;
    const u32 payloadSize = chunk->mSize - kChunkHeaderBytes;
    switch (chunk->mMagic) {
        case kChunkGHDR: {
            // Cleared first, so that assets after a refused group header are not delivered with
            // the previous group.
            mpGroupHdr = nullptr;
            auto* group = reinterpret_cast<GroupHeader*>(payload);
            // The field is read only when the payload is long enough and aligned; otherwise 0
            // stands in and the test below refuses the header.
            const u32 name = payloadSize >= sizeof(GroupHeader) && WordAligned(payload) ? StoredWord(&group->mTypename) : 0;
            if (payloadSize < sizeof(GroupHeader) || !WordAligned(payload) || !HoldsText(name)) {
                PlatformTrace("SAS::OOPChunkedStreamReaderBase::OnChunk - WARNING group header refused: short, "
                              "unaligned or type name outside the file\n");
                return true;
            }
            group->mTypename.SetAddress(mBase + name);
            mpGroupHdr = group;
            return true;
        }
        case kChunkASET: {
            if (payloadSize < sizeof(ResourceHeader) || !WordAligned(payload)) {
                PlatformTrace("SAS::OOPChunkedStreamReaderBase::OnChunk - WARNING asset header short or unaligned, "
                              "asset refused\n");
                return true;
            }
            auto* header = reinterpret_cast<ResourceHeader*>(payload);
            // All fields are read and checked before any is changed, so a refused asset keeps its
            // stored offsets.
            const u32 data = StoredWord(&header->mpData);
            const u32 dataSize = header->mDataSize;
            const u32 name = StoredWord(&header->mFilename);
            const u32 extra = StoredWord(&header->mExtraDataPtr);
            // An extra-data offset of 0 means there is none, and that field is then left as it is.
            if (!Holds(data, dataSize) || !HoldsText(name) || (extra != 0 && !Holds(extra, 1))) {
                PlatformTrace("SAS::OOPChunkedStreamReaderBase::OnChunk - WARNING asset data, name or extra data "
                              "outside the file, asset refused\n");
                return true;
            }
            if (mBuildAssetList && mAssetList.assetCount >= AssetList::kMaxAssets) {
                Deliver(header);  // refused with its diagnostic, and left as it was
                return true;
            }
            // With the file at 0x80400000, offset 0x120 becomes 0x80400120. From here on the
            // fields no longer hold offsets, so a later pass over the same file needs the reader
            // without fix-up.
            header->mpData.SetAddress(mBase + data);
            header->mFilename.SetAddress(mBase + name);
            if (extra != 0) {
                header->mExtraDataPtr.SetAddress(mBase + extra);
            }
            Deliver(header);
            return true;
        }
        default:
            return OnOtherChunk(chunk);
    }
}

void OOPChunkedStreamReaderBase::ParseData(void* data, int size, bool buildAssetList) {
    mData = data;
    mSize = size;
    mpGroupHdr = nullptr;
    mAssetList.assetCount = 0;
    mAssetIndex = 0;
    mBuildAssetList = buildAssetList;
    mDepth = 0;
    mBase = 0;
    // The state has been reset by now, so an empty or missing file leaves an empty list instead of
    // the previous file's assets.
    if (data == nullptr || size <= 0) {
        return;
    }
    // Fixed-up fields hold console addresses, and headers are read as 32-bit words.
    if (!Platform::IsConsoleMemory(data, static_cast<std::size_t>(size)) || !WordAligned(data)) {
        PlatformTrace("SAS::OOPChunkedStreamReaderBase::ParseData - WARNING file outside console memory or "
                      "not word aligned, not parsed\n");
        return;
    }
    mBase = Platform::ToConsoleAddress(data);
    Parse(data, size);
}

// Handles at least one asset per call if any is left, since the time is checked after each. Keep
// `forward` the same until this returns true: mAssetIndex counts handled assets, so with 5 assets,
// two done forward and the rest backward would repeat 1 and 0 and skip 3 and 4.
bool OOPChunkedStreamReaderBase::ProcessAssets(u32 budget, bool forward, u32* processed) {
    const u32 start = Morwel::Clocks::Time::GetTime();
    u32 count = 0;
    while (mAssetIndex >= 0 && mAssetIndex < mAssetList.assetCount) {
        const AssetEntry& entry =
            mAssetList.entries[forward ? mAssetIndex : mAssetList.assetCount - 1 - mAssetIndex];
        OnResource(entry.pGroupHdr, entry.pHdr);
        ++mAssetIndex;
        ++count;
        if (Morwel::Clocks::Time::GetTime() - start > budget) {
            break;
        }
    }
    if (processed != nullptr) {
        *processed = count;
    }
    if (mAssetIndex >= 0 && mAssetIndex < mAssetList.assetCount) {
        return false;
    }
    // Both values at -1 mark the list as finished: another call handles nothing and returns true.
    mAssetList.assetCount = -1;
    mpGroupHdr = nullptr;
    mData = nullptr;
    mSize = 0;
    mAssetIndex = -1;
    return true;
}

// [SECTION] OOPChunkedStreamReaderBaseNoFixUp

bool OOPChunkedStreamReaderBaseNoFixUp::OnChunk(Chunk* chunk) {
    u8* payload = reinterpret_cast<u8*>(chunk) + kChunkHeaderBytes;
    const u32 payloadSize = chunk->mSize - kChunkHeaderBytes;
    switch (chunk->mMagic) {
        case kChunkGHDR: {
            mpGroupHdr = nullptr;
            auto* group = reinterpret_cast<GroupHeader*>(payload);
            if (payloadSize < sizeof(GroupHeader) || !WordAligned(payload) ||
                !HoldsText(OffsetOf(group->mTypename.Address()))) {
                PlatformTrace("SAS::OOPChunkedStreamReaderBaseNoFixUp::OnChunk - WARNING group header refused: "
                              "short, unaligned or not fixed up\n");
                return true;
            }
            mpGroupHdr = group;
            return true;
        }
        case kChunkASET: {
            auto* header = reinterpret_cast<ResourceHeader*>(payload);
            // Size and alignment are tested first, so the fields of a short header are not read.
            // The addresses are turned back into file offsets to go through the same bounds checks
            // as in the fix-up pass, and the header is not changed.
            if (payloadSize < sizeof(ResourceHeader) || !WordAligned(payload) ||
                !Holds(OffsetOf(header->mpData.Address()), header->mDataSize) ||
                !HoldsText(OffsetOf(header->mFilename.Address())) ||
                (header->mExtraDataPtr.Address() != 0 && !Holds(OffsetOf(header->mExtraDataPtr.Address()), 1))) {
                PlatformTrace("SAS::OOPChunkedStreamReaderBaseNoFixUp::OnChunk - WARNING asset not fixed up "
                              "inside the file, asset skipped\n");
                return true;
            }
            Deliver(header);
            return true;
        }
        default:
            return OnOtherChunk(chunk);
    }
}

// [SECTION] The registry's readers

void RillStreamReader::OnResource(GroupHeader*, ResourceHeader* header) {
    // A name may share bytes with a header fixed up after it was checked; the registry keeps reading
    // it for as long as the asset stays loaded, so it must still end inside the file.
    if (!HoldsText(OffsetOf(header->mFilename.Address()))) {
        PlatformTrace("SAS::RillStreamReader::OnResource - WARNING asset name no longer ends inside the file, "
                      "asset refused\n");
        return;
    }
    const cRillFileIdentifier id = IdentifierOf(*header);
    gRillAssetManager.AssetLoad(header->mpData.Get(), header->mDataSize, &id);
}

// Takes the second word of an asset's mGuid, which is compared with hashes of the type names.
bool RillStreamUnloader::IsEngineAsset(u32 typeHash) {
    constexpr u32 kTexture = ELFHASH::BuildHash("tga");
    constexpr u32 kModel = ELFHASH::BuildHash("Zeph3");
    constexpr u32 kEffect = ELFHASH::BuildHash("BEF");
    return typeHash == kTexture || typeHash == kModel || typeHash == kEffect;
}

void RillStreamUnloader::OnResource(GroupHeader*, ResourceHeader* header) {
    // One pass unloads one kind: engine assets when mDefferedEngineUnload is nonzero, the others
    // when it is 0. Unloading a file with both kinds takes a pass with each setting.
    if (IsEngineAsset(header->mGuid[1]) != (mDefferedEngineUnload != 0)) {
        return;
    }
    const cRillFileIdentifier id = IdentifierOf(*header);
    gRillAssetManager.AssetUnLoad(header->mpData.Get(), header->mDataSize, &id);
}

void RillStreamFilteredParser::OnResource(GroupHeader* group, ResourceHeader* header) {
    // Without a callback every asset is ignored. The callback gets pointers to the headers inside
    // the file, not copies.
    if (mpCallback != nullptr && header->mGuid[1] == mTypeHash) {
        mpCallback(mpContext, group, header);
    }
}

}  // namespace SAS
