/*
 * Walks one player through the rewards of newly unlocked achievements, one page per call of
 * GetNextAchievement. Begin turns away players with nothing to show, puts up the reward screen and
 * fills the first page itself; later pages are filled when the screen asks ScreenResult for new
 * data. The place in the walk is kept between calls in mpAchievement, mShownTrophy and
 * mNextKrpReward, where a null mpAchievement means that the next call takes a fresh achievement.
 * When the screen ends, ScreenResult clears it and reports the result.
 */
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"

#include <utility>

#include "Frontend/GUIScreen.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"

namespace FE {

UnlockRewardFlow gUnlockRewardFlow;

namespace {

// Null when the current GUI screen holds some other kind of package, which makes
// GetNextAchievement do nothing.
cFeUnlockReward* ShownScreen() { return dynamic_cast<cFeUnlockReward*>(GetCurrentGUIScreen()->m_Package); }

bool IsPaired(eKRPBodyPartPairType type) { return type == eBodyPartPairType_Left || type == eBodyPartPairType_Right; }

}  // namespace

const char16_t* GetRewardPlayerName(s32 player) {
    static constexpr const char16_t* kNames[UnlockRewardFlow::kPlayers] = {u"Player 1", u"Player 2", u"Player 3",
                                                                            u"Player 4"};
    // The range check protects the index into kNames. Player 2 with an empty profile name gives
    // "Player 3", while player 4 gives an empty text.
    if (player < 0 || player >= UnlockRewardFlow::kPlayers) {
        return u"";
    }
    const char16_t* name = gQuorvaneProfileManager.GetPlayerName(player);
    return name != nullptr && name[0] != u'\0' ? name : kNames[player];
}

// Has to be the last thing a caller does, because a new run started by the answer overwrites this
// run's fields.
void UnlockRewardFlow::Finish(EUnlockRewardFlowResult result) {
    // A copy: the answer may begin the next run.
    const Callback1<EUnlockRewardFlowResult> callback = mFinishedCallback;
    callback(result);
}

void UnlockRewardFlow::Begin(const Callback1<EUnlockRewardFlowResult>& finished, s32 player) {
    mFinishedCallback = finished;
    mPlayerIndex = player;
    mbDisplayedReward = false;
    mpAchievement = nullptr;
    // Runs for the other players leave the flag alone, so it still tells of player 0 after theirs.
    if (player == 0) {
        mbMainPlayerGainedKrpPart = false;
    }
    // No seat, a seat without a profile record (slot 104) and a guest's seat all count as guests: none
    // keeps rewards.
    if (gQuorvaneProfileManager.IsPlayerGuest(player)) {
        Finish(EUnlockRewardFlowResult_NoReward);
        return;
    }
    const u32 count = gAchievementManager.GetNumberOfNewRewards(player);
    if (count == 0) {
        Finish(EUnlockRewardFlowResult_NoReward);
        return;
    }
    mbDisplayedReward = true;
    cFeUnlockReward* screen =
        GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeUnlockReward>(cFeUnlockReward::kPackage));
    if (screen == nullptr) {
        Finish(EUnlockRewardFlowResult_NoReward);
        return;
    }
    // Set before the first page is filled, so the screen can reach the flow as soon as it sends a
    // request.
    screen->m_Callback = MakeCallback(&UnlockRewardFlow::ScreenResult, this);
    screen->SetNumberOfRewards(count);
    GetNextAchievement();
}

