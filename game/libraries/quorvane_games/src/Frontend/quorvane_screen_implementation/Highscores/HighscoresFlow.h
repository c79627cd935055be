#pragma once
// The high-score tables as the trophy room shows them: a menu of the five hosted games and the
// high-score mode, then for the chosen game a table screen that pages through its tables (skipping
// unused slots) and scrolls through six rows of one table. The flow runs on one screen holder from
// Begin until the player leaves the menu (its callback) or End; every step first checks that it
// runs. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

enum eHighscoresResult : s32 {
    eHighscoresResult_Back = 0,
    eHighscoresResult_Next = 1,
    eHighscoresResult_Previous = 2,
};

// One row: place, name and value, each with its shadow.
class cFeHighscoreItem : public cFeBase {
public:
    explicit cFeHighscoreItem(FEPackage* package)
        : cFeBase(package),
          m_Position(package, FEHashUpper("PLACETEXT"), FEHashUpper("PLACETEXTSHADOW")),
          m_Name(package, FEHashUpper("NAMETEXT"), FEHashUpper("NAMETEXTSHADOW")),
          m_Score(package, FEHashUpper("SCORETEXT"), FEHashUpper("SCORETEXTSHADOW")) {}

    cFeStringShadow m_Position;
    cFeStringShadow m_Name;
    cFeStringShadow m_Score;
    // The numbers the time label reads whenever it is resolved.
    S32String m_TimeNumbers[2] = {};
};

class cFeHighscores : public cFeScreen {
public:
    static constexpr u32 kRows = 6;
    static constexpr u32 kMoveUp = 0x6C68E4DB;    // "MOVEUP"
    static constexpr u32 kMoveDown = 0x2A2C3C6E;  // "MOVEDOWN"
    static constexpr u32 kRight = 0x039FEFFD;     // "RIGHT"
    static constexpr u32 kLeft = 0x0018C32A;      // "LEFT"
    static constexpr u32 kShowUpArrow = 0x7A4B4222;
    static constexpr u32 kHideUpArrow = 0x3A2850A5;
    static constexpr u32 kShowDownArrow = 0x5E5F0DF5;
    static constexpr u32 kHideDownArrow = 0x725E5D38;

    explicit cFeHighscores(FEPackage* package);

    void SetTitle(const PackageIdentifier<cFeGenericTitle>& id) { m_Title.SetPackage(id); }
    void SetBackCard(const PackageIdentifier<cFeGenericMessageBackCard>& id) { m_BackCard.SetPackage(id); }
    void SetCallback(const Callback1<eHighscoresResult>& callback) { m_Callback = callback; }
    // Shows the table from its top, titled with its label.
    void SetHighscoresTable(cHighscoresTable* table);
    // The side arrows hidden and out of navigation: one table only.
    void SingleTable() const;
    // "MOVEUP" shows one row further down the list; "MOVEDOWN" one row further up.
    void Up();
    void Down();
    // Rows show entries top - 1 to top + 4; rows outside the table are empty.
    void UpdateEntries(s32 top);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<eHighscoresResult> m_Callback;
    cHighscoresTable* m_pTable = nullptr;
    s32 m_TopEntry = -1;
    GUIPackageGeneric<cFeHighscoreItem> m_Items[kRows];
    cFeStringShadow mTitleText;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
    GUIInstance m_UpArrow;
    GUIInstance m_DownArrow;
    GUIInstance m_LeftArrow;
    GUIInstance m_RightArrow;
    GUIPackageGeneric<cFePromptSmall> m_Prompt;

private:
    void ShowArrow(GUIInstance& arrow, bool wanted, u32 showMessage, u32 hideMessage) const;
};

class cHighscoresFlow {
public:
    void Begin(GUIScreen& screen, const Callback0<>& callback);
    void End() { m_pScreen = nullptr; }
    bool IsRunning() const { return m_pScreen != nullptr; }

    void FlowToGameSelection();
    static void HandleSelection(cHighscoresFlow* flow, GenericMenuChoice choice);
    void FlowToHighScoresScreen();
    static void HandleHighscoresResult(cHighscoresFlow* flow, eHighscoresResult result);
    void BuildHighscoresTable(QuorvaneGame game, s32 page);
    void RefreshHighscoresScreen();

    GUIScreen* m_pScreen = nullptr;
    cFeHighscores* m_pHighscoresScreen = nullptr;
    Callback0<> m_Callback;
    cHighscoresTable* m_pHighscoresTable = nullptr;
    QuorvaneGame m_SelectedGame = eINVALID;
    s32 m_SelectedGamePage = 0;
};
