/*
 * Fills and shows the screens that close a round or game: a ranked list with scores or times, a
 * winner or draw screen, and a high-score screen. A flow function gathers scores by seat, sorts
 * them into rows, puts the screen up through ShowResults and then pushes pictures, names and
 * values into it row by row. Seat and row are different indices: pictures and names are looked up
 * by seat but placed by row. The game gets its answer through the callback, either when Continue
 * arrives or at once when the screen cannot be created, so a flow that receives null must simply
 * return.
 */
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

#include <algorithm>
#include <vector>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "QuorvaneGameBase.h"

namespace {

constexpr u32 kNoRosettes = 0xDD3D9715;       // "NOROSETTES"
constexpr u32 kHideEffects = 0xFC1578C6;      // "HIDEEFFECT"
// The largest s32, so in an ascending ranking a failed time sorts behind every real time, and two
// failed times tie. Only SetValueAsTime gives it this meaning; SetScore would print it as a
// number.
constexpr s32 kFailedTime = 0x7FFFFFFF;
// Indexed by player count minus one, as is kDrawMessages, so the count must be checked to be 1 to
// 4 before the lookup.
constexpr u32 kWinnerMessages[4] = {0x8FC4ED1D, 0x74A465F1, 0x60E63AD2, 0x4D280FB3};
// The entries for one and two players are the same message. FlowToDisplayWinnerScreen never asks
// for a draw with fewer than two players.
constexpr u32 kDrawMessages[4] = {0x1A03982C, 0x1A03982C, 0x9F604D6D, 0x24BD02AE};

const u32 kScoreRows[4] = {0x034D3B37, 0x034D3B38, 0x034D3B39, 0x034D3B3A};  // MENUBUTTONMED1..4

// The hashes are computed once, on the first call. There is no range check: row must be 0 to 3,
// which the constructors ensure by passing constants. RosetteHash works the same way.
u32 PlayerImageHash(u32 row) {
    static const u32 hashes[4] = {FEHashUpper("PLAYERIMAGE1"), FEHashUpper("PLAYERIMAGE2"), FEHashUpper("PLAYERIMAGE3"),
                                  FEHashUpper("PLAYERIMAGE4")};
    return hashes[row];
}

u32 RosetteHash(u32 row) {
    static const u32 hashes[4] = {FEHashUpper("ROSETTES_1ST"), FEHashUpper("ROSETTES_2ND"), FEHashUpper("ROSETTES_3RD"),
                                  FEHashUpper("ROSETTES_4TH")};
    return hashes[row];
}

// Sets only the label and icon. The answer itself is given in the screens' HandleEvent.
void SetUpPrompt(cFePromptSmall& prompt) {
    prompt.mText.SetText("$OptionContinue");
    prompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
}

// T cannot be deduced from the arguments, so callers name it. The null identifier names no package
// here; titles and back cards are given theirs later through SetPackage.
template <typename T>
GUIPackageGeneric<T> Bind(FEPackage* package, u32 nameHash) {
    return GUIPackageGeneric<T>(package, nameHash, PackageIdentifier<T>(nullptr));
}

}  // namespace

// [Player slot]

void cFeScoresPlayer::SetPlayer(u32 seat) {
    if (seat < GuiComponentsDetail::kControllers) {
        SetGUIImageTexture(m_PlayerImage, GetPlayerImageName(seat));
        SetName(GetPlayerName(seat));
    }
}

// Does nothing when the package's string is not changeable, so the slot can also be used where the
// name is fixed or absent.
void cFeScoresPlayer::SetName(const char16_t* name) const {
    if (m_Name.IsChangeable()) {
        SetFEStringValue(m_Name.GetFEString(), name);
    }
}

// [Ranked list]

const char* const cFeScores::ROSETTE_IMAGES[kRows] = {"Rosettes_1st.tga", "Rosettes_2nd.tga", "Rosettes_3rd.tga",
                                                      "Rosettes_4th.tga"};

