#pragma once
// Writer of "RPM8" model files, big-endian: the 28-byte header, the 160-byte model group, LOD groups of 48
// bytes, levels (FileGeom) of 64, primitives of 48, blend shapes of 8 (and their 8-byte shapes), instanced
// primitives of 8 with one primitive-block offset per instance, materials of 16 with 8-byte texture
// entries, texture name offsets, shader parameter blocks, the bone map (32 bytes then 64 per bone), the
// morph-target index bytes and names, and the clip and light node names. Offsets count from the start of
// the file. The primitive data section starts at a multiple of 32: first `primitiveData` (what the blocks'
// array words point into), then every primitive block on a 32-byte boundary.
// Composable with AssetFileWriter: Asset("chair.rpm", "Zeph3", ModelFileWriter::Build(desc)).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

using ModelBoundDesc = std::array<float, 6>;  // min x, y, z, max x, y, z (w written 0 and 1)
using ModelMatrixDesc = std::array<float, 16>;
constexpr ModelBoundDesc kModelUnitBound = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
constexpr ModelMatrixDesc kModelIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A primitive block: `bytes` as given (e.g. from PrimitiveBytes), or, when empty, a 32-byte header only
// ("PH", data size 0) whose four array words are 0x80000000 plus `patch` (offsets into the primitive data).
struct ModelBlockDesc {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint32_t, 4> patch{};
    std::uint32_t format = 0;
};

struct ModelShapeDesc {
    std::vector<std::uint8_t> data;  // empty: data offset 0
    std::optional<std::uint32_t> size;  // default: data.size()
};

struct ModelPrimDesc {
    ModelBoundDesc bounds = kModelUnitBound;
    ModelBlockDesc block;
    std::uint16_t material = 0;  // the whole MaterialType word (bit 15 soft diffuse)
    std::uint16_t engineFlags = 0;
    bool blendShapes = false;    // writes a FilePrimBlendshape
    std::uint16_t blendshapeBase = 0;
    std::vector<ModelShapeDesc> shapes;
    std::vector<std::uint8_t> boneRef;  // empty: none
};

struct ModelInstancedPrimDesc {
    std::vector<ModelBlockDesc> blocks;  // one per instance of the level
    std::uint16_t material = 0;
    std::uint16_t engineFlags = 0;
};

struct ModelInstanceDesc {
    ModelBoundDesc bounds = kModelUnitBound;
    ModelMatrixDesc placement = kModelIdentity;
};

struct ModelLodDesc {
    ModelBoundDesc bounds = kModelUnitBound;
    std::vector<ModelPrimDesc> prims;
    std::optional<std::uint16_t> basePrims;  // default: every primitive
    std::vector<ModelInstanceDesc> instances;
    bool instanceTables = true;  // write the bound and placement arrays
    std::vector<ModelInstancedPrimDesc> instPrims;
    std::optional<std::uint16_t> instBasePrims;  // default: every instanced primitive
};

struct ModelLodGroupDesc {
    ModelBoundDesc bounds = kModelUnitBound;
    std::vector<ModelLodDesc> lods;
};

struct ModelMaterialTextureDesc {
    std::uint16_t texture = 0;
    std::uint16_t flags = 0;
    std::uint32_t sampler = 0;  // FMT_PLATFORM_SPECIFIC
};

struct ModelMaterialDesc {
    std::vector<ModelMaterialTextureDesc> textures{ModelMaterialTextureDesc{}};
    std::uint8_t priority = 0;
    std::uint8_t blendMode = 0;
    std::uint8_t shader = 1;
    std::uint16_t shaderVariant = 0;
    std::uint16_t shaderParam = 0;
    std::uint32_t flags = 0;
};

struct ModelBoneMapDesc {
    std::vector<std::string> names;
    std::vector<std::uint8_t> parents;  // empty: none
    std::vector<std::array<std::uint8_t, 4>> multiIndex;
    std::vector<std::array<float, 4>> multiWeight;
    std::vector<std::uint16_t> palette;  // empty: none
    std::array<std::uint16_t, 4> paletteSizes{};
    std::vector<ModelMatrixDesc> model2Bone;  // default: identity per bone
};

struct ModelFileDesc {
    ModelMatrixDesc xform = kModelIdentity;
    ModelBoundDesc bounds = kModelUnitBound;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::vector<ModelLodGroupDesc> groups;
    std::vector<ModelMaterialDesc> materials;
    std::vector<std::string> textures;
    std::vector<std::vector<std::uint8_t>> shaderParams;  // empty entry: data offset 0; none: array offset 0
    std::optional<ModelBoneMapDesc> boneMap;
    std::uint32_t morphTargets = 0;
    std::vector<std::uint8_t> morphTargetIndex;  // empty: none
    std::vector<std::string> morphTargetNames;   // empty: none
    std::string clipNode;  // empty: none
    std::string litNode;   // empty: none
    std::vector<std::uint8_t> primitiveData;
};

// Where the writer put each record, as offsets into the file (in the order the description lists them).
struct ModelFileLayout {
    std::size_t group = 0;
    std::size_t lodGroups = 0;
    std::size_t materials = 0;
    std::size_t textures = 0;
    std::size_t primitiveData = 0;
    std::size_t boneMap = 0;
    std::size_t morphTargetIndex = 0;
    std::vector<std::size_t> geoms;       // every FileGeom, group by group
    std::vector<std::size_t> prims;       // every FilePrim
    std::vector<std::size_t> blocks;      // every primitive block (instanced ones after their level's own)
    std::vector<std::size_t> blendshapes; // every FilePrimBlendshape
    std::vector<std::size_t> instPrims;   // every FilePrimInstance
    std::vector<std::size_t> materialTextures;  // each material's entry array
    std::vector<std::size_t> boneNames;   // each bone name's text
};

class ModelFileWriter {
public:
    static std::vector<std::uint8_t> Build(const ModelFileDesc& desc, ModelFileLayout* layout = nullptr);
};

// A quad in one colour (red in the top byte) with float positions (x0, y0, z) to (x1, y1, z), drawn
// directly from the block: format POS32 | COL32, no arrays; with `normals`, each vertex also carries the
// normal (0, 0, -1) as three signed bytes (format NORMAL), so that lit draws can light it.
ModelBlockDesc ModelQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba, bool normals = false);
// That quad with x0 < x1 and y0 < y1, whose front faces +z, lit from that side: its normal is
// (0, 0, 127/128), out of its front.
ModelBlockDesc ModelFrontLitQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba);
// That quad with texture coordinates (format UV32 of set 0 as well): u runs 0 to 1 from x0 to x1, v 0
// to 1 from y1 down to y0, so the texture lies upright on it as the shot sees it.
ModelBlockDesc ModelTexturedQuadBlock(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba);
// The same quad through four corners given in drawing order (a quad in any plane, without normals).
ModelBlockDesc ModelQuadBlock(const std::array<std::array<float, 3>, 4>& corners, std::uint32_t rgba);

// One group of one level with one primitive of material 0 on a quad block, one material on texture
// `texture`: the smallest drawable model.
ModelFileDesc OneQuadModel(const std::string& texture, std::uint32_t rgba = 0xFFFFFFFFu);
// That quad as an unlit, opaque skin wholly bound to one bone "root", for a character to pose.
ModelFileDesc OneBoneSkinQuad(const std::string& texture, std::uint32_t rgba);

}  // namespace Testing
