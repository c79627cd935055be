/*
 * Takes the program from its command line to a loaded game. Boot installs the hooks that join the
 * libraries to the game, reads the disc to choose the video mode and the SAS arguments, then
 * starts the system, sound and game in a fixed order and returns what it found in a BootReport.
 * The input script has its own path, which Boot does not call: CheckStartSettings loads it and
 * InstallInputScript puts it to use, sharing gInputScript and its loaded flag.
 */
#include "startup/ProgramParts.h"

#include <cstring>
#include <string>
#include <vector>

#include "Games/GameReport.h"
#include "Games/Glimsy/Glimsy.h"
#include "LoadingScreen/cStartScreen.h"
#include "audio/SoundReport.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/mainloop/MainLoop.h"
#include "framework/startup/StartUp.h"
#include "platform/input_script.h"
#include "platform/pad.h"
#include "platform/sc.h"
#include "platform/settings.h"
#include "platform/si.h"
#include "presentation/PresentationManager.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "startup/GameServices.h"
#include "startup/RuntimeInit.h"

namespace Quorvane {

constinit const VidModeInfo s_VideoModeInfos[2] = {
    {640, 512, Screen::eTVSYSTEM_PAL},
    {640, 448, Screen::eTVSYSTEM_NTSC},
};
constinit const char g_ProductCode_EU1[5] = "QX4E";
constinit const char g_ProductCode_EU2[5] = "QX4F";
constinit const char g_ProductCode_US[5] = "QX4G";
constinit const char g_ProductCode_JP[5] = "QX4H";
void* sBigVFSBuffer = nullptr;

namespace {

// The file by which the test disc (written by quorvane-testdisc) is known.
constexpr const char* kTestDiscMarker = "testdisc.txt";

// The remotes of the input script named by the settings; installed only when there is one.
Platform::ScriptedRemoteSource gInputScript;
// Set only after LoadRemoteScript succeeds, so a script that failed to load is never installed.
bool gInputScriptLoaded = false;

}  // namespace

bool InputScriptLoaded() { return gInputScriptLoaded; }

// QX4E and QX4F give 640 x 512 PAL. Every other code, and a null disc, gives 640 x 448 NTSC. The
// result refers to the static table, so it stays valid after the call.
const VidModeInfo& ChooseVideoMode(const DVDDiskID* disc) {
    // The compare stops at four characters because the disc's gameName is a four-byte field with
    // no terminator.
    if (disc != nullptr && (std::strncmp(disc->gameName, g_ProductCode_EU1, 4) == 0 ||
                            std::strncmp(disc->gameName, g_ProductCode_EU2, 4) == 0)) {
        return s_VideoModeInfos[0];
    }
    return s_VideoModeInfos[1];
}

// The disc data option alone changes the location and disc type, while any one of the three inputs
// turns on the big VFS flag. With only archiveOnDisc true, the flag is set and the location keeps
// its default.
SasArguments ChooseSasArguments(bool discDataOption, bool bigVfsOption, bool archiveOnDisc) {
    SasArguments arguments;
    if (discDataOption) {
        arguments.location = Location_Disc;
        arguments.discType = DiscType_DVD;
    }
    if (discDataOption || bigVfsOption || archiveOnDisc) {
        arguments.flags |= SAS_FLAG_BIGVFS;
    }
    return arguments;
}

// Adds a script load failure to the settings' own problems instead of stopping, so the caller gets
// them all in one list. An empty inputScript setting means no script and is not a problem.
std::vector<std::string> CheckStartSettings() {
    std::vector<std::string> problems = Platform::SettingsProblems();
    const std::string& script = Platform::Settings().inputScript;
    if (!script.empty()) {
        Platform::RemoteScript remotes;
        std::string error;
        if (Platform::LoadRemoteScript(script, remotes, error)) {
            gInputScript.Add(remotes);
            gInputScriptLoaded = true;
        } else {
            problems.push_back("QUORVANE_INPUT=" + script + ": " + error);
        }
    }
    return problems;
}

// Must follow CheckStartSettings, which sets the flag; called earlier, or after a failed load, it
// does nothing.
void InstallInputScript() {
    if (gInputScriptLoaded) {
        gInputScript.Install();
    }
}

void InstallGameHooks() {
    // The UI reads the remotes' pointers through the game's pointer service.
    FEngPointerSource pointers;
    pointers.IsPointerOnScreen = [](s32 controller, s32 count) { return Wii::gPointer.IsPointerOnScreen(controller, count); };
    pointers.GetCursorPosition = [](s32 controller, s32* x, s32* y) { Wii::gPointer.GetCursorPosition(controller, x, y); };
    FEngSetPointerSource(pointers);
    KVS::StartUp::SetGameHooks({&Morwel::Runtime_Init, &Morwel::GameServices_PreInit, &Morwel::GameServices_Create,
                                &Morwel::GameServices_Open});
    SAS::ErrorHandler::SetRunTimeHooks(&RunTimeErrorHandler_Begin, &RunTimeErrorHandler_End);
    // The presentation profile manager passes sign-in changes to the GUI's record.
    Presentation::ProfileManager::ms_pSetGUIUserSignInState = &SetGUIUserSignInState;
    // The picture-search kinds register with the picture-search game and play through the sound facade.
    gGlimsyGameHooks.registerPicture = &Glimsy::RegisterPicture;
    gGlimsyGameHooks.unRegisterPicture = &Glimsy::UnRegisterPicture;
    gGlimsyGameHooks.isGameRunning = [] { return Glimsy::Instance(false) != nullptr; };
    gGlimsyGameHooks.registerPlaceholder = &Glimsy::RegisterPlaceholder;
    gGlimsyGameHooks.unRegisterPlaceholder = &Glimsy::UnRegisterPlaceholder;
    gGlimsyGameHooks.playSFX = [](const char* name) { gAudioInterface.PlaySFX(name); };
    // The sound line names the ambience slot the facade plays.
    SetSoundReportAmbienceSlotSource([] { return gAudioInterface.GetAmbienceSlot(); });
    // The games' report counts play in the main loop's logic steps.
    Games::SetLogicStepCounter(&KVS::MainLoop::Logic::FrameNumber);
}

// The order of the steps matters: the hooks go in before the startup calls that use them, and the
// disc is read before the video mode and SAS arguments that depend on it.
BootReport Boot(int argc, char** argv) {
    BootReport report;
    InstallGameHooks();
    Morwel::GameServices_CreateStaticObjects();
    // From here on, an exit request is handed to HoldExitRequest, which keeps it for later.
    Platform::SetSystemExitHook(HoldExitRequest);

    NGCResetButton::Init();
    Morwel::Framework::CommandLine& commandLine = Morwel::Framework::CommandLine::GetSingleton();
    commandLine.Parse(argc, argv);
    // Starts at 1 to leave out the program name: the arguments "game discdata bigvfs" are reported
    // as "discdata bigvfs".
    for (int i = 1; i < argc; ++i) {
        report.options += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    const bool discData = commandLine.FindOption("discdata");
    const bool bigVfs = commandLine.FindOption("bigvfs");

    DVDInit();
    DVDSetAutoFatalMessaging(FALSE);
    const DVDDiskID* disc = DVDGetCurrentDiskID();
    report.videoMode = ChooseVideoMode(disc);
    if (disc != nullptr) {
        // The explicit length of 4 is needed because gameName has no terminator.
        report.gameCode.assign(disc->gameName, 4);
    }
    report.discRoot = Platform::Settings().discRoot;
    report.discProblem = Platform::DvdRootProblem();

    // The lookup gives -1 for a path that is not on the disc. It needs DVDInit to have run, and
    // its result feeds ChooseSasArguments below.
    report.archiveOnDisc = DVDConvertPathToEntrynum(kArchiveOnDisc) != -1;
    report.archiveProblem = Platform::DvdFileProblem(kArchiveOnDisc);
    report.testDisc = DVDConvertPathToEntrynum(kTestDiscMarker) != -1;
    report.sas = ChooseSasArguments(discData, bigVfs, report.archiveOnDisc);
    // The buffer is allocated only when the flag asks for it and none exists yet, so a repeated
    // Boot reuses the first one. Without the flag, a first Boot passes null to SAS_init.
    if ((report.sas.flags & SAS_FLAG_BIGVFS) != 0 && sBigVFSBuffer == nullptr) {
        const Zeph::TagValuePair name(Zeph::kTagAllocationName, "sBigVFSBuffer");
        sBigVFSBuffer = Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(SAS_getbigvfssize()), name);
    }

    OSInit();
    SCInit();
    VIInit();
    // The picture stays black through PreOpen, sound startup and PostOpen, and is shown again just
    // before LoadGame.
    VISetBlack(TRUE);

    // The static modules registered themselves when they were built: the one registration path, by
    // construction (the program's test reports them).
    KVS::StartUp::PreOpen(static_cast<s32>(report.videoMode.screenWidth), static_cast<s32>(report.videoMode.screenHeight),
                          report.videoMode.tvMode, nullptr);
    SAS_init("", report.sas.flags, report.sas.location, report.sas.discType, sBigVFSBuffer);
    PADInit();
    SISetSamplingRate(0);
    // Comes after SAS_init, and after InstallGameHooks has given the error handler its begin and
    // end hooks.
    SAS_geterrorhandler()->Init();
    gStartScreen.Next();
    NGCResetButton::CheckResetStatus();
    KVS::StartUp::PostOpen(static_cast<s32>(report.videoMode.screenWidth), static_cast<s32>(report.videoMode.screenHeight));
    VISetBlack(FALSE);
    KVS::StartUp::LoadGame();
    return report;
}

}  // namespace Quorvane
