/*
 * Copies a followed entity's placement into the plugin's own entity. Init turns the seed into
 * native fields; after that the update behaviour decides whether SimUpdate or HybridTurnedOn calls
 * UpdatePosition, and the other callback does nothing. UpdatePosition asks mFollow for the target
 * on each call and builds the result in a local matrix before storing it.
 */
#include "plugins/shared/PluginFollower.h"

namespace {

using Seed = PluginSeedFollower;

constexpr HybridAttributeEntry kPluginFollowerMetaTags[] = {
    {16, 0, offsetof(Seed, mFollow), 0, "Follow"},
    {4, 0, offsetof(Seed, mUpdateBehaviour), 1, "UpdateBehaviour"},
    {4, 0, offsetof(Seed, mOrientBehaviour), 2, "OrientBehaviour"},
    {16, 0, offsetof(Seed, mOffset), 3, "Offset"},
    {},
};
constexpr HybridAttributeTable kPluginFollowerAttributeTable(kPluginFollowerMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginFollowerInfo("PluginFollower", &PluginFollower::mBaseID, PluginFollower::kKind,
                                               sizeof(PluginFollower), sizeof(PluginSeedFollower),
                                               &kPluginFollowerAttributeTable, &PluginFollower::SeedDefaults);

void PluginFollower::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mUpdateBehaviour = UPDATE_ALWAYS;
    own->mOrientBehaviour = POSITION_AND_ORIENTATION;
}

void PluginFollower::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    if (own == nullptr) {
        return;
    }
    mFollow.Register(static_cast<u32>(own->mFollow.m_Data[0]));
    // Any value other than 1 or 2 makes both callbacks leave the entity alone.
    mUpdateBehaviour = static_cast<EFollowerUpdateBehaviour>(static_cast<u32>(own->mUpdateBehaviour));
    mOrientBehaviour = static_cast<EFollowerOrientBehaviour>(static_cast<u32>(own->mOrientBehaviour));
    mOffset = cVector(own->mOffset[0], own->mOffset[1], own->mOffset[2], own->mOffset[3]);
}

void PluginFollower::SimUpdate(const cTime&) {
    if (mUpdateBehaviour == UPDATE_ALWAYS) {
        UpdatePosition();
    }
}

void PluginFollower::HybridTurnedOn() {
    if (mUpdateBehaviour == UPDATE_WHEN_TURNED_ON) {
        UpdatePosition();
    }
}

void PluginFollower::UpdatePosition() {
    if (mpHybrid == nullptr) {
        return;
    }
    // Starting from the entity's own matrix keeps whatever a case below does not set. Without a
    // target the same matrix is written back unchanged.
    cMatrix m = mpHybrid->mPosition;
    if (const Hybrid* target = mFollow.GetpHybrid()) {
        const cMatrix& t = target->mPosition;
        const cVector& p = t.wa;
        switch (mOrientBehaviour) {
            case POSITION_AND_ORIENTATION:
                m = t;
                // The offset is turned by the target's axes: if the target's xa is (0, 0, 1), an
                // offset of (2, 0, 0) moves the entity 2 along world z. The w of the offset is not
                // used.
                m.wa = cVector(p.x + mOffset.x * t.xa.x + mOffset.y * t.ya.x + mOffset.z * t.za.x,
                               p.y + mOffset.x * t.xa.y + mOffset.y * t.ya.y + mOffset.z * t.za.y,
                               p.z + mOffset.x * t.xa.z + mOffset.y * t.ya.z + mOffset.z * t.za.z, 1.0f);
                break;
            case POSITION_ONLY:
                m.wa = cVector(p.x + mOffset.x, p.y + mOffset.y, p.z + mOffset.z, 1.0f);
                break;
            case POSITION_XZ_ONLY:
                // The height comes from the entity's own matrix, so the y of the offset has no
                // effect here.
                m.wa = cVector(p.x + mOffset.x, m.wa.y, p.z + mOffset.z, 1.0f);
                break;
            default:
                break;
        }
    }
    mpHybrid->mPosition = m;
}
