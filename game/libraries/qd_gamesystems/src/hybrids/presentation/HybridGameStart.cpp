/*
 * Holds a level behind a black screen with paused audio until it is ready to be seen. Init takes
 * the limits from the seed and lowers the waiting flag; SimUpdate does nothing until that flag is
 * raised, then decides on each step whether to go on waiting or to release. Releasing fades the
 * picture up, lowers the flag and resumes the audio if this entity paused it.
 */
#include "hybrids/presentation/HybridGameStart.h"

#include "Slots/GlobalSlotManager.h"
#include "audio/AudioManager.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"

namespace {

using Seed = HybridSeedGameStart;

constinit auto gGameStartOffsets = HybridPluginTable<0>({});

constexpr HybridAttributeEntry gGameStartMetaTags[] = {
    {4, 0, offsetof(Seed, mFadeUpTime), 0, "FadeUpTime"},
    {4, 0, offsetof(Seed, mStartUpFrameNum), 1, "StartUpFrameNum"},
    {4, 0, offsetof(Seed, mIdleFrameNum), 2, "IdleFrameNum"},
    {4, 0, offsetof(Seed, mTimeOut), 3, "TimeOut"},
    {},
};
constexpr HybridAttributeTable gGameStartAttributeTable(gGameStartMetaTags);

void GameStartSeedDefaults(HybridSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mFadeUpTime = 0.5f;
    own->mStartUpFrameNum = 3u;
    own->mIdleFrameNum = 1u;
    own->mTimeOut = 30.0f;
}

}  // namespace

constinit HybridInfo gHybridGameStartInfo("HybridGameStart", HybridConstruct<cHybridGameStart>, gGameStartOffsets.data(),
                                          &cHybridGameStart::mBaseID, sizeof(cHybridGameStart), sizeof(Seed),
                                          &gGameStartAttributeTable, GameStartSeedDefaults);

// With a null seed the four limits keep the values they already have; the state below is reset
// either way.
void cHybridGameStart::Init(HybridSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    if (own != nullptr) {
        mFadeUpTime = own->mFadeUpTime;
        mStartUpFrameNum = static_cast<s32>(static_cast<u32>(own->mStartUpFrameNum));
        mIdleFrameNum = static_cast<s32>(static_cast<u32>(own->mIdleFrameNum));
        mTimeOut = own->mTimeOut;
    }
    gHybridGameStart = this;
    mWaitingToStart = false;
    mWaitingToStartTimeValid = false;
    mAudioPaused = false;
}

void cHybridGameStart::Forget() {
    // A later game start may have taken over the global. If A and then B were initialised, A's end
    // must leave B in place. It also makes the second call, from the destructor after DeInit,
    // harmless.
    if (gHybridGameStart == this) {
        gHybridGameStart = nullptr;
    }
}

void cHybridGameStart::SimUpdate(const cTime&) {
    if (!mWaitingToStart) {
        return;
    }
    const cTime now = Morwel::Clocks::m_Clocks[0];
    if (!mWaitingToStartTimeValid) {
        mWaitingToStartTimeValid = true;
        mWaitingToStartTime = now;
        mWaitingToStartFrameNum = 0;
    }
    // The count is read before it goes up, so a minimum of 3 holds the steps counted 0, 1 and 2,
    // and the fourth is the first that can release. An idle time of 0 waits even if mIdleFrameNum
    // is 0.
    const s32 counted = mWaitingToStartFrameNum++;
    const s32 idle = SAS::GlobalSlotManager::It().GetIdleTime();
    bool waiting = counted < mStartUpFrameNum || idle == 0 || idle < mIdleFrameNum;
    // The time-out overrides both conditions above, so streaming that never goes idle cannot hold
    // the level for ever unless mTimeOut is 0 or less.
    if (waiting && mTimeOut > 0.0f && (now - mWaitingToStartTime).Seconds() >= mTimeOut) {
        waiting = false;
    }
    EnvironmentManager* environment = EnvironmentManager::ms_pInstance;
    if (waiting) {
        if (environment != nullptr) {
            environment->FadeToBlack(0.0f);
        }
        // The black is asked for again on each waiting step, but the pause only once, so that it
        // is matched by the single UnPauseGame on release.
        if (!mAudioPaused) {
            mAudioPaused = true;
            gAudioManager.PauseGame(kPauseFadeMs);
        }
        return;
    }
    if (environment != nullptr) {
        environment->FadeFromBlack(kFadeUpSeconds);
    }
    mWaitingToStart = false;
    // A wait that ends on its very first step has paused nothing, and so must not resume anything.
    if (mAudioPaused) {
        mAudioPaused = false;
        gAudioManager.UnPauseGame(kUnPauseFadeMs);
    }
}
