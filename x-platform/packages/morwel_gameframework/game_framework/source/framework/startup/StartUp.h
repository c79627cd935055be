#pragma once
// The framework's start-up, in two halves around the start of the streamed-asset system:
//  - PreOpen: the sub-heap table, the developer command parser, the clocks, the heap manager, the
//    screen, and the render framework's application set-up (which sorts the modules and broadcasts
//    PreInit).
//  - PostOpen: the runtime initialisation, the display-rate limit (one frame every two television
//    refreshes) and the main loop's opening (module Init broadcast, then the game services).
// Main thread, once each, in this order.
// The framework reaches the game only through the hooks the program installs before PreOpen; PreOpen
// itself installs the framework's own hooks into the libraries below it (the clocks' model preparation,
// streaming step and display rate, the render framework's frame while modules initialise).
#include "platform/types.h"

namespace KVS::StartUp {

// The game's part of start-up; each hook left null does nothing.
struct GameHooks {
    void (*runtimeInit)() = nullptr;      // PostOpen, first: the game's runtime set-up
    void (*servicesPreInit)() = nullptr;  // the main loop's opening, first: the game's stream slot groups
    void (*servicesCreate)() = nullptr;   // after the module Init broadcast: the game services
    void (*servicesOpen)() = nullptr;     // then the level services
};
void SetGameHooks(const GameHooks& hooks);
const GameHooks& GetGameHooks();
// The framework's own hooks into the libraries below it; PreOpen does this first.
void InstallFrameworkHooks();

// tvMode is a Screen::eTvSystemType; `reserved` is not read. Always 0.
s32 PreOpen(s32 width, s32 height, s32 tvMode, void* reserved);
// Always true.
bool PostOpen(s32 width, s32 height);
// The game database is loaded elsewhere: does nothing and answers false.
bool LoadGame();
// Queues the language's string-table stream ("global/localised/<language>.str") into the global slot
// group's first slot; false (with a diagnostic) when the group, its slot or the language is unusable.
bool LoadGameLocalised(const char* language);

}  // namespace KVS::StartUp
