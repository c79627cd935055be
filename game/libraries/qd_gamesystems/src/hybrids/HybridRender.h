#pragma once
// "HybridRender": a render-only prop, and the template that owned clones copy.
#include "hybrid_system/Hybrid.h"
#include "plugins/render/PluginRender.h"

class cHybridRender : public Hybrid {
public:
    // Makes the destination (a constructed entity of this kind) a fresh copy: unnamed, at the creation
    // point, showing this entity's model.
    void Clone(cHybridRender* destination) const;

    PluginRender mRender;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridRenderInfo;
