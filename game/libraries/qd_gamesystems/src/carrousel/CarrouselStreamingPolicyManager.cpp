#include "carrousel/CarrouselStreamingPolicyManager.h"

#include <new>

namespace audio {

namespace {

AudioCarrouselPolicy sCarrouselPolicy;

alignas(CarrouselStreamingPolicyManager) unsigned char sManagerStorage[sizeof(CarrouselStreamingPolicyManager)];
CarrouselStreamingPolicyManager* sManager = nullptr;

}  // namespace

// The tracked zone's effect carrousel would name the files; with no effect carrousel loaded there are none.
void AudioCarrouselPolicy::AllocateSlots(SAS::iPolicyManager*) {
    mMode = 0;
}

CarrouselStreamingPolicyManager& CarrouselStreamingPolicyManager::It() {
    if (sManager == nullptr) {
        sManager = new (sManagerStorage) CarrouselStreamingPolicyManager();
    }
    return *sManager;
}

void CarrouselStreamingPolicyManager::ResetForTests() { sManager = nullptr; }

CarrouselStreamingPolicyManager::CarrouselStreamingPolicyManager() : iPolicyManager(&mGroup) {
    mPolicies[0].mPolicy = &sCarrouselPolicy;
    sCarrouselPolicy.Enable(true);
}

}  // namespace audio