// Row 0 binds to the instances numbered 1, row 1 to those numbered 2, and so on. The title set
// here is a default that the flows may replace once the screen is up.
cFeScores::cFeScores(FEPackage* package)
    : cFeScreen(package),
      mTitle(Bind<cFeGenericTitle>(package, kMenuTitleInstance)),
      mScoreItems{Bind<cFeMenuItemScore>(package, kScoreRows[0]), Bind<cFeMenuItemScore>(package, kScoreRows[1]),
                  Bind<cFeMenuItemScore>(package, kScoreRows[2]), Bind<cFeMenuItemScore>(package, kScoreRows[3])},
      mPlayerIcons{Bind<cFeScoresPlayer>(package, PlayerImageHash(0)), Bind<cFeScoresPlayer>(package, PlayerImageHash(1)),
                   Bind<cFeScoresPlayer>(package, PlayerImageHash(2)), Bind<cFeScoresPlayer>(package, PlayerImageHash(3))},
      mRosettes{{package, RosetteHash(0)}, {package, RosetteHash(1)}, {package, RosetteHash(2)}, {package, RosetteHash(3)}},
      mBackCard(Bind<cFeGenericMessageBackCard>(package, FEHashUpper("BACKCARD"))),
      mContinuePrompt(Bind<cFePromptSmall>(package, FEHashUpper("SMALLPROMPT"))) {
    mTitle.SetText("$ScoresTitle");
    SetUpPrompt(mContinuePrompt);
}

void cFeScores::HandleEvent(u32 message, FEObject*, u32) {
    // Last: the answer may take this screen down.
    if (message == FEMSG_Continue) {
        m_Callback(SCORESCHOICE_RETURN);
    }
}

void cFeScores::SetPlayerImage(u32 row, const char* textureName) {
    if (row < kRows) {
        SetGUIImageTexture(mPlayerIcons[row].m_PlayerImage, textureName);
    }
}

// On this screen the name belongs to the score item, next to the value, and not to the picture
// slot as in cFeResults.
void cFeScores::SetPlayerName(u32 row, const char16_t* name) {
    if (row < kRows) {
        mScoreItems[row].m_Text.SetText(name);
    }
}

void cFeScores::SetScore(u32 row, s32 value) {
    if (row >= kRows) {
        return;
    }
    // Any negative value counts as a failure, so a game whose scores can go below zero cannot show
    // them here. Nothing is written to the score text in that case.
    if (value < 0) {
        mScoreItems[row].SendMessageTo(FEMSG_ScoreFailed, FETargetCode(FETARGET_Package));
        return;
    }
    char16_t text[32];
    // The evaluator may use 31 of the 32 units and returns the end of what it wrote, so the
    // terminator always has a place.
    const NumberString number{value, 1};
    *EvaluateNumberArgument(&number, ArrayRange<char16_t>(text, text + 31)) = u'\0';
    mScoreItems[row].m_Score.SetText(text);
}

void cFeScores::SetValueAsTime(u32 row, s32 value, bool secondsAndHundredths) {
    if (row >= kRows) {
        return;
    }
    if (value == kFailedTime) {
        mScoreItems[row].SendMessageTo(FEMSG_ScoreFailed, FETargetCode(FETARGET_Package));
        return;
    }
    // The label keeps reading these numbers after this call, so they live in the screen and not on
    // the stack. A pair per row keeps one row's time from overwriting another's.
    S32String* numbers = mTimeArguments[row];
    if (secondsAndHundredths) {
        // Milliseconds: 12345 gives 12 and 34, the last digit being cut off and not rounded.
        numbers[0] = S32String{value / 1000, 0, 2};
        numbers[1] = S32String{(value % 1000) / 10, 0, 2};
    } else {
        // Seconds: 125 gives 2 and 5. Minutes do not roll over into hours, so 3700 gives 61 and
        // 40.
        numbers[0] = S32String{value / 60, 0, 2};
        numbers[1] = S32String{value % 60, 0, 2};
    }
    const GUIArgumentEvaluator arguments[2] = {MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&numbers[0])),
                                               MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&numbers[1]))};
    mScoreItems[row].m_Score.SetText(secondsAndHundredths ? "$TimeFormatSeconds" : "$TimeFormat", arguments, 2);
}

