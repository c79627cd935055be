/*
 * Stores one mixer request and sends it on demand. Init copies the request from the seed with the
 * name hashed, Tweak overwrites single fields, and neither touches the mixer; Apply looks up the
 * handler at each call and sends what is stored at that moment.
 */
#include "plugins/audio/PluginMixer.h"

#include <cstring>

#include "audio/AudioHelper.h"
#include "AudioMain.h"

namespace {

using Seed = PluginSeedMixer;

constexpr HybridAttributeEntry kPluginMixerMetaTags[] = {
    {4, 1, offsetof(Seed, mName), 0, "Fader/Snapshot Name"},
    {4, 0, offsetof(Seed, mEventType), 1, "EventType"},
    {4, 0, offsetof(Seed, mTime), 2, "Time"},
    {4, 0, offsetof(Seed, mVolume), 3, "Volume"},
    {4, 0, offsetof(Seed, mEnable), 4, "Enable"},
    {},
};
constexpr HybridAttributeTable kPluginMixerAttributeTable(kPluginMixerMetaTags);


}  // namespace

constinit HybridPluginInfo gPluginMixerInfo("PluginMixer", &PluginMixer::mBaseID, PluginMixer::kKind, sizeof(PluginMixer),
                                            sizeof(PluginSeedMixer), &kPluginMixerAttributeTable, &PluginMixer::SeedDefaults);

// A seed that sets only a name therefore describes type 0, eSetFader, with volume 0 and time 0:
// Apply asks for that fader to go to 0.
void PluginMixer::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mName = nullptr;
    own->mEventType = 0u;
    own->mTime = 0u;
    own->mVolume = 0.0f;
    own->mEnable = 1u;
}

void PluginMixer::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    if (own == nullptr) {
        return;
    }
    mNameId = audio::helper::MakeHash(own->mName.Get());
    mTypeId = own->mEventType;
    mTime = own->mTime;
    mVolume = own->mVolume;
    mEnable = u32(own->mEnable) != 0u;
}

// The name is handled before the null check, so a null value still goes to MakeHash, while a null
// for attributes 1 to 4 leaves the field as it was.
void PluginMixer::Tweak(u32 attribute, const void* value) {
    if (attribute == 0) {
        mNameId = audio::helper::MakeHash(static_cast<const char*>(value));
        return;
    }
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        case 1: mTypeId = HybridTweakValue<u32>(value); break;
        case 2: mTime = HybridTweakValue<u32>(value); break;
        case 3: mVolume = HybridTweakValue<f32>(value); break;
        case 4: mEnable = HybridTweakValue<u32>(value) != 0u; break;
        default: break;
    }
}

void PluginMixer::Apply() const {
    audio::MixerHandler* mixer = (gAudioMain != nullptr ? gAudioMain->GetMixerHandler() : nullptr);
    if (mixer == nullptr) {
        return;
    }
    // Each type uses only some of the fields: with volume 0.5 and time 200, eSetFader sends both,
    // eSetSnapshot sends the 200 alone and eSoloFader neither.
    switch (mTypeId) {
        case eSetFader: mixer->SetFader(mNameId, mVolume, mTime); break;
        case eMuteFader: mixer->Mutefader(mNameId, mEnable); break;
        case eSoloFader: mixer->SoloFader(mNameId); break;
        case eSetSnapshot: mixer->SetSnapshot(mNameId, mTime); break;
        case eHoldSnapshot: mixer->HoldSnapshot(mNameId, mTime); break;
        case eReleaseSnapshot: mixer->ReleaseSnapshot(mNameId, mTime); break;
        default: break;
    }
}
