/*
 * Runs the high-score display on one borrowed screen holder: a seven-item menu, then a table
 * screen for the chosen game, then back to the menu. The flow looks a table up by game and page in
 * gHighscoresSave and hands its pointer to the screen, which formats six rows at a time straight
 * from the stored entries. The screen handles scrolling itself and reports back, next and previous
 * to the flow through its callback. Begin must come first, because the steps return early while
 * m_pScreen is null, and leaving the menu clears that pointer before the owner is called.
 */
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresFlow.h"

#include <cstdio>

#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

namespace {

constexpr u32 kUnselectable = 0x04000000;

// The buffer fits exactly: 13 letters, at most 10 digits of a u32 and the terminator make 24. A
// longer prefix would be cut short and hash to another object.
u32 RowHash(u32 row) {
    char name[24];
    std::snprintf(name, sizeof name, "HIGHSCOREITEM%u", row);
    return FEHashUpper(name);
}

GUIPackageGeneric<cFeHighscoreItem> Row(FEPackage* package, u32 row) {
    return GUIPackageGeneric<cFeHighscoreItem>(package, RowHash(row), PackageIdentifier<cFeHighscoreItem>(nullptr));
}

// Pairs a menu label with the game it opens, so menu order is independent of the order in which
// the tables are stored.
struct MenuEntry {
    const char* label;
    QuorvaneGame game;
};
// Items 1 to 6 open a game's tables; item 7 leaves.
constexpr MenuEntry kMenu[7] = {
    {"$HighScoresOptionTorrel", eTORREL},        {"$HighScoresOptionGlimsy", eGLIMSY},
    {"$HighScoresOptionQuadrel", eQUADREL},      {"$HighScoresOptionSurjo", eSURJO},
    {"$HighScoresOptionVimbo", eVIMBO},          {"$HighScoresOptionSinglePlayer", eGAMESHOW},
    {"$HighScoresChoiceReturn", eINVALID},
};

// Fills one row from a zero-based entry index. Callers may pass an index outside the table, since
// the scroll window overlaps both ends; such a row is blanked, which also removes text left from
// the previous scroll position.
void ShowRow(cFeHighscoreItem& item, const cHighscoresTable* table, s32 entry) {
    if (table == nullptr || entry < 0 || entry >= table->numEntries || entry >= static_cast<s32>(cHighscoresTable::kMaxEntries)) {
        item.m_Position.SetText(GUISTRINGID_EMPTY);
        item.m_Name.SetText(GUISTRINGID_EMPTY);
        item.m_Score.SetText(GUISTRINGID_EMPTY);
        return;
    }
    // One unit is held back from the range given to the evaluator, so the terminator written at
    // the returned end still lies inside the array. The score text below does the same with 31 of
    // 32.
    char16_t place[16];
    const S32String position{entry + 1, 0, 1};
    *EvaluateS32Argument(&position, ArrayRange<char16_t>(place, place + 15)) = u'\0';
    item.m_Position.SetText(place);
    item.m_Name.SetText(table->entries[entry].pPlayerName);
    const s32 value = table->entries[entry].value;
    // Time tables store whole seconds: 125 becomes 2 minutes and 5 seconds. The two numbers live
    // in the item, not on the stack, because the label's arguments keep pointers to them after
    // this function has returned.
    if (table->format == eHighscoresFormat_TimeHighest || table->format == eHighscoresFormat_TimeLowest) {
        item.m_TimeNumbers[0] = S32String{value / 60, 0, 1};
        item.m_TimeNumbers[1] = S32String{value % 60, 0, 2};
        const GUIArgumentEvaluator arguments[2] = {
            MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&item.m_TimeNumbers[0])),
            MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&item.m_TimeNumbers[1]))};
        item.m_Score.SetText("$TimeFormat", arguments, 2);
    } else {
        char16_t text[32];
        const NumberString number{value, 1};
        *EvaluateNumberArgument(&number, ArrayRange<char16_t>(text, text + 31)) = u'\0';
        item.m_Score.SetText(text);
    }
}

}  // namespace

// [Table screen]

cFeHighscores::cFeHighscores(FEPackage* package)
    : cFeScreen(package),
      m_Items{Row(package, 0), Row(package, 1), Row(package, 2), Row(package, 3), Row(package, 4), Row(package, 5)},
      mTitleText(package, FEHashUpper("TITLETEXT"), FEHashUpper("TITLETEXTSHADOW")),
      m_Title(package, kMenuTitleInstance, PackageIdentifier<cFeGenericTitle>(nullptr)),
      m_BackCard(package, FEHashUpper("BACKCARD"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)),
      m_UpArrow(package, FEHashUpper("UP_ARROW")),
      m_DownArrow(package, FEHashUpper("DOWN_ARROW")),
      m_LeftArrow(package, FEHashUpper("LEFT_ARROW")),
      m_RightArrow(package, FEHashUpper("RIGHT_ARROW")),
      m_Prompt(package, FEHashUpper("PROMPT"), PackageIdentifier<cFePromptSmall>(nullptr)) {
    m_Prompt.mText.SetText("$TrophyRoomBack");
    m_Prompt.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
}

