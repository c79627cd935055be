#pragma once
// The game services: the singletons the game's logic expects before the first logic step, created once
// by the main loop's opening, after the module PreInit and Init broadcasts, in one fixed order. Each
// object is allocated under its tag ("Wyt::GameServicesCreate::...", "Wyt::LevelServicesOpen::...").
// The global services live for the whole run; the level services are created at start-up and closed by
// the game flow when it loads a level. Main thread only.
#include "platform/types.h"

namespace Morwel {

// Handles of the registered packed archives; -1 when not registered.
extern s32 s_DataBIGFile[5];
extern s32 s_MusicBIGFile;
extern s32 s_MoviesBIGFile[3];
// The packed archives start-up registers, in registration order, by disc path, and the handle each got.
u32 GameServices_ArchiveCount();
const char* GameServices_ArchiveName(u32 index);
s32 GameServices_ArchiveHandle(u32 index);

// Before the clocks and messages are set up: the game's stream slot groups.
void GameServices_PreInit();
// Creates the global services once; a second call creates nothing.
void GameServices_Create();
// Registers the nine packed archives with the archive file system, when packed archives are used (the
// global services' creation does it first).
void GameServices_AddArchives();
// Creates the level-services object and the per-level services.
void GameServices_Open();

// The tags of the objects created so far, in creation order (the runtime's static objects excluded).
u32 GameServices_CreatedCount();
const char* GameServices_CreatedTag(u32 index);

// The runtime glue's static objects (the two font data managers and the hint table): built before the
// game starts, and released at the program's end.
void GameServices_CreateStaticObjects();
void GameServices_DestroyStaticObjects();

// Tests only: forgets what GameServices_* made (its memory goes with the heap the test resets), so it
// can run again.
void GameServices_ResetForTests();

}  // namespace Morwel

void WytGameServicesPreInit();
void WytGameServicesCreate();
void WytResourceHandlersInitialise();
void WytLevelServicesOpen();
// Deinitialises and deletes the per-level services (the game flow's level load).
void WytLevelServicesClose();
