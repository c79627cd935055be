// Seeds for collision_payload_fuzz: meshes in the three vertex modes as streams of both formats and
// every mesh class version, as images, props of every primitive type in both forms, and empty payloads.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/collision_payload_writer.h"

namespace {

// Builds one small mesh per vertex mode and one prop, wraps them as streams and images, and saves
// each result under a name that tells its variant. Mesh supplies the geometry, main picks the
// writer, and CollisionAsset is given 0 for a stream or 1 for an image, which must agree with the
// writer used. A run covers 25 files: seven per mode, two props and two empty payloads.
void Save(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

Testing::ClusteredMeshWriter::Mesh Mesh(std::uint8_t mode) {
    Testing::ClusteredMeshWriter writer(mode, 0.05f, 1 + mode % 2, 2 - mode % 2);
    // The 4 by 4 units span 25 distinct corners, more than a single cluster of 12 can hold.
    writer.MaxVerticesPerCluster(12);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            Testing::ClusteredMeshWriter::Unit unit;
            const auto at = [](int x, int y) {
                return std::array<float, 3>{static_cast<float>(x), static_cast<float>(y), 0.2f * std::sin(x + 2.0f * y)};
            };
            unit.type = static_cast<std::uint8_t>((i + j) % 3);
            // Neighbours compute a common corner from the same x and y, so the floats are
            // identical: at(1, 0) belongs to both unit (0, 0) and unit (1, 0).
            unit.vertices = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            unit.hasEdges = j % 2 == 0;
            unit.edges = {0x21, 0x42, 0x63, 0x04};
            unit.hasGroup = i % 2 == 0;
            // Groups exist only for i = 0 and 2, giving ids 0 and 600; 600 needs more than one
            // byte. Since edges depend on j, all four mixes of edges and group occur.
            unit.groupId = static_cast<std::uint16_t>(i * 300);
            unit.hasSurface = true;
            unit.surfaceId = static_cast<std::uint16_t>(j);
            writer.Add(unit);
        }
    }
    return writer.Build(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: collision_make_corpus <folder>\n");
        return 1;
    }
    const std::string folder = argv[1];
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        const auto mesh = Mesh(mode);
        const std::string m = std::to_string(mode);
        for (std::uint32_t format : {1u, 2u}) {
            for (std::uint32_t version : {1u, 2u, 3u}) {
                Save(folder, "mesh" + m + "_f" + std::to_string(format) + "_v" + std::to_string(version),
                     Testing::CollisionAsset(0, Testing::CollisionStreamWriter(format).MeshVersion(version).Mesh(mesh)));
            }
        }
        Save(folder, "mesh" + m + "_image", Testing::CollisionAsset(1, Testing::CollisionImageWriter().Mesh(mesh)));
    }
    Testing::PropModel prop;
    prop.box = {{-2, -2, -2}, {12, 2, 2}};
    for (std::uint32_t type = 1; type <= 5; ++type) {
        Testing::PropVolume volume;
        volume.type = type;
        // Types 1 to 5 get 2, 4, 6, 8 and 10, so each volume has its own transform. The box above
        // is fixed and does not grow with added volumes.
        volume.transform[9] = 2.0f * type;
        volume.data = {0.5f, 0.4f, 0.3f};
        volume.radius = type == 1 ? 1.0f : 0.2f;
        prop.volumes.push_back(volume);
    }
    Save(folder, "prop_stream", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).Prop(prop)));
    Save(folder, "prop_image", Testing::CollisionAsset(1, Testing::CollisionImageWriter().Prop(prop)));
    Save(folder, "empty_stream", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Empty()));
    Save(folder, "empty_image", Testing::CollisionAsset(1, Testing::CollisionImageWriter().Empty()));
    return 0;
}
