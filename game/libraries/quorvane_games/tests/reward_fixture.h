#pragma once
// Newly unlocked rewards on the real achievement records: seats signed in on profiles, an achievement
// unlocked for a seat (it waits as the seat's new reward), mascot parts fed to the wardrobe in lock
// groups, and the reward screen's package written by the screen package writer (its page cycle:
// told the next page, it asks for the page's data, then for the prompt; told "CONTINUE", it answers
// "CONTINUE").
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DPR/AchievementManager.h"
#include "DPR/TrophyManager.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/ISaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "testing/hud_package_writer.h"
#include "testing/krp_theme_writer.h"
#include "testing/screen_package_writer.h"

namespace RewardFixture {

// Every profile's achievements locked, no pending reward, trophies and wardrobe as built, no player.
inline void Reset() {
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        gAchievementManager_SaveData[profile].SetDefaults();
    }
    gAchievementManager = AchievementManager();
    gTrophyManager = TrophyManager();
    gQuorvaneProfileManager.Reset();
    ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
    gKRPCustomiseManager.~cKRPCustomiseManager();
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
    FE::gUnlockRewardFlow = FE::UnlockRewardFlow();
}

// Male parts (type, lock group) of one theme.
inline bool FeedParts(const std::vector<std::pair<u8, u16>>& parts) {
    Testing::KrpThemeWriter theme("Knight", Testing::KrpThemeWriter::kMale);
    u32 n = 0;
    for (const auto& [type, group] : parts) {
        theme.Part({type, Testing::KrpThemeWriter::kMale | Testing::KrpThemeWriter::kHasLockGroup,
                    Testing::KrpThemeWriter::ModelHash("part" + std::to_string(n++)), 1, 0, group});
    }
    std::vector<u8> record = theme.Build();
    return gKRPThemeAssetHandler.Init(record.data(), static_cast<u32>(record.size()), nullptr);
}

// The achievement waits as the seat's newly unlocked reward (the seat must have a profile record).
inline void Unlock(s32 seat, AchievementManager::eAchievementId id) { gAchievementManager.UnlockAchievement(id, seat); }

// Achievement 9 carries trophy 3 and lock group 22; achievement 2 trophy 0 and group 13; 1 group 12.
constexpr auto kTrophyAndGroup22 = static_cast<AchievementManager::eAchievementId>(9);
constexpr auto kTrophyAndGroup13 = static_cast<AchievementManager::eAchievementId>(2);
constexpr auto kGroup12 = static_cast<AchievementManager::eAchievementId>(1);

// "Reward.fng": player panel, title, texts, the trophy's model on "RewardModel.fng", the two part pictures
// on "RewardPart.fng", the prompt on
// "SmallPrompt.fng"; with its sub-packages.
inline std::vector<std::pair<const char*, std::vector<u8>>> Packages() {
    using Testing::ScreenPackageWriter;
    ScreenPackageWriter part("RewardPart");
    part.Object(ScreenPackageWriter::kImage, "IMAGE");
    ScreenPackageWriter model("RewardModel");
    model.Object(FE_Model, "MODEL");
    ScreenPackageWriter reward("Reward");
    reward.Instance(cFeUnlockReward::kPlayer, "ScoresPlayer.fng");
    reward.Instance(ScreenPackageWriter::HashUpper("TITLE"), "Cloud_Header.fng");
    for (u32 text : {0x017D8EA6u, 0xEA0B540Cu, 0x8E21919Au, 0xB4AABE00u}) {
        reward.String(text);
    }
    reward.Instance(cFeUnlockReward::kModel, "RewardModel.fng");
    reward.Instance(cFeUnlockReward::kKrpImage, "RewardPart.fng");
    reward.Instance(cFeUnlockReward::kKrpImage1, "RewardPart.fng");
    reward.Instance(ScreenPackageWriter::HashUpper("PROMPT"), "SmallPrompt.fng");
    reward.Reply(cFeUnlockReward::kPageIn, cFeUnlockReward::kRequestData);
    reward.Reply(cFeUnlockReward::kDataReady, cFeUnlockReward::kRequestPrompt);
    reward.Reply(FEMSG_Continue, FEMSG_Continue);
    reward.AnswerLayout("IMAGESREADY", {cFeUnlockReward::kImagesReady});
    return {{"RewardPart.fng", part.Build()},
            {"RewardModel.fng", model.Build()},
            {"Reward.fng", reward.Build()},
            {"SmallPrompt.fng", Testing::HudPackageWriter::PromptSmall("SmallPrompt")},
            {"ScoresPlayer.fng", Testing::HudPackageWriter::ScoresPlayer("ScoresPlayer")}};
}

}  // namespace RewardFixture
