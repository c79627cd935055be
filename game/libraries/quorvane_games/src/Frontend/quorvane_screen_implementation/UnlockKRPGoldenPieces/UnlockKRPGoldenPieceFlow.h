#pragma once
// The game show's golden mascot piece: one page on a TV screen the show places itself. The flow looks
// through the player's newly unlocked rewards for the first golden piece, consuming the newly-unlocked
// mark of every reward it passes; without one it answers at once and leaves the TV wrapper on the
// screen for its caller. Main thread only.
#include "Common/Callback.h"
#include "DPR/AchievementManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/cFeUnlockReward.h"
#include "platform/types.h"

class GameShowPodium;

enum eFEUnlockKRPGoldenPieceChoice : s32 {
    eFEUnlockKRPGoldenPieceChoice_RequiresNewData = 0,
    eFEUnlockKRPGoldenPieceChoice_End = 1,
};

class cFeUnlockKRPGoldenPiece : public cFeScreen {
public:
    static constexpr u32 kKrpImage = 0x5442DE14;

    explicit cFeUnlockKRPGoldenPiece(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    void SetNumberOfRewards(u32 count) { mNumberOfRewards = count; }
    void SetAsKRPPartReward(cKRPBodyPart* part);
    void SetRewardNameText(GUIStringId label) const { mItemNameText.SetText(label); }
    void SetRewardDescriptionText(GUIStringId label) const { mItemDescriptionText.SetText(label); }
    // "$UnlockedRewardCongratulations" with the name as its argument.
    void SetPlayerNameText(const char16_t* name);
    void SetPromptType();

    cFeStringShadow mHeaderText;
    cFeStringShadow mPlayerText;
    cFeStringShadow mItemNameText;
    cFeStringShadow mItemDescriptionText;
    GUIPackageGeneric<cFeRewardKrpPart> mKrpImage;
    GUIPackageGeneric<cFePromptSmall> mPrompt;
    u32 mCurrentReward = 0;
    u32 mNumberOfRewards = 0;
    Callback1<eFEUnlockKRPGoldenPieceChoice> m_Callback;

private:
    const char16_t* mPlayerName = u"";
};

namespace FE {

class UnlockKRPGoldenPieceFlow {
public:
    static constexpr const char* kPackage = "TvScreenGoldenKRPReward.fng";
    using Screen = cFeGenericTvScreen<cFeUnlockKRPGoldenPiece>;

    void Begin(GUIScreen* screen, const Callback0<>& finished, const Callback1<Screen*>& loaded, s32 player,
               GameShowPodium* podium);
    static void ScreenResult(UnlockKRPGoldenPieceFlow* flow, eFEUnlockKRPGoldenPieceChoice choice);

    GUIScreen* mGuiScreen = nullptr;
    Callback0<> mFinishedCallback;
    Callback1<Screen*> mScreenLoadedCallback;
    s32 mPlayerIndex = 0;
    GameShowPodium* mpPodium = nullptr;
    AchievementManager::eAchievementId mAchievementId = static_cast<AchievementManager::eAchievementId>(0);
};

}  // namespace FE

extern FE::UnlockKRPGoldenPieceFlow gUnlockKRPGoldenPieceFlowFlow;
