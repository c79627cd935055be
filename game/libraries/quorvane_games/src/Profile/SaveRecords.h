#pragma once
// The one registration list of the save records. Walked at start-up, before the modules initialise, it
// links every record of the game into the save list, so the profile data holds them in one fixed order:
// the jukebox's record, the player profiles, themes, console settings, settings, mascot outfits,
// tutorials, statistics, achievements, the console's achievements, the high scores and the sign-in
// record last. The music player joins at the head when the jukebox builds it. Main thread only.

// Empties the save list and links every record in the list's order; the music player, once built, stays
// first. Safe to call again (tests rebuild the list).
void RegisterSaveRecords();
