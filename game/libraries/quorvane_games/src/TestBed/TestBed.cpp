/*
 * Puts the camera on one fixed shot after loading, then runs the base update and reports true each
 * step.
 */
#include "TestBed/TestBed.h"

TestBed gTestBed;
QuorvaneGameOptions gTestBedOptions;

void TestBed::PostLoadInit() {
    QuorvaneRailCamera& camera = GetCamera();
    camera.ChangeCamera("TestBedCamera", 0.0f);
    if (!camera.m_CameraActive) {
        camera.StartCamera();
    }
}

bool TestBed::SimUpdate(const cTime& time) {
    QuorvaneGameBase::SimUpdate(time);
    return true;
}
