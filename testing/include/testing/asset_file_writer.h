#pragma once
// Writes streamed asset files: a "STRM" chunk holding one "AGRP" per group ("GHDR" then one "ASET"
// per asset), then "STRS" (type and file names), "PADD" and "DATA" (asset data and extra data).
// Every chunk is an id of four characters and a big-endian size that counts its 8-byte header; every
// header field is big-endian and every offset counts from the start of the de-packed file.
//   GHDR payload:  alignment, type-name offset
//   ASET payload:  name hash, type hash, 0, 0, data offset, data size, file-name offset, extra offset
// Name hashes are the ELF hash of the file name without path and extension; type hashes the ELF
// hash of the type name. Chunks and headers stay 4-byte aligned; each asset's data starts at a
// multiple of its group's alignment.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/byte_writer.h"
#include "testing/lz_packer.h"

namespace Testing {

constexpr std::uint32_t ChunkId(const char (&id)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(id[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(id[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(id[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(id[3])};
}

struct AssetDesc {
    std::string fileName;  // as stored in the string pool; may carry a path
    std::string typeName;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> extraData;  // empty: no extra data (offset 0)
    std::optional<std::uint32_t> nameHash;  // default: the hash of the bare file name
    std::optional<std::uint32_t> typeHash;  // default: the hash of the type name
};

// Where the writer put each part of an asset, as offsets into the de-packed file.
struct AssetLayout {
    std::size_t headerOffset = 0;  // the "ASET" payload (the 32-byte header)
    std::size_t dataOffset = 0;
    std::size_t nameOffset = 0;
    std::size_t extraOffset = 0;  // 0 for none
    std::uint32_t nameHash = 0;
    std::uint32_t typeHash = 0;
};

struct GroupLayout {
    std::size_t headerOffset = 0;  // the "GHDR" payload
    std::size_t typeNameOffset = 0;
};

class AssetFileWriter {
public:
    // Starts a group; later assets belong to it. An asset added before any group starts a group of
    // its own type.
    AssetFileWriter& Group(std::string typeName, std::uint32_t alignment = 16);
    AssetFileWriter& Asset(AssetDesc asset);
    AssetFileWriter& Asset(std::string fileName, std::string typeName, std::vector<std::uint8_t> data);

    // The de-packed file.
    std::vector<std::uint8_t> Build();
    // The file packed with LzPack.
    std::vector<std::uint8_t> BuildPacked(const LzPackOptions& options = {});

    // Filled by Build, in the order the assets were added.
    const std::vector<AssetLayout>& Assets() const { return mAssetLayouts; }
    const std::vector<GroupLayout>& Groups() const { return mGroupLayouts; }

    // Building blocks for hand-made files: BeginChunk writes the id and a zero size and returns
    // the chunk's offset; EndChunk patches its size to cover everything written since.
    static std::size_t BeginChunk(ByteWriter& out, std::uint32_t id);
    static void EndChunk(ByteWriter& out, std::size_t chunkOffset);
    static void ResourceHeader(ByteWriter& out, std::uint32_t nameHash, std::uint32_t typeHash,
                               std::uint32_t dataOffset, std::uint32_t dataSize, std::uint32_t nameOffset,
                               std::uint32_t extraOffset);
    static std::uint32_t NameHash(const std::string& fileName);
    static std::uint32_t TypeHash(const std::string& typeName);

private:
    struct GroupDesc {
        std::string typeName;
        std::uint32_t alignment;
        std::vector<AssetDesc> assets;
    };
    std::vector<GroupDesc> mGroups;
    std::vector<AssetLayout> mAssetLayouts;
    std::vector<GroupLayout> mGroupLayouts;
};

}  // namespace Testing
