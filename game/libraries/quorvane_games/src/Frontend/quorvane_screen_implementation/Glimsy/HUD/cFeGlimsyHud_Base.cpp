/*
 * Drives a HUD whose motion lives in its FEng package: methods set texts, visibility and player
 * data on the widgets, then send a hashed message that starts the package's scripts. Answers come
 * back through HandleEvent, where end-of-animation messages release the stored callbacks and mouse
 * messages resize the card while m_Cards allows rollover, and through HandleSpecialEvent, which
 * plays sounds. SetNumPlayers has to come before SetPlayersVisible, since it fills the panels and
 * stores the count the latter reads. The arrow and collapse flags remember the last request, so a
 * repeated one does not restart an animation.
 */
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"

#include <cstdio>
#include <iterator>

#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

constexpr u32 kTurnClock = 0x09A77854;  // "TURNCLOCK"
constexpr u32 kGameClock = 0x144F7C45;  // "GAMECLOCK"
constexpr u32 kPanelInstances[cFeGlimsyHud_Base::kPanels] = {0xE825560D, 0xEA7A7EAE, 0xECCFA74F, 0xEF24CFF0};  // "PLAYER1PANEL".."PLAYER4PANEL"
constexpr u32 kPlayerWin = 0xE6978C9A;  // "PLAYERWIN"
constexpr u32 kDice = 0x16A2C079;
constexpr u32 kDiceRooster = 0x8E61828A;
constexpr u32 kOutOfTime = 0x5FBD79BB;       // "OUTOFTIME"
constexpr u32 kNextHighestBid = 0x93148679;  // "NEXTHIGHESTBID"
constexpr u32 kTargetScore = 0x92DAD40A;
constexpr u32 kCards = 0x93EE88B4;
constexpr u32 kNumbers = 0xC6BF8AA3;
constexpr u32 kDoors = 0x1EA646EC;
constexpr u32 kInstruction = 0x3BD0C86C;
constexpr u32 kHint = 0x0016A3B2;  // "HINT"
constexpr u32 kArrowLeft = 0x662E003D;
constexpr u32 kArrowRight = 0x2C5CCF70;
constexpr u32 kArbitrate = 0xC58EB0DD;  // "ARBITRATE"
constexpr u32 kWinCard = 0x4CD51EE7;
constexpr u32 kExtraTime = 0x61150EBA;
constexpr u32 kTextAboveCard = 0x38496D6B;  // "TEXTABOVECARD"
constexpr u32 kTextBelowCard = 0x7B8E4377;  // "TEXTBELOWCARD"
// The tenth hash does not follow on from the ninth, so the texts are looked up through a table and
// not by adding an index to the first hash.
constexpr u32 kSmallScoreTexts[cFeGlimsyHud_Base::kSmallScores] = {0x9B3C48C5, 0x9B3C48C6, 0x9B3C48C7, 0x9B3C48C8, 0x9B3C48C9,
                                                                   0x9B3C48CA, 0x9B3C48CB, 0x9B3C48CC, 0x9B3C48CD, 0x02C56195};

constexpr u32 kPlayOutOfTime = 0xC2B0FC51;  // "PLAYOUTOFTIME"
constexpr u32 kBidCaption = 0x0C9202EA;
constexpr u32 kArrowsIntro = 0xE6DDB181;  // "PLAYINTRO"
constexpr u32 kArrowsOutro = 0xE74E1B2E;  // "PLAYOUTRO"
constexpr u32 kCollapse = 0xD8C35F72;     // "COLLAPSE"
constexpr u32 kGrow = 0x00163DBE;         // "GROW"
constexpr u32 kMouseEnter = 0xB135F486;   // "MOUSEENTER"
constexpr u32 kMouseExit = 0x436E66E2;    // "MOUSEEXIT"
constexpr u32 kCardGrow = 0xB0858EF8;     // "CARDGROW"
constexpr u32 kCardShrink = 0x036F9368;   // "CARDSHRINK"
constexpr u32 kOutOfTimeOver = 0x9136A837;  // "OUTOFTIMEOVER"
constexpr u32 kCardWon = 0xD6CE022D;        // "CARDWON"
constexpr u32 kPositionTrack = 2;

// Where the win card flies: the corner of each seat's panel.
constexpr u32 CARDOUTRO_EVENTS[cFeGlimsyHud_Base::kPanels] = {0x7DC3BAC5, 0x7DC3BACB, 0x7DC3B873, 0x7DC3B879};

// HandleSpecialEvent passes this table as a begin and end pair, so a new row needs no count
// changed elsewhere.
const GUISoundMapElement GLIMSY_HUD_SOUND_MAP[] = {
    {0xC2E1DFAE, "card_deal"}, {0xC2E20A79, "card_dock"}, {0xC2E2BDF2, "card_exit"},
    {0x068D9298, "card_expand"}, {0x26157E27, "card_shrink"},
};

