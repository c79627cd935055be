#pragma once
// Plugin kind 106: where a character looks. Choosing targets and turning the chest, neck, head and
// eyes is not built yet; the plugin keeps the enabled state that animations and dialogue switch.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginHeadTracking : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_HEAD_TRACKING;

    enum DisableSpeed : u32 { DISABLE_SPEED_NORMAL = 0, DISABLE_SPEED_FAST = 1, DISABLE_SPEED_INSTANT = 2 };

    // An animation stops head tracking at that speed until one allows it again.
    void DisabledByAnim(DisableSpeed speed) {
        m_DisabledByAnim = true;
        m_PendingEnabled = false;
        m_LastDisableSpeed = speed;
    }
    // An animation allows head tracking again.
    void EnabledByAnim() {
        m_DisabledByAnim = false;
        m_PendingEnabled = true;
    }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    bool m_DisabledByAnim = false;
    bool m_PendingEnabled = true;
    DisableSpeed m_LastDisableSpeed = DISABLE_SPEED_NORMAL;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginHeadTrackingInfo;
