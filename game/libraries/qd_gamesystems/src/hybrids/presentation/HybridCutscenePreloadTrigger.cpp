/*
 * Keeps a linked list of trigger boxes and asks the zone manager for the zones of the box that
 * holds the tracked position. Init resolves the zone names of a box and adds it to the policy's
 * list, DeInit takes it out, and AllocateSlots walks the list. The list holds plain pointers and
 * owns nothing, so a box has to leave it before it is destroyed.
 */
#include "hybrids/presentation/HybridCutscenePreloadTrigger.h"

#include <memory>

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "streaming/QDZoneManager.h"

namespace {

using Seed = HybridSeedCutscenePreloadTrigger;
using PreloadBox = cHybridCutscenePreloadTrigger;

constinit auto gPreloadOffsets = HybridPluginTable<1>({{offsetof(PreloadBox, mRegion), ePLUGIN_REGION}});

constexpr HybridAttributeEntry gPreloadMetaTags[] = {
    {4, 0, offsetof(Seed, mStartOff), 0, "StartOff"},
    {4, 1, offsetof(Seed, mLoadZone[0]), 1, "LoadZone1"},
    {4, 1, offsetof(Seed, mLoadZone[1]), 2, "LoadZone2"},
    {4, 1, offsetof(Seed, mLoadZone[2]), 3, "LoadZone3"},
    {4, 1, offsetof(Seed, mLoadZone[3]), 4, "LoadZone4"},
    {},
};
constexpr HybridAttributeTable gPreloadAttributeTable(gPreloadMetaTags);

// The instance sits behind a function so that it exists whenever It is first called, whatever the
// start-up order of other statics.
std::unique_ptr<PreLoadZonePolicy>& PolicyInstance() {
    static std::unique_ptr<PreLoadZonePolicy> instance;
    return instance;
}

}  // namespace

constinit HybridInfo gHybridCutscenePreloadTriggerInfo("HybridCutscenePreloadTrigger", HybridConstruct<PreloadBox>,
                                                       gPreloadOffsets.data(), &PreloadBox::mBaseID, sizeof(PreloadBox), sizeof(Seed),
                                                       &gPreloadAttributeTable, nullptr);

void cHybridCutscenePreloadTrigger::Init(HybridSeed* seed) {
    mbDontSleep = 1;
    mReturnControlSlowly = 0;
    for (Visibility::Zone*& zone : mLoadZone) {
        zone = nullptr;
    }
    const auto* own = static_cast<const Seed*>(seed);
    if (own != nullptr) {
        for (u32 i = 0; i < kLoadZones; ++i) {
            if (const char* name = own->mLoadZone[i].Get()) {
                mLoadZone[i] = QDZoneManager::It().FindZone(name);
            }
        }
        // Higher bits are dropped: 257 becomes 1 and 256 becomes 0.
        mStartOff = static_cast<u8>(static_cast<u32>(own->mStartOff) & 0xFFu);
    }
    PreLoadZonePolicy::It().AddPreloadBox(this);
}

void cHybridCutscenePreloadTrigger::DeInit() { PreLoadZonePolicy::It().RemovePreloadBox(this); }

PreLoadZonePolicy& PreLoadZonePolicy::It() {
    std::unique_ptr<PreLoadZonePolicy>& instance = PolicyInstance();
    if (instance == nullptr) {
        instance = std::make_unique<PreLoadZonePolicy>();
        instance->mFirstPreloadBox = nullptr;
        instance->mHybridCutscenePreloadTriggerType = gHybridManager.GetHybridID("HybridCutscenePreloadTrigger");
        instance->Enable(true);
    }
    return *instance;
}

// References from earlier It calls end here, and boxes listed in the old instance are not carried
// over to the next.
void PreLoadZonePolicy::ResetForTests() { PolicyInstance().reset(); }

void PreLoadZonePolicy::AddPreloadBox(cHybridCutscenePreloadTrigger* box) {
    if (box == nullptr) {
        return;
    }
    box->mPrevPreloadBox = nullptr;
    // New boxes go to the front, which gives the latest one precedence in AllocateSlots. A box
    // must not be added twice: a front box added again would become its own successor and the walk
    // would not end.
    box->mNextPreloadBox = mFirstPreloadBox;
    if (mFirstPreloadBox != nullptr) {
        mFirstPreloadBox->mPrevPreloadBox = box;
    }
    mFirstPreloadBox = box;
}

void PreLoadZonePolicy::RemovePreloadBox(cHybridCutscenePreloadTrigger* box) {
    // A box with no predecessor that is not the front one is not in the list. Since the links are
    // cleared below, a second removal ends here and leaves the list unchanged.
    if (box == nullptr || (box->mPrevPreloadBox == nullptr && mFirstPreloadBox != box)) {
        return;
    }
    if (box->mPrevPreloadBox != nullptr) {
        box->mPrevPreloadBox->mNextPreloadBox = box->mNextPreloadBox;
    } else {
        mFirstPreloadBox = box->mNextPreloadBox;
    }
    if (box->mNextPreloadBox != nullptr) {
        box->mNextPreloadBox->mPrevPreloadBox = box->mPrevPreloadBox;
    }
    box->mNextPreloadBox = nullptr;
    box->mPrevPreloadBox = nullptr;
}

void PreLoadZonePolicy::AllocateSlots(SAS::iZonePolicyManager* manager) {
    if (manager == nullptr) {
        return;
    }
    const cVector position = QDZoneManager::It().GetTrackedPosition();
    for (PreloadBox* box = mFirstPreloadBox; box != nullptr; box = box->mNextPreloadBox) {
        if (box->mRegion.Contains(position)) {
            for (Visibility::Zone* zone : box->mLoadZone) {
                manager->AllocateSlot(zone, kPreloadPriority);
            }
            // The first box that holds the position ends the search, so zones of further
            // overlapping boxes are not asked for.
            return;
        }
    }
}