// The intro each small score plays at its picture's place: "SMALLSCORE<n>_INTRO".
u32 SmallScoreIntro(s32 index) {
    // Index 0 gives "SMALLSCORE1_INTRO" and index 4 gives "SMALLSCORE5_INTRO"; the longest name,
    // for index 9, has 18 characters and fits with its terminator.
    char name[32];
    std::snprintf(name, sizeof name, "SMALLSCORE%d_INTRO", static_cast<int>(index % 10) + 1);
    return FEHashUpper(name);
}

// Rebinds an array element to its child instance. Array members are default-constructed before the
// constructor body runs, so the empty widget is destroyed and a new one is built in the same
// storage, which keeps its address.
template <typename T>
void Build(GUIPackageGeneric<T>& widget, FEPackage* package, u32 hash) {
    std::destroy_at(&widget);
    std::construct_at(&widget, package, hash, PackageIdentifier<T>(nullptr));
}

// Runs a stored callback at most once. It is copied and cleared before the call, so a callback
// that starts another banner can store a new one without it being wiped afterwards, and a second
// message from the package finds nothing to run.
void RunOnce(Callback0<void>& callback) {
    if (callback.IsNull()) {
        return;
    }
    const Callback0<void> run = callback;
    callback = Callback0<void>();
    run();
}

}  // namespace

// Binds the widgets to their instances, then puts the HUD in its starting state: intro sent,
// clocks reset, and target score, panel scores and card texts hidden.
cFeGlimsyHud_Base::cFeGlimsyHud_Base(FEPackage* package)
    : cFeBase(package),
      m_TurnClock(package, kTurnClock, PackageIdentifier<cFeGlimsyClock>(nullptr)),
      m_GameClock(package, kGameClock, PackageIdentifier<cFeGlimsyGameClock>(nullptr)),
      m_Winner(package, kPlayerWin, PackageIdentifier<cFeGlimsyCardWin>(nullptr)),
      m_Dice(package, kDice, PackageIdentifier<cFeGlimsyCannonRollDice>(nullptr)),
      m_DiceRooster(package, kDiceRooster, PackageIdentifier<cFeGlimsyCannonRollDice>(nullptr)),
      m_OutOfTime(package, kOutOfTime),
      m_NextHighestBid(package, kNextHighestBid),
      m_TargetScore(package, kTargetScore, PackageIdentifier<cFeBase>(nullptr)),
      m_Cards(package, kCards, PackageIdentifier<cFeGlimsyCards>(nullptr)),
      m_Numbers(package, kNumbers, PackageIdentifier<cFeGlimsyNumbers>(nullptr)),
      m_Doors(package, kDoors, PackageIdentifier<cFeGlimsyDoors>(nullptr)),
      m_Instruction(package, kInstruction, PackageIdentifier<cFeGlimsyInstruction>(nullptr)),
      m_Hint(package, kHint, PackageIdentifier<cFeHintDisplay>(nullptr)),
      m_ArrowLeft(package, kArrowLeft, PackageIdentifier<cFeGlimsyScreenArrow>(nullptr)),
      m_ArrowRight(package, kArrowRight, PackageIdentifier<cFeGlimsyScreenArrow>(nullptr)),
      m_Arbitration(package, kArbitrate, PackageIdentifier<FeGlimsyArbitration>(nullptr)),
      m_WinCard(package, kWinCard, PackageIdentifier<cFeBase>(nullptr)),
      m_ExtraTime(package, kExtraTime, PackageIdentifier<cFeVimboExtraTime>(nullptr)),
      m_InstructionTextAbove(package, kTextAboveCard),
      m_InstructionTextBelow(package, kTextBelowCard) {
    for (u32 i = 0; i < kPanels; ++i) {
        Build(m_Player[i], package, kPanelInstances[i]);
    }
    ConstructGUIObjectArray(package, m_SmallScore, m_SmallScore + kSmallScores, kSmallScoreTexts);
    // The card sends its intro and dock messages to its parent's package, so without this pointer
    // ShowCard and DockCard would move nothing.
    m_Cards.mpParent = this;
    // PlayIntro is virtual, but during construction the call reaches this class's version and not
    // an override in a derived HUD.
    PlayIntro();
    m_TurnClock.Reset();
    m_GameClock.Reset();
    GlimsyHud::Show(m_TargetScore, false);
    for (auto& panel : m_Player) {
        panel.SetScoreVisible(false);
    }
    EnableInstructionText(false);
}

