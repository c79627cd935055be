/*
 * Drives an entity's matrix from a curve animation. Init attaches the asset's curves to
 * mAnimMatrix and sets the timer; each SimUpdate evaluates them at that timer and copies the
 * matrix to the entity. mAnimData, set only when attaching succeeded, decides whether curves are
 * read.
 */
#include "plugins/animate/PluginAnim.h"

namespace {

using Seed = PluginSeedAnim;

constexpr HybridAttributeEntry kPluginAnimMetaTags[] = {
    {4, 1, offsetof(Seed, mInitalAnim), 0, "InitalAnimation"},
    {4, 0, offsetof(Seed, mStartOn), 1, "StartOn"},
    {},
};
constexpr HybridAttributeTable kPluginAnimAttributeTable(kPluginAnimMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginAnimInfo("PluginAnim", &PluginAnim::mBaseID, PluginAnim::kKind, sizeof(PluginAnim),
                                           sizeof(PluginSeedAnim), &kPluginAnimAttributeTable, &PluginAnim::SeedDefaults);

void PluginAnim::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mInitalAnim = nullptr;
    own->mStartOn = 0;
}

void PluginAnim::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    const char* name = own != nullptr ? own->mInitalAnim.Get() : nullptr;
    mAssetClient = name != nullptr ? g_AnimManager.GetAnimData(name) : nullptr;
    mTimer.CountUpSeconds(0.0f);
    mAnimData = nullptr;
    // All three steps must succeed, or mAnimData stays null and no step evaluates curves.
    if (mAssetClient != nullptr && mAnimPlayer.AttachAnimation(mAssetClient) &&
        mAnimPlayer.AddTransformAnimation(&mAnimMatrix, SimpleAnimPlayer::OVERWRITE)) {
        mAnimData = mAssetClient->mpData;
        mAnimPlayer.Evaluate(0.0f);
        ++ms_PlayersAttached;
        if (mpHybrid != nullptr) {
            mpHybrid->mPosition = mAnimMatrix;
        }
    } else if (mpHybrid != nullptr) {
        // Takes over the entity's own place, because SimUpdate writes mAnimMatrix back every step,
        // with or without curves.
        mAnimMatrix = mpHybrid->mPosition;
    }
    if (own == nullptr || static_cast<u32>(own->mStartOn) == 0) {
        mTimer.Pause();
    }
}

void PluginAnim::SimUpdate(const cTime&) {
    mTimer.Update();
    // Curves of an unloaded (or since reused) block are never read.
    if (mAnimData != nullptr && mAssetClient->mpData == mAnimData) {
        // The timer counts milliseconds and the curves take seconds: 1500 becomes 1.5.
        mAnimPlayer.Evaluate(static_cast<float>(mTimer.m_Time) / 1000.0f);
        ++ms_StepsEvaluated;
    }
    if (mpHybrid != nullptr) {
        mpHybrid->mPosition = mAnimMatrix;
    }
}
