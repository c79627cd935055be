#pragma once
// The render-type log: what kind of drawing the frame is doing and what kind each material layer
// holds. It is part of the framework's start state; nothing in this program writes it after that.
#include "platform/types.h"

enum RenderType : s32 {
    RENDERTYPE_TRACK = 0,
    RENDERTYPE_CARS = 1,
    RENDERTYPE_FX = 2,
    RENDERTYPE_OSD = 3,
    RENDERTYPE_UNKNOWN = 4,
    RENDERTYPE_BAD = 5,
    RENDERTYPE_LIMIT = 6,
};

struct cRenderTypeLog {
    static constexpr u32 kMaterialLayers = 144;

    RenderType mCurrentType = RENDERTYPE_BAD;
    RenderType MaterialLayerType[kMaterialLayers] = {};
    bool mChanged = false;
};

extern constinit cRenderTypeLog gRenderTypeLog;
