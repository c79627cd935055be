#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The global script: the global data's load cuts the picture to black, and this entity, loaded with that
// data, brings it back a few seconds later, as a disc's own content does.
std::vector<TestDiscAsset> TestDisc::GlobalScript() {
    EntityFileWriter script("HybridScriptGlobal");
    script.Name(kGlobalScript);
    return {{"global_script.ent", "Entity", script.Build()}};
}

}  // namespace Testing
