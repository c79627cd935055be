#pragma once
// What the world plugins hold of the render managers, for the program's report: the records plugins took
// (counted as they take them), the records held now by live entities' plugins against the records the
// managers have in use (a record a plugin failed to give back shows as a difference), the fades by state
// and the trigger mail sent. Main thread only.
#include "platform/types.h"

enum EWorldPluginRecord : u32 {
    eWORLD_LIGHT = 0,
    eWORLD_MODULATOR = 1,
    eWORLD_BLOOM = 2,
    eWORLD_BLOOM_RAY = 3,
    eWORLD_FOG_MAP = 4,
    eWORLD_RECORDS = 5,
};

struct WorldPluginReport {
    u32 made[eWORLD_RECORDS] = {};        // taken by plugins since start
    u32 held[eWORLD_RECORDS] = {};        // held by plugins of live entities
    u32 inManagers[eWORLD_RECORDS] = {};  // in use in the managers (world lights only)
    u32 effects = 0;                      // effect plugins with a live effect instance
    u32 effectsOn = 0;                    // of those, switched on
    u32 fades = 0;                        // fade plugins of live entities
    u32 fadeStates[6] = {};               // by PluginFade::FadeState, None to Oscillate
    u32 mails[3] = {};                    // trigger mail sent, by ETriggerState (enter, exit, inside)
};

// A plugin took one record of that kind from its manager.
void WorldPluginRecordMade(EWorldPluginRecord record);
WorldPluginReport BuildWorldPluginReport();
void WorldPluginRecordsResetForTests();
