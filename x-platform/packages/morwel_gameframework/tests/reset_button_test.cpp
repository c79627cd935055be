// The power and reset buttons: holds, release-to-reset, power before reset, the quieting before an exit,
// and the framework input system's teardown.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "Allocator/IAllocator.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/core/input/TarnInputSystem.h"
#include "platform/ai.h"
#include "platform/os.h"
#include "platform/vi.h"
#include "platform/wpad.h"

namespace {

std::vector<Platform::SystemExit> gExits;

bool TakeExit(const Platform::SystemExitRequest& request) {
    gExits.push_back(request.kind);
    return true;
}

class ResetButton : public ::testing::Test {
protected:
    void SetUp() override {
        gExits.clear();
        NGCResetButton::ResetForTests();
        Platform::ResetOSState();
        Platform::ViSetManualRetrace(false);
        Platform::ResetRemotes();
        Platform::AiReset();
        Platform::SetSystemExitHook(TakeExit);
    }
    void TearDown() override {
        Platform::SetResetButtonState(false);
        NGCResetButton::ResetForTests();
        Platform::ResetOSState();
        Platform::ResetRemotes();
        Platform::AiReset();
    }

    // Presses and lets go of the reset button, polling once in each state.
    static void PressAndRelease() {
        Platform::SetResetButtonState(true);
        NGCResetButton::CheckResetStatus();
        Platform::SetResetButtonState(false);
        NGCResetButton::CheckResetStatus();
    }
};

// A reset happens when the button is let go, after the machine is made quiet.
TEST_F(ResetButton, ResetOnRelease) {
    Platform::RemoteConnect(1, WPAD_DEV_CORE);
    WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
    Platform::SetResetButtonState(true);
    for (int pass = 0; pass < 5; ++pass) {
        NGCResetButton::CheckResetStatus();
    }
    EXPECT_TRUE(gExits.empty());
    EXPECT_TRUE(NGCResetButton::ms_bResetDepressed);
    Platform::SetResetButtonState(false);
    NGCResetButton::CheckResetStatus();
    ASSERT_EQ(gExits.size(), 1u);
    EXPECT_EQ(gExits[0], Platform::SystemExit::Restart);
    EXPECT_FALSE(Platform::AiDmaRunning());
    EXPECT_TRUE(Platform::ViCommitted().black);
    EXPECT_FALSE(Platform::RemoteMotorOn(1));
    EXPECT_TRUE(Platform::RemoteLibraryShutDown());
}

// Reset pressed and released while saving waits for the hold to be lifted and Update to run.
TEST_F(ResetButton, ResetWaitsForTheHold) {
    NGCResetButton::InhibitReset(true);
    PressAndRelease();
    EXPECT_TRUE(NGCResetButton::ms_bWantsToReset);
    NGCResetButton::CheckResetStatus();  // the poll does not retry a pending reset
    EXPECT_TRUE(gExits.empty());
    NGCResetButton::InhibitReset(false);
    NGCResetButton::CheckResetStatus();
    EXPECT_TRUE(gExits.empty());
    NGCResetButton::Update();
    ASSERT_EQ(gExits.size(), 1u);
    EXPECT_EQ(gExits[0], Platform::SystemExit::Restart);
}

// Power pressed during a hold powers off in the first poll after the hold is lifted.
TEST_F(ResetButton, PowerWaitsForTheHold) {
    NGCResetButton::InhibitReset(true);
    NGCResetButton::PowerButtonCallback();
    NGCResetButton::CheckResetStatus();
    EXPECT_TRUE(gExits.empty());
    NGCResetButton::InhibitReset(false);
    NGCResetButton::CheckResetStatus();
    ASSERT_EQ(gExits.size(), 1u);
    EXPECT_EQ(gExits[0], Platform::SystemExit::Shutdown);
}

// Power takes precedence over a reset released in the same pass.
TEST_F(ResetButton, PowerBeforeReset) {
    Platform::SetResetButtonState(true);
    NGCResetButton::CheckResetStatus();
    Platform::SetResetButtonState(false);
    NGCResetButton::PowerButtonCallback();
    NGCResetButton::CheckResetStatus();
    ASSERT_EQ(gExits.size(), 1u);
    EXPECT_EQ(gExits[0], Platform::SystemExit::Shutdown);
    EXPECT_FALSE(NGCResetButton::ms_bWantsToReset);
}

// A veto holds both buttons back; the reset stays pending.
TEST_F(ResetButton, VetoHoldsBack) {
    NGCResetButton::pCanResetCallBack = [] { return false; };
    PressAndRelease();
    NGCResetButton::PowerButtonCallback();
    NGCResetButton::CheckResetStatus();
    EXPECT_TRUE(gExits.empty());
    EXPECT_TRUE(NGCResetButton::ms_bWantsToReset);
}

// The HOME menu's exits.
TEST_F(ResetButton, MenuExits) {
    NGCResetButton::ReturnToMenu();
    NGCResetButton::ResetSystem();
    ASSERT_EQ(gExits.size(), 2u);
    EXPECT_EQ(gExits[0], Platform::SystemExit::ReturnToMenu);
    EXPECT_EQ(gExits[1], Platform::SystemExit::Restart);
}

// The power button reaches the flag through the OS power callback (the host's SIGTERM).
TEST_F(ResetButton, PowerSignalSetsTheFlag) {
    OSInit();
    NGCResetButton::Init();
    std::raise(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::atomic_ref<bool>(NGCResetButton::ms_bPowerPressed).load() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(std::atomic_ref<bool>(NGCResetButton::ms_bPowerPressed).load());
    EXPECT_TRUE(gExits.empty());
}

// A counting allocator for the input system's teardown.
class CountingAllocator : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32, const Zeph::TagValuePair&) override { return nullptr; }
    void Free(void* block, u32) override { freed.push_back(block); }
    s32 AddRef() override { return ++refs; }
    s32 Release() override { return --refs; }

    std::vector<void*> freed;
    s32 refs = 2;
};

class CountingInterface : public Morwel::Framework::ITarnInputInterface {
public:
    void Release() override { ++releases; }
    int releases = 0;
};

// Tearing the input system down frees its queue, releases the driver and both allocator references,
// and clears the singleton.
TEST(TarnInputSystem, TeardownReleasesEverything) {
    CountingAllocator allocator;
    CountingInterface driver;
    Morwel::Framework::TarnInputSystem::Event queue[4] = {};
    Morwel::Framework::TarnInputSystem::ConfigOptions options;
    options.mAllocator = &allocator;
    options.mEventQueueSize = 4;
    {
        Morwel::Framework::TarnInputSystem system(&allocator, queue, 4, &driver, options);
        EXPECT_EQ(Morwel::Framework::TarnInputSystem::GetSingletonPtr(), &system);
    }
    EXPECT_EQ(Morwel::Framework::TarnInputSystem::GetSingletonPtr(), nullptr);
    ASSERT_EQ(allocator.freed.size(), 1u);
    EXPECT_EQ(allocator.freed[0], queue);
    EXPECT_EQ(driver.releases, 1);
    EXPECT_EQ(allocator.refs, 0);
}

}  // namespace