// Row is the position on the screen and place the rank, which differ on ties: two rows sharing the
// lead both get place 0.
void cFeScores::SetRosetteImage(u32 row, u32 place) {
    if (row < kRows && place < kRows) {
        SetGUIImageTexture(mRosettes[row], ROSETTE_IMAGES[place]);
    }
}

void cFeScores::HideRosettes() const { SendMessageTo(kNoRosettes, FETargetCode(FETARGET_Package)); }

void cFeScores::HideFinalResultEffects() const { SendMessageTo(kHideEffects, FETargetCode(FETARGET_Package)); }

// [Pictures and names]

cFeResults::cFeResults(FEPackage* package)
    : cFeScreen(package),
      mTitle(package, kMenuTitleInstance),
      mPlayerIcons{Bind<cFeScoresPlayer>(package, PlayerImageHash(0)), Bind<cFeScoresPlayer>(package, PlayerImageHash(1)),
                   Bind<cFeScoresPlayer>(package, PlayerImageHash(2)), Bind<cFeScoresPlayer>(package, PlayerImageHash(3))},
      mBackCard(Bind<cFeGenericMessageBackCard>(package, FEHashUpper("BACKCARD"))),
      mContinuePrompt(Bind<cFePromptSmall>(package, FEHashUpper("SMALLPROMPT"))),
      mDrawTitle(package, FEHashUpper("DRAWTITLE")),
      mDrawText(package, FEHashUpper("DRAWTEXT")) {
    // The bar's width follows the title's text in the "Header" font.
    mTitle.SetText("$ScoresTitle");
    SetUpPrompt(mContinuePrompt);
}

void cFeResults::HandleEvent(u32 message, FEObject*, u32) {
    // The callback stays the last statement, for the same reason as in cFeScores: no member may be
    // touched after it.
    if (message == FEMSG_Continue) {
        m_Callback(SCORESCHOICE_RETURN);
    }
}

void cFeResults::SetPlayerImage(u32 row, const char* textureName) {
    if (row < kRows) {
        SetGUIImageTexture(mPlayerIcons[row].m_PlayerImage, textureName);
    }
}

void cFeResults::SetPlayerName(u32 row, const char16_t* name) {
    if (row < kRows) {
        mPlayerIcons[row].SetName(name);
    }
}

// The count is that of all players, not of the winners, and picks the presentation for that many
// pictures. The check also stops a count of 0 from wrapping round to a huge index.
void cFeResults::SetAsWinner(u32 playerCount) const {
    if (playerCount >= 1 && playerCount <= 4) {
        SendMessageTo(kWinnerMessages[playerCount - 1], FETargetCode(FETARGET_Package));
    }
}

void cFeResults::SetAsDraw(u32 playerCount) const {
    if (playerCount >= 1 && playerCount <= 4) {
        SendMessageTo(kDrawMessages[playerCount - 1], FETargetCode(FETARGET_Package));
    }
}

// [Flows]

const char* GetScoresPackageName(s32 count) {
    switch (count) {
        case 1: return "GameResult1Player.fng";
        case 2: return "GameResult2Player.fng";
        case 3: return "GameResult3Player.fng";
        default: return "GameResult4Player.fng";
    }
}

PackageIdentifier<cFeGenericTitle> GetMenuHeader(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return PackageIdentifier<cFeGenericTitle>("QUADREL_Header.fng");
        case eTORREL: return PackageIdentifier<cFeGenericTitle>("Torrel_Header.fng");
        case eGLIMSY: return PackageIdentifier<cFeGenericTitle>("Glimsy_Header.fng");
        case eSURJO: return PackageIdentifier<cFeGenericTitle>("Surjo_Header.fng");
        case eVIMBO: return PackageIdentifier<cFeGenericTitle>("Vimbo_Header.fng");
        case eGAMESHOW: return PackageIdentifier<cFeGenericTitle>("Gameshow_Header.fng");
        default: return PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall);
    }
}

