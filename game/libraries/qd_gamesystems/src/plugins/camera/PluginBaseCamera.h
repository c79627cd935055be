#pragma once
// Plugin kind 15: an entity plugin that is also a camera shot, so a camera placed in the world (or a
// camera object that owns one) fills a shot state the director can make current. The base kind names its
// shot after the seed's "CameraName" and registers it with the camera manager; the shot leaves the table
// with the plugin (the shot base's destructor), so DeInit has nothing to do.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

struct PluginSeedBaseCamera : HybridPluginSeed {
    Ptr32<const char> mCameraName;  // "CameraName"; null for an unnamed shot
};
static_assert(sizeof(PluginSeedBaseCamera) == 20);

class PluginBaseCamera : public HybridPlugin, public CameraShotBase {
public:
    static constexpr u32 kKind = ePLUGIN_BASE_CAMERA;

    void Init(HybridPluginSeed* seed) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginBaseCameraInfo;
