#pragma once
// Plugin kind 131: the field of view and focus of a camera entity, held as a camera state, and a
// presentation node through which presentation code finds the plugin. Main thread only.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrids/presentation/PresentationBase.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

struct PluginSeedCameraCommon : HybridPluginSeed {
    Zeph::Endian::BigF32 m_Fov;  // degrees
    Zeph::Endian::BigF32 m_FocusDistance;
    Zeph::Endian::BigF32 m_FocusRange;
};
static_assert(sizeof(PluginSeedCameraCommon) == 28);

class PluginCameraCommon : public HybridPlugin, public CameraShotState {
public:
    static constexpr u32 kKind = ePLUGIN_CAMERA_COMMON;

    // The node of the plugin: named after the plugin kind, with no entity; it answers the plugin for the
    // plugin's own type index.
    class PresentationInterface : public PresentationBase {
    public:
        const char* GetName() const override { return "PluginCameraCommon"; }
        Hybrid* GetHybrid() const override { return nullptr; }
        void* GetPlugin(unsigned long typeId) const override;
        void OnStateEnter(State, Event) override {}

        PluginCameraCommon* myPlugin = nullptr;
    };

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { m_Interface.DeInit(); }
    // 0 field of view, 1 focus distance, 2 focus range (floats).
    void Tweak(u32 field, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    PresentationInterface m_Interface;

    static inline u32 mBaseID = kHybridNoTypeIndex;
    static void SeedDefaults(HybridPluginSeed* seed);
};

extern constinit HybridPluginInfo gPluginCameraCommonInfo;
