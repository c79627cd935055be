// The automatic tester on the real UI manager: the definitions and their hashes, starting a test by
// name with its options set by field name, and driving a confirmation screen: "PadLeft" until the
// wanted button is current, then "Select"; an unexpected screen leaves the test waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoTest/AutoTest.h"
#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GUIScreen.h"
#include "QuorvaneGameOptions.h"
#include "input/InputManager.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

namespace {

using Testing::FngObject;

// Step masks the pad word with just these two bits, so a press injected on another bit would go
// unseen here.
constexpr u32 kPadLeftBit = 1u << 27;
constexpr u32 kSelectBit = 1u << 23;

std::vector<u32> ImageData() {
    // The block is raw 32-bit words, so 1.0 goes in as its float bit pattern; a plain 1 would be
    // read back as a tiny float.
    const u32 one = Testing::FngWriter::FloatBits(1);
    return {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, one, one, one, one, 0, 0, one, one};
}

// A confirmation package with the buttons "Cancel" and "Continue", and another package.
std::vector<u8> ButtonsPackage(const char* name) {
    Testing::FngWriter w(name);
    w.Buttons(2);
    // The object's name hash comes from FEHashUpper, as do the scripts' option hashes, so the
    // tester can match the current button to the wanted one.
    w.Object(FngObject{FE_Image, 20, FEHashUpper("Cancel"), FEOBJ_Button, 0xFFFF, 0, ImageData(), {}, {}, {}});
    w.Object(FngObject{FE_Image, 21, FEHashUpper("Continue"), FEOBJ_Button, 0xFFFF, 0, ImageData(), {}, {}, {}});
    return w.Build();
}

class AutoTestTest : public UiManagerTest {
protected:
    // StartTest writes the global game options, so options and pad state are reset before each
    // test to stop one leaking into the next.
    void SetUp() override {
        UiManagerTest::SetUp();
        AddPackage("Confirm.fng", ButtonsPackage("Confirm.fng"));
        AddPackage("Other.fng", ButtonsPackage("Other.fng"));
        InputManager::ResetForTests();
        ResetGameOptionsForTests();
        tester.Init();
    }
    void TearDown() override {
        // The screen stack is static and outlives the fixture, so it lets go of its screen before
        // the base class tears down.
        GUIScreenStack::m_Screen.Clear();
        InputManager::ResetForTests();
        ResetGameOptionsForTests();
        UiManagerTest::TearDown();
    }

    cFeBase* Show(const char* package) {
        GUIScreenStack::m_Screen.SetPackage(PackageIdentifier<cFeBase>(package), 1, false);
        return GUIScreenStack::m_Screen.m_Package;
    }
    static void MakeCurrent(cFeBase* screen, const char* button) {
        FEPackage* package = screen->GetPackage();
        package->SetCurrentButton(package->FindObjectByName(button), false, false);
    }
    // One step of the tester; the pad event it injected, cleared for the next step.
    u32 Step() {
        // Clearing matters for the steps that should inject nothing: a bit left from the step
        // before would be returned again as a new press.
        tester.SimUpdate(cTime());
        const u32 buttons = InputManager::mMenuStruct[0].mButtons[0] & (kPadLeftBit | kSelectBit);
        InputManager::mMenuStruct[0].mButtons[0] = 0;
        return buttons;
    }

