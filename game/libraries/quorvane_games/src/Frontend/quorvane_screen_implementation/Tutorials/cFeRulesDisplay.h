#pragma once
// A game's written rules, paged through with "NEXT": the texts of up to three page sets (original,
// advanced and third mode), all of them from the front end, the set of the mode being played during a
// game. Each screen keeps its own sets. A screen with no set shows an empty text and only the return
// item, and "NEXT" does nothing. Leaving, by CONTINUE or BACK, always reports back. Main thread only.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

enum RulesDisplayChoice : s32 {
    RULESDISPLAYCHOICE_CONTINUE = 0,
    RULESDISPLAYCHOICE_BACK = 1,
    RULESDISPLAYCHOICE_COUNT = 2,
};

// Continue and item 1 continue, back goes back, anything else is the count.
GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice);

// One set of rule texts.
struct RulesPageSet {
    const GUIStringId* strings = nullptr;
    u32 count = 0;
};

// The rules of each game id: original, advanced and third-mode sets (empty where a mode has none).
struct GameInstructions {
    RulesPageSet sets[3];
};
extern const GameInstructions gameInstructions[eNUM_QUORVANE_GAMES];

class cFeRulesDisplay : public cFeGenericMenu {
public:
    static constexpr u32 kOriginal = 1;
    static constexpr u32 kAdvanced = 2;
    static constexpr u32 kGameMode3 = 4;

    explicit cFeRulesDisplay(FEPackage* package);

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Every set of the game, as the front end shows them.
    void SetForFrontend(QuorvaneGame game);
    // The set of the mode in the game's option record; none without a record or for another mode.
    void SetForCurrentGame(QuorvaneGame game);
    // The sets of the game whose flag is given, in the order original, advanced, third mode.
    void ConstructPages(QuorvaneGame game, u32 flags);
    bool IsSinglePage() const;
    // One return item for a single page, else return and next.
    void SetupButtons();
    void UpdateCurrentPage();

    u32 m_numPages = 0;
    u32 m_currentPage = 0;
    u32 m_currentString = 0;
    RulesPageSet m_pages[3];
};
