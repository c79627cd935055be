#include "plugins/camera/PluginGenericCamera.h"

#include "presentation/camera_system/CameraManager.h"

namespace {

using Seed = PluginSeedGenericCamera;

constexpr HybridAttributeEntry kMetaTags[] = {
    {4, 0, offsetof(Seed, mRadius), 0, "Radius"},
    {4, 0, offsetof(Seed, mMinYaw), 1, "MinYaw"},
    {4, 0, offsetof(Seed, mMaxYaw), 2, "MaxYaw"},
    {4, 0, offsetof(Seed, mMinPitch), 3, "MinPitch"},
    {4, 0, offsetof(Seed, mMaxPitch), 4, "MaxPitch"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

CameraDirector* Director() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_pDirector : nullptr;
}

// Compares addresses only: the saved shot may be gone, so it is never read before it is found here.
bool IsRegistered(const CameraShotBase* shot) {
    const CameraManager* cameras = CameraManager::GetInstance();
    if (cameras == nullptr || shot == nullptr) {
        return false;
    }
    for (s32 i = 0; i < cameras->m_NumActiveShots; ++i) {
        if (cameras->m_ppShots[i] == shot) {
            return true;
        }
    }
    return false;
}

}  // namespace

constinit HybridPluginInfo gPluginGenericCameraInfo("PluginGenericCamera", &PluginGenericCamera::mBaseID,
                                                    PluginGenericCamera::kKind, sizeof(PluginGenericCamera), sizeof(Seed),
                                                    &kAttributeTable, &PluginGenericCamera::SeedDefaults);

void PluginGenericCamera::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mRadius = 5.0f;
    own->mMinYaw = -60.0f;
    own->mMaxYaw = 60.0f;
    own->mMinPitch = 5.0f;
    own->mMaxPitch = 70.0f;
}

void PluginGenericCamera::Init(HybridPluginSeed* seed) {
    CameraShotBase::Init(kShotName, true);
    m_pOldCamShot = nullptr;
    if (seed != nullptr) {
        const auto* own = static_cast<const Seed*>(seed);
        m_Radius = own->mRadius;
        m_MinYaw = own->mMinYaw;
        m_MaxYaw = own->mMaxYaw;
        m_MinPitch = own->mMinPitch;
        m_MaxPitch = own->mMaxPitch;
    }
    m_Yaw = (m_MinYaw + m_MaxYaw) * 0.5f;
    m_Pitch = (m_MinPitch + m_MaxPitch) * 0.5f;
    m_YawSpeed = 0.0f;
    m_PitchSpeed = 0.0f;
    mFrom = cVector(10.0f, 6.0f, 4.0f, 0.0f);
    mTo = cVector(12.0f, 10.0f, 10.0f, 0.0f);
    mUp = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mFOV = 90.0f;
}

void PluginGenericCamera::EnterShot() {
    CameraDirector* director = Director();
    if (director == nullptr || m_pOldCamShot != nullptr) {
        return;
    }
    ++ms_Counters.mEntered;
    // Saving itself would make the exit hand the director this shot back after it was switched off.
    if (director->m_pCurrentShot != this) {
        m_pOldCamShot = director->m_pCurrentShot;
    }
    director->m_pCurrentShot = this;
}

// A saved shot that has left the table since is not given back: while this shot is still current, the
// director then has none and takes the most recent shot still on at its next step.
void PluginGenericCamera::ExitShot() {
    ++ms_Counters.mExited;
    CameraDirector* director = Director();
    if (director != nullptr && m_pOldCamShot != nullptr) {
        if (IsRegistered(m_pOldCamShot)) {
            director->m_pCurrentShot = m_pOldCamShot;
        } else {
            director->ForgetShot(this);
        }
    }
    m_pOldCamShot = nullptr;
}

void PluginGenericCamera::SimUpdate(const cTime&) {
    if (!m_IsOn) {
        return;
    }
    m_State.m_Position = mFrom;
    m_State.m_TargetPosition = mTo;
    m_State.m_Fov = mFOV;
    ++ms_Counters.mStepsWritten;
}

float PluginGenericCamera::DeadZone(float value) {
    if (value > 1.0f) {
        return 1.0f;
    }
    if (value < -1.0f) {
        return -1.0f;
    }
    if (value >= 0.2f) {
        return (value - 0.2f) / 0.8f;
    }
    if (value <= -0.2f) {
        return (value + 0.2f) / 0.8f;
    }
    return 0.0f;
}
