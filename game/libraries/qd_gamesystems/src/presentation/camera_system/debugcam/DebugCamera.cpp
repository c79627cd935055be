/*
 * Holds the developer camera's record: Initialise resets its stepping, Process changes nothing,
 * and CheckAndUpdateSingleStep lets one step through when its countdown ends.
 */
#include "presentation/camera_system/debugcam/DebugCamera.h"

namespace {
constexpr cMatrix kIdentity(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
}

DebugCam::DebugCam() : m_Matrix(kIdentity), m_Matrix2(kIdentity) {}

void DebugCam::Initialise() {
    m_FirstTime = true;
    m_Matrix2 = kIdentity;
    m_FlyName = nullptr;
    m_SingleStepCount = 0;
    m_SingleStepMax = 0;
    m_SingleStepScrubbing = false;
}

void DebugCam::Process(cVector&, cMatrix&, float&, float&, float&) {}

bool DebugCam::CheckAndUpdateSingleStep() {
    if (m_SingleStepCount <= 0) {
        return false;
    }
    // With count and maximum both 3, each third call answers true.
    if (--m_SingleStepCount != 0) {
        return false;
    }
    m_SingleStepCount = m_SingleStepMax;
    return true;
}
