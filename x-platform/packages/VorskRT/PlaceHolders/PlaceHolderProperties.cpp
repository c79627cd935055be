/*
 * Turns a placeholder's event, category and own settings into the channel volume, distance range
 * and priority used for playback. Volumes and gain are stored as percentages and multiplied as
 * fractions. Distances are scaled by the sound manager's multiplier, or by 1 without a manager.
 * The priority joins event rank and nearness in one number that the placeholder manager can
 * compare directly.
 */
#include <algorithm>
#include <cmath>

#include "Engine/MapStreamer.h"
#include "PlaceHolders/PlaceHolder.h"
#include "VorskMain.h"

namespace audio::VorskRT {

namespace {
f32 DistanceMultiplier() { return gpSoundManager != nullptr ? gpSoundManager->mDistanceMultiplier : 1.0f; }
}  // namespace

f32 PlaceHolderProperties::SetGain(f32 gain) {
    gain = std::clamp(gain, 0.0f, 2.0f);
    // The fraction is cut off, so 0.755 is stored as 75; the clamp's top of 2.0 gives 200, which
    // still fits a u8.
    mGain = static_cast<u8>(100.0f * gain);
    return gain;
}

f32 PlaceHolderProperties::CalcChannelVolume() const {
    if (mpCatContainer == nullptr || mpCatContainer->GetCategory() == nullptr || mpEventData == nullptr) return 0.0f;
    const f32 category = static_cast<f32>(static_cast<u32>(mpCatContainer->GetCategory()->mVolume)) / 100.0f;
    const f32 event = static_cast<f32>(mpEventData->mVolume) / 100.0f;
    const f32 own = static_cast<f32>(u32{mVolume} * u32{mGain}) / 10000.0f;
    return category * event * own * (static_cast<f32>(mAutoFadeVolume) / 100.0f);
}

f32 PlaceHolderProperties::GetMaxDistance() const {
    if (mpEventData != nullptr) return static_cast<f32>(mpEventData->mMaxDistance) * DistanceMultiplier();
    return mMaxDistanceOverride > 0.0f ? mMaxDistanceOverride * DistanceMultiplier() : 0.0f;
}

f32 PlaceHolderProperties::GetMinDistance() const {
    if (mMinDistanceOverride > 0.0f) return mMinDistanceOverride * DistanceMultiplier();
    // GetMaxDistance is already scaled, so the multiplier is not applied again.
    return 0.1f * GetMaxDistance();
}

void PlaceHolderProperties::GetDistanceParams(f32& minimum, f32& maximum, f32& scale, f32& maxGain) const {
    maximum = GetMaxDistance();
    minimum = GetMinDistance();
    scale = gpSoundManager != nullptr ? gpSoundManager->GetRolloffFactorToMinMaxDistance(minimum, maximum) : 0.0f;
    maxGain = GetMaxDistanceGain();
}

f32 PlaceHolder::ChangeDistPriority() {
    const u32 eventPriority = mProperties.mpEventData != nullptr ? static_cast<u32>(mProperties.mpEventData->mPriority) : 0;
    if (mProperties.Is2D()) {
        mProperties.mDistPriority = (eventPriority << 16) | 0xFFFFu;
        return 0.0f;
    }
    // Without a listener this start value stays, which ends as the lowest rank within the event's
    // priority.
    f32 nearest = 1e13f;
    const TbSoundManager* manager = gpSoundManager;
    if (manager != nullptr && manager->mpListenerPosition != nullptr) {
        const u32 listeners = manager->mUsedListeners < 2 ? 1 : std::min<u32>(manager->mUsedListeners, 4);
        for (u32 i = 0; i < listeners; ++i) {
            const TbSoundPosition& l = manager->mpListenerPosition[i];
            // Height is left out: only x and z count.
            const f32 dx = mProperties.mPosition.x - l.x;
            const f32 dz = mProperties.mPosition.z - l.z;
            nearest = std::min(nearest, std::sqrt(dx * dx + dz * dz));
        }
    }
    // Held at 0xFFFF: a distance past 16 bits would wrap and rank a far sound above a near one.
    const u32 distance = nearest >= 65535.0f ? 0xFFFFu : static_cast<u32>(nearest);
    // Inverting makes nearer rank higher: priority 5 at distance 100 gives 0x0005FF9B.
    mProperties.mDistPriority = (eventPriority << 16) | (~distance & 0xFFFFu);
    return nearest;
}

}  // namespace audio::VorskRT
