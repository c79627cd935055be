// Seeds for model_file_fuzz: an option byte then a model file, each made by the fixture writer: the
// smallest drawable model, levels of detail, instances, blend shapes and a bone map (also with a shadow and
// a long pose), a rigid-animated model, soft diffuse and fog.
#include <cstdio>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/byte_writer.h"
#include "testing/model_file_writer.h"

namespace {

void Seed(const std::string& folder, const std::string& name, std::uint8_t options, const Testing::ModelFileDesc& desc) {
    std::vector<std::uint8_t> bytes = {options};
    const std::vector<std::uint8_t> file = Testing::ModelFileWriter::Build(desc);
    bytes.insert(bytes.end(), file.begin(), file.end());
    Fuzz::WriteSeed(folder + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace Testing;
    const std::string folder = argv[1];
    ModelFileDesc quad = OneQuadModel("plain");
    Seed(folder, "quad", 0, quad);
    Seed(folder, "quad_fade_unsorted", 3, quad);

    ModelFileDesc lods = OneQuadModel("lod");
    lods.bounds = {-1, -2, -3, 1, 2, 3};
    lods.groups[0].lods.push_back(lods.groups[0].lods[0]);
    lods.groups[0].lods.push_back(lods.groups[0].lods[0]);
    lods.groups[0].lods[0].prims[0].material = 0x8000;
    lods.groups[0].lods[1].prims[0].engineFlags = 0x2000;
    lods.groups.push_back(lods.groups[0]);
    lods.textures = {"lod", "detail"};
    ModelMaterialDesc layered;
    layered.textures = {{1, 0x4A97, 0}, {0, 0x0003, 3}};
    layered.flags = 1;
    lods.materials.push_back(layered);
    lods.groups[1].lods[0].prims[0].material = 1;
    Seed(folder, "lods", 0x20, lods);

    ModelFileDesc crowd = OneQuadModel("crowd");
    ModelInstancedPrimDesc ip;
    for (int i = 0; i < 4; ++i) {
        ModelInstanceDesc inst;
        inst.placement[12] = static_cast<float>(i * 3);
        crowd.groups[0].lods[0].instances.push_back(inst);
        ip.blocks.push_back(ModelQuadBlock(-1, -1, 1, 1, 0, 0xFF0000FFu));
    }
    ip.engineFlags = 0x2000;
    crowd.groups[0].lods[0].instPrims = {ip};
    Seed(folder, "instances", 0, crowd);

    ModelFileDesc face = OneQuadModel("face");
    face.morphTargets = 2;
    face.morphTargetIndex = {1, 0};
    face.morphTargetNames = {"smile", "blink"};
    ModelPrimDesc& prim = face.groups[0].lods[0].prims[0];
    prim.blendShapes = true;
    ByteWriter shape;
    shape.BE32((1u << 26) | 35u).FloatBE(1.0f).FloatBE(0.0f).FloatBE(0.0f);
    prim.shapes = {{shape.Data(), std::nullopt}, {{}, std::nullopt}};
    prim.boneRef = {2, 0, 1};
    ModelBoneMapDesc bones;
    bones.names = {"root", "head"};
    bones.parents = {0xFF, 0};
    bones.multiIndex = {{0, 1, 1, 0}};
    bones.multiWeight = {{0.5f, 0.5f, 0.0f, 0.0f}};
    bones.palette = {0, 1, 2};
    bones.paletteSizes = {3, 2, 0, 0};
    face.boneMap = bones;
    face.clipNode = "clip";
    face.litNode = "light";
    face.shaderParams = {{1, 2, 3, 4}, {}};
    face.flags = 1;
    face.type = 4;
    Seed(folder, "skinned", 0x40, face);
    // The same skin with a projected shadow, a pose count past 128 and fading.
    Seed(folder, "skinned_shadow_long_pose", 0x8D, face);

    // Rigid: each of three sub-models follows one of two bones (the third none of its own).
    ModelFileDesc rigid = OneQuadModel("rigid");
    rigid.groups.resize(3, rigid.groups[0]);
    ModelBoneMapDesc pair;
    pair.names = {"l_Arm-01", "body"};
    pair.palette = {0, 1};
    pair.paletteSizes = {2, 2, 1, 1};
    rigid.boneMap = pair;
    rigid.flags = 1;
    rigid.type = 3;
    Seed(folder, "rigid", 0x14, rigid);
    return 0;
}
