#include "presentation/camera_system/debugcam/DebugCamera.h"

void DebugCam::Initialise() {
    m_SingleStepCount = 0;
    m_SingleStepMax = 0;
    m_SingleStepScrubbing = false;
}

bool DebugCam::CheckAndUpdateSingleStep() {
    if (m_SingleStepCount <= 0) {
        return false;
    }
    if (--m_SingleStepCount != 0) {
        return false;
    }
    m_SingleStepCount = m_SingleStepMax;
    return true;
}
