/*
 * Hashes the two names of a music event at Init or Tweak, so that Play only hands two ids to the
 * audio helper.
 */
#include "plugins/audio/PluginMusic.h"

#include "audio/AudioHelper.h"

namespace {

using Seed = PluginSeedMusic;

constexpr HybridAttributeEntry kPluginMusicMetaTags[] = {
    {4, 1, offsetof(Seed, mMpfName), 0, "MpfName"},
    {4, 1, offsetof(Seed, mEvent), 1, "EventName"},
    {},
};
constexpr HybridAttributeTable kPluginMusicAttributeTable(kPluginMusicMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginMusicInfo("PluginMusic", &PluginMusic::mBaseID, PluginMusic::kKind, sizeof(PluginMusic),
                                            sizeof(PluginSeedMusic), &kPluginMusicAttributeTable, nullptr);

// Without a seed both ids become 0, so values from an earlier Init do not survive.
void PluginMusic::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    mMpfNameId = own != nullptr ? audio::helper::MakeHash(own->mMpfName.Get()) : 0u;
    mEventId = own != nullptr ? audio::helper::MakeHash(own->mEvent.Get()) : 0u;
}

void PluginMusic::Tweak(u32 attribute, const void* value) {
    const bool playing = IsPlaying();
    Stop();
    // The value is hashed before the attribute is checked; for an attribute above 1 the hash is
    // dropped and both ids stay.
    const u32 hash = audio::helper::MakeHash(static_cast<const char*>(value));
    if (attribute == 0) {
        mMpfNameId = hash;
    } else if (attribute == 1) {
        mEventId = hash;
    }
    if (playing) {
        Play();
    }
}

void PluginMusic::Play() { audio::helper::PlayMusicEvent(mMpfNameId, mEventId); }
