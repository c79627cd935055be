#pragma once
// The front end's movie table: the movie names and their default playback arguments, handed to the
// movie controller at start-up. The rows live for the whole run (the controller points into them).
#include <vector>

#include "modules/MoviePlayer/MoviePlayerController.h"

namespace FE {

extern std::vector<Morwel::FMV::SFMVideoToArgsMap> PlayInfoMap;

// Appends the 20 rows of the table.
void FMVDataInit();
// Empties the table.
void FMVDataDeInit();

}  // namespace FE
