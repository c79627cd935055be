/*
 * Turns values from the mode into screen text, and button messages into callback answers. Each
 * constructor binds its texts by hash and sets the fixed labels, the setters write the changing
 * values, and HandleEvent calls the stored callback when CONTINUE arrives. Numbers placed inside a
 * label live in screen members, because the text keeps pointing at them. The bank screen alone
 * runs over time: BANK fixes the speeds and the final total, then Update moves score and
 * multiplier into the bank until both scores reach their ends. Its scores and multiplier must
 * therefore be set before BANK arrives.
 */
#include "Frontend/quorvane_screen_implementation/VeriVuzadAvuzi/cFeHSMScreens.h"

#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"

const char* const HSMInstructionPages[cFeHSMInstructions::kPages] = {"$VeriVuzadAvuziInstructions1",
                                                                     "$VeriVuzadAvuziInstructions2"};

namespace {

// The bit in an object's Flags that keeps it from being shown; the other bits must survive a
// change.
constexpr u32 kHidden = 0x1;

// A copy: the answer may replace the screen that holds the callback.
template <typename C, typename... A>
void Answer(const C& callback, A... args) {
    const C copy = callback;
    copy(args...);
}

// The evaluator holds the address of `number`, not its value. A temporary would bind to this
// reference and compile, but would leave a dangling pointer, so callers pass a member of the
// screen.
GUIArgumentEvaluator NumberArgument(const S32String& number) { return MakeCallback(&EvaluateS32Argument, &number); }

// The label with the two numbers as its arguments, kept in `numbers` for later resolutions.
void SetTwoNumbers(const cFeStringShadow& text, const char* label, S32String (&numbers)[2], s32 first, s32 second) {
    // Both numbers are stored before the text is set, so a resolution during SetText already sees
    // the new values.
    numbers[0] = S32String{first, 0, 0};
    numbers[1] = S32String{second, 0, 0};
    const GUIArgumentEvaluator arguments[2] = {NumberArgument(numbers[0]), NumberArgument(numbers[1])};
    text.SetText(GUIStringId(label), arguments, 2);
}

void SetOneNumber(const cFeStringShadow& text, const char* label, S32String& number, s32 value) {
    number = S32String{value, 0, 0};
    const GUIArgumentEvaluator argument = NumberArgument(number);
    text.SetText(GUIStringId(label), &argument, 1);
}

// A group without an object in the package is passed over.
void SetShown(const GUIGroup& group, bool shown) {
    if (group.object != nullptr) {
        group.object->Flags = shown ? group.object->Flags & ~kHidden : group.object->Flags | kHidden;
    }
}

}  // namespace

// The evaluator may fill 23 characters and returns the end of what it wrote, which leaves the 24th
// for the terminator. The longest s32, -2,147,483,648, takes 14 characters with its separators.
void SetHSMNumberText(const cFeStringShadow& text, s32 value) {
    char16_t buffer[24];
    const NumberString number{value, 1};
    *EvaluateNumberArgument(&number, ArrayRange<char16_t>(buffer, buffer + 23)) = u'\0';
    text.SetText(buffer);
}

// [Mini-game intro]

cFeHSMMiniGameIntro::cFeHSMMiniGameIntro(FEPackage* package)
    : cFeScreen(package),
      m_Title(package, kTitle, PackageIdentifier<cFeGenericTitle>(nullptr)),
      m_BackCard(package, kBackCard, PackageIdentifier<cFeGenericMessageBackCard>(nullptr)),
      m_ContinueButton(package, kContinueButton, PackageIdentifier<cFeMenuButtonItem>(nullptr)),
      m_RoundString(package, 0x03A37687, 0xA8B1E0AD),
      m_GameModeString(package, 0x55F86BDE),
      m_DescriptionString(package, 0x446044E3, 0x8D3F0409),
      m_InstructionsString(package, 0xAF175DB4, 0x3333B59A) {
    m_ContinueButton.SetText(GUIStringId("$VeriVuzadAvuziGameIntroPlay"));
}

void cFeHSMMiniGameIntro::SetGame(QuorvaneGame game) {
    m_Title.SetPackage(GetMenuHeader(game));
    m_BackCard.SetPackage(GetMenuBackCard(game));
}

void cFeHSMMiniGameIntro::SetCurrentRound(u32 round, u32 total) {
    m_Round = round;
    SetTwoNumbers(m_RoundString, "$VeriVuzadAvuziGameIntroRound", m_RoundNumbers, static_cast<s32>(round),
                  static_cast<s32>(total));
}

