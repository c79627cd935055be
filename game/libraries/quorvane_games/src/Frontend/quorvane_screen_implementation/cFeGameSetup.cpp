/*
 * Builds the set-up screens of the hosted games and turns button messages into changes of the
 * settings flow's options. A per-game constructor passes its row count and art to cFeGameSetup,
 * then binds its rows to option fields with SetRow. From then on HandleEvent finds the current
 * button's row, steps the bound field, redraws it and reports the row, while Play and Back go to
 * m_Callback. Several screens bind the same fields, so a value changed on one shows up on another.
 */
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

constexpr u32 kIconImage = 0x4023E2F2;
constexpr u32 kIconShadowImage = 0x036AB158;

// The set-up screen's title bar is chosen by the empty text first, then swapped to the game's header.
const PackageIdentifier<cFeGenericTitle> kCloudHeader(kTitlePackageSmall);

// The row whose instance is the button: MENUBUTTONMED2 to MENUBUTTONMED5 are rows 0 to 3.
u32 RowOfButton(const FEObject* button) {
    if (button == nullptr) {
        // kNoRow is 4, one past the last row, so GetOption answers it with null and no row is
        // stepped.
        return cFeGameSetup::kNoRow;
    }
    for (u32 row = 0; row < cFeGameSetup::kRows; ++row) {
        // Entry 0 of the identifier table is the Play button, so rows start at entry 1: a button
        // matching entry 2 is row 1.
        if (button->NameHash == GENERICMENUITEM_IDENTIFIERS[row + 1]) {
            return row;
        }
    }
    return cFeGameSetup::kNoRow;
}

// Counts AI players as well, unlike TorrelHumans, and reads the options record rather than the
// profile manager's count that SignedIn returns.
u32 ListedPlayers(const QuorvaneGameOptions& options) {
    return options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
}

const PackageIdentifier<cFeGenericTitle> kQuadrelHeader("QUADREL_Header.fng");
const PackageIdentifier<cFeGenericMessageBackCard> kQuadrelCard("BackCard_QUADREL.fng");
const PackageIdentifier<cFeGenericTitle> kTorrelHeader("Torrel_Header.fng");
const PackageIdentifier<cFeGenericMessageBackCard> kTorrelCard("BackCard_Torrel.fng");
const PackageIdentifier<cFeGenericTitle> kGlimsyHeader("Glimsy_Header.fng");
const PackageIdentifier<cFeGenericMessageBackCard> kGlimsyCard("BackCard_glimsy.fng");
const PackageIdentifier<cFeGenericTitle> kSurjoHeader("Surjo_Header.fng");
const PackageIdentifier<cFeGenericMessageBackCard> kSurjoCard("BackCard_surjo.fng");
const PackageIdentifier<cFeGenericTitle> kVimboHeader("Vimbo_Header.fng");
const PackageIdentifier<cFeGenericMessageBackCard> kVimboCard("BackCard_Vimbo.fng");

u32 SignedIn() { return gQuorvaneProfileManager.m_PlayerCount; }

}  // namespace

cFeMenuItemOptionMed::cFeMenuItemOptionMed(FEPackage* package)
    : cFeBase(package),
      m_Text(package, FEHashUpper("MENUTEXT"), FEHashUpper("MENUTEXTSHADOW")),
      m_Option(package, FEHashUpper("OPTIONTEXT"), FEHashUpper("OPTIONTEXTSHADOW")),
      m_ArrowLeft(package, FEHashUpper("ARROW_LEFT_GROUP")),
      m_ArrowRight(package, FEHashUpper("ARROW_RIGHT_GROUP")),
      m_ButtonIcon(package, kIconImage, kIconShadowImage) {
    SetIcon(GUI_BUTTONICONID_ACCEPT);
}

