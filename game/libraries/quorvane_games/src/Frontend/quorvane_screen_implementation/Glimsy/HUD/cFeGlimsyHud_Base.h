#pragma once
// The screen code of "GlimsyHUDMain.fng": builds one widget on each of the HUD's child instances and
// offers the HUD-wide actions (intro and outro, hiding everything, the player panels, the card-won
// banner, the out-of-time and bid captions, doors, arrows, collapsing, the texts around the card, the
// floating small scores and the dispute display). The package's CARDWON and OUTOFTIMEOVER run the game's callbacks once.
// Objects the package lacks leave their widgets without objects. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/FeGlimsyArbitration.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyWidgets.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboExtraTime.h"
#include "Maths/cVector.h"

class cFeGlimsyHud_Base : public cFeBase {
public:
    static constexpr const char* kPackageName = "GlimsyHUDMain.fng";
    static constexpr u32 kPanels = 4;
    static constexpr u32 kSmallScores = 10;
    // Only the first five small scores take turns.
    static constexpr s32 kSmallScoresUsed = 5;

    explicit cFeGlimsyHud_Base(FEPackage* package);
    ~cFeGlimsyHud_Base() override = default;

    virtual void PlayIntro();
    virtual void PlayOutro();
    virtual void Update() {}
    void HideAll();
    void SetNumPlayers(s32 n);
    void SetPlayersVisible(bool show);
    void SetPlayerScore(u32 seat, u32 score) const;
    void SetScoreVisible(u32 seat, bool on) const;
    // The banner for the seat, the win card in the type's colour flying to the seat's panel; eInvalidCard
    // plays the banner alone. `done` runs once the package reports CARDWON.
    void PlayWinner(s32 seat, GlimsyCard::CardType type, const Callback0<void>& done);
    void PlayOutOfTime(const Callback0<void>& done);
    void PlayNextHighestBid() const;
    void PlayHighestBid() const;
    void PlayCardNotFound() {}
    void OpenDoors() const { m_Doors.PlayOutro(); }
    void CloseDoors() const { m_Doors.PlayIntro(); }
    void ShowArrows(bool show);
    void CollapseHUD(bool on);
    void SetCardInstructionText(GUIStringId above, GUIStringId below) const;
    void EnableInstructionText(bool on) const;
    void PositionAndPlaySmallScore(u32 score, const cVector& position);
    void PlayPenguin(bool accepted) { m_Arbitration.PlayPenguin(accepted); }
    bool IsPenguinActive() const { return m_Arbitration.IsPenguinActive(); }
    void AddDispute(u32 seat) { m_Arbitration.AddDispute(seat); }
    void ShowDispute(bool show, bool countDown, const char* image) { m_Arbitration.ShowDispute(show, countDown, image); }
    void UpdateDisputeTime(s32 seconds) { m_Arbitration.UpdateTime(seconds); }
    bool IsDisputeAnimating() const { return m_Arbitration.IsAnimating(); }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFeGlimsyClock> m_TurnClock;
    GUIPackageGeneric<cFeGlimsyGameClock> m_GameClock;
    GUIPackageGeneric<cFeGlimsyPlayerPanel> m_Player[kPanels];
    GUIPackageGeneric<cFeGlimsyCardWin> m_Winner;
    GUIPackageGeneric<cFeGlimsyCannonRollDice> m_Dice;
    GUIPackageGeneric<cFeGlimsyCannonRollDice> m_DiceRooster;
    GUIString m_OutOfTime;
    GUIString m_NextHighestBid;
    GUIPackageGeneric<cFeBase> m_TargetScore;
    GUIPackageGeneric<cFeGlimsyCards> m_Cards;
    GUIPackageGeneric<cFeGlimsyNumbers> m_Numbers;
    GUIPackageGeneric<cFeGlimsyDoors> m_Doors;
    GUIPackageGeneric<cFeGlimsyInstruction> m_Instruction;
    GUIPackageGeneric<cFeHintDisplay> m_Hint;
    GUIPackageGeneric<cFeGlimsyScreenArrow> m_ArrowLeft;
    GUIPackageGeneric<cFeGlimsyScreenArrow> m_ArrowRight;
    GUIPackageGeneric<FeGlimsyArbitration> m_Arbitration;
    GUIPackageGeneric<cFeBase> m_WinCard;
    GUIPackageGeneric<cFeVimboExtraTime> m_ExtraTime;
    GUIString m_InstructionTextAbove;
    GUIString m_InstructionTextBelow;
    GUIString m_SmallScore[kSmallScores];
    s32 mCurrentSmallScore = 0;
    bool m_bRollingDice = false;
    bool m_bRollingNumberedDice = false;
    bool m_bShowingArrows = false;
    bool m_bCollapsed = false;
    s32 m_PlayerCount = 0;
    Callback0<void> mRolloverCallback;
    Callback0<void> mOutOfTimeCallback;
    Callback0<void> mCardWonCallback;
};