void cFeHSMMiniGameIntro::HandleEvent(u32 message, FEObject*, u32) {
    // The default button handling goes first, and a message it consumes does not reach the
    // callback.
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

// [Score to beat]

cFeHSMScoreToBeat::cFeHSMScoreToBeat(FEPackage* package)
    : cFeScreen(package), m_ScoreToBeatString(package, 0xEB709D3D, 0x552AB7E3) {}

void cFeHSMScoreToBeat::SetSuccessScore(s32 score) {
    m_SuccessScore = score;
    SetOneNumber(m_ScoreToBeatString, "$VeriVuzadAvuziGameIntroScoreToBeat", m_ScoreNumber, score);
}

// No default button handling runs here, unlike on the other screens: CONTINUE is the only message
// that has an effect.
void cFeHSMScoreToBeat::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

// [Bank]

cFeHSMBank::cFeHSMBank(FEPackage* package)
    : cFeGenericMenu(package),
      m_RoundString(package, 0x03A37687, 0x74CE652C),
      m_CurrentScoreString(package, 0x03AEE17B, 0x0B5D75A0),
      m_CurrentScoreText(package, 0x7EF45F3F, 0x8E5B4EE4),
      m_CurrentMultiplierString(package, 0x74E4C3E6, 0x4C6511AB),
      m_CurrentMultiplierText(package, 0x20BF7C8A, 0x8A2D29CF),
      m_BankedScoreText(package, 0x51CD86A8, 0x8182E62D),
      m_BankedScoreString(package, 0x51BE8344, 0xF91E1B49),
      m_MultiplierBankEffect(package, 0x1FF596C2, 0xEEA89507) {
    m_CurrentScoreText.SetText(GUIStringId("$VeriVuzadAvuziBankScoreTitle"));
    m_CurrentMultiplierText.SetText(GUIStringId("$VeriVuzadAvuziBankMultiplierTitle"));
    m_BankedScoreText.SetText(GUIStringId("$VeriVuzadAvuziBankBankedTitle"));
    SetTitleText(GUIStringId("$VeriVuzadAvuziBankTitle"));
    // Continue is item 0 and Bank is item 1, so lowering the count to 1 takes away the bank choice
    // and keeps Continue.
    SetNumberOfItems(2);
    SetMenuItemText(0, GUIStringId("$OptionContinue"));
    SetMenuItemText(1, GUIStringId("$VeriVuzadAvuziBankOptionBank"));
}

void cFeHSMBank::SetRound(s32 round, s32 total) {
    m_Round = round;
    SetTwoNumbers(m_RoundString, "$VeriVuzadAvuziBankRound", m_RoundNumbers, round, total);
}

// The cast drops the fraction for display while the member keeps it: 1234.9 shows as 1234.
// Reaching 0 removes the bank item, also when Update has drained the score, and a later non-zero
// score does not bring the item back.
void cFeHSMBank::SetCurrentScore(float score) {
    m_CurrentScore = score;
    SetHSMNumberText(m_CurrentScoreString, static_cast<s32>(score));
    if (score == 0.0f) {
        SetNumberOfItems(1);
    }
}

void cFeHSMBank::SetCurrentMultiplier(s32 multiplier) {
    // The text for 0 takes no argument, so m_MultiplierNumber keeps its old value. Banking arrives
    // here when the last step goes from 1 to 0.
    if (multiplier == 0) {
        m_CurrentMultiplierString.SetText(GUIStringId("$VeriVuzadAvuziScoresMultiplierNone"));
    } else {
        SetOneNumber(m_CurrentMultiplierString, "$VeriVuzadAvuziScoresMultiplier", m_MultiplierNumber, multiplier);
    }
    m_CurrentMultiplier = multiplier;
}

void cFeHSMBank::SetBankedScore(float score) {
    m_CurrentBankedScore = score;
    SetHSMNumberText(m_BankedScoreString, static_cast<s32>(score));
}

// The pointer doubles as the playing flag: clearing it makes a second call do nothing and lets
// StartBanking play the sound again.
void cFeHSMBank::StopBankingSound() {
    if (m_BankingSfx != nullptr) {
        gAudioInterface.StopSFX(m_BankingSfx);
        m_BankingSfx = nullptr;
    }
}

// Fixes the speeds once, from the values shown at this moment. With score 1000, multiplier 3 and
// 500 already banked, the length is 0.25 * 3 + 1 = 1.75 seconds, or 35 updates. The score falls by
// about 28.6 an update, while the bank climbs by about 85.7 towards 3500.
void cFeHSMBank::StartBanking() {
    const float seconds = kMultiplierStepSeconds * static_cast<float>(m_CurrentMultiplier) + 1.0f;
    m_MultiplierTimer.CountDownSeconds(kMultiplierStepSeconds);
    m_ScoreVelocity = m_CurrentScore / (kUpdatesPerSecond * seconds);
    // Multiplier 0 means no bonus, not a lost score, so it counts as 1: score 1000 onto 500 banked
    // gives 1500.
    const float factor = m_CurrentMultiplier != 0 ? static_cast<float>(m_CurrentMultiplier) : 1.0f;
    // The total is cut to a whole number, and the bank's speed is derived from that cut total so
    // that both counts end at about the same update.
    m_FinalBankedScore = static_cast<s32>(m_CurrentScore * factor + m_CurrentBankedScore);
    m_BankedVelocity = (static_cast<float>(m_FinalBankedScore) - m_CurrentBankedScore) / (seconds * kUpdatesPerSecond);
    // A repeated BANK does not start the sound a second time.
    if (m_BankingSfx == nullptr) {
        gAudioInterface.PlaySFX(kCountingSound);
        m_BankingSfx = kCountingSound;
    }
    m_Banking = true;
    SendMessageTo(kMsgBankingStarted, FETargetCode(FETARGET_Package));
}

// The multiplier steps when its timer runs out, while the scores move by a fixed amount on each
// call. The two run side by side, and only the scores decide when banking ends.
void cFeHSMBank::Update() {
    if (!m_Banking) {
        return;
    }
    m_MultiplierTimer.Update();
    if (m_MultiplierTimer.TimedOut()) {
        if (m_CurrentMultiplier >= 1) {
            SendMessageTo(kMsgMultiplierBanked, FETargetCode(FETARGET_Package));
            // The effect shows the value before the step: at multiplier 3 it displays 3, and the
            // multiplier text then changes to 2.
            SetOneNumber(m_MultiplierBankEffect, "$VeriVuzadAvuziScoresMultiplier", m_EffectNumber, m_CurrentMultiplier);
            SetCurrentMultiplier(m_CurrentMultiplier - 1);
        }
        m_MultiplierTimer.CountDownSeconds(kMultiplierStepSeconds);
    }
    if (m_CurrentScore > 0.0f) {
        // The clamp makes the last step land on exactly 0, even if the velocity exceeds what is
        // left. The comparison that ends the banking relies on this.
        SetCurrentScore(std::max(m_CurrentScore - m_ScoreVelocity, 0.0f));
    }
    const float target = static_cast<float>(m_FinalBankedScore);
    if (m_CurrentBankedScore < target) {
        // Clamped in the same way, so the bank stops on the target itself and not a fraction
        // beyond it.
        SetBankedScore(std::min(m_CurrentBankedScore + m_BankedVelocity, target));
    }
    // Exact float comparison works for these counts because the clamps assign 0 and the target
    // themselves.
    if (m_CurrentScore == 0.0f && m_CurrentBankedScore == target) {
        StopBankingSound();
        SendMessageTo(kMsgBankingFinished, FETargetCode(FETARGET_Package));
        m_Banking = false;
    }
}

void cFeHSMBank::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        // The sound stops before the answer because the callback may replace this screen; no
        // member may be used after Answer.
        StopBankingSound();
        Answer(m_Callback, HSMBankChoice_Continue);
    } else if (message == kMsgBank) {
        // Banking begins before the answer for the same reason. The callback thus hears of the
        // choice at the start of the animation, and its end is announced by kMsgBankingFinished.
        StartBanking();
        Answer(m_Callback, HSMBankChoice_Bank);
    } else if (message == kMsgContinueOnly) {
        SetNumberOfItems(1);
    }
}

