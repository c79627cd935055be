/*
 * Hashes the category and event names, starts that ambience on request and keeps its emitter at
 * the entity's position. Play stores the emitter, SimUpdate moves it or drops it, and Stop leaves
 * the pointer for SimUpdate to clear. New hashes from Tweak take effect at the next Play.
 */
#include "plugins/audio/PluginAmbience.h"

#include "audio/AmbienceManager.h"

namespace {

using Seed = PluginSeedAmbience;

// The fourth value of each entry is the attribute number that Tweak branches on, so the table and
// Tweak must change together.
constexpr HybridAttributeEntry kPluginAmbienceMetaTags[] = {
    {4, 1, offsetof(Seed, mCategory), 0, "CatName"},
    {4, 1, offsetof(Seed, mEvent), 1, "EventName"},
    {},
};
constexpr HybridAttributeTable kPluginAmbienceAttributeTable(kPluginAmbienceMetaTags);

cVector EntityPosition(const Hybrid* entity) {
    return entity != nullptr ? entity->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
}

}  // namespace

constinit HybridPluginInfo gPluginAmbienceInfo("PluginAmbience", &PluginAmbience::mBaseID, PluginAmbience::kKind,
                                               sizeof(PluginAmbience), sizeof(PluginSeedAmbience),
                                               &kPluginAmbienceAttributeTable, nullptr);

void PluginAmbience::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    mpEmitter = nullptr;
    mCategory = own != nullptr ? audio::helper::MakeHash(own->mCategory.Get()) : 0u;
    mEvent = own != nullptr ? audio::helper::MakeHash(own->mEvent.Get()) : 0u;
}

// The value is hashed as a C string before the attribute number is looked at, so it must point to
// text for every number, even those that are then ignored.
void PluginAmbience::Tweak(u32 attribute, const void* value) {
    const u32 hash = audio::helper::MakeHash(static_cast<const char*>(value));
    if (attribute == 0) {
        mCategory = hash;
    } else if (attribute == 1) {
        mEvent = hash;
    }
}

void PluginAmbience::Play(bool flag, AudioPriority::EAudioPriority priority) {
    AmbienceManager* ambience = AmbienceManager::GetInstance();
    if (ambience == nullptr) {
        return;
    }
    const cVector at = EntityPosition(mpHybrid);
    // The result replaces the old pointer even when it is null, in which case IsPlaying reports
    // false.
    mpEmitter = ambience->Play(mCategory, mEvent, priority, flag, at);
    if (mpEmitter != nullptr) {
        mpEmitter->SetPos(at.x, at.y, at.z);
    }
}

void PluginAmbience::Stop() {
    if (mpEmitter != nullptr) {
        mpEmitter->Stop();
    }
}

void PluginAmbience::SimUpdate(const cTime&) {
    if (mpEmitter == nullptr) {
        return;
    }
    // The playing test comes before the move, so a finished emitter is forgotten instead of being
    // positioned again.
    if (!mpEmitter->IsPlaying()) {
        mpEmitter = nullptr;
        return;
    }
    const cVector at = EntityPosition(mpHybrid);
    mpEmitter->SetPos(at.x, at.y, at.z);
}
