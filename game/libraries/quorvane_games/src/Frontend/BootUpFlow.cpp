#include "Frontend/BootUpFlow.h"

bool g_ifPassFirstTwoMovie = false;
bool g_ifSplashMovieIsDone = false;
