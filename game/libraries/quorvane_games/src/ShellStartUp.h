#pragma once
// The shell's global objects are put in their start state by three start-up steps, run in this order
// before the module manager initialises its modules, and taken down again in the reverse order. The
// order is part of the saved data: the hint indexes (0 to 3, then 4, then 5 to 25) key the played
// counts. Records whose construction fills in the players see none, because the players are taken
// down before the records are built again. Modules among these objects stay on the module manager's
// registration list throughout. Main thread only.

// The four-board connect game's hints come last: the settings flow and its working records first.
void QuorvaneShell_FirstStartUp();
// The mascot's hub idle table, the hint manager and queue, the tutorial idle table, the sign-in, tutorial and high-score save records, the
// set-up flow, the how-to-play hint and the players.
void QuorvaneShell_SecondStartUp();
// The option records, the leaderboard listener, the end-of-game flow, the screen holder, the trophy
// flow, then the reaction-toy and block-tower games' hints.
void QuorvaneShell_ThirdStartUp();
// Every step undone in reverse, the in-game watch ended; the hint counter starts again at 0.
void QuorvaneShell_TearDown();
bool QuorvaneShell_IsBuilt();
