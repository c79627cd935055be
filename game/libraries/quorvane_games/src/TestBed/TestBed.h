#pragma once
// The game launched for a command-line game name that names no game: it has no states, holds the
// camera on the test-bed shot and runs until the program ends. Main thread only.
#include "QuorvaneGameBase.h"

class TestBed : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eINVALID; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    // Cuts the shared camera to the test-bed shot, starting it when it is not running.
    void PostLoadInit() override;
    const char* GetGameName() const override { return "TestBed"; }
    // Never ends.
    bool SimUpdate(const cTime& time) override;
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateEndScreen() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
};

extern TestBed gTestBed;
extern QuorvaneGameOptions gTestBedOptions;
