#pragma once
// Globals and developer switches of the boot-up flow that other parts read.
// g_ifPassFirstTwoMovie (the legal movie has finished) belongs to the movie player that reads it.
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/types.h"

// The first background movie has finished or was stopped. False at program start.
extern bool g_ifSplashMovieIsDone;

// The controller named by the "QuickStartController" option: the first character of its value as a
// digit, 0 to 3. -1 when the option is absent, carries no value or does not start with such a digit; the
// flow then treats the quick start as not asked for.
s32 QuickStartControllerOption();
