/*
 * Defines the avatar module, constant-initialised before dynamic initialisers run.
 */
#include "DPR/AvatarManager.h"

constinit AvatarManager gAvatarManager;
