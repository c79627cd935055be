#pragma once
// The UI engine's material table: where each kind of UI material draws (render group and layer) and how
// it tests depth. Other systems that draw among the UI, such as full-screen movies, take their group and
// layer from here.
#include "platform/types.h"

struct FEMaterialInfo {
    const char* group;  // render-group name
    s16 layer;
    s8 ztestmode;       // the shader core's depth-test method: 0 never, 1 always, 2 greater or equal, ...
};

constexpr s8 kFEZTestAlways = 1;
constexpr u32 kFEMaterialInfoCount = 8;
constexpr u32 kFEMaterialMovie = 6;  // the entry movies played over the UI use

extern const FEMaterialInfo g_FEMaterialInfoArray[kFEMaterialInfoCount];
