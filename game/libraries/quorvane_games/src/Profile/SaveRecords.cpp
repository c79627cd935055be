#include "Profile/SaveRecords.h"

#include "DPR/AchievementManager.h"
#include "DPR/SettingsManager.h"
#include "DPR/StatsManager.h"
#include "DPR/ThemeManager.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Jukebox/Jukebox.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/PlayerProfileSaveData.h"

void RegisterSaveRecords() {
    gSaveDataList = nullptr;
    // Each record is linked at the head, so the tail of the profile data comes first here.
    gSignInFlowSaveData.AddToList();
    gHighscoresSave.AddToList();
    gAchievementManager.mGlobalSaveData.AddToList();
    gAchievementManager_SaveData.AddToList();
    gStatsManager_SaveData.AddToList();
    gTutorial_SaveData.AddToList();
    gcKRPCustomiseManager_SaveData.AddToList();
    gSettingsManager_SaveData.AddToList();
    gSettingsManager.mGlobalSaveData.AddToList();
    gThemeManager_SaveData.AddToList();
    gPlayerProfile_SaveData.AddToList();
    QuorvaneMusic::Jukebox::ms_JukeboxSavedata.AddToList();
    // A player built before (the jukebox ran already) keeps its place at the head.
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt(); player != nullptr) {
        player->AddToList();
    }
}
