#pragma once
// The animation plugin's effect module: animation events start and stop particle effects at bones.
// Creating and placing the effects is not built yet; the module keeps the last request it was given
// (effect and bone by the ELF hash of their names, as its effect slots keep them) and counts them.
#include "Common/ELFHASH.h"
#include "platform/types.h"

class PluginAnimateBrisaModule {
public:
    // Kind 0 starts the effect at the bone, 1 stops it at once, 2 lets it die out.
    void ReceiveBrisaEvent(const char* effectName, s32 kind, const char* boneName, bool attached, float scale) {
        m_LastEffectName = effectName != nullptr ? ELFHASH::BuildHash(effectName) : 0;
        m_LastBoneName = boneName != nullptr ? ELFHASH::BuildHash(boneName) : 0;
        m_LastKind = kind;
        m_LastAttached = attached;
        m_LastScale = scale;
        ++m_RequestCount;
    }

    u32 m_LastEffectName = 0;
    u32 m_LastBoneName = 0;
    s32 m_LastKind = 0;
    bool m_LastAttached = false;
    float m_LastScale = 0.0f;
    u32 m_RequestCount = 0;
};
