#pragma once
// The game's modules that are built at compile time rather than registering themselves when built: one
// explicit list puts them on the module manager's list at start-up, before the modules initialise.
// Their call order is the manager's (priority, then the module name order), whatever the list's.

// Registers every module of the list; registering again changes nothing.
void RegisterGameModules();
