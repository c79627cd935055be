/*
 * Builds an asset file of nested chunks: groups with their asset headers first, then a string
 * table, padding and the data, all inside one outer chunk. Headers come before the strings and
 * data they point to, so Build writes zeros for those offsets, notes each place in a patch list
 * and fills them in at the end. The same offsets stay in the layout lists, where they describe the
 * file built last. Asset headers are numbered through all groups, so each pass has to visit groups
 * and assets in the same order.
 */
#include "testing/asset_file_writer.h"

#include <algorithm>

#include "Common/ELFHASH.h"
#include "Kettra/Common/String.h"

namespace Testing {

namespace {

// Links a word already written to a layout field that is filled in later. The target is read only
// at the end of Build, so the layout lists must not be resized in between.
struct Patch {
    std::size_t at;       // where the offset word goes
    std::size_t* target;  // the offset, known once strings and data are placed
};

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace

AssetFileWriter& AssetFileWriter::Group(std::string typeName, std::uint32_t alignment) {
    // Alignment is raised to at least 4.
    mGroups.push_back(GroupDesc{std::move(typeName), std::max<std::uint32_t>(alignment, 4), {}});
    return *this;
}

AssetFileWriter& AssetFileWriter::Asset(AssetDesc asset) {
    // The first asset opens a group of its own type if there is none. Later assets join the last
    // group whatever their type, so a new type needs its own call to Group.
    if (mGroups.empty()) {
        Group(asset.typeName);
    }
    mGroups.back().assets.push_back(std::move(asset));
    return *this;
}

AssetFileWriter& AssetFileWriter::Asset(std::string fileName, std::string typeName, std::vector<std::uint8_t> data) {
    return Asset(AssetDesc{std::move(fileName), std::move(typeName), std::move(data), {}, {}, {}});
}

// Returns where the chunk starts; the size word stays 0 until EndChunk gets that position back.
std::size_t AssetFileWriter::BeginChunk(ByteWriter& out, std::uint32_t id) {
    const std::size_t at = out.Size();
    out.BE32(id).BE32(0);
    return at;
}

void AssetFileWriter::EndChunk(ByteWriter& out, std::size_t chunkOffset) {
    // The size counts the 8-byte chunk head too, so an empty chunk has size 8.
    out.PatchBE32(chunkOffset + 4, static_cast<std::uint32_t>(out.Size() - chunkOffset));
}

// Eight words, 32 bytes. The data, name and extra offsets are at 16, 24 and 28, the positions
// Build patches.
void AssetFileWriter::ResourceHeader(ByteWriter& out, std::uint32_t nameHash, std::uint32_t typeHash,
                                     std::uint32_t dataOffset, std::uint32_t dataSize, std::uint32_t nameOffset,
                                     std::uint32_t extraOffset) {
    out.BE32(nameHash).BE32(typeHash).BE32(0).BE32(0);
    out.BE32(dataOffset).BE32(dataSize).BE32(nameOffset).BE32(extraOffset);
}

std::uint32_t AssetFileWriter::NameHash(const std::string& fileName) {
    char bare[58];
    // Hashes the name as trimmed by TrimNameFromPath, while the string table keeps the file name
    // as given.
    return ELFHASH::BuildHash(TrimNameFromPath(fileName.c_str(), bare));
}

std::uint32_t AssetFileWriter::TypeHash(const std::string& typeName) { return ELFHASH::BuildHash(typeName.c_str()); }

std::vector<std::uint8_t> AssetFileWriter::Build() {
    mAssetLayouts.clear();
    mGroupLayouts.clear();
    std::size_t assetCount = 0;
    for (const GroupDesc& group : mGroups) {
        assetCount += group.assets.size();
    }
    // Sized in full before the first patch takes a pointer into the lists, because growing them
    // later would leave those pointers dangling.
    mAssetLayouts.resize(assetCount);
    mGroupLayouts.resize(mGroups.size());

    ByteWriter out;
    std::vector<Patch> patches;
    const std::size_t stream = BeginChunk(out, ChunkId("STRM"));
    std::size_t assetIndex = 0;
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        const GroupDesc& group = mGroups[g];
        const std::size_t groupChunk = BeginChunk(out, ChunkId("AGRP"));
        const std::size_t header = BeginChunk(out, ChunkId("GHDR"));
        mGroupLayouts[g].headerOffset = out.Size();
        out.BE32(group.alignment);
        patches.push_back({out.Size(), &mGroupLayouts[g].typeNameOffset});
        out.BE32(0);
        EndChunk(out, header);
        for (const AssetDesc& asset : group.assets) {
            AssetLayout& layout = mAssetLayouts[assetIndex++];
            // A hash given with the asset wins over the computed one, so a test can write one that
            // doesn't fit the name.
            layout.nameHash = asset.nameHash.value_or(NameHash(asset.fileName));
            layout.typeHash = asset.typeHash.value_or(TypeHash(asset.typeName));
            const std::size_t chunk = BeginChunk(out, ChunkId("ASET"));
            layout.headerOffset = out.Size();
            ResourceHeader(out, layout.nameHash, layout.typeHash, 0, static_cast<std::uint32_t>(asset.data.size()), 0, 0);
            patches.push_back({layout.headerOffset + 16, &layout.dataOffset});
            patches.push_back({layout.headerOffset + 24, &layout.nameOffset});
            // An asset without extra data never sets this field, so the patch writes the value the
            // fresh layout started with.
            patches.push_back({layout.headerOffset + 28, &layout.extraOffset});
            EndChunk(out, chunk);
        }
        EndChunk(out, groupChunk);
    }

