#pragma once
// What the program's own files share: the boot (Boot.cpp), the loop (MainLoop.cpp), the run digest
// (RunDigest.cpp), the system's exit requests (ExitRequests.cpp) and the report (RunReport.cpp).
#include <string>

#include "platform/os.h"
#include "platform/types.h"
#include "startup/Main.h"
#include "startup/RunSummary.h"

namespace Quorvane {

// The packed archive whose presence on the disc turns the packed archives on.
inline constexpr const char* kArchiveOnDisc = "Frontend_Data/data.big";
// FNV-1a over what each pass left behind, in order (FoldPass): two runs with the same digest went
// through the same states on every pass. This is its offset basis, the digest before any pass.
inline constexpr u64 kDigestStart = 0xCBF29CE484222325ull;

// Whether the settings named an input script and it loaded (CheckStartSettings).
bool InputScriptLoaded();

// The system's exit requests (power button, reset, menu) end the loop instead of the process, so that
// the program can report before it ends: the boot installs HoldExitRequest as the platform's hook, the
// loop takes the first request held, and the program ends the way it asks.
bool HoldExitRequest(const Platform::SystemExitRequest& request);
bool TakeExitRequest(Platform::SystemExitRequest& request);
const char* ExitName(Platform::SystemExit kind);
// Ends the process the way the request asks (flushing output, skipping static destructors while other
// threads still run).
[[noreturn]] void EndProcess(const Platform::SystemExitRequest& request);
void ForgetExitRequest();

// Adds the party-game record's presses and releases of this logic step to the tally.
void TallyInput(InputTally& tally);

// The run's summary facts, and the file of every fact of the report QUORVANE_REPORT_FILE names (one that cannot be written
// is named in one line and the run's end goes on).
RunSummary SummariseRun(const BootReport& boot, const LoopReport& loop);
void WriteReportFile(const RunSummary& summary, const ReportFacts& report);

}  // namespace Quorvane
