#pragma once
// The small pieces of the picture-search game's heads-up display, each driving one child package of
// "GlimsyHUDMain.fng" (or of the bid and memory-match screens): the clocks, the screen arrows, the
// two-digit number, the card face, the card-won banner, the cannon dice, the instruction bar, the player
// panels and the doors. Objects are found once, by kind and upper-case name hash (or the bare hash the
// package data carries); a missing object makes every use of it do nothing. Messages are processed at
// once, so the package has answered on return. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "platform/types.h"

namespace GlimsyHud {

// Messages several widgets and screens share.
constexpr u32 kHighlight = 0x249DB7B7;    // "HIGHLIGHT"
constexpr u32 kUnhighlight = 0x7AB5521A;  // "UNHIGHLIGHT"
constexpr u32 kPlayIntro = 0x6292A441;    // "PLAY INTRO"
constexpr u32 kSetGreen = 0xAD723A5C;     // "SETGREEN"
constexpr u32 kSetRed = 0x79B20006;       // "SETRED"
constexpr u32 kSetBlue = 0xAFE95AF3;      // "SETBLUE"
constexpr u32 kSetYellow = 0x84CF1787;    // "SETYELLOW"
constexpr u32 kSetOrange = 0x6E60BF07;    // "SETORANGE"
constexpr u32 kSetPurple = 0x70F58CC3;    // "SETPURPLE"
constexpr u32 kFirstSide = 0x03B1FB35;    // "SIDE1"; SIDE2 to SIDE6 follow

void SetHidden(FEObject* object, bool hidden);
inline void Show(const GUIObject& object, bool show) { SetHidden(object.object, !show); }
// The number in decimal as the text's value.
void SetDecimal(const GUIString& string, u32 value);
// The card-colour message of a type; 0 for none of the six.
u32 CardColourMessage(GlimsyCard::CardType type);
// Sends to the whole package of a widget (nothing without one).
void SendToPackage(const cFeBase& widget, u32 message);
// One of the three shape messages by the named texture's width and height; square when it is not loaded.
u32 CardShapeMessage(const char* textureName);

}  // namespace GlimsyHud

class cFeGlimsyClock : public cFeClock {
public:
    explicit cFeGlimsyClock(FEPackage* package);

    // The total is taken only by the first showing after a hide.
    void ShowTimer(f32 seconds);
    void HideTimer();
    void Reset();
    void PlayTickSFX(f32 seconds) override;
    void Error() const;
    void SetRound(u32 round, u32 rounds);
    void EnableRoundText(bool on);
    void IntroRoundText() const;
    void OutroRoundText() const;

    GUIString mRoundText;
    GUIString mRoundNumber;
    bool mPlaySFX = false;
    bool m_bIsTimerEnabled = false;
    bool m_bIsRoundTextEnabled = false;
    S32String mRoundArguments[2] = {};
};

// The game clock never ticks.
class cFeGlimsyGameClock : public cFeGlimsyClock {
public:
    explicit cFeGlimsyGameClock(FEPackage* package) : cFeGlimsyClock(package) {}
    void PlayTickSFX(f32) override {}
};

// Both images show the pad's direction button.
class cFeGlimsyScreenArrow : public cFeMenuButtonIcon, public cFeBase {
public:
    explicit cFeGlimsyScreenArrow(FEPackage* package);
};

class cFeGlimsyNumbers : public cFeBase {
public:
    static constexpr u32 kNothingShown = 0xFFFF;
    explicit cFeGlimsyNumbers(FEPackage* package);

    // 0 hides both digits; above 9 the last digit shows in both.
    void SetNumber(u32 n, bool offset = false);

    GUIPackageGeneric<cFeBase> mNumber1;
    GUIPackageGeneric<cFeBase> mNumber2;
    u32 mValue = kNothingShown;
};

class cFeGlimsyCards : public cFeBase {
public:
    static constexpr u32 kLetters = 5;
    explicit cFeGlimsyCards(FEPackage* package);

    void HideCards();
    void SetGreenCard();
    void SetRedCard();
    void SetBlueCard();
    void SetOrangeCard();
    void SetYellowCard();
    void SetPurpleCard();
    // The colour of the card type; nothing for another value.
    void SetCardColour(GlimsyCard::CardType type);
    void SetCardText(const char16_t* text) const;
    void SetCardImage(const char* name);
    void SetCardLetter(u32 i, const char* name);
    void HideLetter(u32 i) const;
    void SetLength(u32 n) const;
    void ShowCard() const;
    void DockCard();
    void UnDockCard();
    void ReDockCard();

    GUIString mCardText;
    GUIImage mGreenCard;
    GUIImage mRedCard;
    GUIImage mBlueCard;
    GUIImage mOrangeCard;
    GUIImage mYellowCard;
    GUIImage mPurpleCard;
    GUIImage mSpeakerIcon;
    GUIImageReplace mCardImage;
    GUIString mInstructionTextAbove;
    GUIString mInstructionTextBelow;
    GUIImageReplace mLetters[kLetters];
    bool mbRollOverEnabled = false;
    cFeBase* mpParent = nullptr;

private:
    void ShowOnly(const GUIImage& card);
    void SendToParent(u32 message) const;
};

class cFeGlimsyCardWin : public cFeWinner {
public:
    explicit cFeGlimsyCardWin(FEPackage* package) : cFeWinner(package) {}
    void PlayWinner(s32 player) override;
    void PlayHighestBidder(s32 player);

private:
    void Play(s32 player, GUIStringId title);
};

class cFeGlimsyCannonRollDice : public cFeBase {
public:
    explicit cFeGlimsyCannonRollDice(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    cFeStringShadow mPlayerName;
    cFeStringShadow mPressButtonString;
    bool mbRolling = false;
};

class cFeGlimsyInstruction : public cFeBase {
public:
    explicit cFeGlimsyInstruction(FEPackage* package);
    void HideAll();
    // Empty (0) or "find n x" (n); then the bar's intro.
    void ShowNumber(u32 n);

    GUIString mInstructionTextMedium;
    GUIString mInstructionTextLarge;
    GUIString mFindText;
    GUIPackageGeneric<cFeGlimsyNumbers> mNumbersComponent;
    GUIImage mTimes;
};

class cFeGlimsyPlayerPanel : public cFePlayerPanel {
public:
    static constexpr u32 kCards = 9;
    explicit cFeGlimsyPlayerPanel(FEPackage* package);

    void SetPlayer(u32 player);
    void SetPlayerScore(u32 score) const { SetScore(static_cast<s32>(score), 3); }
    void SetScoreVisible(bool on) const { GlimsyHud::Show(m_Score, on); }
    void SetSymboltypeVisible(bool on) const { GlimsyHud::Show(m_Symbol, on); }
    // Newest card first; a type outside the six takes no display.
    void SetPlayerCards(u32 total, const GlimsyCard::CardType* types, u32 count);
    void SetHighlight(bool on);

    GUIPackageGeneric<cFeGlimsyCards> mCards[kCards];
    GUIPackageGeneric<cFeBase> m_Symbol;
    GUIString mCardCount;
    bool mbHighlight = false;
};

class cFeGlimsyDoors : public cFeBase {
public:
    explicit cFeGlimsyDoors(FEPackage* package) : cFeBase(package) {}
    // Closing and opening; the flag follows the package's report that they have.
    void PlayIntro() const;
    void PlayOutro() const;
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    bool m_DoorsOpen = true;
};