// The pointer is stored before UpdateEntries, which reads it. The table is borrowed, not copied,
// so it must outlive its use here. Null gives six blank rows and an empty title.
void cFeHighscores::SetHighscoresTable(cHighscoresTable* table) {
    m_pTable = table;
    UpdateEntries(0);
    mTitleText.SetText(table != nullptr ? table->tableNameId : GUISTRINGID_EMPTY);
}

void cFeHighscores::SingleTable() const {
    for (const GUIInstance* arrow : {&m_LeftArrow, &m_RightArrow}) {
        if (arrow->object != nullptr) {
            arrow->object->Flags |= 0x1 | kUnselectable;
        }
    }
}

// With 16 entries the top can rise to 12 and no further, the same limit at which UpdateEntries
// hides the down arrow. The two limits must change together.
void cFeHighscores::Up() {
    if (m_pTable != nullptr && m_TopEntry < m_pTable->numEntries - 4) {
        UpdateEntries(m_TopEntry + 1);
    }
}

void cFeHighscores::Down() {
    if (m_TopEntry > 0) {
        UpdateEntries(m_TopEntry - 1);
    }
}

// The kUnselectable flag doubles as the record of whether the arrow is shown. Comparing it with
// the wanted state means the show or hide message goes out only on a change, so scrolling through
// the middle of a list does not restart the arrow's animation on each step.
void cFeHighscores::ShowArrow(GUIInstance& arrow, bool wanted, u32 showMessage, u32 hideMessage) const {
    if (arrow.object == nullptr) {
        return;
    }
    const bool shown = (arrow.object->Flags & kUnselectable) == 0;
    if (shown == wanted) {
        return;
    }
    SendMessageTo(wanted ? showMessage : hideMessage, FETargetCode(FETARGET_Package));
    arrow.object->Flags = wanted ? (arrow.object->Flags & ~kUnselectable) : (arrow.object->Flags | kUnselectable);
    // An arrow whose state has just changed gives up its place as the package's current button, so
    // focus does not stay on one that can no longer be selected.
    if (m_pPackage != nullptr && m_pPackage->pCurrentButton == arrow.object) {
        m_pPackage->SetCurrentButton(nullptr, false, true);
    }
}

// The window starts one entry above top. At top 0 the first row asks for entry -1 and is blank, so
// first place appears in the second row; at top 12 of 16 the rows ask for entries 11 to 16, and
// the last is blank.
void cFeHighscores::UpdateEntries(s32 top) {
    for (u32 row = 0; row < kRows; ++row) {
        ShowRow(m_Items[row], m_pTable, top - 1 + static_cast<s32>(row));
    }
    m_TopEntry = top;
    const s32 entries = m_pTable != nullptr ? m_pTable->numEntries : 0;
    ShowArrow(m_UpArrow, top != 0, kShowUpArrow, kHideUpArrow);
    ShowArrow(m_DownArrow, top != entries - 4, kShowDownArrow, kHideDownArrow);
}

void cFeHighscores::HandleEvent(u32 message, FEObject*, u32) {
    // The answers may take this screen down: each is the last thing done.
    switch (message) {
        case FEMSG_Back: m_Callback(eHighscoresResult_Back); break;
        case kRight: m_Callback(eHighscoresResult_Next); break;
        case kLeft: m_Callback(eHighscoresResult_Previous); break;
        case kMoveUp: Up(); break;
        case kMoveDown: Down(); break;
        default: break;
    }
}

// [Flow]

void cHighscoresFlow::Begin(GUIScreen& screen, const Callback0<>& callback) {
    m_pScreen = &screen;
    m_Callback = callback;
    FlowToGameSelection();
}

void cHighscoresFlow::FlowToGameSelection() {
    if (m_pScreen == nullptr) {
        return;
    }
    // Cleared before the package is replaced, so the flow keeps no pointer to the old table screen
    // even if the menu fails to load. FlowToHighScoresScreen also refuses to run while this
    // pointer is set.
    m_pHighscoresScreen = nullptr;
    auto* menu = m_pScreen->SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"), GetGUIActiveControlMask(),
                                       GetGUIIsErrorScreenMode());
    if (menu == nullptr) {
        return;
    }
    menu->m_Callback.Set(MakeCallback(&cHighscoresFlow::HandleSelection, this),
                         &ChoiceCallbackAdaptor<GenericMenuChoice>::NullChoice);
    menu->SetNumberOfItems(7);
    for (u32 i = 0; i < 7; ++i) {
        menu->SetMenuItemText(i, kMenu[i].label);
    }
    menu->SetTitleText("$HighScoresTitle");
    menu->SetMenuItemAsDefaultButton(0);
}

