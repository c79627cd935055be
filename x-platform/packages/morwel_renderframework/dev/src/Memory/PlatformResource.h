#pragma once
// The current resource context: the index of the stream buffer whose assets are being set up or torn
// down. The asset stream sets it around each parse, unload and post-process step; textures, models
// and entities read it to tag what they create. It is only a stored number. Main thread only.
#include "platform/types.h"

class PlatformResource {
public:
    static void SetCurrentContext(u32 context) { gpPlatformResourceCurrentContext = context; }
    static u32 GetCurrentContext() { return gpPlatformResourceCurrentContext; }

    static inline u32 gpPlatformResourceCurrentContext = 0;
};
