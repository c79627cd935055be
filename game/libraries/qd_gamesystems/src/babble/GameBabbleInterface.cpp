#include "babble/GameBabbleInterface.h"

// A static module, built during static construction like the others, so it registers itself by then.
GameBabbleInterface gGameBabbleInterface;
