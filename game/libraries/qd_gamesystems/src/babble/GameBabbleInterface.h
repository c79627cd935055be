#pragma once
// The conversations module lives in game_babble_interface; older includes still reach it here.
#include "game_babble_interface/GameBabbleInterface.h"