namespace {

// The results take the main layer over like any flow's screen: the in-game flow stops watching for a
// pause, whose menu would replace them and leave the game waiting for their answer. Null, after
// answering at once, when the UI heap has no room.
template <typename T>
T* ShowResults(QuorvaneGameBase* game, const char* package, const Callback1<ScoresChoice>& callback) {
    // Must come before SetPackage, which puts the new screen on the current GUI screen.
    FlowToGUIScreen();
    T* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<T>(package));
    if (screen == nullptr) {
        // No room for the screen: answer at once, so the game does not wait for ever.
        PlatformTrace("FlowToDisplayResults - WARNING no room for \"%s\"\n", package);
        // The game may move on inside this call, before the flow function has returned to its
        // caller.
        callback(SCORESCHOICE_RETURN);
        return nullptr;
    }
    screen->m_Callback = callback;
    screen->SetBackCard(GetMenuBackCard(game->GetQuorvaneGame()));
    return screen;
}

// The sum over all three kinds of player is used as the number of seats, so seats 0 to count - 1
// are the ones asked for a score.
s32 PlayerCount(const QuorvaneGameBase* game) {
    const QuorvaneGameOptions& options = game->m_InitialOptions;
    return static_cast<s32>(options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers);
}

struct Ranked {
    s32 score;
    u32 seat;
};

// Ascending: smaller first, equal scores lower seat first. Descending: larger first, equal scores
// higher seat first.
std::vector<Ranked> Rank(const s32* scores, s32 count, bool ascending) {
    std::vector<Ranked> rows;
    for (s32 seat = 0; seat < count; ++seat) {
        rows.push_back({scores[seat], static_cast<u32>(seat)});
    }
    std::sort(rows.begin(), rows.end(), [ascending](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) {
            return ascending ? a.score < b.score : a.score > b.score;
        }
        return ascending ? a.seat < b.seat : a.seat > b.seat;
    });
    return rows;
}

// The shared part of the ranked flows. It returns null when the screen could not be shown, in
// which case the callback has already been answered.
cFeScores* ShowRanking(QuorvaneGameBase* game, const s32* scores, s32 count, const Callback1<ScoresChoice>& callback,
                       bool ascending, cFeResults::eScoreFormat format) {
    count = std::max<s32>(count, 0);
    const std::vector<Ranked> rows = Rank(scores, count, ascending);
    // Starts false for fewer than two players, which also keeps scores[0] from being read further
    // down when the count is 0.
    bool allEqual = count >= 2;
    for (s32 i = 1; i < count && allEqual; ++i) {
        allEqual = scores[i] == scores[0];
    }
    cFeScores* screen = ShowResults<cFeScores>(game, GetScoresPackageName(count), callback);
    if (screen == nullptr) {
        return nullptr;
    }
    // Equal scores share a place and the next lower score takes its own row number. Descending 90,
    // 70, 70, 40 gives places 0, 1, 1, 3, so nobody gets the third rosette.
    u32 place = 0;
    for (u32 row = 0; row < rows.size() && row < cFeScores::kRows; ++row) {
        const Ranked& entry = rows[row];
        if (row > 0) {
            const s32 previous = rows[row - 1].score;
            // The rows are sorted, so a score that is strictly worse than the one above it is the
            // only sign that a new place begins.
            if (ascending ? entry.score > previous : entry.score < previous) {
                place = row;
            }
        }
        screen->SetPlayerImage(row, GetPlayerImageName(entry.seat));
        screen->SetPlayerName(row, GetPlayerName(entry.seat));
        screen->SetRosetteImage(row, place);
        switch (format) {
            case cFeResults::eScore_Time_mm_ss: screen->SetValueAsTime(row, entry.score, false); break;
            case cFeResults::eScore_Time_ss_ms: screen->SetValueAsTime(row, entry.score, true); break;
            default: screen->SetScore(row, entry.score); break;
        }
    }
    // When everybody has zero nobody earned a place. A tie at any other score keeps the rosettes,
    // and so does a single player with zero.
    if (allEqual && scores[0] == 0) {
        screen->HideRosettes();
    }
    return screen;
}