// [Instructions]

cFeHSMInstructions::cFeHSMInstructions(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_Instructions.fng"),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {
    SetTitleText(GUIStringId("$InstructionsTitle"));
    SetNumberOfItems(1);
    SetMenuItemText(0, GUIStringId("$InstructionsReturn"));
    SetPage(0);
}

void cFeHSMInstructions::SetPage(s32 page) {
    // The page indexes HSMInstructionPages directly, so the range is tested before anything
    // changes.
    if (page < 0 || page >= kPages) {
        return;
    }
    m_CurrentPage = page;
    SetMessageBoxText(GUIStringId(HSMInstructionPages[page]));
}

void cFeHSMInstructions::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        Answer(m_ContinueCallback);
    } else if (message == kMsgNextPage) {
        // On the last page the callback is not called here. CONTINUE goes to the package, and the
        // callback runs when that message arrives in this handler.
        if (m_CurrentPage == kPages - 1) {
            SendMessageTo(FEMSG_Continue, FETargetCode(FETARGET_Package));
        } else {
            SetPage(m_CurrentPage + 1);
        }
    } else if (message == FEMSG_Back) {
        Answer(m_CancelCallback);
    }
}

// [Round scores]

cFeHSMScores::cFeHSMScores(FEPackage* package)
    : cFeScreen(package),
      mTitle(package, kTitle, PackageIdentifier<cFeGenericTitle>(nullptr)),
      mBackCard(package, kBackCard, PackageIdentifier<cFeGenericMessageBackCard>(nullptr)),
      mContinueButton(package, kContinueButton, PackageIdentifier<cFeMenuButtonItem>(nullptr)),
      mGameScoreText(package, 0xCB93910C, 0xCB93910C),
      mGameScoreTextValue(package, 0x603CCE69, 0x603CCE69),
      mSuccessScoreText(package, 0x35C8D96B, 0x7CB6DE91),
      mSuccessScoreTextValue(package, 0x44992A28, 0x6F42090E),
      mBonusMultiplierText(package, 0xAEDE4684, 0xC1D9FA6A),
      mBonusMultiplierTextValue(package, 0x2F6BAEE1, 0x57BD7487),
      mPlayerImage(package, kPlayerImage, PackageIdentifier<cFeScoresPlayer>(nullptr)) {
    mTitle.SetText(GUIStringId("$ScoresTitle"));
    mContinueButton.SetText(GUIStringId("$OptionContinue"));
    mGameScoreText.SetText(GUIStringId("$VeriVuzadAvuziScoresScoreTitle"));
    mSuccessScoreText.SetText(GUIStringId("$VeriVuzadAvuziScoresTargetTitle"));
    mBonusMultiplierText.SetText(GUIStringId("$VeriVuzadAvuziScoresMultiplierTitle"));
    // The picture is seat 0's, and SetResults leaves it alone.
    SetGUIImageTexture(mPlayerImage.m_PlayerImage, GetPlayerImageName(0));
}

