#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The hub's level script: once the room has settled it seats the clone, whose sitting motion greets.
std::vector<TestDiscAsset> TestDisc::HubScript() {
    EntityFileWriter script("HybridScriptHub");
    script.Name(kHubScript)
        .Words("Actor", {EntityFileWriter::Hash(kHubClone), 0, 0, 0})
        .Text("Motion", kHubCloneSitState)
        .Float("Delay", kHubScriptDelaySeconds)
        .U32("Loop", 0);
    return {{kHubScriptEntity, "Entity", script.Build()}};
}

}  // namespace Testing
