/*
 * Runs the reward pages and the special-theme notice. On the reward screen an accept either turns
 * the page or ends the screen, and the package then asks by message for data, prompt and images,
 * each answered with a matching ready message. Data requests go out through m_Callback, whose
 * owner fills the page with the setters before the ready message is sent. The current index and
 * the page count decide both the prompt and the end, and the count can shrink while pages are
 * shown, because a twin shares its partner's page.
 */
#include "Frontend/quorvane_screen_implementation/UnlockReward/cFeUnlockReward.h"

#include <cstdio>

#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Krumple/KRPCustomiseManager.h"

namespace {

constexpr u32 kItemName = 0x017D8EA6;
constexpr u32 kItemNameShadow = 0xEA0B540C;
constexpr u32 kDescription = 0x8E21919A;
constexpr u32 kDescriptionShadow = 0xB4AABE00;

cKRPAssetManager& Assets() { return gKRPCustomiseManager.mAssetManager; }

void SetPrompt(cFePromptSmall& prompt, const char* label) {
    prompt.mText.SetText(GUIStringId(label));
    prompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
}

}  // namespace

// A null part or a part without a name gives "FE_.tga", and a size of 0 leaves the buffer
// untouched. Longer names are cut: the 64 characters used by the callers leave room for a body
// part name of 56 beside the 7 fixed ones and the end mark.
void MakeKrpPartImageName(char* out, u32 size, const cKRPBodyPart* part) {
    if (size == 0) {
        return;
    }
    const char* name = part != nullptr ? cKRPAssetManager::GetBodypartName(part->GetPartType()) : nullptr;
    if (std::snprintf(out, size, "FE_%s.tga", name != nullptr ? name : "") < 0) {
        out[0] = '\0';
    }
}

void cFeRewardModel::SetModel(u32 modelId) {
    FEObject* object = mModel.object;
    if (object == nullptr) {
        return;
    }
    // The handle field holds a pointer to the registered model, with 0 for none. The old
    // registration is released before the field is overwritten, since its pointer would be lost
    // afterwards.
    if (object->Handle != 0) {
        cFEInterfacePlatform::UnregisterModel(*reinterpret_cast<FEngModelHandle*>(object->Handle));
    }
    object->Handle = reinterpret_cast<std::uintptr_t>(cFEInterfacePlatform::RegisterModel(modelId));
}

void cFeRewardKrpPart::SetImage(const char* name) { ReplaceGUIImage(mImage, RegisterGUIImage(name)); }

cFeUnlockReward::cFeUnlockReward(FEPackage* package)
    : cFeScreen(package),
      mPlayer(package, kPlayer, PackageIdentifier<cFeScoresPlayer>(nullptr)),
      mTitle(package, FEHashUpper("TITLE"), PackageIdentifier<cFeGenericTitle>(nullptr)),
      mItemNameText(package, kItemName, kItemNameShadow),
      mItemDescriptionText(package, kDescription, kDescriptionShadow),
      mModel(package, kModel, PackageIdentifier<cFeRewardModel>(nullptr)),
      mKrpImage(package, kKrpImage, PackageIdentifier<cFeRewardKrpPart>(nullptr)),
      mKrpImage1(package, kKrpImage1, PackageIdentifier<cFeRewardKrpPart>(nullptr)),
      mPrompt(package, FEHashUpper("PROMPT"), PackageIdentifier<cFePromptSmall>(nullptr)) {
    // The page count is only set after construction, so this label is provisional until the
    // package sends kRequestPrompt.
    SetPromptType();
    mTitle.SetText(GUIStringId("$UnlockedRewardTitle"));
}

// Each type sends its own two messages to the package. The stored type also decides later whether
// kRequestImages has to wait.
void cFeUnlockReward::SetRewardType(eFeUnlockRewardType type) {
    mRewardType = type;
    const bool trophy = type == eFeRewardType_Trophy;
    SendMessageTo(trophy ? 0xF83FA10Du : 0x0033C1EBu, FETargetCode(FETARGET_Package));
    SendMessageTo(trophy ? 0xBF8BBAD1u : 0x72691533u, FETargetCode(FETARGET_Package));
}

void cFeUnlockReward::SetAsTrophyReward(TrophyManager::Item trophy) {
    SetRewardType(eFeRewardType_Trophy);
    u32 model = 0;
    // Without a model id the object keeps the model it has.
    if (gTrophyManager.GetTrophyModelId(trophy, model)) {
        mModel.SetModel(model);
    }
}

