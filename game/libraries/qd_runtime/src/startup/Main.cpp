#include "startup/Main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Profile/StorageTasks.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "platform/host_window.h"
#include "platform/nand.h"
#include "platform/screenshots.h"
#include "platform/settings.h"
#include "startup/GameServices.h"
#include "startup/ProgramParts.h"
#include "report/ReportFacts.h"

namespace Quorvane {

void QuorvaneMain(int argc, char** argv, const std::vector<std::string>& optionProblems) {
    std::vector<std::string> problems = CheckStartSettings();
    problems.insert(problems.end(), optionProblems.begin(), optionProblems.end());
    if (!problems.empty()) {
        // One line each, naming what to mend; nothing else runs.
        for (const std::string& problem : problems) {
            std::fprintf(stderr, "quorvane: %s\n", problem.c_str());
        }
        std::exit(2);
    }
    // The window too: one that cannot open stops the program like a setting, before anything starts.
    if (std::string problem; !Platform::WindowStart(problem)) {
        std::fprintf(stderr, "quorvane: %s\n", problem.c_str());
        std::exit(2);
    }
    // The flash folder before anything runs: one the flash cannot use stops the program like a setting.
    if (NANDInit() != NAND_RESULT_OK) {
        std::fprintf(stderr, "quorvane: QUORVANE_NAND=%s: %s\n", Platform::Settings().nandRoot.c_str(),
                     Platform::NandLastStart().problem.c_str());
        std::exit(2);
    }
    const Platform::NandStartReport flash = Platform::NandLastStart();
    std::fprintf(stdout, "quorvane: flash folder \"%s\", home directory %s\n", Platform::Settings().nandRoot.c_str(),
                 flash.homeDir.c_str());
    if (!flash.leftoversRemoved.empty()) {
        std::string removed;
        for (const std::string& path : flash.leftoversRemoved) removed += (removed.empty() ? "" : ", ") + path;
        std::fprintf(stdout, "quorvane: flash: removed the leftover of an interrupted write: %s\n", removed.c_str());
    }
    if (Platform::Settings().fastForward) {
        Platform::FastForwardStart();
    }
    InstallInputScript();
    Platform::ScreenshotsStart();
    // The program saves: the memory-card library is made at the first front-end chapter.
    Presentation::Task_Create::sLibraryEnabled = true;
    BootReport boot = Boot(argc, argv);
    boot.flashLeftoversRemoved = flash.leftoversRemoved;
    if (!boot.discProblem.empty()) {
        std::fprintf(stdout, "quorvane: disc folder \"%s\" %s: starting without game data\n", boot.discRoot.c_str(),
                     boot.discProblem.c_str());
    }
    std::fprintf(stdout, "quorvane: started, main loop running\n");
    std::fflush(stdout);
    const LoopReport loop = RunLoop(Platform::Settings().frameBudget);
    // The output ends with the loop, so that the report and the WAV file tell of the same frames.
    Platform::AudioEnd();
    Platform::WindowStop();
    Platform::FastForwardStop();  // the threads' last sleeps end on the host's clock
    SAS_geterrorhandler()->Shutdown();
    const RunSummary summary = SummariseRun(boot, loop);
    std::fputs(SummaryLines(summary).c_str(), stdout);
    const ReportFacts report = DescribeRunFacts(boot, loop);
    std::fputs(report.Text().c_str(), stdout);
    WriteReportFile(summary, report);
    Morwel::GameServices_DestroyStaticObjects();
    EndProcess(loop.exitRequested ? loop.exitRequest
                                  : Platform::SystemExitRequest{Platform::SystemExit::Shutdown, 0, 0, FALSE, nullptr});
}

void ProgramResetForTests() {
    ForgetExitRequest();
    sBigVFSBuffer = nullptr;
}

}  // namespace Quorvane
