/*
 * Makes a single camera entity, set 3 up and 8 along z, whose shot length lies on the entity
 * itself and whose lens and focus values lie on its PluginCameraCommon.
 */
#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::CameraPluginEntities() {
    EntityFileWriter camera("HybridGenericCamera");
    camera.Name(kGenericCamera).Translation(0.0f, 3.0f, 8.0f).Float("ShotSeconds", kGenericCameraShotSeconds);
    camera.Plugin("PluginCameraCommon", 0)
        .Float("FOV", kGenericCameraFov)
        .Float("FocusDistance", kGenericCameraFocusDistance)
        .Float("FocusRange", kGenericCameraFocusRange);
    return {{"glimsy_generic_camera.ent", "Entity", camera.Build()}};
}

}  // namespace Testing
