/*
 * Produces collision asset blocks for tests in the format chosen by mVersion. Mesh, Prop and Empty
 * take the CollisionImageWriter path for version 1 and the Stream() path for any other value, then
 * hand the payload to Block, which wraps it with version and marker. Floor and Box make input
 * geometry for Mesh and Prop, and Asset attaches a file name and type name to a finished block.
 */
#include "testing/physics_asset_writer.h"

#include <cmath>

namespace Testing {

std::vector<std::uint8_t> PhysicsAssetWriter::Block(const std::vector<std::uint8_t>& payload) const {
    return CollisionAsset(mVersion, payload, mMarker.c_str());
}

std::vector<std::uint8_t> PhysicsAssetWriter::Mesh(const ClusteredMeshWriter::Mesh& mesh) const {
    return Block(mVersion == 1 ? CollisionImageWriter().Mesh(mesh) : Stream().Mesh(mesh));
}

std::vector<std::uint8_t> PhysicsAssetWriter::Prop(const PropModel& prop) const {
    return Block(mVersion == 1 ? CollisionImageWriter().Prop(prop) : Stream().Prop(prop));
}

std::vector<std::uint8_t> PhysicsAssetWriter::Empty() const {
    return Block(mVersion == 1 ? CollisionImageWriter().Empty() : Stream().Empty());
}

AssetDesc PhysicsAssetWriter::Asset(const std::string& fileName, std::vector<std::uint8_t> block) {
    AssetDesc asset;
    asset.fileName = fileName;
    asset.typeName = kTypeName;
    asset.data = std::move(block);
    return asset;
}

ClusteredMeshWriter::Mesh PhysicsAssetWriter::Floor(float halfSide, float y, float cell) {
    ClusteredMeshWriter writer(0);
    // Rounded up, so the floor covers at least the requested square: halfSide 5 with cell 3 gives
    // ceil(3.33) = 4 cells, which span -5 to 7.
    const int cells = static_cast<int>(std::ceil(2.0f * halfSide / cell));
    for (int i = 0; i < cells; ++i) {
        for (int k = 0; k < cells; ++k) {
            const float x0 = -halfSide + static_cast<float>(i) * cell, z0 = -halfSide + static_cast<float>(k) * cell;
            ClusteredMeshWriter::Unit quad;
            quad.type = 2;
            // (v1 - v0) x (v2 - v0) points up.
            quad.vertices = {{{x0, y, z0}, {x0, y, z0 + cell}, {x0 + cell, y, z0}, {x0 + cell, y, z0 + cell}}};
            writer.Add(quad);
        }
    }
    return writer.Build(4);
}

PropModel PhysicsAssetWriter::Box(float hx, float hy, float hz) {
    PropModel prop;
    PropVolume box;
    box.type = 4;
    box.data = {hx, hy, hz};
    prop.volumes.push_back(box);
    prop.box.min = {-hx, -hy, -hz};
    prop.box.max = {hx, hy, hz};
    return prop;
}

}  // namespace Testing
