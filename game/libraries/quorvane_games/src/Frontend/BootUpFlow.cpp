#include "Frontend/BootUpFlow.h"

#include "framework/core/commandline/CommandLine.h"

bool g_ifSplashMovieIsDone = false;

s32 QuickStartControllerOption() {
    const char* value = nullptr;
    if (!Morwel::Framework::CommandLine::GetSingleton().FindOption("QuickStartController", &value) || value == nullptr) {
        return -1;
    }
    if (value[0] < '0' || value[0] > '3') {
        return -1;
    }
    return value[0] - '0';
}
