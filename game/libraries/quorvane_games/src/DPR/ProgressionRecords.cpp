// The progression managers' records, defined in one place so that they join the save list in the
// profile data's order: the statistics before the settings, the settings before the console's settings
// (a record joins at the head, so the one built last is stored first).
#include "DPR/SettingsManager.h"
#include "DPR/StatsManager.h"

SaveDataArray<StatsManager_SaveData> gStatsManager_SaveData;
StatsManager gStatsManager;
SaveDataArray<SettingsManager_SaveData> gSettingsManager_SaveData;
SettingsManager gSettingsManager;
