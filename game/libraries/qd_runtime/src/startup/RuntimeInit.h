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
