// The program's entry: the host runtime has initialised the data and built the static objects; the
// program's own start-up and loop follow and never return.
#include "startup/Main.h"

int main(int argc, char** argv) { Quorvane::QuorvaneMain(argc, argv); }
