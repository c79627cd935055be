#pragma once
// Streaming of the sound-bank carrousels' files into the audio slot group "SSGAudio": while the zone
// manager tracks a zone, its effect carrousel's first two slots are kept resident. Main thread only.
#include "Policy/Policy.h"
#include "Slots/SlotGroupManager.h"
#include "platform/types.h"

namespace audio {

class AudioCarrouselPolicy : public SAS::iPolicy {
public:
    void AllocateSlots(SAS::iPolicyManager* manager) override;

    s32 mMode = 0;
};

class CarrouselStreamingPolicyManager : public SAS::iPolicyManager {
public:
    static CarrouselStreamingPolicyManager& It();
    // Tests only: forgets the instance, whose blocks went with the heap; the next It() builds a new one.
    static void ResetForTests();

    int GetPolicyNum() const override { return 1; }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(mPolicies); }

private:
    CarrouselStreamingPolicyManager();

    SAS::VirtualSlotGroupManager mGroup{SAS::SlotGroupId("SSGAudio")};
    SAS::PolicyTracker mPolicies[1];
};

}  // namespace audio