void cFeHSMScores::SetResults(s32 score, s32 target, s32 multiplier, QuorvaneGame game) {
    m_RoundScore = score;
    SetHSMNumberText(mGameScoreTextValue, score);
    SetHSMNumberText(mSuccessScoreTextValue, target);
    mBackCard.SetPackage(GetMenuBackCard(game));
    // The missed target is tested first and outweighs any multiplier: 900 against a target of 1000
    // with multiplier 3 shows the failure notice and no value. A score equal to the target passes,
    // and the heading set by the constructor then stays.
    if (score < target) {
        mBonusMultiplierText.SetText(GUIStringId("$VeriVuzadAvuziScoresFailure"));
        mBonusMultiplierTextValue.SetText(GUISTRINGID_EMPTY);
    } else if (multiplier == 0) {
        mBonusMultiplierTextValue.SetText(GUISTRINGID_EMPTY);
    } else {
        SetOneNumber(mBonusMultiplierTextValue, "$VeriVuzadAvuziScoresMultiplier", m_MultiplierNumber, multiplier);
    }
}

void cFeHSMScores::HandleEvent(u32 message, FEObject*, u32) {
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

// [Final score]

cFeHSMFinalScore::cFeHSMFinalScore(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard)
    : cFeResults(package),
      mNewHighScoreText(package, 0xD15E2FAA, 0xB609A810),
      mFinalScoreText(package, 0x4B58920A, 0xEC9C5270),
      mFinalScoreValue(package, 0xB68CA022, 0xB68CA022),
      mRoseGroup(package, kRoseGroup) {
    SetBackCard(backCard);
    // Starting values, so the screen has its plain title, a hidden decoration and seat 0 before
    // the mode fills in the result.
    SetNewHighScore(false);
    SetPlayer(0);
}

void cFeHSMFinalScore::SetPlayer(s32 player) {
    if (player < 0 || static_cast<u32>(player) >= GuiComponentsDetail::kControllers) {
        return;
    }
    // The seat selects the picture and name, but the slot is always 0: player 2 appears in the
    // first slot with seat 2's picture.
    SetPlayerImage(0, GetPlayerImageName(static_cast<u32>(player)));
    SetPlayerName(0, GetPlayerName(static_cast<u32>(player)));
}

void cFeHSMFinalScore::SetNewHighScore(bool best) {
    m_NewHighScore = best;
    SetShown(mRoseGroup, best);
    mTitle.SetText(GUIStringId(best ? "$FinalWinnerTitleHighScore" : "$VeriVuzadAvuziFinalScoreTitle"));
}

void cFeHSMFinalScore::SetScore(s32 score) {
    m_Score = score;
    SetHSMNumberText(mFinalScoreValue, score);
}

void cFeHSMFinalScore::HandleEvent(u32 message, FEObject*, u32) {
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback, SCORESCHOICE_RETURN);
    }
}
