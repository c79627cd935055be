/*
 * Holds one reverb setting and pushes it out at a given level. Init reads the seed and Tweak
 * replaces single values, both without touching the reverb handler, so a new name or type reaches
 * it only with the next SetLevel call.
 */
#include "plugins/audio/PluginReverb.h"

#include <cstring>

#include "audio/AudioHelper.h"
#include "AudioMain.h"

namespace {

using Seed = PluginSeedReverb;

constexpr HybridAttributeEntry kPluginReverbMetaTags[] = {
    {4, 1, offsetof(Seed, mSoftware), 0, "SoftwareName"},
    {4, 0, offsetof(Seed, mHardware), 1, "HardwareType"},
    {4, 0, offsetof(Seed, mNGDecay), 2, "NG Decay"},
    {4, 0, offsetof(Seed, mNGRoomSize), 3, "NG Room Size"},
    {4, 0, offsetof(Seed, mNGBrightness), 4, "NG Brightness"},
    {},
};
constexpr HybridAttributeTable kPluginReverbAttributeTable(kPluginReverbMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginReverbInfo("PluginReverb", &PluginReverb::mBaseID, PluginReverb::kKind,
                                             sizeof(PluginReverb), sizeof(PluginSeedReverb), &kPluginReverbAttributeTable,
                                             nullptr);

void PluginReverb::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    // A null seed leaves the members as they are, which for a new plugin is 0 throughout.
    if (own == nullptr) {
        return;
    }
    mSoftware = audio::helper::MakeHash(own->mSoftware.Get());
    mHardware = own->mHardware;
    mNGDecay = own->mNGDecay;
    mNGRoomSize = own->mNGRoomSize;
    mNGBrightness = own->mNGBrightness;
}

void PluginReverb::Tweak(u32 attribute, const void* value) {
    if (attribute == 0) {
        mSoftware = audio::helper::MakeHash(static_cast<const char*>(value));
        return;
    }
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        // The value is copied byte for byte, so it must hold four bytes in the machine's own
        // order, unlike the seed's big-endian fields, which are converted as Init reads them.
        case 1: std::memcpy(&mHardware, value, sizeof mHardware); break;
        case 2: std::memcpy(&mNGDecay, value, sizeof mNGDecay); break;
        case 3: std::memcpy(&mNGRoomSize, value, sizeof mNGRoomSize); break;
        case 4: std::memcpy(&mNGBrightness, value, sizeof mNGBrightness); break;
        default: break;
    }
}

void PluginReverb::SetLevel(f32 level) const {
    // The root and its handler are looked up on each call, so a call made before they exist does
    // nothing and a later one can still succeed.
    audio::ReverbHandler* reverb = (gAudioMain != nullptr ? gAudioMain->GetReverbHandler() : nullptr);
    if (reverb == nullptr) {
        return;
    }
    reverb->UseSWReverb(mSoftware, level);
    reverb->UseHWReverb(mHardware, level);
}