    const std::size_t strings = BeginChunk(out, ChunkId("STRS"));
    assetIndex = 0;
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        mGroupLayouts[g].typeNameOffset = out.Size();
        out.CString(mGroups[g].typeName);
        for (const AssetDesc& asset : mGroups[g].assets) {
            mAssetLayouts[assetIndex++].nameOffset = out.Size();
            out.CString(asset.fileName);
        }
    }
    out.Align(4);
    EndChunk(out, strings);

    std::size_t dataAlignment = 4;
    for (const GroupDesc& group : mGroups) {
        dataAlignment = std::max<std::size_t>(dataAlignment, group.alignment);
    }
    // Padding so that the data chunk's payload starts on the largest alignment.
    const std::size_t padding = BeginChunk(out, ChunkId("PADD"));
    // The 8 is the head of the data chunk that follows. At size 100 with alignment 16, four zeros
    // put that head at 104 and its payload at 112.
    out.Zeros(AlignUp(out.Size() + 8, dataAlignment) - (out.Size() + 8));
    EndChunk(out, padding);

    const std::size_t dataChunk = BeginChunk(out, ChunkId("DATA"));
    assetIndex = 0;
    for (const GroupDesc& group : mGroups) {
        for (const AssetDesc& asset : group.assets) {
            AssetLayout& layout = mAssetLayouts[assetIndex++];
            // Aligns the position in the whole file, not within the chunk, to the group's own
            // alignment.
            out.Zeros(AlignUp(out.Size(), group.alignment) - out.Size());
            layout.dataOffset = out.Size();
            out.Bytes(asset.data.data(), asset.data.size());
            if (!asset.extraData.empty()) {
                // Extra data is aligned to 4 only, even when its group asks for more.
                out.Align(4);
                layout.extraOffset = out.Size();
                out.Bytes(asset.extraData.data(), asset.extraData.size());
            }
        }
    }
    out.Align(4);
    EndChunk(out, dataChunk);
    EndChunk(out, stream);

    // Runs last, when strings and data have their places. The offsets count from the start of the
    // file.
    for (const Patch& patch : patches) {
        out.PatchBE32(patch.at, static_cast<std::uint32_t>(*patch.target));
    }
    return out.Data();
}

std::vector<std::uint8_t> AssetFileWriter::BuildPacked(const LzPackOptions& options) {
    // Build also refreshes the layouts, whose offsets refer to the unpacked file.
    const std::vector<std::uint8_t> file = Build();
    return LzPack(file, options);
}

}  // namespace Testing
