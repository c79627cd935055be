#include "startup/ProgramParts.h"

#include <chrono>

#include "NGC/Scene.h"
#include "Profile/SaveLog.h"
#include "QuorvaneGames.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/mainloop/MainLoop.h"
#include "input/InputManager.h"
#include "platform/fast_forward.h"
#include "platform/host_window.h"
#include "platform/screenshots.h"
#include "platform/wpad.h"

namespace Quorvane {

namespace {

// The passes of the running loop, for what the save log records.
u32 sPassesSoFar = 0;
// At most ten seconds of passes for a save still writing when the run is asked to end.
constexpr u32 kSaveWaitPasses = 600;

}  // namespace

void TallyInput(InputTally& tally) {
    for (u32 pad = 0; pad < 4; ++pad) {
        for (u32 input = 0; input < eQuorvaneInputMax; ++input) {
            const sQuorvaneGameButton& button = InputManager::mQuorvaneStruct[pad].aButtons[input];
            tally.pressed[pad][input] += button.Pressed() ? 1 : 0;
            tally.released[pad][input] += button.Released() ? 1 : 0;
        }
    }
}

LoopReport RunLoop(u32 budget) {
    LoopReport report;
    // A person at the window drives the remotes as a script does: the report tallies both.
    report.scriptedInput = InputScriptLoaded() || Platform::WindowOpen();
    report.fastForward = Platform::FastForwardRunning();
    report.digest = kDigestStart;
    sPassesSoFar = 0;
    SaveLog::gCurrentPass = [] { return sPassesSoFar; };
    const auto started = std::chrono::steady_clock::now();
    const u32 firstRetrace = VIGetRetraceCount();
    for (;;) {
        Platform::PumpRemoteInput();
        const u32 stepsBefore = KVS::MainLoop::Logic::FrameNumber();
        KVS::MainLoop::Poll();
        const s32 shellState = static_cast<s32>(gQuorvaneGames.m_GameState);
        if (report.shellStates.empty() || report.shellStates.back() != shellState) {
            report.shellStates.push_back(shellState);
        }
        if (report.scriptedInput && KVS::MainLoop::Logic::FrameNumber() != stepsBefore) {
            TallyInput(report.input);
        }
        // In place of the console's short busy wait: one pass per television retrace, or in fast-forward
        // one retrace interval of the virtual clock with all the work of the pass done.
        if (report.fastForward) {
            Platform::FastForwardPass();
        } else if (VIGetRetraceCount() - firstRetrace <= report.passes) {
            // Only a pass ahead of the retraces waits: one whose frame already waited for one (the
            // previous frame's display copy), or that ran long, does not add another, so the loop keeps
            // one pass per retrace as the console's loop kept up with the display.
            VIWaitForRetrace();
        }
        NGCResetButton::CheckResetStatus();
        ++report.passes;
        sPassesSoFar = report.passes;
        Platform::ScreenshotsEndPass(report.passes);
        Platform::WindowEndPass();
        report.digest = FoldPass(report.digest);
        if (TakeExitRequest(report.exitRequest)) {
            report.exitRequested = true;
            break;
        }
        if (budget != 0 && report.passes >= budget) {
            report.budgetReached = true;
            break;
        }
    }
    report.retraces = VIGetRetraceCount() - firstRetrace;
    // The end waits, as the console's power button did, while a save writes (its reset hold is set).
    while (NGCResetButton::ms_bInhibitReset.load() && report.saveWaitPasses < kSaveWaitPasses) {
        Platform::PumpRemoteInput();
        KVS::MainLoop::Poll();
        if (report.fastForward) {
            Platform::FastForwardPass();
        } else {
            VIWaitForRetrace();
        }
        Platform::WindowEndPass();
        ++report.saveWaitPasses;
    }
    report.saveWaitBoundHit = NGCResetButton::ms_bInhibitReset.load();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.logicSteps = KVS::MainLoop::Logic::FrameNumber();
    report.submittedFrames = Scene::GetID();
    report.shownFrames = Scene::scenes_finished.load();
    report.gpuDrawDones = Platform::GxDrawDoneCount();
    report.gpuDisplayLists = Platform::GxDisplayListCount();
    return report;
}

}  // namespace Quorvane