// The base menu gets rows + 1 because Play is a button too: a game with two option rows asks for
// three. All four row objects exist whatever the count, so GetOption never returns null for rows 0
// to 3.
cFeGameSetup::cFeGameSetup(FEPackage* package, u32 rows, const PackageIdentifier<cFeGenericTitle>& title,
                           const PackageIdentifier<cFeGenericMessageBackCard>& backCard)
    : cFeGameMenu(package, rows + 1, GUISTRINGID_EMPTY, backCard, kCloudHeader),
      m_Play(package, GENERICMENUITEM_IDENTIFIERS[0], kMenuButtonMed),
      m_FirstOption(package, GENERICMENUITEM_IDENTIFIERS[1], kMenuOptionMed),
      m_SecondOption(package, GENERICMENUITEM_IDENTIFIERS[2], kMenuOptionMed),
      m_ThirdOption(package, GENERICMENUITEM_IDENTIFIERS[3], kMenuOptionMed),
      m_FourthOption(package, GENERICMENUITEM_IDENTIFIERS[4], kMenuOptionMed) {
    SetTitle(title);
    // The rows still hold their default options here. The subclass constructor body runs later,
    // and its SetRow calls install the real options and redraw the values.
    for (u32 row = 0; row < kRows; ++row) {
        GetOption(row)->Apply();
    }
    m_Play.SetText(GUIStringId("$GameSetupChoicePlay"));
    for (u32 row = 0; row < kRows; ++row) {
        GetOption(row)->SetIcon(GUI_BUTTONICONID_ACCEPT);
    }
}

cFeGameSetup::~cFeGameSetup() = default;

GameSetupOptionItem* cFeGameSetup::GetOption(u32 index) {
    switch (index) {
        case 0: return &m_FirstOption;
        case 1: return &m_SecondOption;
        case 2: return &m_ThirdOption;
        case 3: return &m_FourthOption;
        default: return nullptr;
    }
}

// Default button messages are taken first, then Play and Back, which end in m_Callback without
// touching a row. Of the rest, only the two step messages and Continue go on.
void cFeGameSetup::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Play) {
        m_Callback(GAMESETUPCHOICE_PLAY);
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback(GAMESETUPCHOICE_BACK);
        return;
    }
    if (message != FEMSG_OptionDecrement && message != FEMSG_OptionIncrement && message != FEMSG_Continue) {
        return;
    }
    // The row comes from the package's current button, not from the object passed in. Without a
    // package the button is null and the row becomes kNoRow.
    const u32 row = RowOfButton(m_pPackage != nullptr ? m_pPackage->GetCurrentButton() : nullptr);
    if (GameSetupOptionItem* item = GetOption(row)) {
        if (message == FEMSG_OptionDecrement) {
            item->Decrement();
        } else {
            // Continue lands here along with the increment message, so pressing accept on a row
            // steps it forward.
            item->Increment();
        }
        item->Apply();
        PlayGUISoundSample("selection_move_left_right");
    }
    // Comes after the step, so a listener such as SetOptionsCallback reads the field's new value.
    // It also runs with kNoRow, when nothing was stepped, so listeners must accept 4.
    m_OptionChangedCallback(row);
}

// [Four-board connect]

cFeQUADRELSetup::cFeQUADRELSetup(FEPackage* package)
    : cFeGameSetup(package, SignedIn() == 4 ? 1 : 2, kQuadrelHeader, kQuadrelCard) {
    QuadrelOptions& o = gGameSettingsFlow.m_QuadrelOptions;
    SetRow(0, "$QuadrelOptionRounds", &o.optionRoundOriginal, MENU_OPTION_QUADRELROUNDS_VALUES);
    if (SignedIn() != 4) {
        SetRow(1, "$QuadrelOptionAiDifficulty", &o.optionAIDifficultyOriginal, MENU_OPTION_AIDIFFICULTY_VALUES);
    }
}

// Here two signed-in players are enough to drop the AI difficulty row. Rounds and difficulty have
// their own fields, so changes here leave those of cFeQUADRELSetup alone.
cFeQUADRELSetupClassic::cFeQUADRELSetupClassic(FEPackage* package)
    : cFeGameSetup(package, SignedIn() == 2 ? 1 : 2, kQuadrelHeader, kQuadrelCard) {
    QuadrelOptions& o = gGameSettingsFlow.m_QuadrelOptions;
    SetRow(0, "$QuadrelOptionRounds", &o.optionRoundClassic, MENU_OPTION_QUADRELROUNDS_VALUES);
    if (SignedIn() != 2) {
        SetRow(1, "$QuadrelOptionAiDifficulty", &o.optionAIDifficultyClassic, MENU_OPTION_AIDIFFICULTY_VALUES);
    }
}

