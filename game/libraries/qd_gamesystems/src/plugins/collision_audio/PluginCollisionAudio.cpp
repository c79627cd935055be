/*
 * Keeps one collision record per plugin and hands it to the audio collision manager. Init fills in
 * the entity's names and identity, and the longer Send adds the details of a hit. SimUpdate has to
 * run before that Send lets anything through, since it stores the time used to stamp hits,
 * refreshes the position and opens the start guard. The short Send changes just the other id and
 * skips the guard.
 */
#include "plugins/collision_audio/PluginCollisionAudio.h"

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"

namespace {

using Seed = PluginSeedCollisionAudio;

constexpr HybridAttributeEntry kPluginCollisionAudioMetaTags[] = {
    {4, 1, offsetof(Seed, mObjectMaterial), 0, "ObjectMaterial"},
    {4, 1, offsetof(Seed, mObjectSize), 1, "ObjectSize"},
    {4, 1, offsetof(Seed, mObjectType), 2, "ObjectType"},
    {},
};
constexpr HybridAttributeTable kPluginCollisionAudioAttributeTable(kPluginCollisionAudioMetaTags);

// A hash of 0 counts as no name and becomes NOVALUE, so an unnamed seed field reaches the manager
// as that marker.
u32 HashOrNoValue(const Ptr32<const char>& name) {
    const u32 hash = audio::helper::MakeHash(name.Get());
    return hash != 0 ? hash : AudioCollisionManager::NOVALUE;
}

}  // namespace

constinit HybridPluginInfo gPluginCollisionAudioInfo("PluginCollisionAudio", &PluginCollisionAudio::mBaseID,
                                                     PluginCollisionAudio::kKind, sizeof(PluginCollisionAudio),
                                                     sizeof(PluginSeedCollisionAudio),
                                                     &kPluginCollisionAudioAttributeTable, nullptr);

void PluginCollisionAudio::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    // Replaces an absent seed, so that all three names come out as NOVALUE. It is declared outside
    // the if because own may point to it for the rest of the method.
    const Seed none{};
    if (own == nullptr) {
        own = &none;
    }
    mCollisionInfo.mObjectMaterial = HashOrNoValue(own->mObjectMaterial);
    mCollisionInfo.mObjectSize = HashOrNoValue(own->mObjectSize);
    mCollisionInfo.mObjectType = HashOrNoValue(own->mObjectType);
    mCollisionInfo.mMyId = mpHybrid != nullptr ? mpHybrid->mEntityNameHash : 0u;
    mCollisionInfo.mMyHybridRef.Register(mpHybrid);
    RefreshPosition();
    // Arms the guard again: after a second Init the entity waits anew, counted from its next step.
    mFirstTime = true;
    mElapsed = false;
    mLastCollisionTime = 0;
}

void PluginCollisionAudio::Tweak(u32 attribute, const void* value) {
    const u32 hash = audio::helper::MakeHash(static_cast<const char*>(value));
    if (attribute == 0) {
        mCollisionInfo.mObjectMaterial = hash;
    } else if (attribute == 1) {
        mCollisionInfo.mObjectSize = hash;
    } else if (attribute == 2) {
        mCollisionInfo.mObjectType = hash;
    }
}

void PluginCollisionAudio::RefreshPosition() {
    if (mpHybrid == nullptr) {
        return;
    }
    const cVector& at = mpHybrid->mPosition.GetAxisW();
    mCollisionInfo.mXObjectPos = at.x;
    mCollisionInfo.mYObjectPos = at.y;
    mCollisionInfo.mZObjectPos = at.z;
    mCollisionInfo.mWObjectPos = at.w;
}

void PluginCollisionAudio::SimUpdate(const cTime& time) {
    mCurrentTime = time;
    if (mFirstTime) {
        mStartTime = time;
        mFirstTime = false;
    }
    // Three ticks make a millisecond, and the limit itself still waits: 18000 ticks give 6000 and
    // stay silent, 18003 give 6001 and open the guard. It then stays open until Init.
    if (!mElapsed && (time - mStartTime).mTicks / 3 > static_cast<s32>(kGuardMs)) {
        mElapsed = true;
    }
    RefreshPosition();
}

void PluginCollisionAudio::Send(const HybridRef& other, const cVector& normal, f32 speed, CollisionFilterInfo filterInfo,
                                bool flag) {
    // A hit dropped here leaves mLastCollisionTime alone, so it does not shorten the gap reported
    // for the next one.
    if (!mElapsed) {
        return;
    }
    const u32 now = static_cast<u32>(mCurrentTime.mTicks / 3);
    // The world is the default; the id is replaced below if the reference resolves to an entity.
    mCollisionInfo.mOtherId = AudioCollisionManager::OBJECT_HAS_HIT_WORLD;
    mCollisionInfo.mCollisionNormal = normal;
    mCollisionInfo.mMySpeed = speed;
    mCollisionInfo.mFilterInfo = filterInfo;
    // The gap has to be taken before the last time is overwritten. Hits at 7000 and 7250 ms report
    // 250 for the second; the first after Init is measured from 0 and reports 7000.
    mCollisionInfo.mTimeFromLastCollision = now - mLastCollisionTime;
    mLastCollisionTime = now;
    if (Hybrid* entity = other.GetpHybrid()) {
        mCollisionInfo.mOtherId = entity->mEntityNameHash;
        mCollisionInfo.mOtherHybridRef.Register(entity);
    }
    gAudioManager.mAudioCollisionManager.Notify(mCollisionInfo, flag);
}

void PluginCollisionAudio::Send(u32 otherId, bool flag) {
    mCollisionInfo.mOtherId = otherId;
    gAudioManager.mAudioCollisionManager.Notify(mCollisionInfo, flag);
}
