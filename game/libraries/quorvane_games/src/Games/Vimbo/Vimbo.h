#pragma once
// The reaction-toy game. Its play still follows the hosted stand-in's rule; it already owns what the
// toy device reads: the players and their turn order, the four devices, the scene references of the
// devices' models and effects, and the rewards. Main thread only.
#include "Games/HostedGame.h"
#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboPlayerOrder.h"
#include "Games/Vimbo/VimboRewardsManager.h"
#include "hybrid_reference/HybridRef.h"

class cFeVimboHud_Base;

class Vimbo : public HostedGameOf<Vimbo, eVIMBO> {
public:
    using VimboPlayerOrder = ::VimboPlayerOrder;
    using ComponentType = VimboComponent::ComponentType;
    static constexpr s32 kDevices = 4;

    const char* GetGameName() const override { return "Vimbo"; }
    // The stand-in's start, then the players, the scene references and the devices.
    void PostLoadInit() override;

    // Seats below the option record's count are local players when their type says so; the rest have
    // no type (computer players are not played).
    void InitPlayers();
    void RegisterAll();
    // Each device on its model at the single-player locator, with its effects.
    void InitDevices();

    VimboDevice* GetVimboDevice(s32 i) { return i >= 0 && i < kDevices ? &mDevices[i] : nullptr; }
    VimboPlayer* GetVimboPlayer(s32 i) { return i >= 0 && i < kDevices ? &mPlayers[i] : nullptr; }
    HybridRef* GetPtrToDeviceHybrid(s32 i) { return i >= 0 && i < kDevices ? &mVimboDeviceRepresentation[i] : nullptr; }
    // The model a component shows on: the device's own for the basic ones, a model of its own for the
    // advanced ones, none for FreezeIt.
    Hybrid* GetPtrToComponentHybrid(ComponentType type, s32 i) const;
    PluginBrisa* GetPtrToComponentEffectBrisa(ComponentType type, s32 i) const;
    PluginBrisa* GetPtrToSpinEffectBrisa(s32 i) const;
    PluginBrisa* GetPtrToMusicEffectBrisa() const;
    PluginBrisa* GetPtrToFreezeMistEffectBrisa() const;

    // The one live HUD; null while none exists, and every caller tests it.
    static inline cFeVimboHud_Base* m_HudScreen = nullptr;

    VimboPlayerOrder mPlayerOrder;
    VimboPlayer mPlayers[kDevices];
    VimboDevice mDevices[kDevices];
    VimboRewardsManager mRewardsManager;
    HybridRef mVimboDeviceRepresentation[kDevices];
    HybridRef mVimboDeviceFlickIt[kDevices];
    HybridRef mVimboDeviceSpinIt[kDevices];
    HybridRef mVimboDeviceShakeIt[kDevices];
    HybridRef mVimboDeviceWindIt[kDevices];
    HybridRef mVimboDeviceSinglePlayerLocator;
    HybridRef mController;
    HybridRef mEffectFlickIt[kDevices];
    HybridRef mEffectSpinIt[kDevices];
    HybridRef mEffectFreezeIt[kDevices];
    HybridRef mEffectShakeIt[kDevices];
    HybridRef mEffectWindIt[kDevices];
    HybridRef mEffectVimbo[kDevices];
    HybridRef mEffectPullIt[kDevices];
    HybridRef mEffectTwistIt[kDevices];
    HybridRef mEffectShoutIt[kDevices];
    HybridRef mEffectDeviceSpin[kDevices];
    HybridRef mEffectScreenShake;
    HybridRef mEffectMusic;
    HybridRef mEffectBeatVimbo;
    HybridRef mEffectFreezeMist;
    bool mEnableWarmupGlyphs = true;  // the device shows a gesture hint with each warm-up call
};
