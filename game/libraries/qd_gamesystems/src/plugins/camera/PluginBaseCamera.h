#pragma once
// Plugin kind 15: an entity plugin that is also a camera shot, so a camera placed in the world (or a
// camera object that owns one) fills a shot state the director can make current.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

class PluginBaseCamera : public HybridPlugin, public CameraShotBase {
public:
    static constexpr u32 kKind = ePLUGIN_BASE_CAMERA;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginBaseCameraInfo;