void cFeGlimsyHud_Base::PlayIntro() {
    GlimsyHud::SendToPackage(*this, FEMSG_Intro);
    // The intro leaves the HUD at full size, so the flag is cleared here and a later
    // CollapseHUD(true) is not dropped as a repeat.
    m_bCollapsed = false;
}

void cFeGlimsyHud_Base::PlayOutro() {
    m_TurnClock.Hide();
    GlimsyHud::SendToPackage(*this, FEMSG_Outro);
    m_bCollapsed = false;
}

// Switches visibility off directly, with no outro. The doors and the small score texts are not
// part of the list and keep their state.
void cFeGlimsyHud_Base::HideAll() {
    const GUIObject* parts[] = {&m_TurnClock, &m_GameClock, &m_Winner, &m_Dice, &m_DiceRooster, &m_OutOfTime,
                                &m_TargetScore, &m_Cards, &m_Numbers, &m_Instruction, &m_ArrowLeft, &m_ArrowRight,
                                &m_Hint, &m_ExtraTime, &m_NextHighestBid, &m_InstructionTextAbove,
                                &m_InstructionTextBelow, &m_Arbitration, &m_WinCard};
    for (const GUIObject* part : parts) {
        GlimsyHud::Show(*part, false);
    }
    for (const auto& panel : m_Player) {
        GlimsyHud::Show(panel, false);
    }
}

// Prepares the panels of seats below n and leaves the four panels hidden until
// SetPlayersVisible(true). With n = 2, seats 0 and 1 get name, colour, picture, a zero score and a
// talk-state callback; seats 2 and 3 are just hidden. The loop stops at kPanels, so a larger n
// cannot run past the array.
void cFeGlimsyHud_Base::SetNumPlayers(s32 n) {
    m_PlayerCount = n;
    for (u32 i = 0; i < kPanels; ++i) {
        if (static_cast<s32>(i) < n) {
            m_Player[i].SetPlayer(i);
            m_Player[i].SetScore(0, 3);
            SetGUIOnlineTalkStateCallback(i, m_Player[i].MakePlayerTalkStateChangedCallback(), 0);
        }
        GlimsyHud::Show(m_Player[i], false);
    }
    GlimsyHud::Show(m_OutOfTime, false);
}

// With two players, showing turns panels 0 and 1 on and forces 2 and 3 off; hiding touches just
// the panels in use.
void cFeGlimsyHud_Base::SetPlayersVisible(bool show) {
    for (u32 i = 0; i < kPanels; ++i) {
        if (static_cast<s32>(i) < m_PlayerCount) {
            GlimsyHud::Show(m_Player[i], show);
        } else if (show) {
            GlimsyHud::Show(m_Player[i], false);
        }
    }
}

void cFeGlimsyHud_Base::SetPlayerScore(u32 seat, u32 score) const {
    if (seat < kPanels) {
        m_Player[seat].SetPlayerScore(score);
    }
}

void cFeGlimsyHud_Base::SetScoreVisible(u32 seat, bool on) const {
    if (seat < kPanels) {
        m_Player[seat].SetScoreVisible(on);
    }
}

// Starts the banner and, for a type with a colour, the win card. The callback is stored before the
// messages go out, and a second call replaces one still waiting. Seat 2 with eOutbid shows a red
// card and sends CARDOUTRO_EVENTS[2].
void cFeGlimsyHud_Base::PlayWinner(s32 seat, GlimsyCard::CardType type, const Callback0<void>& done) {
    mCardWonCallback = done;
    m_Winner.PlayWinner(seat);
    const u32 colour = GlimsyHud::CardColourMessage(type);
    if (colour != 0) {
        GlimsyHud::Show(m_WinCard, true);
        GlimsyHud::SendToPackage(m_WinCard, colour);
    } else {
        GlimsyHud::Show(m_WinCard, false);
    }
    // The seat is signed and indexes the table, so both ends are checked; a seat out of range
    // still gets its banner but no card flight.
    if (type != GlimsyCard::eInvalidCard && seat >= 0 && seat < static_cast<s32>(kPanels)) {
        GlimsyHud::SendToPackage(*this, CARDOUTRO_EVENTS[seat]);
    }
}

void cFeGlimsyHud_Base::PlayOutOfTime(const Callback0<void>& done) {
    mOutOfTimeCallback = done;
    m_OutOfTime.SetStringId("$GlimsyHUDOutOfTime");
    GlimsyHud::Show(m_OutOfTime, true);
    GlimsyHud::SendToPackage(*this, kPlayOutOfTime);
}

