#include "testing/model_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// A skinned model of one bone: a quad bound to the bone "root" through a palette of one entry at every
// level of detail, so that it shows wherever the pose's "ROOT" places it.
std::vector<TestDiscAsset> TestDisc::SkinnedModels() {
    ModelFileDesc desc = OneQuadModel(kSkinnedModelTexture, kSkinnedModelColour);
    desc.type = 4;
    desc.flags = 1;  // lit
    desc.materials[0].blendMode = 1;  // opaque
    ModelBoneMapDesc map;
    map.names = {"root"};
    map.palette = {0};
    map.paletteSizes = {1, 1, 1, 1};
    desc.boneMap = map;
    // Lit: the quad carries its normals, or the shader core would refuse to light it. They leave its
    // front (+z, the way a character faces), so a lamp before the wearer lights it.
    desc.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, kSkinnedModelColour);
    desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
    return {{std::string(kSkinnedModel) + ".rpm", "Zeph3", ModelFileWriter::Build(desc)},
            {std::string(kSkinnedModelTexture) + ".tga", "TGA", NoticePanel()}};
}

}  // namespace Testing