void UnlockRewardFlow::GetNextAchievement() {
    cFeUnlockReward* screen = ShownScreen();
    if (screen == nullptr) {
        return;
    }
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    // Only a lock group without assets goes round again; every other path returns after at most
    // one page.
    for (;;) {
        if (mpAchievement == nullptr) {
            mpAchievement = gAchievementManager.GetNextReward(mPlayerIndex);
            mNextKrpReward = 0;
            mShownTrophy = false;
            if (mpAchievement == nullptr) {
                return;
            }
        }
        screen->SetPlayerNameText(GetRewardPlayerName(mPlayerIndex));
        screen->SetPlayerImage(GetPlayerImageName(static_cast<u32>(mPlayerIndex)));
        const AchievementManager::Achievement& row = *mpAchievement;
        // The type is a set of bits, so one achievement can give both a trophy and parts. The
        // trophy comes first, and mShownTrophy sends the next call past it to the parts.
        const bool trophy = (row.mType & AchievementManager::kTypeTrophy) != 0;
        const bool group = (row.mType & AchievementManager::kTypeKrpGroup) != 0;
        if (trophy && !mShownTrophy) {
            screen->SetAsTrophyReward(row.mTrophyReward);
            screen->SetRewardDescriptionText(row.mStrings->mUnlocked);
            screen->SetRewardNameText(TrophyManager::GetTrophyName(row.mTrophyReward));
            mShownTrophy = true;
            // Without a group the achievement is used up. With one it is kept for the part pages.
            if (!group) {
                mpAchievement = nullptr;
            }
            return;
        }
        if (!group) {
            mpAchievement = nullptr;
            return;
        }
        const eKRPGroupUnlockId lockGroup = row.mKrpGroupUnlockIdReward;
        const u32 parts = assets.GetNumberOfAssetsInLockedGroup(lockGroup);
        if (parts == 0) {
            mpAchievement = nullptr;  // a group without assets gives no page: the next achievement
            continue;
        }
        // The walk starts from the group's first asset on every call and steps forward past the
        // parts already shown: with mNextKrpReward at 2 it lands on the third.
        cKRPBodyPart* part = assets.GetFirstAssetInLockedGroup(lockGroup);
        for (u32 i = 0; i < mNextKrpReward && part != nullptr; ++i) {
            part = assets.GetNextAssetInLockedGroup(lockGroup);
        }
        if (part == nullptr) {
            mpAchievement = nullptr;
            return;
        }
        const eKRPBodyPartPairType pair = cKRPAssetManager::GetAssetPairType(part);
        cKRPBodyPart* twin = nullptr;
        // A pair counts as two parts, once here and once at the end. In a group of left, right and
        // a single part, the first page moves the count from 0 to 2, and the second shows the
        // single part and reaches 3, which ends the achievement. The twin is simply the next asset
        // in the group, so the two halves must be neighbours.
        if (IsPaired(pair)) {
            ++mNextKrpReward;
            twin = assets.GetNextAssetInLockedGroup(lockGroup);
            if (twin == nullptr) {
                // The half was the last asset, so the extra step is taken back and it is shown
                // alone.
                --mNextKrpReward;
            } else if (pair == eBodyPartPairType_Left &&
                       cKRPAssetManager::GetAssetPairType(twin) == eBodyPartPairType_Right) {
                std::swap(part, twin);  // the right member takes the main picture
            }
        }
        // The main part goes first: it sets the page's type and loads the theme, which the twin's
        // call does not do.
        screen->SetAsKRPPartReward(part);
        if (twin != nullptr) {
            screen->SetAsKRPPartTwin(twin);
        }
        screen->SetRewardNameText(row.mStrings->mName);
        screen->SetRewardDescriptionText(row.mStrings->mUnlocked);
        if (mPlayerIndex == 0) {
            mbMainPlayerGainedKrpPart = true;
        }
        if (++mNextKrpReward >= parts) {
            mpAchievement = nullptr;
        }
        return;
    }
}

void UnlockRewardFlow::ScreenResult(UnlockRewardFlow* flow, eFEUnlockRewardChoice choice) {
    if (choice == eFEUnlockRewardChoice_RequiresNewData) {
        flow->GetNextAchievement();
        return;
    }
    // The screen is gone before the answer, so a run begun from the callback can set its own
    // package.
    GetCurrentGUIScreen()->Clear();
    flow->Finish(flow->mbDisplayedReward ? EUnlockRewardFlowResult_DisplayedReward : EUnlockRewardFlowResult_NoReward);
}

}  // namespace FE
