#include "Games/Vimbo/Vimbo.h"

#include <string>

#include "Games/Vimbo/VimboEntities.h"
#include "hybrid_system/Hybrid.h"

namespace {

constexpr u32 kFirstLocalType = 4;

}  // namespace

void Vimbo::PostLoadInit() {
    HostedGame::PostLoadInit();
    InitPlayers();
    RegisterAll();
    InitDevices();
}

void Vimbo::InitPlayers() {
    const QuorvaneGameOptions& options = m_InitialOptions;
    const u32 count = options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
    for (s32 i = 0; i < kDevices; ++i) {
        const u32 type = options.playerTypes[i];
        if (static_cast<u32>(i) < count) {
            const s32 controller = type >= kFirstLocalType ? static_cast<s32>(type - kFirstLocalType) : i;
            mPlayers[i].Init(i, type > 3 ? e_LOCAL_PLAYER : e_NO_TYPE, options.scoreType, static_cast<s32>(options.gameMode),
                             controller, nullptr);
        } else {
            mPlayers[i].Init(i, e_NO_TYPE, options.scoreType, static_cast<s32>(options.gameMode), 0, nullptr);
        }
    }
    mPlayerOrder.Init(mPlayers);
}

void Vimbo::RegisterAll() {
    for (s32 i = 0; i < kDevices; ++i) {
        mVimboDeviceRepresentation[i].Register(("VimboDevice" + std::to_string(i)).c_str());
        mVimboDeviceFlickIt[i].Register("VimboFlickIt");
        mVimboDeviceSpinIt[i].Register("VimboSpinIt");
        mVimboDeviceShakeIt[i].Register("VimboShakeIt");
        mVimboDeviceWindIt[i].Register("VimboWindIt");
        for (HybridRef* effect : {&mEffectFlickIt[i], &mEffectSpinIt[i], &mEffectFreezeIt[i], &mEffectShakeIt[i], &mEffectWindIt[i],
                                  &mEffectVimbo[i], &mEffectShoutIt[i]}) {
            effect->Register("VimboEffectVimbo");
        }
        mEffectPullIt[i].Register("VimboEffectPullIt");
        mEffectTwistIt[i].Register("VimboEffectTwistIt");
        mEffectDeviceSpin[i].Register("VimboEffectSpin");
    }
    mEffectScreenShake.Register("VimboEffectScreenShake");
    mEffectMusic.Register("VimboEffectMusic");
    mEffectBeatVimbo.Register("VimboEffectBeatVimbo");
    mEffectFreezeMist.Register("VimboEffectFreezeMist");
    mVimboDeviceSinglePlayerLocator.Register("VimboDeviceSinglePlayerLocator");
    mController.Register("VimboWiimote");
    // Only the players who play hold score sparkles.
    for (VimboPlayer& player : mPlayers) {
        if (player.GetPlayerType() != e_NO_TYPE) {
            player.RegisterAll();
        }
    }
}

void Vimbo::InitDevices() {
    cMatrix placement;
    placement.BuildIdentity();
    if (const Hybrid* locator = mVimboDeviceSinglePlayerLocator.GetpHybrid()) {
        placement = locator->mPosition;
    }
    for (s32 i = 0; i < kDevices; ++i) {
        mDevices[i].Init(&mVimboDeviceRepresentation[i], placement, GetPtrToSpinEffectBrisa(i), GetPtrToMusicEffectBrisa(),
                         GetPtrToFreezeMistEffectBrisa());
    }
}

Hybrid* Vimbo::GetPtrToComponentHybrid(ComponentType type, s32 i) const {
    if (i < 0 || i >= kDevices) {
        return nullptr;
    }
    switch (type) {
        case VimboComponent::eCompTypeTwistIt:
        case VimboComponent::eCompTypePullIt:
        case VimboComponent::eCompTypeVimbo:
        case VimboComponent::eCompTypeShoutIt: return mVimboDeviceRepresentation[i].GetpHybrid();
        case VimboComponent::eCompTypeFlickIt: return mVimboDeviceFlickIt[i].GetpHybrid();
        case VimboComponent::eCompTypeSpinIt: return mVimboDeviceSpinIt[i].GetpHybrid();
        case VimboComponent::eCompTypeShakeIt: return mVimboDeviceShakeIt[i].GetpHybrid();
        case VimboComponent::eCompTypeWindIt: return mVimboDeviceWindIt[i].GetpHybrid();
        default: return nullptr;
    }
}

PluginBrisa* Vimbo::GetPtrToComponentEffectBrisa(ComponentType type, s32 i) const {
    if (i < 0 || i >= kDevices) {
        return nullptr;
    }
    const HybridRef* effects[VimboComponent::eCompTypeCount] = {
        &mEffectTwistIt[i], &mEffectPullIt[i], &mEffectVimbo[i],  &mEffectShoutIt[i],  &mEffectFlickIt[i],
        &mEffectSpinIt[i],  &mEffectShakeIt[i], &mEffectWindIt[i], &mEffectFreezeIt[i],
    };
    return type >= 0 && type < VimboComponent::eCompTypeCount ? VimboEntities::Effect(effects[type]->GetpHybrid()) : nullptr;
}

PluginBrisa* Vimbo::GetPtrToSpinEffectBrisa(s32 i) const {
    return i >= 0 && i < kDevices ? VimboEntities::Effect(mEffectDeviceSpin[i].GetpHybrid()) : nullptr;
}

PluginBrisa* Vimbo::GetPtrToMusicEffectBrisa() const { return VimboEntities::Effect(mEffectMusic.GetpHybrid()); }

PluginBrisa* Vimbo::GetPtrToFreezeMistEffectBrisa() const { return VimboEntities::Effect(mEffectFreezeMist.GetpHybrid()); }
