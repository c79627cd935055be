#pragma once
// The water surface entity's hook into the water render module. The surface's simulation and drawing
// are not part of this program yet: a surface registers itself when it initialises, leaves when it
// de-initialises, and counts the full views it was asked to draw.
#include "Maths/cTime.h"
#include "platform/types.h"

struct sRenderView;

class cHybridWaterSurface {
public:
    virtual ~cHybridWaterSurface();
    // Becomes the surface the water render module draws.
    void Init();
    void DeInit();
    virtual void Render(sRenderView& view, const cTime& time);

    u32 mRenders = 0;
};
