#pragma once
// Physics asset blocks (type "kvID_KVPHYSICS_KVX_DATA"), the data of one streamed asset: a 4-byte
// marker, the big-endian version word, then the collision payload of that version (0: build-area size,
// build area and the little-endian "BNRY" stream; 1: two scratch words and the big-endian image), as
// CollisionStreamWriter and CollisionImageWriter write them. A version other than 0 and 1 carries a
// version 0 payload. Asset() wraps a block for AssetFileWriter.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"
#include "testing/collision_payload_writer.h"

namespace Testing {

class PhysicsAssetWriter {
public:
    static constexpr const char* kTypeName = "kvID_KVPHYSICS_KVX_DATA";

    explicit PhysicsAssetWriter(std::uint32_t version = 1) : mVersion(version) {}
    // The four marker bytes the file starts with ("PHYS" by default).
    PhysicsAssetWriter& Marker(const char (&marker)[5]) {
        mMarker = std::string(marker, 4);
        return *this;
    }
    // Version 0: the stream's format version (1 or 2) and the build-area size.
    PhysicsAssetWriter& StreamFormat(std::uint32_t format) {
        mStreamFormat = format;
        return *this;
    }
    PhysicsAssetWriter& BuildArea(std::uint32_t size) {
        mBuildArea = size;
        return *this;
    }

    std::vector<std::uint8_t> Mesh(const ClusteredMeshWriter::Mesh& mesh) const;
    std::vector<std::uint8_t> Prop(const PropModel& prop) const;
    std::vector<std::uint8_t> Empty() const;

    static AssetDesc Asset(const std::string& fileName, std::vector<std::uint8_t> block);

    // A square floor of side 2 x halfSide at height y, facing up, in quads of `cell` metres.
    static ClusteredMeshWriter::Mesh Floor(float halfSide, float y, float cell);
    // One box volume of these half extents at the origin.
    static PropModel Box(float hx, float hy, float hz);

private:
    std::vector<std::uint8_t> Block(const std::vector<std::uint8_t>& payload) const;
    CollisionStreamWriter Stream() const { return CollisionStreamWriter(mStreamFormat).Arena(mBuildArea); }

    std::uint32_t mVersion;
    std::string mMarker = "PHYS";
    std::uint32_t mStreamFormat = 2;
    std::uint32_t mBuildArea = 16;
};

}  // namespace Testing
