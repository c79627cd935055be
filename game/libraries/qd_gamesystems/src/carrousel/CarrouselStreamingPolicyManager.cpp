/*
 * Asks for the sound files that belong to the zone being tracked. The policy goes from zone name
 * to hash to effect carrousel, builds a file name for each usable slot and allocates it on the
 * manager, which is built on first use and holds this one policy.
 */
#include "carrousel/CarrouselStreamingPolicyManager.h"

#include <new>

#include "carrousel/CarrouselManager.h"
#include "AudioMain.h"
#include "streaming/QDZoneManager.h"

namespace audio {

namespace {

AudioCarrouselPolicy sCarrouselPolicy;

alignas(CarrouselStreamingPolicyManager) unsigned char sManagerStorage[sizeof(CarrouselStreamingPolicyManager)];
CarrouselStreamingPolicyManager* sManager = nullptr;

}  // namespace

// The tracked zone's effect carrousel names the files of its first two slots.
void AudioCarrouselPolicy::AllocateSlots(SAS::iPolicyManager* manager) {
    mMode = 0;
    const char* zone = QDZoneManager::It().GetTrackedZoneName();
    if (zone == nullptr) return;
    Carrousel* carrousel = TheCarrouselManager().GetFXCarrousel(Morwel::Framework::AudioMain::MakeHash(zone));
    if (carrousel == nullptr) return;
    for (s32 i = 0; i < 2; ++i) {
        CarrouselSlot* slot = carrousel->GetSlot(i);
        // The file may fill fewer slots than the carrousel has: with m_NSlots at 1, only slot 0 is
        // requested.
        if (slot == nullptr || static_cast<u32>(i) >= carrousel->m_NSlots || slot->m_NStreams == 0) continue;
        char name[SAS::FileName::kBufferSize];
        if (!slot->GetStream(0)->ConstructStreamFilename(name, sizeof(name))) continue;
        ++TheCarrouselManager().mFilesRequested;
        manager->AllocateSlot(SAS::FileName(name), static_cast<int>(0x80000000u), nullptr);
    }
}

CarrouselStreamingPolicyManager& CarrouselStreamingPolicyManager::It() {
    if (sManager == nullptr) {
        sManager = new (sManagerStorage) CarrouselStreamingPolicyManager();
    }
    return *sManager;
}

void CarrouselStreamingPolicyManager::ResetForTests() { sManager = nullptr; }

// Bases are constructed before members, so mGroup does not exist yet here and the base constructor
// may only keep its address.
CarrouselStreamingPolicyManager::CarrouselStreamingPolicyManager() : iPolicyManager(&mGroup) {
    mPolicies[0].mPolicy = &sCarrouselPolicy;
    sCarrouselPolicy.Enable(true);
}

}  // namespace audio