void cFeUnlockReward::SetAsKRPPartReward(cKRPBodyPart* part) {
    SetRewardType(eFeRewardType_KrpPart);
    // This asks for the theme's images; the page is held back later, when kRequestImages checks
    // whether they have arrived.
    if (cKRPTheme* theme = Assets().FindParentAsset(part)) {
        Assets().LoadImages(theme);
    }
    char name[64];
    MakeKrpPartImageName(name, sizeof name, part);
    mKrpImage.SetImage(name);
    SendMessageTo(kShowPart, FETargetCode(FETARGET_Package));
}

// Call after SetAsKRPPartReward, which sets the page type and loads the theme; neither is done
// here.
void cFeUnlockReward::SetAsKRPPartTwin(cKRPBodyPart* part) {
    char name[64];
    MakeKrpPartImageName(name, sizeof name, part);
    mKrpImage1.SetImage(name);
    SendMessageTo(kShowTwin, FETargetCode(FETARGET_Package));
    // The count drops while the index stays. With 3 rewards and a pair on the first page, the
    // count becomes 2: index 0 still reads next, and the following page, index 1, reads exit. The
    // prompt is set again because its label depends on the count.
    --mNumberOfRewards;
    SetPromptType();
}

void cFeUnlockReward::SetPlayerImage(const char* name) { SetGUIImageTexture(mPlayer.m_PlayerImage, name); }

// The exit label belongs to the last index, count minus one.
void cFeUnlockReward::SetPromptType() {
    SetPrompt(mPrompt, mCurrentReward < mNumberOfRewards - 1 ? "$UnlockedRewardPromptNext" : "$UnlockedRewardPromptExit");
}

void cFeUnlockReward::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEHash("ACCEPT")) {
        // With 2 pages, the first accept makes the index 1 and turns the page, and the second
        // makes it 2 and sends FEMSG_Continue. The owner is not told here but when that message is
        // handled below.
        ++mCurrentReward;
        if (mCurrentReward < mNumberOfRewards) {
            SendMessageTo(kPageOut, FETargetCode(FETARGET_Package));
            SendMessageTo(kPageIn, FETargetCode(FETARGET_Package));
        } else {
            SendMessageTo(FEMSG_Continue, FETargetCode(FETARGET_Package));
        }
    } else if (message == kRequestData) {
        // The flow fills the page before this call returns, so kDataReady is sent only once the
        // new texts and pictures are set. This answer leaves the screen up, which is why it can
        // still send a message afterwards.
        m_Callback(eFEUnlockRewardChoice_RequiresNewData);
        SendMessageTo(kDataReady, FETargetCode(FETARGET_Package));
    } else if (message == kRequestPrompt) {
        // Worked out afresh, since the index has moved on and a twin may have lowered the count.
        SetPromptType();
        SendMessageTo(kPromptReady, FETargetCode(FETARGET_Package));
    } else if (message == kRequestImages) {
        // A part's page waits for its theme's pictures; the package asks again.
        if (mRewardType != eFeRewardType_KrpPart || Assets().IsImagesStreamLoaded()) {
            SendMessageTo(kImagesReady, FETargetCode(FETARGET_Package));
        }
    } else if (message == FEMSG_Continue) {
        // The flow takes this screen down in its answer: nothing of it may be touched after.
        const Callback1<eFEUnlockRewardChoice> callback = m_Callback;
        callback(eFEUnlockRewardChoice_End);
    }
}

// There is only one page, so the prompt reads exit from the start and no count or index is kept.
cFeUnlockTYV1Reward::cFeUnlockTYV1Reward(FEPackage* package)
    : cFeScreen(package),
      mTitle(package, FEHashUpper("TITLE"), PackageIdentifier<cFeGenericTitle>(nullptr)),
      mItemDescriptionText(package, kDescription, kDescriptionShadow),
      mItemNameText(package, kItemName, kItemNameShadow),
      mPrompt(package, FEHashUpper("PROMPT"), PackageIdentifier<cFePromptSmall>(nullptr)) {
    SetPrompt(mPrompt, "$UnlockedRewardPromptExit");
    mTitle.SetText(GUIStringId("$UnlockedRewardTitle"));
    mItemDescriptionText.SetText(GUIStringId("$RewardSpecialThemeUnlocked"));
}

void cFeUnlockTYV1Reward::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEHash("ACCEPT")) {
        // Calls its owner directly on accept, without the detour through FEMSG_Continue that the
        // reward screen takes, and touches nothing of the screen afterwards.
        m_Continue();
    }
}
