#pragma once
// The game services: the singletons the game's logic expects before the first logic step, created once
// by the main loop's opening, after the module PreInit and Init broadcasts, in one fixed order.
namespace Morwel {

// Before the clocks and messages are set up.
void GameServices_PreInit();
// Creates the global services once; a second call creates nothing.
void GameServices_Create();
// Creates the per-level services.
void GameServices_Open();

// Tests only: forgets what GameServices_Create made (its memory goes with the heap the test resets), so
// it can run again.
void GameServices_ResetForTests();

}  // namespace Morwel
