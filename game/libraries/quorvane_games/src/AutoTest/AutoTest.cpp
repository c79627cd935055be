/*
 * Runs scripted passes through the front end. The tables hold, for each test, the option values to
 * write and the confirmations to answer; Init hashes the screen and button names and starts the
 * test named on the command line. StartTest writes the values and resets the progress. SimUpdate
 * then watches for a change of screen, asks GetDesiredOptionForScreen for the button to choose and
 * injects a pad press towards it. mScriptStage counts the scripts used up. A hash of 0 stands for
 * a script not hashed yet and for no button wanted.
 */
#include "AutoTest/AutoTest.h"

#include <cstring>

#include "modules/CLI/CLICallBackArg.h"
#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GUIScreen.h"
#include "QuorvaneGameOptions.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"

AutoTest::AutoTest gAutoTest;

namespace AutoTest {

namespace {

// [Fields] Option values reach the records through named fields, never byte offsets, so the tests hold
// whatever the records' layout.
template <typename Record>
struct Field {
    const char* name;
    // A plain function pointer: the lambdas below capture nothing, so they convert to it and the
    // tables can stay constexpr. A setter for a flag turns any non-zero value into true.
    void (*set)(Record& record, u32 value);
};

constexpr Field<QuorvaneGameOptions> kCommonFields[] = {
    {"playerType0", [](QuorvaneGameOptions& r, u32 v) { r.playerTypes[0] = v; }},
    {"playerType1", [](QuorvaneGameOptions& r, u32 v) { r.playerTypes[1] = v; }},
    {"playerType2", [](QuorvaneGameOptions& r, u32 v) { r.playerTypes[2] = v; }},
    {"playerType3", [](QuorvaneGameOptions& r, u32 v) { r.playerTypes[3] = v; }},
    {"numLocalPlayers", [](QuorvaneGameOptions& r, u32 v) { r.numLocalPlayers = v; }},
    {"numAiPlayers", [](QuorvaneGameOptions& r, u32 v) { r.numAiPlayers = v; }},
    {"online", [](QuorvaneGameOptions& r, u32 v) { r.online = v != 0; }},
};

constexpr Field<WrindleOptions> kWrindleFields[] = {
    {"portalCubes", [](WrindleOptions& r, u32 v) { r.portalCubes = v != 0; }},
    {"panicFlip", [](WrindleOptions& r, u32 v) { r.panicFlip = v != 0; }},
    {"numberOfRounds", [](WrindleOptions& r, u32 v) { r.numberOfRounds = v; }},
};

constexpr Field<LintuOptions> kLintuFields[] = {
    {"rounds", [](LintuOptions& r, u32 v) { r.rounds = v; }},
    {"randomColumnDrop", [](LintuOptions& r, u32 v) { r.randomColumnDrop = v != 0; }},
    {"pchipScoreLimit", [](LintuOptions& r, u32 v) { r.pchipScoreLimit = v; }},
};

constexpr Field<DovettaOptions> kDovettaFields[] = {
    {"dovettaSpeed", [](DovettaOptions& r, u32 v) { r.dovettaSpeed = v != 0; }},
    {"wildDice", [](DovettaOptions& r, u32 v) { r.wildDice = v != 0; }},
};

constexpr Field<PellmarkSlidersOptions> kPellmarkSlidersFields[] = {
    {"board", [](PellmarkSlidersOptions& r, u32 v) { r.board = v; }},
};

// N comes from the table's type, so a table can grow without a count to keep in step. Names are
// compared exactly, case included, and the first match ends the search.
template <typename Record, std::size_t N>
bool SetField(Record& record, const Field<Record> (&fields)[N], const AutoTestOption& option) {
    for (const Field<Record>& field : fields) {
        if (std::strcmp(field.name, option.mpcField) == 0) {
            field.set(record, option.mValue);
            return true;
        }
    }
    return false;
}

bool SetGameField(eGameMode mode, const AutoTestOption& option) {
    switch (mode) {
        case eWRINDLE:
            return SetField(gWrindleOptions, kWrindleFields, option);
        case eLINTU:
            return SetField(gLintuOptions, kLintuFields, option);
        case eDOVETTA:
            return SetField(gDovettaOptions, kDovettaFields, option);
        case ePELLMARKSLIDERS:
            return SetField(gPellmarkSlidersOptions, kPellmarkSlidersFields, option);
        // This mode has no table of its own; only the common fields can be set for it.
        case ePELLMARK:
            break;
    }
    return false;
}

// [Definitions] Seats hold 4 + the controller for a local player.
constexpr AutoTestOption kTwoPlayerPortalCubes[] = {
    {"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"portalCubes", 1}, {"numberOfRounds", 1}};
constexpr AutoTestOption kFourPlayerPanicFlip[] = {{"playerType0", 4}, {"playerType1", 5}, {"playerType2", 6},
                                                   {"playerType3", 7}, {"numLocalPlayers", 4}, {"panicFlip", 1},
                                                   {"numberOfRounds", 3}};
constexpr AutoTestOption kPowerChipsThree[] = {{"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"rounds", 3}};
constexpr AutoTestOption kPowerChipsOne[] = {{"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"rounds", 1}};
constexpr AutoTestOption kPowerChipsOnline[] = {
    {"playerType0", 4}, {"playerType1", 0}, {"numLocalPlayers", 1}, {"online", 1}, {"rounds", 1}};
constexpr AutoTestOption kLintuStandard[] = {
    {"playerType0", 4}, {"playerType1", 1}, {"numLocalPlayers", 1}, {"numAiPlayers", 1}, {"rounds", 1}};
constexpr AutoTestOption kDovettaStandard[] = {
    {"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"dovettaSpeed", 0}};
constexpr AutoTestOption kDovettaSpeed[] = {{"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"dovettaSpeed", 1}};
constexpr AutoTestOption kPellmarkFour[] = {
    {"playerType0", 4}, {"playerType1", 5}, {"playerType2", 6}, {"playerType3", 7}, {"numLocalPlayers", 4}};
// board is written although it is 0: a field that a test does not name keeps whatever the record
// held before.
constexpr AutoTestOption kSlidersTwo[] = {{"playerType0", 4}, {"playerType1", 5}, {"numLocalPlayers", 2}, {"board", 0}};

// One confirmation per round still to play is continued, the last is cancelled. Tests share these
// scripts; their hashes are made once.
FeScreenScript sContinueContinueCancel[] = {
    {"Confirm.fng", "Continue", 0, 0}, {"Confirm.fng", "Continue", 0, 0}, {"Confirm.fng", "Cancel", 0, 0}};
// Not const, because GenerateHashes writes into the entries. The length is repeated by hand in
// AllTestOptions, here 2.
FeScreenScript sContinueCancel[] = {{"Confirm.fng", "Continue", 0, 0}, {"Confirm.fng", "Cancel", 0, 0}};
FeScreenScript sCancel[] = {{"Confirm.fng", "Cancel", 0, 0}};

// A definition keeps only a pointer to its option list, so the length is taken while the array
// type still carries it: kDovettaSpeed gives 4.
template <std::size_t N>
constexpr u32 Count(const AutoTestOption (&)[N]) {
    return static_cast<u32>(N);
}

}  // namespace

// Must hold exactly knNumTestOptions entries: a shorter list would leave entries with a null name,
// which StartTest would hand to strcmp.
constinit AutoTestDef AllTestOptions[knNumTestOptions] = {
    {eWRINDLE, kTwoPlayerPortalCubes, "TwoPlayerPortalCubes_OneRound", Count(kTwoPlayerPortalCubes), sContinueCancel, 2},
    {eWRINDLE, kFourPlayerPanicFlip, "FourPlayerPanicFlip_ThreeRounds", Count(kFourPlayerPanicFlip),
     sContinueContinueCancel, 3},
    {eLINTU, kPowerChipsThree, "PowerChips_ThreeRounds", Count(kPowerChipsThree), sContinueContinueCancel, 3},
    {eLINTU, kPowerChipsOne, "PowerChips_OneRound", Count(kPowerChipsOne), sContinueCancel, 2},
    {eLINTU, kPowerChipsOnline, "PowerChipsOnline_OneRound", Count(kPowerChipsOnline), sCancel, 1},
    {eLINTU, kLintuStandard, "LintuStandard_OneRound", Count(kLintuStandard), sContinueCancel, 2},
    {eDOVETTA, kDovettaStandard, "DovettaStd_OneRound", Count(kDovettaStandard), sContinueCancel, 2},
    {eDOVETTA, kDovettaSpeed, "DovettaSpd_OneRound", Count(kDovettaSpeed), sContinueCancel, 2},
    {ePELLMARK, kPellmarkFour, "Pellmark4Player_OneRound", Count(kPellmarkFour), sContinueCancel, 2},
    {ePELLMARKSLIDERS, kSlidersTwo, "Standard2Players_OneRound", Count(kSlidersTwo), sContinueCancel, 2},
};

QuorvaneGameOptions* OptionRecordOfMode(eGameMode mode) {
    switch (mode) {
        case eWRINDLE:
            return &gWrindleOptions;
        case eLINTU:
            return &gLintuOptions;
        case eDOVETTA:
            return &gDovettaOptions;
        case ePELLMARK:
            return &gPellmarkOptions;
        case ePELLMARKSLIDERS:
            return &gPellmarkSlidersOptions;
    }
    return nullptr;
}

bool ApplyTestOption(eGameMode mode, const AutoTestOption& option) {
    QuorvaneGameOptions* record = OptionRecordOfMode(mode);
    // The null checks come first because SetField passes the name to strcmp. The common table is
    // tried before the game's own, so it wins if both list a name.
    if (record != nullptr && option.mpcField != nullptr &&
        (SetField(*record, kCommonFields, option) || SetGameField(mode, option))) {
        return true;
    }
    PlatformTrace("AutoTest - WARNING game mode %u has no option \"%s\"\n", static_cast<u32>(mode),
                  option.mpcField != nullptr ? option.mpcField : "");
    return false;
}

int AutoTest::Init() {
    mCurrentTestScript = nullptr;
    mpCurrentScreen = nullptr;
    mDesiredOption = 0;
    // Needed before the first SimUpdate, which would take a zero option hash for no button wanted.
    GenerateHashes();
    mbIsRunning = false;
    mpcCommandLineOption = nullptr;
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    if (commandLine != nullptr && commandLine->FindOption("autotest", &mpcCommandLineOption) &&
        mpcCommandLineOption != nullptr) {
        StartTest(mpcCommandLineOption);
    }
    return MODULE_DONE;
}

void AutoTest::GenerateHashes() {
    for (AutoTestDef& test : AllTestOptions) {
        // Tests share script arrays, seven of them sContinueCancel, and the loop below fills a
        // whole array in one go, so a hash in entry 0 shows that the array is finished. The count
        // is tested first because entry 0 need not exist.
        if (test.mNumScreenScripts == 0 || test.mpScreenScripts[0].mOptionHash != 0) {
            continue;
        }
        for (u32 i = 0; i < test.mNumScreenScripts; ++i) {
            FeScreenScript& script = test.mpScreenScripts[i];
            script.mOptionHash = FEHashUpper(script.mpcOptionName);
            script.mScreenHash = FEHashUpper(script.mpcScreenName);
        }
    }
}

bool AutoTest::StartTest(const char* name) {
    for (AutoTestDef& test : AllTestOptions) {
        if (std::strcmp(test.mpcName, name) != 0) {
            continue;
        }
        // Values already written stay in the record when a later one is refused; m_autoTest is
        // then not set, and a test already running carries on.
        for (u32 i = 0; i < test.mNumOptions; ++i) {
            if (!ApplyTestOption(test.mGameMode, test.mOptions[i])) {
                return false;
            }
        }
        // Not null here: for a mode outside the list the first option would already have been
        // refused.
        OptionRecordOfMode(test.mGameMode)->m_autoTest = true;
        // Must come before the assignments below, because it clears the script pointer and the
        // running flag as well as putting the stage back to 0.
        EndTest();
        mCurrentTestScript = &test;
        mbIsRunning = true;
        return true;
    }
    PlatformTrace("AutoTest - WARNING no test named \"%s\"\n", name);
    return false;
}

void AutoTest::EndTest() {
    mbIsRunning = false;
    mCurrentTestScript = nullptr;
    mScriptStage = 0;
    mpCurrentScreen = nullptr;
}

// A screen other than the expected one gives 0 and leaves the stage alone, so a test can pass
// through screens its script does not list. A match uses the script up, so a second call for the
// same screen is judged against the next entry.
u32 AutoTest::GetDesiredOptionForScreen(cFeBase* screen) {
    if (screen == nullptr || mCurrentTestScript == nullptr || mScriptStage >= mCurrentTestScript->mNumScreenScripts ||
        screen->GetPackage() == nullptr) {
        return 0;
    }
    const FeScreenScript& next = mCurrentTestScript->mpScreenScripts[mScriptStage];
    if (screen->GetPackage()->GetNameHash() != next.mScreenHash) {
        return 0;
    }
    // next refers into the script table, so it still names the used entry after the stage moves
    // on.
    ++mScriptStage;
    return next.mOptionHash;
}

int AutoTest::SimUpdate(const cTime&) {
    if (!mbIsRunning || mCurrentTestScript == nullptr) {
        return MODULE_DONE;
    }
    cFeBase* screen = GetCurrentGUIScreen()->m_Package;
    // The question is asked only when the screen changes, as each match advances the stage. With
    // sCancel, the confirmation moves the stage from 0 to 1; the next change finds 1 >= 1 and ends
    // the test.
    if (screen != mpCurrentScreen) {
        if (mScriptStage >= mCurrentTestScript->mNumScreenScripts) {
            EndTest();
            return MODULE_DONE;
        }
        mpCurrentScreen = screen;
        mDesiredOption = GetDesiredOptionForScreen(screen);
    }
    const FEObject* current = screen != nullptr && screen->GetPackage() != nullptr ? screen->GetPackage()->GetCurrentButton()
                                                                                   : nullptr;
    if (mDesiredOption != 0 && current != nullptr) {
        // One press goes out per update. The wanted hash is kept until the screen changes, so
        // Select is repeated while the screen stays up with that button current.
        const CCLICallBackArg event(current->NameHash == mDesiredOption ? "Select" : "PadLeft");
        InputManager::CLI_ButtonPressEvent(0, 1, &event);
    }
    return MODULE_DONE;
}

}  // namespace AutoTest