cFeQUADRELSetupAdvanced::cFeQUADRELSetupAdvanced(FEPackage* package)
    : cFeGameSetup(package, SignedIn() == 4 ? 2 : 3, kQuadrelHeader, kQuadrelCard) {
    QuadrelOptions& o = gGameSettingsFlow.m_QuadrelOptions;
    // A running index closes the gap when the difficulty row is left out: power squares takes row
    // 1 with 4 signed in and row 2 otherwise.
    u32 row = 0;
    SetRow(row++, "$QuadrelOptionGameEnd", &o.optionScoreAndTimeLimit, MENU_OPTION_QUADRELSCOREANDTIMELIMITS);
    if (SignedIn() != 4) {
        SetRow(row++, "$QuadrelOptionAiDifficulty", &o.optionAIDifficultyRemix, MENU_OPTION_AIDIFFICULTY_VALUES);
    }
    SetRow(row, "$QuadrelOptionPowerSquares", &o.optionPowerSquares);
}

// [Block tower] Human players are the global record's local and network players.

namespace {
// AI players are left out, so one person playing against AI counts as 1.
u32 TorrelHumans() { return gTorrelOptions.numLocalPlayers + gTorrelOptions.numNetworkPlayers; }
}  // namespace

cFeTorrelSetup::cFeTorrelSetup(FEPackage* package) : cFeGameSetup(package, 2, kTorrelHeader, kTorrelCard) {
    TorrelOptions& o = gGameSettingsFlow.m_TorrelOptions;
    // Exactly one human plays to a time or score limit; any other count plays a number of rounds.
    // The two cases bind different fields, so each keeps its own setting.
    if (TorrelHumans() == 1) {
        SetRow(0, "$TorrelOptionGameEnd", &o.optionTimeAndScoreLimit, MENU_OPTION_TORRELTIMEANDSCORELIMITS);
    } else {
        SetRow(0, "$TorrelOptionRounds", &o.optionRoundOriginal, MENU_OPTION_TORRELROUNDLIMITS);
    }
    SetRow(1, "$TorrelOptionBlockMove", &o.bMoveBlockRuleOriginal);
}

cFeTorrelSetupAdvanced1::cFeTorrelSetupAdvanced1(FEPackage* package)
    : cFeGameSetup(package, 2, kTorrelHeader, kTorrelCard) {
    TorrelOptions& o = gGameSettingsFlow.m_TorrelOptions;
    SetRow(0, "$TorrelOptionGameEnd", &o.optionCardLimit, MENU_OPTION_TORRELADVANCEDCARDLIMITS);
    // cFeTorrelSetupAdvanced2 binds this same field, so the block rule carries over between the
    // two advanced screens; only their first rows differ.
    SetRow(1, "$TorrelOptionBlockMove", &o.bMoveBlockRuleRemix);
}

cFeTorrelSetupAdvanced2::cFeTorrelSetupAdvanced2(FEPackage* package)
    : cFeGameSetup(package, 2, kTorrelHeader, kTorrelCard) {
    TorrelOptions& o = gGameSettingsFlow.m_TorrelOptions;
    SetRow(0, "$TorrelOptionRounds", &o.optionRoundRemix, MENU_OPTION_TORRELROUNDLIMITS);
    SetRow(1, "$TorrelOptionBlockMove", &o.bMoveBlockRuleRemix);
}

// [Picture search] No arbitration for one listed player or two players on one controller.

