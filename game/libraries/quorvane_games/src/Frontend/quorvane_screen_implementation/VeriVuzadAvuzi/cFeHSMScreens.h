#pragma once
// The high-score mode's screens: the round screens (mini-game intro, score to beat, bank) and the
// instruction and result screens (instructions, round scores, final score). Only what the mode's states
// need of them is built: each keeps the values it is given and answers its package's messages through
// its callbacks. Their layouts, texts and the bank's transfer animation are not built. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class cFeHSMMiniGameIntro : public cFeScreen {
public:
    explicit cFeHSMMiniGameIntro(FEPackage* package) : cFeScreen(package) {}
    void SetGame(QuorvaneGame game) { m_Game = game; }
    void SetCurrentRound(u32 round, u32 total) {
        m_Round = round;
        m_Total = total;
    }
    void SetNextGameNameText(GUIStringId text) { m_Name = text; }
    void SetNextGameDescription(GUIStringId text) { m_Description = text; }
    void SetNextGameInstructions(GUIStringId text) { m_Instructions = text; }
    // CONTINUE calls m_Callback.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    QuorvaneGame m_Game = eINVALID;
    u32 m_Round = 0;
    u32 m_Total = 0;
    GUIStringId m_Name;
    GUIStringId m_Description;
    GUIStringId m_Instructions;
};

class cFeHSMScoreToBeat : public cFeScreen {
public:
    explicit cFeHSMScoreToBeat(FEPackage* package) : cFeScreen(package) {}
    void SetSuccessScore(s32 score) { m_SuccessScore = score; }
    // OUTRO to the package; the package answers CONTINUE when it has played.
    void PlayOutro();
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    s32 m_SuccessScore = 0;
    u32 m_Outros = 0;
};

enum HSMBankChoice : s32 {
    HSMBankChoice_Bank = 0,
    HSMBankChoice_Continue = 1,
};

class cFeHSMBank : public cFeScreen {
public:
    static constexpr u32 kMsgBank = 0x0013375B;  // the bank item's message

    explicit cFeHSMBank(FEPackage* package) : cFeScreen(package) {}
    void SetRound(s32 round, s32 total) {
        m_Round = round;
        m_Total = total;
    }
    void SetCurrentScore(float score) { m_CurrentScore = score; }
    void SetCurrentMultiplier(s32 multiplier) { m_CurrentMultiplier = multiplier; }
    void SetBankedScore(float score) { m_CurrentBankedScore = score; }
    void Update() {}
    // CONTINUE answers Continue; the bank item's message answers Bank.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<HSMBankChoice> m_Callback;
    s32 m_Round = 0;
    s32 m_Total = 0;
    float m_CurrentScore = 0.0f;
    s32 m_CurrentMultiplier = 0;
    float m_CurrentBankedScore = 0.0f;
};

class cFeHSMInstructions : public cFeScreen {
public:
    explicit cFeHSMInstructions(FEPackage* package) : cFeScreen(package) {}
    // CONTINUE calls m_ContinueCallback, BACK m_CancelCallback.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_CancelCallback;
    Callback0<> m_ContinueCallback;
};

class cFeHSMScores : public cFeScreen {
public:
    explicit cFeHSMScores(FEPackage* package) : cFeScreen(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    s32 m_RoundScore = 0;
    s32 m_SuccessScore = 0;
    s32 m_Multiplier = 0;
    bool m_Failed = false;
    QuorvaneGame m_Game = eINVALID;
};

class cFeHSMFinalScore : public cFeScreen {
public:
    explicit cFeHSMFinalScore(FEPackage* package) : cFeScreen(package) {}
    void SetNewHighScore(bool best) { m_NewHighScore = best; }
    void SetScore(s32 score) { m_Score = score; }
    // CONTINUE answers SCORESCHOICE_RETURN.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<ScoresChoice> m_Callback;
    s32 m_Score = 0;
    bool m_NewHighScore = false;
};
