#include "testing/model_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The boot-up stream's model: a lit quad over the notice panel's texture, relocated by the model handler
// when the stream loads.
std::vector<TestDiscAsset> TestDisc::BootModels() {
    ModelFileDesc desc = OneQuadModel(kNoticePanel, 0xFFFFFFFFu);
    desc.flags = 1;  // lit
    desc.materials[0].blendMode = 1;
    return {{std::string(kBootModel) + ".rpm", "Zeph3", ModelFileWriter::Build(desc)}};
}

}  // namespace Testing
