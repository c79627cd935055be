#pragma once
// Plugin kind 45: an entity that can burn. Its effect and spreading are not built yet; the plugin keeps
// whether it burns.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginFlammable : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FLAMMABLE;

    // A burning entity is not ignited anew.
    void Ignite() {
        if (!m_Burning) {
            m_Burning = true;
            ++m_IgniteCount;
        }
    }
    void Extinguish() {
        if (m_Burning) {
            m_Burning = false;
            ++m_ExtinguishCount;
        }
    }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    bool m_Burning = false;
    u32 m_IgniteCount = 0;
    u32 m_ExtinguishCount = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginFlammableInfo;
