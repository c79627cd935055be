#pragma once
// "HybridBrisaEffect": an effect with a sound, and the template that effect arrays and owned clones
// copy. A copy lives in storage its owner holds; the owner links it and destroys it through the
// entity manager.
#include "hybrid_system/Hybrid.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"

class cHybridBrisaEffect : public Hybrid {
public:
    // Makes the destination (a constructed entity of this kind) a fresh copy: unnamed, at the creation
    // point, carrying this entity's effect and no sound.
    void Clone(cHybridBrisaEffect* destination) const;

    PluginBrisa mBrisa;
    PluginAudio mAudio;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridBrisaEffectInfo;
