#pragma once
// "HybridScriptWanderMusicActions": the older content's script entity for wandering music. It has no
// script of its own in this program: it registers, steps and ends as every script entity does.
#include "hybrids/scripts/HybridScriptBase.h"

class cHybridScriptWanderMusicActions : public cHybridScriptBase {
public:
    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridScriptWanderMusicActionsInfo;
