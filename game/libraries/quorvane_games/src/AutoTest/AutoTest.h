#pragma once
// Steers the front end without a player: for each screen a test expects, the highlighted button is
// moved left until the wanted one is current and then selected, through the input manager's injected
// pad events for controller 0. A test is started by the command-line option "autotest" naming one of
// the definitions; its option values are written into the game's option record by field name. Main
// thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class cFeBase;
class QuorvaneGameOptions;

namespace AutoTest {

// The earlier-edition games the tests drive.
enum eGameMode : u32 {
    eWRINDLE = 0,
    eLINTU = 1,
    eDOVETTA = 2,
    ePELLMARK = 3,
    ePELLMARKSLIDERS = 4,
};

// One option value of a test, set on the named field of the game's option record.
struct AutoTestOption {
    const char* mpcField;
    u32 mValue;
};

// A screen the test expects and the button to choose on it; the hashes are filled in at Init.
struct FeScreenScript {
    const char* mpcScreenName;
    const char* mpcOptionName;
    u32 mScreenHash;
    u32 mOptionHash;
};

struct AutoTestDef {
    eGameMode mGameMode;
    const AutoTestOption* mOptions;
    const char* mpcName;
    u32 mNumOptions;
    FeScreenScript* mpScreenScripts;
    u32 mNumScreenScripts;
};

constexpr u32 knNumTestOptions = 10;
extern AutoTestDef AllTestOptions[knNumTestOptions];

// The option record a game mode's options go to; null for a mode outside the list.
QuorvaneGameOptions* OptionRecordOfMode(eGameMode mode);
// Sets the named field of the mode's record (a flag takes value != 0); false, with a trace, for a field
// the record does not have.
bool ApplyTestOption(eGameMode mode, const AutoTestOption& option);

class AutoTest final : public iModule {
public:
    const char* GetpModuleName() const override { return "AutoTestModule"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;

    // The upper-case UI hashes of every test's screen scripts, for the tests that have none yet.
    static void GenerateHashes();
    // Starts the named test: its options are written into its game's option record, which is marked as
    // driven by the tester. False, with a trace, for an unknown name or an option the record lacks.
    bool StartTest(const char* name);
    void EndTest();
    // The button to choose on the screen when it is the test's next expected screen (the test moves on
    // to the script after it); 0 otherwise.
    u32 GetDesiredOptionForScreen(cFeBase* screen);

    AutoTestDef* mCurrentTestScript = nullptr;
    cFeBase* mpCurrentScreen = nullptr;
    u32 mDesiredOption = 0;
    u32 mScriptStage = 0;
    const char* mpcCommandLineOption = nullptr;
    bool mbIsRunning = false;
};

}  // namespace AutoTest

extern AutoTest::AutoTest gAutoTest;
