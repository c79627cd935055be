/*
 * Gives the shot base the name stored in the seed; everything else about the shot is left to that
 * base.
 */
#include "plugins/camera/PluginBaseCamera.h"

namespace {

constexpr HybridAttributeEntry kMetaTags[] = {
    {4, 1, offsetof(PluginSeedBaseCamera, mCameraName), 0, "CameraName"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginBaseCameraInfo("PluginBaseCamera", &PluginBaseCamera::mBaseID,
                                                 PluginBaseCamera::kKind, sizeof(PluginBaseCamera),
                                                 sizeof(PluginSeedBaseCamera), &kAttributeTable, nullptr);

void PluginBaseCamera::Init(HybridPluginSeed* seed) {
    // A null seed and a null name both reach the shot base as null, an unnamed shot.
    const char* name = seed != nullptr ? static_cast<const PluginSeedBaseCamera*>(seed)->mCameraName.Get() : nullptr;
    CameraShotBase::Init(name, true);
}
