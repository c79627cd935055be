// The program's entry: the host runtime has initialised the data and built the static objects; the
// program's own start-up and loop follow and never return.
#include <cstdio>

#include "options.h"
#include "platform/os.h"
#include "startup/Main.h"

int main(int argc, char** argv) {
    // First thing: a power press during start-up ends the program through its orderly exit.
    Platform::HoldPowerButtonUntilCallback();
    if (Quorvane::Program::WantsHelp(argc, argv)) {
        std::fputs(Quorvane::Program::HelpText().c_str(), stdout);
        return 0;
    }
    Quorvane::QuorvaneMain(argc, argv, Quorvane::Program::OptionProblems(argc, argv));
}
