#include "audio/AudioCollisionManager.h"

#include "Common/PlatformTrace.h"

void AudioCollisionManager::Notify(AudioCollisionInfo& info, bool flag) {
    mLastReport = {info.mMyId,       info.mOtherId, info.mObjectMaterial, info.mObjectSize, info.mObjectType,
                   info.mTimeFromLastCollision, info.mMySpeed, flag};
    ++mNotifyCount;
    PlatformTrace("audio: collision sound of 0x%08X with 0x%08X, %u ms since the last\n", info.mMyId, info.mOtherId,
                  info.mTimeFromLastCollision);
}