void cHighscoresFlow::HandleSelection(cHighscoresFlow* flow, GenericMenuChoice choice) {
    // The menu stays up after the flow has ended, until the owner replaces it.
    if (flow->m_pScreen == nullptr) {
        return;
    }
    // Forgets the earlier game first, so leaving the menu or an unknown choice does not keep an
    // old selection.
    flow->m_SelectedGame = eINVALID;
    if (choice == GENERICMENUCHOICE_BACK || choice == GENERICMENUCHOICE_ITEM7) {
        // The flow has ended before its owner hears of it, so the owner may start it again.
        flow->m_pScreen = nullptr;
        flow->m_Callback();
        return;
    }
    if (choice < GENERICMENUCHOICE_ITEM1 || choice > GENERICMENUCHOICE_ITEM6) {
        return;
    }
    // The range check above keeps the index between 0 and 5; item 4, for example, reads kMenu[3],
    // which is eSURJO. Each newly chosen game starts at page 0.
    flow->m_SelectedGame = kMenu[choice - GENERICMENUCHOICE_ITEM1].game;
    flow->m_SelectedGamePage = 0;
    flow->FlowToHighScoresScreen();
}

// Does nothing while a table screen is already up. The pointer must be stored before the refresh
// at the end, which returns early without it.
void cHighscoresFlow::FlowToHighScoresScreen() {
    if (m_pScreen == nullptr || m_pHighscoresScreen != nullptr) {
        return;
    }
    auto* screen = m_pScreen->SetPackage(PackageIdentifier<cFeHighscores>("Highscores.fng"), GetGUIActiveControlMask(),
                                         GetGUIIsErrorScreenMode());
    if (screen == nullptr) {
        return;
    }
    m_pHighscoresScreen = screen;
    screen->SetBackCard(GetMenuBackCard(m_SelectedGame));
    screen->SetTitle(GetMenuHeader(m_SelectedGame));
    screen->SetCallback(MakeCallback(&cHighscoresFlow::HandleHighscoresResult, this));
    // GetHighscoresTable returns the same table for every page of eGAMESHOW, so there is nothing
    // to page through.
    if (m_SelectedGame == eGAMESHOW) {
        screen->SingleTable();
    }
    RefreshHighscoresScreen();
}

// Back returns to the menu; next and previous look for the neighbouring slot in use. The search
// only settles the page number, and the refresh then fetches and shows that table.
void cHighscoresFlow::HandleHighscoresResult(cHighscoresFlow* flow, eHighscoresResult result) {
    if (flow->m_pScreen == nullptr) {
        return;
    }
    if (result == eHighscoresResult_Back) {
        flow->FlowToGameSelection();
        return;
    }
    if (result != eHighscoresResult_Next && result != eHighscoresResult_Previous) {
        return;
    }
    // Going back is done as three steps forward modulo four, which avoids a negative remainder:
    // page 0 goes to (0 + 3) % 4 = 3. The 3 is tied to the number of slots.
    const s32 step = result == eHighscoresResult_Next ? 1 : 3;
    // At most one round of the four slots: a game whose slots are all unused, or that has none, would
    // otherwise page for ever.
    for (s32 tries = 0; tries < eHighscoresTables_NumHighscoreTables; ++tries) {
        flow->m_SelectedGamePage = (flow->m_SelectedGamePage + step) % eHighscoresTables_NumHighscoreTables;
        flow->BuildHighscoresTable(flow->m_SelectedGame, flow->m_SelectedGamePage);
        // Unused slots do exist as tables, so the format has to be tested as well as the pointer.
        // For eVIMBO, next from page 1 passes 2 and 3 and stops at 0. If no slot is in use, four
        // steps end on the starting page.
        if (flow->m_pHighscoresTable != nullptr && flow->m_pHighscoresTable->format != eHighscoresFormat_None) {
            break;
        }
    }
    flow->RefreshHighscoresScreen();
}

// Keeps a pointer into the saved record rather than a copy; it is null for a game or page without
// a table.
void cHighscoresFlow::BuildHighscoresTable(QuorvaneGame game, s32 page) {
    m_pHighscoresTable = gHighscoresSave.GetHighscoresTable(game, static_cast<eHighscoresTables>(page));
}

// Looks the table up again and shows it from the top, so any scroll position is lost.
void cHighscoresFlow::RefreshHighscoresScreen() {
    if (m_pScreen == nullptr || m_pHighscoresScreen == nullptr) {
        return;
    }
    BuildHighscoresTable(m_SelectedGame, m_SelectedGamePage);
    m_pHighscoresScreen->SetHighscoresTable(m_pHighscoresTable);
}
