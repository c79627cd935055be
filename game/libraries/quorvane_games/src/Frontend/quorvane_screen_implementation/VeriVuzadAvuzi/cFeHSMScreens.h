#pragma once
// The high-score mode's screens. The round screens: the mini-game intro (which game, which round,
// what to do), the score to beat, and the bank between rounds (unbanked score, multiplier, banked
// total, the choice to bank or go on, and the counted transfer when banking). The instruction and
// result screens: two pages of instructions, the round's scores (with the failure notice for a missed
// target) and the final score with its new-best marker. Each finds its texts by name hash in its
// package and answers through its callbacks; the mode's states fill in the values. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "QuorvaneGame.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

// The number in the GUI's number format (at least one digit, thousands grouped) on both halves.
void SetHSMNumberText(const cFeStringShadow& text, s32 value);

class cFeHSMMiniGameIntro : public cFeScreen {
public:
    static constexpr u32 kTitle = 0x9230E788;
    static constexpr u32 kBackCard = 0xA1C28AAA;
    static constexpr u32 kContinueButton = 0x034D3B37;

    explicit cFeHSMMiniGameIntro(FEPackage* package);
    // The game's title bar and back card ("Cloud_Header.fng" and "BackCard.fng" for a game without its own).
    void SetGame(QuorvaneGame game);
    // "$VeriVuzadAvuziGameIntroRound" with the round and the total.
    void SetCurrentRound(u32 round, u32 total);
    void SetNextGameNameText(GUIStringId text) { m_GameModeString.SetStringId(text); }
    void SetNextGameDescription(GUIStringId text) const { m_DescriptionString.SetText(text); }
    void SetNextGameInstructions(GUIStringId text) const { m_InstructionsString.SetText(text); }
    // CONTINUE calls m_Callback.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
    GUIPackageGeneric<cFeMenuButtonItem> m_ContinueButton;
    cFeStringShadow m_RoundString;
    GUIString m_GameModeString;
    cFeStringShadow m_DescriptionString;
    cFeStringShadow m_InstructionsString;
    Callback0<> m_Callback;
    // The round shown, and the arguments its text is resolved with.
    u32 m_Round = 0;
    S32String m_RoundNumbers[2] = {};
};

class cFeHSMScoreToBeat : public cFeScreen {
public:
    explicit cFeHSMScoreToBeat(FEPackage* package);
    // "$VeriVuzadAvuziGameIntroScoreToBeat" with the target.
    void SetSuccessScore(s32 score);
    // OUTRO to the package, which answers CONTINUE when it has played.
    void PlayOutro() { SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package)); }
    // CONTINUE calls m_Callback.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    cFeStringShadow m_ScoreToBeatString;
    // The target shown, and its argument.
    s32 m_SuccessScore = 0;
    S32String m_ScoreNumber = {};
};

enum HSMBankChoice : s32 {
    HSMBankChoice_Bank = 0,
    HSMBankChoice_Continue = 1,
};

class cFeHSMBank : public cFeGenericMenu {
public:
    static constexpr u32 kMsgBank = 0x0013375B;             // "BANK": the bank item's message
    static constexpr u32 kMsgContinueOnly = 0x928D9E30;     // keeps only the first item
    static constexpr u32 kMsgBankingStarted = 0x898EFE59;   // the banking animation
    static constexpr u32 kMsgMultiplierBanked = 0x1FF596C2; // one step of the multiplier into the bank
    static constexpr u32 kMsgBankingFinished = 0x9FDD3B63;
    static constexpr const char* kCountingSound = "counter";
    // The multiplier counts down one step each this many seconds; the animation's nominal length is
    // this times the multiplier plus one second, at 20 updates a second.
    static constexpr float kMultiplierStepSeconds = 0.25f;
    static constexpr float kUpdatesPerSecond = 20.0f;