namespace {
// Each Glimsy constructor asks this twice, once for the row count and once before binding the
// arbitration row, and both answers must agree. AI players count as listed, so one person with one
// AI player makes 2 and still gets the row, unless a controller is shared.
bool GlimsyArbitrationAllowed() {
    const GlimsyOptions& o = gGameSettingsFlow.m_GlimsyOptions;
    return ListedPlayers(o) != 1 && !o.ControllerSharing();
}
}  // namespace

cFeGlimsySetup::cFeGlimsySetup(FEPackage* package)
    : cFeGameSetup(package, GlimsyArbitrationAllowed() ? 2 : 1, kGlimsyHeader, kGlimsyCard) {
    GlimsyOptions& o = gGameSettingsFlow.m_GlimsyOptions;
    SetRow(0, "$GlimsyOptionGameEnd", &o.optionCardLimit, MENU_OPTION_GLIMSYTIMEANDSCORELIMITS);
    if (GlimsyArbitrationAllowed()) {
        SetRow(1, "$GlimsyOptionArbitration", &o.arbitration);
    }
}

// The sounds-like row is always present at row 1, which puts the optional arbitration row last, at
// row 2. Leaving it out therefore never leaves a gap. The card limit and arbitration fields are
// shared with cFeGlimsySetup.
cFeGlimsySetupAdvanced::cFeGlimsySetupAdvanced(FEPackage* package)
    : cFeGameSetup(package, GlimsyArbitrationAllowed() ? 3 : 2, kGlimsyHeader, kGlimsyCard) {
    GlimsyOptions& o = gGameSettingsFlow.m_GlimsyOptions;
    SetRow(0, "$GlimsyOptionGameEnd", &o.optionCardLimit, MENU_OPTION_GLIMSYTIMEANDSCORELIMITS);
    SetRow(1, "$GlimsyOptionSoundsLikeCard", &o.soundsLikeCard);
    if (GlimsyArbitrationAllowed()) {
        SetRow(2, "$GlimsyOptionArbitration", &o.arbitration);
    }
}

// [Tweezers game] With fewer than two listed players there is no "no limit" entry: a stored value
// past the single-player table starts again at its first entry.

namespace {
// The table sizes are deduced from the arrays, so the ranges follow the tables when entries are
// added or removed. SetRow is protected, so this free function fills the row through the public
// GetOption instead.
template <std::size_t NSingle, std::size_t NFull>
void SetSurjoRow(cFeGameSetup& screen, const GUIStringId (&single)[NSingle], const GUIStringId (&full)[NFull]) {
    SurjoOptions& o = gGameSettingsFlow.m_SurjoOptions;
    GameSetupOptionItem* row = screen.GetOption(0);
    row->SetText("$SurjoOptionGameEnd");
    if (ListedPlayers(o) < 2) {
        // The field is an index into the label table, and one stored with more players may lie
        // past the shorter table. If that table had 3 entries, a stored 3 would exceed 2 and
        // become 0, while 2 would be kept. The correction is written to the working copy at once,
        // before any row is stepped.
        if (o.optionTimeAndScoreLimit > NSingle - 1) {
            o.optionTimeAndScoreLimit = 0;
        }
        row->SetOption(GameOptionU32(&o.optionTimeAndScoreLimit, 0, NSingle - 1, single));
    } else {
        row->SetOption(GameOptionU32(&o.optionTimeAndScoreLimit, 0, NFull - 1, full));
    }
}
}  // namespace

cFeSurjoSetup::cFeSurjoSetup(FEPackage* package) : cFeGameSetup(package, 1, kSurjoHeader, kSurjoCard) {
    SetSurjoRow(*this, MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL_SINGLE, MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL);
}

// Binds the same field as cFeSurjoSetup with other label tables, so an index chosen there is read
// here against the advanced labels.
cFeSurjoSetupAdvanced::cFeSurjoSetupAdvanced(FEPackage* package) : cFeGameSetup(package, 1, kSurjoHeader, kSurjoCard) {
    SetSurjoRow(*this, MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED_SINGLE, MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED);
}

// [Reaction toy]

