#pragma once
// The framework's start-up, in two halves around the start of the streamed-asset system:
//  - PreOpen: the sub-heap table, the developer command parser, the clocks, the heap manager, the
//    screen, and the render framework's application set-up (which sorts the modules and broadcasts
//    PreInit).
//  - PostOpen: the runtime initialisation, the display-rate limit (one frame every two television
//    refreshes) and the main loop's opening (module Init broadcast, then the game services).
// Main thread, once each, in this order.
#include "platform/types.h"

namespace KVS::StartUp {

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
