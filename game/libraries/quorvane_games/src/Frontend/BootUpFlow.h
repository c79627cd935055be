#pragma once
// Globals of the boot-up flow that other parts read. All false at program start.

// The legal movie has finished (until then the movie player letterboxes movies on a 4:3 television).
extern bool g_ifPassFirstTwoMovie;
// The first background movie has finished or was stopped.
extern bool g_ifSplashMovieIsDone;
