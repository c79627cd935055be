#pragma once
// The runtime initialisation, run first by the framework's second start-up half: the scratch buffer,
// the graph system, the maths tables, the input manager, the locale, the animation runtime and the
// movie controller with the front end's movie table. Main thread, once.
namespace Morwel {

void Runtime_Init();
// Tests only, before the heap is reset: releases the locale and forgets the rest of what Runtime_Init
// made (its memory goes with the heap).
void Runtime_ResetForTests();

}  // namespace Morwel

// The disc-error handler's run-time hooks: what freezing and unfreezing the game means beyond the
// thread (rumble, simulation, platform pause, movie). Called on the disc-error thread while the main
// thread is frozen.
void RunTimeErrorHandler_Begin();
void RunTimeErrorHandler_End();