    AutoTest::AutoTest tester;
};

TEST(AutoTestDefinitions, TenTestsForTheEarlierGamesEndingOnCancel) {
    // Kept in the order of AllTestOptions and indexed alongside it, so a definition added or moved
    // there needs the same change here.
    const char* names[] = {"TwoPlayerPortalCubes_OneRound", "FourPlayerPanicFlip_ThreeRounds", "PowerChips_ThreeRounds",
                           "PowerChips_OneRound", "PowerChipsOnline_OneRound", "LintuStandard_OneRound",
                           "DovettaStd_OneRound", "DovettaSpd_OneRound", "Pellmark4Player_OneRound",
                           "Standard2Players_OneRound"};
    AutoTest::AutoTest::GenerateHashes();
    for (u32 i = 0; i < AutoTest::knNumTestOptions; ++i) {
        const AutoTest::AutoTestDef& test = AutoTest::AllTestOptions[i];
        EXPECT_STREQ(test.mpcName, names[i]);
        // These bounds are asserts so that a bad count stops the test before the loop below
        // indexes the scripts with it.
        ASSERT_GE(test.mNumScreenScripts, 1u);
        ASSERT_LE(test.mNumScreenScripts, 3u);
        for (u32 s = 0; s < test.mNumScreenScripts; ++s) {
            const AutoTest::FeScreenScript& script = test.mpScreenScripts[s];
            // With three scripts the wanted buttons are Continue, Continue, Cancel; with one
            // script it is Cancel alone.
            const bool last = s + 1 == test.mNumScreenScripts;
            EXPECT_EQ(script.mScreenHash, FEHashUpper("Confirm.fng")) << names[i];
            EXPECT_EQ(script.mOptionHash, FEHashUpper(last ? "Cancel" : "Continue")) << names[i] << " " << s;
        }
        for (u32 o = 0; o < test.mNumOptions; ++o) {
            EXPECT_TRUE(AutoTest::ApplyTestOption(test.mGameMode, test.mOptions[o])) << names[i] << " " << test.mOptions[o].mpcField;
        }
    }
    // No fixture runs for this test, so the options applied in the loop are reset by hand.
    ResetGameOptionsForTests();
}

TEST_F(AutoTestTest, WithoutARunningTestNothingIsInjected) {
    EXPECT_FALSE(tester.mbIsRunning);
    EXPECT_EQ(tester.mpcCommandLineOption, nullptr);
    MakeCurrent(Show("Confirm.fng"), "Cancel");
    EXPECT_EQ(Step(), 0u);
    // Still null although a screen is showing: an idle tester does not even record the screen.
    EXPECT_EQ(tester.mpCurrentScreen, nullptr);
}

TEST_F(AutoTestTest, StartingATestSetsItsOptionsByName) {
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(tester.StartTest("NoSuchTest"));
    EXPECT_TRUE(trace.Contains("AutoTest - WARNING no test named \"NoSuchTest\""));
    EXPECT_FALSE(tester.mbIsRunning);
    ASSERT_TRUE(tester.StartTest("FourPlayerPanicFlip_ThreeRounds"));
    EXPECT_TRUE(tester.mbIsRunning);
    EXPECT_EQ(gWrindleOptions.numLocalPlayers, 4u);
    EXPECT_EQ(gWrindleOptions.playerTypes[3], 7u);
    EXPECT_TRUE(gWrindleOptions.panicFlip);
    EXPECT_EQ(gWrindleOptions.numberOfRounds, 3u);
    EXPECT_TRUE(gWrindleOptions.m_autoTest);
    // The same field was set by the test started above, so it is the game mode that decides which
    // names are accepted.
    EXPECT_FALSE(AutoTest::ApplyTestOption(AutoTest::ePELLMARK, {"panicFlip", 1}));
    EXPECT_TRUE(trace.Contains("AutoTest - WARNING game mode 3 has no option \"panicFlip\""));
}

TEST_F(AutoTestTest, MovesLeftUntilTheWantedButtonThenSelects) {
    ASSERT_TRUE(tester.StartTest("PowerChips_OneRound"));
    cFeBase* confirm = Show("Confirm.fng");
    MakeCurrent(confirm, "Cancel");
    // Taking the option for this screen moves the stage from 0 to 1; the second step on the same
    // screen does not move it again.
    EXPECT_EQ(Step(), kPadLeftBit) << "Continue is wanted first";
    EXPECT_EQ(tester.mDesiredOption, FEHashUpper("Continue"));
    EXPECT_EQ(tester.mScriptStage, 1u);
    EXPECT_EQ(Step(), kPadLeftBit) << "still on Cancel";
    // Step wipes the injected press, so the test moves the current button itself.
    MakeCurrent(confirm, "Continue");
    EXPECT_EQ(Step(), kSelectBit);

    // A screen the test does not expect: it waits, injecting nothing.
    MakeCurrent(Show("Other.fng"), "Cancel");
    // This package has the same two buttons, so only its name hash makes the tester wait. The
    // stage stays at 1, ready for the next expected screen.
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(tester.mDesiredOption, 0u);
    EXPECT_EQ(tester.mScriptStage, 1u);

    confirm = Show("Confirm.fng");
    MakeCurrent(confirm, "Cancel");
    EXPECT_EQ(Step(), kSelectBit) << "Cancel is wanted last";
    EXPECT_EQ(tester.mScriptStage, 2u);

    Show("Other.fng");
    // Stage 2 is past the last script.
    EXPECT_EQ(Step(), 0u);
    EXPECT_FALSE(tester.mbIsRunning) << "every expected screen was seen: the next one ends the test";
    EXPECT_EQ(tester.mCurrentTestScript, nullptr);
}

TEST_F(AutoTestTest, AScreenWithoutACurrentButtonWaits) {
    ASSERT_TRUE(tester.StartTest("PowerChipsOnline_OneRound"));
    Show("Confirm.fng");
    // The wanted option is still looked up, but with no current button to compare it with, neither
    // press is sent.
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(tester.mDesiredOption, FEHashUpper("Cancel"));
    EXPECT_EQ(tester.GetDesiredOptionForScreen(nullptr), 0u);
}

}  // namespace
