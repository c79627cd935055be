#pragma once
// Writers of the collision payload of physics and collision-mesh assets in both stored forms: the
// version 0 payload (arena size, arena, then the little-endian "BNRY" stream of format version 1 or 2,
// with older class versions of the mesh on request) and the version 1 payload (two scratch words, then
// the big-endian image with its block table). Meshes come from ClusteredMeshWriter; props are lists of
// primitive volumes. CollisionAsset puts the 8-byte head in front, for AssetFileWriter to carry.
#include <array>
#include <cstdint>
#include <vector>

#include "testing/collision_mesh_writer.h"

namespace Testing {

struct PropVolume {
    std::uint32_t type = 1;                 // 0 null, 1 sphere, 2 capsule, 3 triangle, 4 box, 5 cylinder, ...
    std::array<float, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rows x, y, z, position
    std::array<float, 3> data{};            // the type's data words (half height, half extents, ...)
    float radius = 0.0f;
    std::uint32_t groupId = 0;
    std::uint32_t surfaceId = 0;
    std::uint32_t flags = 1;
    std::uint32_t pointerId = 0;  // types 6, 8 and 15: the stored pointer (stream id, or image offset)
};

struct PropModel {
    std::vector<PropVolume> volumes;
    KDBox box;
};

enum CollisionArchiveType : std::uint32_t { kCollisionProp = 0, kCollisionMesh = 1, kCollisionEmpty = 2 };

class CollisionStreamWriter {
public:
    // Format version 1 stores pointer words, 2 does not.
    explicit CollisionStreamWriter(std::uint32_t formatVersion = 2) : mFormatVersion(formatVersion) {}
    // The mesh's class version (1 to 3): 3 stores a tree with sub-trees, 1 and 2 a plain tree, 1 its
    // mode-0 vertices and normals as one array; older versions store cluster offsets moved by `shift`.
    CollisionStreamWriter& MeshVersion(std::uint32_t version, std::uint32_t shift = 0x40) {
        mMeshVersion = version;
        mOlderShift = shift;
        return *this;
    }
    // The arena size word and its bytes ahead of the stream.
    CollisionStreamWriter& Arena(std::uint32_t size) {
        mArena = size;
        return *this;
    }

    std::vector<std::uint8_t> Mesh(const ClusteredMeshWriter::Mesh& mesh) const;
    std::vector<std::uint8_t> Prop(const PropModel& prop) const;
    std::vector<std::uint8_t> Empty() const;
    // Where the stream starts in the payloads above.
    std::uint32_t StreamStart() const { return 4 + mArena; }

private:
    std::uint32_t mFormatVersion;
    std::uint32_t mMeshVersion = 3;
    std::uint32_t mOlderShift = 0x40;
    std::uint32_t mArena = 16;
};

class CollisionImageWriter {
public:
    std::vector<std::uint8_t> Mesh(const ClusteredMeshWriter::Mesh& mesh) const;
    std::vector<std::uint8_t> Prop(const PropModel& prop) const;
    std::vector<std::uint8_t> Empty() const;

    // Payload offsets of the records, for tests that damage them (set by the last Mesh or Prop).
    struct Layout {
        std::uint32_t image = 8;
        std::uint32_t block1 = 0;
        std::uint32_t tree = 0;
        std::uint32_t branches = 0;
        std::uint32_t subTrees = 0;
        std::uint32_t table = 0;
        std::uint32_t volumes = 0;
    };
    const Layout& LastLayout() const { return mLayout; }

private:
    mutable Layout mLayout;
};

// The asset: a 4-byte tag, the big-endian version word (0 or 1), the payload.
std::vector<std::uint8_t> CollisionAsset(std::uint32_t version, const std::vector<std::uint8_t>& payload,
                                         const char* tag = "COLL");

}  // namespace Testing
