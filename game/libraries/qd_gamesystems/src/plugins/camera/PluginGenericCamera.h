#pragma once
// Plugin kind 69: a self-contained shot registered as "Generic", with orbit limits around a target frame.
// Entering it puts it in front of the director's current shot, which it keeps and gives back on exit;
// while it is switched on, each step writes its fixed position, look target and lens into its state.
// Main thread only.
#include "plugins/camera/PluginBaseCamera.h"

struct PluginSeedGenericCamera : HybridPluginSeed {
    Zeph::Endian::BigF32 mRadius;
    Zeph::Endian::BigF32 mMinYaw;  // degrees, as the pitches
    Zeph::Endian::BigF32 mMaxYaw;
    Zeph::Endian::BigF32 mMinPitch;
    Zeph::Endian::BigF32 mMaxPitch;
};
static_assert(sizeof(PluginSeedGenericCamera) == 36);

// What the program reports: generic shots entered and exited, and steps that wrote a shot's state.
struct PluginGenericCameraCounters {
    u32 mEntered = 0;
    u32 mExited = 0;
    u32 mStepsWritten = 0;
};

class PluginGenericCamera : public PluginBaseCamera {
public:
    static constexpr u32 kKind = ePLUGIN_GENERIC_CAMERA;
    static constexpr const char* kShotName = "Generic";

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { CameraShotBase::DeInit(); }
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Saves the director's current shot (once, until the exit) and becomes its current shot. Entered by
    // the director itself, there is no other shot to save.
    void EnterShot() override;
    // Gives the director back the saved shot, when it is still registered; entered by the director
    // itself, the director chooses the next shot.
    void ExitShot() override;

    void SetCameraTarget(const cMatrix& target) { m_Target = target; }
    // A stick value with a dead zone of 0.2 either side of 0, rescaled so that 0.2 to 1 gives 0 to 1
    // (and -1 to -0.2 gives -1 to 0); beyond 1 or -1, 1 or -1.
    static float DeadZone(float value);

    cVector mFrom = cVector(10.0f, 6.0f, 4.0f, 0.0f);
    cVector mTo = cVector(12.0f, 10.0f, 10.0f, 0.0f);
    cVector mUp = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float mFOV = 90.0f;
    CameraShotBase* m_pOldCamShot = nullptr;
    cMatrix m_Target;
    float m_Radius = 5.0f;
    float m_MinYaw = -60.0f;
    float m_MaxYaw = 60.0f;
    float m_MinPitch = 5.0f;
    float m_MaxPitch = 70.0f;
    float m_Yaw = 0.0f;
    float m_Pitch = 37.5f;
    float m_YawSpeed = 0.0f;
    float m_PitchSpeed = 0.0f;

    static inline PluginGenericCameraCounters ms_Counters;

    static inline u32 mBaseID = kHybridNoTypeIndex;
    static void SeedDefaults(HybridPluginSeed* seed);
};

extern constinit HybridPluginInfo gPluginGenericCameraInfo;
