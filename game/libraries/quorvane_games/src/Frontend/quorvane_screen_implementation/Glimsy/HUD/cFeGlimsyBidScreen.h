#pragma once
// The two screens the picture-search game pushes over its HUD: the bid screen ("GlimsyBidScreen.fng"),
// the players' bids under a flying saucer that shows the numbers on offer, and the memory-match screen
// ("GlimsyMemoryMatchScreen.fng") with its three cards. The saucer's state follows its animations: it
// flies in, idles, shows a number and idles again, and flies away. Main thread only.
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyWidgets.h"

class FeGlimsyUFO : public cFeBase {
public:
    enum UFOState : s32 {
        eInactive = 0,
        eFlyingIn = 1,
        eIdling = 2,
        eShowingNumbers = 3,
        eFlyingOut = 4,
    };
    static constexpr u32 kNumbers = 10;

    explicit FeGlimsyUFO(FEPackage* package);
    void PlayIntro();
    void PlayOutro();
    // Number image v alone shown, then its animation.
    void ShowNumber(u32 v);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    GUIImage mNumbers[kNumbers];
    UFOState mState = eInactive;
};

class cFeGlimsyBidScreen : public cFeBase {
public:
    static constexpr const char* kPackageName = "GlimsyBidScreen.fng";
    static constexpr u32 kPanels = 4;

    explicit cFeGlimsyBidScreen(FEPackage* package);
    void Update() {}
    void SetNumPlayers(s32 n);
    void SetPlayerBid(u32 player, s32 bid) const;
    void SetVisible(bool visible) const;
    void HidePlayer(u32 player) const;
    void PlayIntro();
    void PlayOutro();
    void SetPlayerActive(u32 player, bool active);

    GUIPackageGeneric<cFePlayerPanel> mPlayerPanels[kPanels];
    bool mActive[kPanels] = {};
    GUIString mBidInstruction;
    GUIString mPlayerName;
    GUIPackageGeneric<FeGlimsyUFO> mUFO;
    u32 mPlayerCount = 0;
};

class cFeGlimsyMemoryMatchScreen : public cFeBase {
public:
    static constexpr const char* kPackageName = "GlimsyMemoryMatchScreen.fng";
    static constexpr u32 kCards = 3;

    explicit cFeGlimsyMemoryMatchScreen(FEPackage* package);
    void Update() {}
    void PlayCardIntro(u32 card) const;
    void SetCardImage(u32 card, const char* name);
    void SetBlueCard(u32 card);
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFeGlimsyCards> mCards[kCards];
};