cFeVimboSetup1::cFeVimboSetup1(FEPackage* package) : cFeGameSetup(package, 2, kVimboHeader, kVimboCard) {
    VimboOptions& o = gGameSettingsFlow.m_VimboOptions;
    SetRow(0, "$VimboOptionActionMode", &o.optionActionMode, MENU_OPTION_VIMBOACTIONMODES_ORIGINAL);
    SetRow(1, "$VimboOptionMusicGenre", &o.optionMusicType, MENU_OPTION_VIMBOMUSIC);
    // One controller (or one player) only passes the remote round.
    o.optionMultiPlayer = 0;
}

cFeVimboSetup2::cFeVimboSetup2(FEPackage* package) : cFeGameSetup(package, 3, kVimboHeader, kVimboCard) {
    VimboOptions& o = gGameSettingsFlow.m_VimboOptions;
    SetRow(0, "$VimboOptionActionMode", &o.optionActionMode, MENU_OPTION_VIMBOACTIONMODES_ORIGINAL);
    SetRow(1, "$VimboOptionMultiplayer", &o.optionMultiPlayer, MENU_OPTION_VIMBOMULTIPLAYERGAME);
    SetRow(2, "$VimboOptionMusicGenre", &o.optionMusicType, MENU_OPTION_VIMBOMUSIC);
}

cFeVimboSetupAdvanced1::cFeVimboSetupAdvanced1(FEPackage* package)
    : cFeGameSetup(package, 3, kVimboHeader, kVimboCard) {
    VimboOptions& o = gGameSettingsFlow.m_VimboOptions;
    SetRow(0, "$VimboOptionActionMode", &o.optionActionMode, MENU_OPTION_VIMBOACTIONMODES_ADVANCED);
    SetRow(1, "$VimboOptionExtraLife", &o.optionExtraLife);
    SetRow(2, "$VimboOptionMusicGenre", &o.optionMusicType, MENU_OPTION_VIMBOMUSIC);
    // Not offered as a row here. 0 is the passing mode, the value for which SetOptionsCallback
    // shows extra life.
    o.optionMultiPlayerNoTimeLimit = 0;
}

cFeVimboSetupAdvanced2::cFeVimboSetupAdvanced2(FEPackage* package)
    : cFeGameSetup(package, 4, kVimboHeader, kVimboCard) {
    VimboOptions& o = gGameSettingsFlow.m_VimboOptions;
    SetRow(0, "$VimboOptionActionMode", &o.optionActionMode, MENU_OPTION_VIMBOACTIONMODES_ADVANCED);
    SetRow(1, "$VimboOptionExtraLife", &o.optionExtraLife);
    SetRow(2, "$VimboOptionMultiplayer", &o.optionMultiPlayerNoTimeLimit, MENU_OPTION_VIMBOMULTIPLAYERGAMEMODEONLY);
    SetRow(3, "$VimboOptionMusicGenre", &o.optionMusicType, MENU_OPTION_VIMBOMUSIC);
    m_OptionChangedCallback = MakeCallback(&cFeVimboSetupAdvanced2::SetOptionsCallback, this);
    // Called by hand because no step has happened yet: if the stored mode is 1, row 1 must change
    // from the extra life bound above to the time limit before the screen is first used.
    SetOptionsCallback(this, 2);
}

void cFeVimboSetupAdvanced2::SetOptionsCallback(cFeVimboSetupAdvanced2* screen, u32 row) {
    // Only row 2 holds the mode. Steps on the other rows, and kNoRow, leave row 1's binding as it
    // is.
    if (row != 2) {
        return;
    }
    VimboOptions& o = gGameSettingsFlow.m_VimboOptions;
    // Rebinding swaps both the label and the kind of option, a bool for extra life or a table
    // index for the time limit. Only the row's pointer changes, so the hidden field keeps its
    // value and reappears when the mode is switched back.
    if (o.optionMultiPlayerNoTimeLimit == 0) {
        screen->SetRow(1, "$VimboOptionExtraLife", &o.optionExtraLife);
    } else {
        screen->SetRow(1, "$VimboOptionTimeLimit", &o.optionTimeLimit, MENU_OPTION_VIMBOTIMELIMIT);
    }
}
