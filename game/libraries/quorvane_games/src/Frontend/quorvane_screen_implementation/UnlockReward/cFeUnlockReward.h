#pragma once
// The reward screens: one page per reward of a player's newly unlocked achievements (a trophy, or a
// mascot part alone or with its twin), paged by the package's "ACCEPT"; the picture of a part and its
// twin; and the special-theme notice the pod wall shows once. Each page's texts go to text and shadow.
// The screens own their image registrations. Main thread only.
#include "Common/Callback.h"
#include "DPR/TrophyManager.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "platform/types.h"

class cKRPBodyPart;

enum eFeUnlockRewardType : s32 {
    eFeRewardType_Trophy = 0,
    eFeRewardType_KrpPart = 1,
};

enum eFEUnlockRewardChoice : s32 {
    eFEUnlockRewardChoice_RequiresNewData = 0,
    eFEUnlockRewardChoice_End = 1,
};

// "FE_<body part>.tga" for the part's type, written into `out` (always ended).
void MakeKrpPartImageName(char* out, u32 size, const cKRPBodyPart* part);

// The trophy's model on the package's "MODEL".
class cFeRewardModel : public cFeBase {
public:
    explicit cFeRewardModel(FEPackage* package) : cFeBase(package), mModel(package, FEHashUpper("MODEL")) {}
    // The model of this id in place of the one the object draws (none without the object).
    void SetModel(u32 modelId);

    GUIModel mModel;
};

// A part's picture on the package's "IMAGE".
class cFeRewardKrpPart : public cFeBase {
public:
    explicit cFeRewardKrpPart(FEPackage* package) : cFeBase(package), mImage(package, FEHashUpper("IMAGE")) {}
    void SetImage(const char* name);

    GUIImageReplace mImage;
};

class cFeUnlockReward : public cFeScreen {
public:
    static constexpr const char* kPackage = "Reward.fng";
    static constexpr u32 kPlayer = 0xE9B1C7AF;
    static constexpr u32 kModel = 0x7CFD5F95;
    static constexpr u32 kKrpImage = 0xB47707C0;
    static constexpr u32 kKrpImage1 = 0x4357FFF1;
    // Messages from the package.
    static constexpr u32 kRequestData = 0xCA2AAA3C;
    static constexpr u32 kRequestPrompt = 0xC6676759;
    static constexpr u32 kRequestImages = 0xCE0FBCA5;
    // Messages to the package.
    static constexpr u32 kPageOut = 0x8D484307;
    static constexpr u32 kPageIn = 0x5C0E9692;
    static constexpr u32 kDataReady = 0x6C68E413;
    static constexpr u32 kPromptReady = 0x5F00A782;
    static constexpr u32 kImagesReady = 0x62C3EA65;
    static constexpr u32 kShowPart = 0x06E7012D;
    static constexpr u32 kShowTwin = 0xF328D60E;

    explicit cFeUnlockReward(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    void SetNumberOfRewards(u32 count) { mNumberOfRewards = count; }
    void SetAsKRPPartReward(cKRPBodyPart* part);
    // The twin shares the page: one page fewer.
    void SetAsKRPPartTwin(cKRPBodyPart* part);
    // The page shows the model of the trophy's entity, when it has one to show.
    void SetAsTrophyReward(TrophyManager::Item trophy);
    void SetRewardType(eFeUnlockRewardType type);
    void SetRewardNameText(GUIStringId label) const { mItemNameText.SetText(label); }
    void SetRewardDescriptionText(GUIStringId label) const { mItemDescriptionText.SetText(label); }
    void SetPlayerNameText(const char16_t* name) const { mPlayer.SetName(name); }
    void SetPlayerImage(const char* name);
    void SetPromptType();

    GUIPackageGeneric<cFeScoresPlayer> mPlayer;
    GUIPackageGeneric<cFeGenericTitle> mTitle;
    cFeStringShadow mItemNameText;
    cFeStringShadow mItemDescriptionText;
    GUIPackageGeneric<cFeRewardModel> mModel;
    GUIPackageGeneric<cFeRewardKrpPart> mKrpImage;
    GUIPackageGeneric<cFeRewardKrpPart> mKrpImage1;
    GUIPackageGeneric<cFePromptSmall> mPrompt;
    u32 mCurrentReward = 0;
    u32 mNumberOfRewards = 0;
    eFeUnlockRewardType mRewardType = eFeRewardType_Trophy;
    Callback1<eFEUnlockRewardChoice> m_Callback;
};

// The special theme was unlocked: "ACCEPT" calls m_Continue.
class cFeUnlockTYV1Reward : public cFeScreen {
public:
    static constexpr const char* kPackage = "RewardTYV1.fng";

    explicit cFeUnlockTYV1Reward(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Continue;
    GUIPackageGeneric<cFeGenericTitle> mTitle;
    cFeStringShadow mItemDescriptionText;
    cFeStringShadow mItemNameText;
    GUIPackageGeneric<cFePromptSmall> mPrompt;
};