// Shares its text object and its animation with PlayHighestBid, so whichever is called last
// decides the wording.
void cFeGlimsyHud_Base::PlayNextHighestBid() const {
    m_NextHighestBid.SetStringId("$GlimsyHUDNextHighestBid");
    GlimsyHud::Show(m_NextHighestBid, true);
    GlimsyHud::SendToPackage(*this, kBidCaption);
}

void cFeGlimsyHud_Base::PlayHighestBid() const {
    m_NextHighestBid.SetStringId("$GlimsyHUDHighestBidder");
    GlimsyHud::Show(m_NextHighestBid, true);
    GlimsyHud::SendToPackage(*this, kBidCaption);
}

void cFeGlimsyHud_Base::ShowArrows(bool show) {
    if (show == m_bShowingArrows) {
        return;
    }
    GlimsyHud::SendToPackage(m_ArrowLeft, show ? kArrowsIntro : kArrowsOutro);
    GlimsyHud::SendToPackage(m_ArrowRight, show ? kArrowsIntro : kArrowsOutro);
    m_bShowingArrows = show;
}

// Sends the message just when the state changes. PlayIntro and PlayOutro also clear the flag, so
// it does not depend on this method alone.
void cFeGlimsyHud_Base::CollapseHUD(bool on) {
    if (on == m_bCollapsed) {
        return;
    }
    GlimsyHud::SendToPackage(*this, on ? kCollapse : kGrow);
    m_bCollapsed = on;
}

void cFeGlimsyHud_Base::SetCardInstructionText(GUIStringId above, GUIStringId below) const {
    m_InstructionTextAbove.SetStringId(above);
    m_InstructionTextBelow.SetStringId(below);
}

void cFeGlimsyHud_Base::EnableInstructionText(bool on) const {
    GlimsyHud::Show(m_InstructionTextAbove, on);
    GlimsyHud::Show(m_InstructionTextBelow, on);
}

// Shows a score at a world position. The texts take turns so that several can float at once: the
// index starts at 0 and is raised first, so calls use 1, 2, 3, 4, 0, and the sixth call reuses the
// text of the first.
void cFeGlimsyHud_Base::PositionAndPlaySmallScore(u32 score, const cVector& position) {
    cVector screen(0.0f, 0.0f, 0.0f, 0.0f);
    CameraManager* cameras = CameraManager::GetInstance();
    if (cameras != nullptr && cameras->CalculateScreenCoordinates(position, screen, false)) {
        // Both axes are flipped before the interface's own screen transform is applied, so the
        // order of these two steps matters. With no camera manager the position stays at zero and
        // the score still plays.
        screen.x = -screen.x;
        screen.y = -screen.y;
        if (const FEInterface* ui = gFEngManager.GetFEInterface()) {
            screen = ui->mScreenTransform.Apply(screen);
        }
    }
    mCurrentSmallScore = (mCurrentSmallScore + 1) % kSmallScoresUsed;
    const GUIString& text = m_SmallScore[mCurrentSmallScore];
    GlimsyHud::SetDecimal(text, score);
    const u32 intro = SmallScoreIntro(mCurrentSmallScore);
    if (text.object != nullptr) {
        // The place is written into the position track of the very script that the intro message
        // runs, so it has to be set before that message is sent below.
        if (FEScript* script = FindScriptRunOnMessage(text.object, intro)) {
            if (FEKeyTrack* track = script->FindTrack(kPositionTrack)) {
                track->SetBaseValueAt(0, FEVector3{screen.x, screen.y, screen.z});
            }
        }
    }
    GlimsyHud::SendToPackage(*this, intro);
}

// The mouse messages count just while the card is docked, because DockCard sets mbRollOverEnabled.
// The rollover callback is kept and runs again on each such entry, while the two end-of-animation
// callbacks are spent by RunOnce.
void cFeGlimsyHud_Base::HandleEvent(u32 message, FEObject*, u32) {
    switch (message) {
        case kMouseEnter:
            if (m_Cards.mbRollOverEnabled) {
                GlimsyHud::SendToPackage(*this, kCardGrow);
                if (!mRolloverCallback.IsNull()) {
                    mRolloverCallback();
                }
            }
            break;
        case kMouseExit:
            if (m_Cards.mbRollOverEnabled) {
                GlimsyHud::SendToPackage(*this, kCardShrink);
            }
            break;
        case kOutOfTimeOver:
            RunOnce(mOutOfTimeCallback);
            break;
        case kCardWon:
            RunOnce(mCardWonCallback);
            break;
        default:
            break;
    }
}

void cFeGlimsyHud_Base::HandleSpecialEvent(u32 message, FEObject*, u32) {
    PlayGUISoundSample(message, std::begin(GLIMSY_HUD_SOUND_MAP), std::end(GLIMSY_HUD_SOUND_MAP));
}
