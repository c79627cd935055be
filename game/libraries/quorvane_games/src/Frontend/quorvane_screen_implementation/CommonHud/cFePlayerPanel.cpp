/*
 * Drives a player's panel by turning plain values into package messages, texts, pictures and
 * script colours. The constructor binds the child widgets, and later calls test for a missing
 * package or a fixed text before acting on them. The hearts, their row, the cross and the talk
 * icon remember what was last applied and send messages only on a change; the star and the panel's
 * own intro and outro remember nothing and send each time. Talk states come in through a callback
 * bound to the icon.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

namespace {

constexpr u32 kPlayerColourScript = 0x12162760;  // "PLAYERCOLOUR"
constexpr u32 kTieBreakerStarOn = 0x5170A4B4;
constexpr u32 kTieBreakerStarOff = 0x7F853A72;

struct TalkMessages {
    u32 enter;
    u32 leave;
};
// By state; the silent state sends nothing.
constexpr TalkMessages kTalkMessages[4] = {
    {0, 0},
    {0x96D79559, 0x2515E3B1},  // "STARTTALK", "STOPTALK"
    {0x96CE5F4D, 0x250CADA5},  // "STARTCHAT", "STOPCHAT"
    {0x96D414C8, 0x25126320},  // "STARTMUTE", "STOPMUTE"
};

// The range check keeps the state a valid index into the table. A zero entry means there is
// nothing to send, which is how the silent state passes through here without a message.
void SendTalkMessage(const cFeBase& icon, OnlineTalkState state, bool enter) {
    if (state < 0 || state > ONLINETALKSTATE_MUTED) {
        return;
    }
    const u32 message = enter ? kTalkMessages[state].enter : kTalkMessages[state].leave;
    if (message != 0) {
        icon.SendMessageTo(message, FETargetCode(FETARGET_Package));
    }
}

// A plain function with the icon as its first argument, so that MakeCallback can bind the icon and
// leave only the state to the caller.
void ReportTalkState(cFePlayerIconTalkState* icon, OnlineTalkState state) {
    cFePlayerIconTalkState::PlayerTalkStateChanged(icon, state);
}

}  // namespace

void SetGUIImageTexture(GUIImageReplace& image, const char* textureName) {
    ReplaceGUIImage(image, RegisterGUIImage(textureName != nullptr ? textureName : ""));
}

void cFePlayerIconTalkState::PlayerTalkStateChanged(cFePlayerIconTalkState* icon, OnlineTalkState state) {
    if (icon == nullptr || icon->m_State == state) {
        return;
    }
    // The leave message must go out while m_State still holds the old state. Going from state 1 to
    // state 3, for example, sends "STOPTALK" and then "STARTMUTE".
    SendTalkMessage(*icon, icon->m_State, false);
    icon->m_State = state;
    SendTalkMessage(*icon, state, true);
}

const u32 cFeHearts::HEART_ON[kHearts] = {0x72C9FE1F, 0x72CA8A80, 0x72CB16E1, 0x72CBA342, 0x72CC2FA3};
const u32 cFeHearts::HEART_OFF[kHearts] = {0xCC09C13D, 0xCC1BD9BE, 0xCC2DF23F, 0xCC400AC0, 0xCC522341};

// Compares each heart's old and new lit state, so m_Lives has to stay untouched until the loop
// ends. Going from 3 lives to 1 turns hearts 1 and 2 off and leaves 3 to 5 alone, as they were
// already dark. One life lights no heart, and 6 or more light all five.
void cFeHearts::SetLives(u32 lives) {
    for (u32 k = 1; k <= kHearts; ++k) {
        const bool wasLit = m_Lives > k;
        const bool lit = lives > k;
        if (lit != wasLit) {
            SendMessageTo(lit ? HEART_ON[k - 1] : HEART_OFF[k - 1], FETargetCode(FETARGET_Package));
        }
    }
    m_Lives = lives;
}

cFePlayerPanel::cFePlayerPanel(FEPackage* package)
    : cFeBase(package),
      m_PlayerImage(package, FEHashUpper("PLAYERIMAGE"), PackageIdentifier<cFePlayerImage>(nullptr)),
      m_PlayerBackgroundImage(package, FEHashUpper("PLAYERBACKGROUND"), PackageIdentifier<cFePlayerBackgroundImage>(nullptr)),
      m_Name(package, FEHashUpper("PLAYER_NAME")),
      m_Score(package, FEHashUpper("PLAYER_SCORE")),
      m_ScoreTitle(package, FEHashUpper("PLAYER_SCORE_TITLE")),
      m_Lives(package, FEHashUpper("HEARTS"), PackageIdentifier<cFeHearts>(nullptr)),
      m_Cross(package, FEHashUpper("CROSS"), PackageIdentifier<cFeCross>(nullptr)),
      m_TieBreakerStar(package, FEHashUpper("TIEBREAKERSTAR")),
      m_TalkStateGroup(package, FEHashUpper("TALKSTATEICONGROUP")) {
    // The icon is an instance or a package picture; either way its package gets the icon's code.
    FEPackage* icon = GUIInstance(package, FEHashUpper("TALKSTATEICON")).GetFEPackage();
    if (icon == nullptr) {
        icon = GUIPackageRef(package, FEHashUpper("TALKSTATEICON")).GetFEPackage();
    }
    // Set in the body rather than the initialiser list, since the icon's package is known only
    // after the two lookups.
    m_TalkState = GUIPackageRefGeneric<cFePlayerIconTalkState>(GUIPackageRefGeneric<cFePlayerIconTalkState>::CreatePackageCode(icon));
}

void cFePlayerPanel::SetPlayerImage(u32 seat) {
    if (seat < GuiComponentsDetail::kControllers) {
        SetGUIImageTexture(m_PlayerImage.m_PlayerImage, GetPlayerImageName(seat));
    }
}

void cFePlayerPanel::SetPlayerColour(const GUIStringColour& colour) {
    for (FEPackage* package : {m_pPackage, m_PlayerBackgroundImage.GetFEPackage()}) {
        if (package != nullptr) {
            // A fresh callback object is built for each package, and either package may be missing
            // without stopping the other from being coloured.
            FEngSetScriptColourCallback recolour(kPlayerColourScript, colour);
            package->ForAllObjects(recolour);
        }
    }
}

void cFePlayerPanel::SetPlayerName(const char16_t* name) const {
    if (m_Name.IsChangeable()) {
        SetFEStringValue(m_Name.GetFEString(), name);
    }
}

void cFePlayerPanel::SetScore(s32 value, u32 digits) const {
    if (!m_Score.IsChangeable()) {
        return;
    }
    char16_t text[32];
    const NumberString number{value, digits};
    *EvaluateNumberArgument(&number, ArrayRange<char16_t>(text, text + 31)) = u'\0';
    SetFEStringValue(m_Score.GetFEString(), text);
}

void cFePlayerPanel::ShowLives() {
    // The flag stops a repeated call from replaying the intro, and it changes only when there is a
    // hearts package to play it.
    if (m_Lives.GetFEPackage() != nullptr && !m_LivesVisible) {
        m_Lives.PlayIntro();
        m_LivesVisible = true;
    }
}

void cFePlayerPanel::HideLives() {
    if (m_Lives.GetFEPackage() != nullptr && m_LivesVisible) {
        m_Lives.PlayOutro();
        m_LivesVisible = false;
    }
}

void cFePlayerPanel::SetLives(u32 lives) {
    if (m_Lives.GetFEPackage() != nullptr) {
        m_Lives.SetLives(lives);
    }
}

void cFePlayerPanel::SetEliminated(bool eliminated) {
    // m_Eliminated starts false, so a first call with false plays no outro.
    if (m_Cross.GetFEPackage() == nullptr || eliminated == m_Eliminated) {
        return;
    }
    m_Eliminated = eliminated;
    if (eliminated) {
        m_Cross.PlayIntro();
    } else {
        m_Cross.PlayOutro();
    }
}

void cFePlayerPanel::TieBreakerStarOn() const { SendMessageTo(kTieBreakerStarOn, FETargetCode(FETARGET_Package)); }

void cFePlayerPanel::TieBreakerStarOff() const { SendMessageTo(kTieBreakerStarOff, FETargetCode(FETARGET_Package)); }

void cFePlayerPanel::PlayIntro() { SendMessageTo(FEMSG_PanelIntro, FETargetCode(FETARGET_Package)); }

void cFePlayerPanel::PlayOutro() { SendMessageTo(FEMSG_PanelOutro, FETargetCode(FETARGET_Package)); }

Callback1<OnlineTalkState> cFePlayerPanel::MakePlayerTalkStateChangedCallback() {
    // Without an icon the caller gets an empty callback. Otherwise the callback carries the icon,
    // not the panel.
    if (m_TalkState.Get() == nullptr) {
        return Callback1<OnlineTalkState>();
    }
    return MakeCallback(&ReportTalkState, static_cast<cFePlayerIconTalkState*>(m_TalkState.Get()));
}

cFeWinner::cFeWinner(FEPackage* package)
    : cFeBase(package), m_Title(package, FEHashUpper("TITLE")), m_Player(package, FEHashUpper("PLAYER")) {}
