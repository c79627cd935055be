/*
 * Shows a golden mascot piece on a single TV page and reports when the player has closed it. Begin
 * keeps the caller's callbacks, puts the wrapper package on the given GUI screen, then takes new
 * rewards one by one until a golden piece turns up and fills the page from it. The caller hears of
 * a filled page through the loaded callback and of the end through the finished callback. An
 * accept on the page leads to FEMSG_Continue, which the screen answers to ScreenResult, and that
 * clears the GUI screen before it reports.
 */
#include "Frontend/quorvane_screen_implementation/UnlockKRPGoldenPieces/UnlockKRPGoldenPieceFlow.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Krumple/KRPCustomiseManager.h"

FE::UnlockKRPGoldenPieceFlow gUnlockKRPGoldenPieceFlowFlow;

cFeUnlockKRPGoldenPiece::cFeUnlockKRPGoldenPiece(FEPackage* package)
    : cFeScreen(package),
      mHeaderText(package, 0x7C6D36DF, 0xF7D08305),
      mPlayerText(package, 0x37C65BC3, 0xD152C2E9),
      mItemNameText(package, 0x017D8EA6, 0xEA0B540C),
      mItemDescriptionText(package, 0x8E21919A, 0xB4AABE00),
      mKrpImage(package, kKrpImage, PackageIdentifier<cFeRewardKrpPart>(nullptr)),
      mPrompt(package, FEHashUpper("PROMPT"), PackageIdentifier<cFePromptSmall>(nullptr)) {
    SetPromptType();
    mHeaderText.SetText(GUIStringId("$UnlockedRewardTitle"));
}

// The part's parent theme is asked to load its images before the picture is named. A part without
// a parent theme skips the load and still gets its image name set.
void cFeUnlockKRPGoldenPiece::SetAsKRPPartReward(cKRPBodyPart* part) {
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    if (cKRPTheme* theme = assets.FindParentAsset(part)) {
        assets.LoadImages(theme);
    }
    char name[64];
    MakeKrpPartImageName(name, sizeof name, part);
    mKrpImage.SetImage(name);
}

// Only the pointer is kept, so the string has to outlive its use by the text. The const_cast
// merely fits the evaluator's untyped argument: the lambda casts back to const and does not write.
void cFeUnlockKRPGoldenPiece::SetPlayerNameText(const char16_t* name) {
    mPlayerName = name;
    const GUIArgumentEvaluator argument(
        [](void* text, const ArrayRange<char16_t>& range) { return EvaluateWideArgument(static_cast<const char16_t*>(text), range); },
        const_cast<char16_t*>(mPlayerName));
    mPlayerText.SetText(GUIStringId("$UnlockedRewardCongratulations"), &argument, 1);
}

// The last page reads as exit and earlier ones as next. With 3 rewards, indices 0 and 1 are below
// 2 and give next, index 2 gives exit.
void cFeUnlockKRPGoldenPiece::SetPromptType() {
    mPrompt.mText.SetText(GUIStringId(mCurrentReward < mNumberOfRewards - 1 ? "$UnlockedRewardPromptNext"
                                                                             : "$UnlockedRewardPromptExit"));
    mPrompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
}

void cFeUnlockKRPGoldenPiece::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        // The callback is copied to the stack because the flow's answer clears the GUI screen that
        // holds this element, and m_Callback could go with it while still being called.
        const Callback1<eFEUnlockKRPGoldenPieceChoice> callback = m_Callback;
        callback(eFEUnlockKRPGoldenPieceChoice_End);
    } else if (message == FEHash("ACCEPT")) {
        // The index moves first and is then compared. With the count of 1 that Begin sets, the
        // first accept makes it 1, which is not below 1, so the screen ends without paging.
        ++mCurrentReward;
        if (mCurrentReward < mNumberOfRewards) {
            SendMessageTo(cFeUnlockReward::kPageOut, FETargetCode(FETARGET_Package));
            SendMessageTo(cFeUnlockReward::kPageIn, FETargetCode(FETARGET_Package));
        } else {
            SendMessageTo(FEMSG_Continue, FETargetCode(FETARGET_Package));
        }
    }
}

namespace FE {

void UnlockKRPGoldenPieceFlow::Begin(GUIScreen* screen, const Callback0<>& finished, const Callback1<Screen*>& loaded,
                                     s32 player, GameShowPodium* podium) {
    // Everything is stored before the first early exit, since those exits already answer through
    // mFinishedCallback.
    mGuiScreen = screen;
    mFinishedCallback = finished;
    mScreenLoadedCallback = loaded;
    mPlayerIndex = player;
    mpPodium = podium;
    mAchievementId = static_cast<AchievementManager::eAchievementId>(0);
    const u32 rewards = gAchievementManager.GetNumberOfNewRewards(player);
    // Leaving here touches neither the GUI screen nor any reward's mark.
    if (rewards == 0 || screen == nullptr) {
        mFinishedCallback();
        return;
    }
    Screen* wrapper = screen->SetPackage(PackageIdentifier<Screen>(kPackage));
    if (wrapper == nullptr) {
        mFinishedCallback();
        return;
    }
    // The callback and the page count are in place before the loaded callback hands the wrapper to
    // the caller.
    wrapper->m_Element.m_Callback = MakeCallback(&UnlockKRPGoldenPieceFlow::ScreenResult, this);
    wrapper->m_Element.SetNumberOfRewards(1);
    bool found = false;
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    // The number of rewards read at the start bounds the loop, and a null reward uses up a turn
    // too. With 3 new rewards and the golden piece second, the first is consumed unseen, the
    // second is shown and the third stays new for a later run.
    for (u32 i = 0; i < rewards && !found; ++i) {
        // Taking a reward clears its newly-unlocked mark, shown or not.
        const AchievementManager::Achievement* reward = gAchievementManager.GetNextReward(player);
        if (reward == nullptr) {
            continue;
        }
        // This is overwritten for each reward taken, so after a search without a golden piece it
        // holds the last id looked at.
        mAchievementId = AchievementManager::GetAchievementId(reward);
        if (!AchievementManager::IsGameShowGoldenPiece(mAchievementId)) {
            continue;
        }
        wrapper->m_Element.SetAsKRPPartReward(assets.GetFirstAssetInLockedGroup(reward->mKrpGroupUnlockIdReward));
        wrapper->m_Element.SetPlayerNameText(GetRewardPlayerName(player));
        wrapper->m_Element.SetRewardNameText(reward->mStrings->mName);
        wrapper->m_Element.SetRewardDescriptionText(reward->mStrings->mUnlocked);
        found = true;
    }
    if (found) {
        mScreenLoadedCallback(wrapper);
    } else {
        mFinishedCallback();  // the wrapper stays on the screen for the caller
    }
}

// The choice is not looked at, as every answer ends the flow. The GUI screen is cleared before the
// callback runs, so whatever the caller puts up there in its answer is not wiped afterwards.
void UnlockKRPGoldenPieceFlow::ScreenResult(UnlockKRPGoldenPieceFlow* flow, eFEUnlockKRPGoldenPieceChoice) {
    if (flow->mGuiScreen != nullptr) {
        flow->mGuiScreen->Clear();
    }
    flow->mFinishedCallback();
}

}  // namespace FE
