// The program's entry: the host runtime has initialised the data and built the static objects; the
// program's own start-up and loop follow and never return.
#include "platform/os.h"
#include "startup/Main.h"

int main(int argc, char** argv) {
    // First thing: a power press during start-up ends the program through its orderly exit.
    Platform::HoldPowerButtonUntilCallback();
    Quorvane::QuorvaneMain(argc, argv);
}