// The package is swapped first so that the label lands on the new title bar and not on the one
// being replaced.
void PutTitle(GUIPackageGeneric<cFeGenericTitle>& title, GUIStringId label) {
    title.SetPackage(PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall));
    title.SetText(label);
}

}  // namespace

void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback, bool ascending,
                               cFeResults::eScoreFormat format) {
    // Room for six seats although only four rows are shown: all of them are ranked first, so the
    // list holds the best four and not the first four seats. The count is cut to the array's size
    // before the loop writes to it.
    s32 scores[cFeScores::kRows + 2] = {};
    const s32 count = std::min<s32>(PlayerCount(game), static_cast<s32>(sizeof scores / sizeof scores[0]));
    for (s32 seat = 0; seat < count; ++seat) {
        scores[seat] = game->GetScore(seat);
    }
    FlowToDisplayScoresScreen(game, scores, count, callback, ascending, format, true);
}

void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const s32* scores, s32 count, const Callback1<ScoresChoice>& callback,
                               bool ascending, cFeResults::eScoreFormat format, bool showGameHeader) {
    cFeScores* screen = ShowRanking(game, scores, count, callback, ascending, format);
    // Without the game header the title keeps the bar and text from the constructor.
    if (screen != nullptr && showGameHeader) {
        screen->mTitle.SetPackage(GetMenuHeader(game->GetQuorvaneGame()));
    }
}

void FlowToDisplayIntermediateScoresScreen(QuorvaneGameBase* game, const s32* scores, s32 count,
                                           const Callback1<ScoresChoice>& callback, GUIStringId title, bool ascending,
                                           cFeResults::eScoreFormat format) {
    cFeScores* screen = ShowRanking(game, scores, count, callback, ascending, format);
    if (screen == nullptr) {
        return;
    }
    PutTitle(screen->mTitle, title);
    // ShowRanking has already given the rows their rosettes, so hiding has to follow it.
    screen->HideRosettes();
    screen->HideFinalResultEffects();
}

void FlowToDisplayWinnerScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback) {
    s32 scores[cFeScores::kRows + 2] = {};
    const s32 count = std::min<s32>(PlayerCount(game), static_cast<s32>(sizeof scores / sizeof scores[0]));
    for (s32 seat = 0; seat < count; ++seat) {
        scores[seat] = game->GetScore(seat);
    }
    // Always descending: the largest score wins here, and unlike the ranked lists there is no
    // switch for games where less is better.
    const std::vector<Ranked> rows = Rank(scores, std::max<s32>(count, 0), false);
    cFeResults* screen = ShowResults<cFeResults>(game, "GameResultWinner.fng", callback);
    if (screen == nullptr) {
        return;
    }
    // After sorting, a tie for the lead shows in the first two rows. Scores 80, 80, 20 are a draw,
    // while 80, 20, 20 have a winner. The count is tested first because rows[1] needs two players.
    const bool draw = count >= 2 && rows[0].score == rows[1].score;
    for (u32 row = 0; row < rows.size() && row < cFeResults::kRows; ++row) {
        screen->SetPlayerImage(row, GetPlayerImageName(rows[row].seat));
        screen->SetPlayerName(row, GetPlayerName(rows[row].seat));
    }
    screen->mTitle.SetText(draw ? "$FinalWinnerTitleDraw" : "$FinalWinnerTitle");
    if (draw) {
        screen->SetAsDraw(static_cast<u32>(count));
    } else {
        screen->SetAsWinner(static_cast<u32>(count));
    }
}

void FlowToDisplayAchievedHighscoreScreen(QuorvaneGameBase* game, u32 seat, const Callback1<ScoresChoice>& callback) {
    cFeResults* screen = ShowResults<cFeResults>(game, "HighscoreResult.fng", callback);
    if (screen == nullptr) {
        return;
    }
    // The seat doubles as the row, so seat 2 fills the third slot and the other slots are not
    // touched. For seat 4 or above the setters change nothing.
    screen->SetPlayerImage(seat, GetPlayerImageName(seat));
    screen->SetPlayerName(seat, GetPlayerName(seat));
    screen->mTitle.SetPackage(PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall));
    screen->mTitle.SetText("$FinalWinnerTitleHighScore");
}