    explicit cFeHSMBank(FEPackage* package);
    // "$VeriVuzadAvuziBankRound" with the round and the total.
    void SetRound(s32 round, s32 total);
    // Shows the integer part; exactly 0 leaves Continue as the only item.
    void SetCurrentScore(float score);
    // 0 shows "$VeriVuzadAvuziScoresMultiplierNone", others "$VeriVuzadAvuziScoresMultiplier" with the value.
    void SetCurrentMultiplier(s32 multiplier);
    // Shows the integer part.
    void SetBankedScore(float score);
    // One update of the banking animation; nothing while not banking.
    void Update();
    // CONTINUE stops the counting sound and answers Continue; BANK starts banking and answers Bank.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    cFeStringShadow m_RoundString;
    cFeStringShadow m_CurrentScoreString;
    cFeStringShadow m_CurrentScoreText;
    cFeStringShadow m_CurrentMultiplierString;
    cFeStringShadow m_CurrentMultiplierText;
    cFeStringShadow m_BankedScoreText;
    cFeStringShadow m_BankedScoreString;
    cFeStringShadow m_MultiplierBankEffect;
    s32 m_CurrentMultiplier = 0;
    float m_CurrentScore = 0.0f;
    float m_CurrentBankedScore = 0.0f;
    float m_ScoreVelocity = 0.0f;
    float m_BankedVelocity = 0.0f;
    s32 m_FinalBankedScore = 0;
    GameTimer m_MultiplierTimer;
    bool m_Banking = false;
    Callback1<HSMBankChoice> m_Callback;
    // The counting sound while it plays, else null.
    const char* m_BankingSfx = nullptr;
    // The round shown, and the arguments the texts are resolved with.
    s32 m_Round = 0;
    S32String m_RoundNumbers[2] = {};
    S32String m_MultiplierNumber = {};
    S32String m_EffectNumber = {};

private:
    void StartBanking();
    void StopBankingSound();
};

class cFeHSMInstructions : public cFeGenericMenu {
public:
    static constexpr u32 kMsgNextPage = 0x0019DE3E;  // "NEXT"
    static constexpr s32 kPages = 2;

    explicit cFeHSMInstructions(FEPackage* package);
    // Pages 0 and 1; any other page changes nothing.
    void SetPage(s32 page);
    // CONTINUE continues and BACK cancels; NEXT turns to page 1, and on page 1 continues through the package.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_CancelCallback;
    Callback0<> m_ContinueCallback;
    s32 m_CurrentPage = 0;
};

// The page texts of the instructions.
extern const char* const HSMInstructionPages[cFeHSMInstructions::kPages];

class cFeHSMScores : public cFeScreen {
public:
    static constexpr u32 kTitle = 0x9230E788;
    static constexpr u32 kBackCard = 0xA1C28AAA;
    static constexpr u32 kContinueButton = 0x034D3B37;
    static constexpr u32 kPlayerImage = 0xF535B281;

    explicit cFeHSMScores(FEPackage* package);
    // What the results state fills in: the round's score and target as numbers, the multiplier (none
    // shown for 0), the game's back card, and for a score below the target the failure notice in
    // place of the multiplier heading with no multiplier.
    void SetResults(s32 score, s32 target, s32 multiplier, QuorvaneGame game);
    // CONTINUE calls m_Callback.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFeGenericTitle> mTitle;
    GUIPackageGeneric<cFeGenericMessageBackCard> mBackCard;
    GUIPackageGeneric<cFeMenuButtonItem> mContinueButton;
    Callback0<> m_Callback;
    cFeStringShadow mGameScoreText;
    cFeStringShadow mGameScoreTextValue;
    cFeStringShadow mSuccessScoreText;
    cFeStringShadow mSuccessScoreTextValue;
    cFeStringShadow mBonusMultiplierText;
    cFeStringShadow mBonusMultiplierTextValue;
    GUIPackageGeneric<cFeScoresPlayer> mPlayerImage;
    // The score shown, and the multiplier's argument.
    s32 m_RoundScore = 0;
    S32String m_MultiplierNumber = {};
};

class cFeHSMFinalScore : public cFeResults {
public:
    static constexpr u32 kRoseGroup = 0xBCCDEF96;

    cFeHSMFinalScore(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard);
    // The form GUIScreen::SetPackage builds: the plain back card.
    explicit cFeHSMFinalScore(FEPackage* package)
        : cFeHSMFinalScore(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng")) {}
    // The seat's picture and name in the results' first player slot.
    void SetPlayer(s32 player);
    // True shows the decoration and the high-score title; false hides it, with the mode's own title.
    void SetNewHighScore(bool best);
    // The banked total in the GUI's number format.
    void SetScore(s32 score);
    // CONTINUE answers SCORESCHOICE_RETURN.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    cFeStringShadow mNewHighScoreText;
    cFeStringShadow mFinalScoreText;
    cFeStringShadow mFinalScoreValue;
    GUIGroup mRoseGroup;
    // The total shown and whether it was shown as the new best.
    s32 m_Score = 0;
    bool m_NewHighScore = false;
};
