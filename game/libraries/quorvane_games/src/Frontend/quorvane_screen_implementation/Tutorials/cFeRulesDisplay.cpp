/*
 * Shows a game's written instructions one text at a time in a menu with a return button and, when
 * there is more to read, a next button. A table gives each game up to three sets of texts, one per
 * game mode. ConstructPages copies the wanted sets into a compact list and rewinds the position;
 * the buttons and the text are then set from that list, so it must run before them. The next
 * button walks through the texts of a set, then the following set, and wraps at the end.
 */
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeRulesDisplay.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "GameMapping.h"

namespace {

constexpr GUIStringId kQuadrelOriginal[] = {"$QuadrelInstructionsOriginal1"};
constexpr GUIStringId kQuadrelAdvanced[] = {"$QuadrelInstructionsAdvanced1", "$QuadrelInstructionsAdvanced2"};
constexpr GUIStringId kQuadrelClassic[] = {"$QuadrelInstructionsClassic1"};
constexpr GUIStringId kTorrelOriginal[] = {"$TorrelInstructionsOriginal1"};
constexpr GUIStringId kTorrelAdvanced[] = {"$TorrelInstructionsAdvanced1", "$TorrelInstructionsAdvanced2",
                                           "$TorrelInstructionsAdvanced3"};
constexpr GUIStringId kGlimsyOriginal[] = {"$GlimsyInstructionsOriginal1", "$GlimsyInstructionsOriginal2"};
constexpr GUIStringId kGlimsyAdvanced[] = {"$GlimsyInstructionsAdvanced1", "$GlimsyInstructionsAdvanced2"};
constexpr GUIStringId kSurjoOriginal[] = {"$SurjoInstructionsOriginal1"};
constexpr GUIStringId kSurjoAdvanced[] = {"$SurjoInstructionsAdvanced1", "$SurjoInstructionsAdvanced2"};
constexpr GUIStringId kVimboOriginal[] = {"$VimboInstructionsOriginal1"};
constexpr GUIStringId kVimboAdvanced[] = {"$VimboInstructionsAdvanced1"};
constexpr GUIStringId kGameShow[] = {"$GameShowInstructions1"};

template <std::size_t N>
constexpr RulesPageSet Set(const GUIStringId (&strings)[N]) {
    // The length is deduced from the array, so adding a text to a list above also updates its
    // count.
    return RulesPageSet{strings, static_cast<u32>(N)};
}

// A row without texts. ConstructPages skips its empty sets, which leaves a game with no pages.
constexpr GameInstructions Rows() { return GameInstructions{}; }

constexpr u32 kNext = 0x0019DE3E;  // "NEXT"

}  // namespace

// Indexed directly by QuorvaneGame, so the rows must keep the order of that enum. Within a row the
// sets stand as original, advanced and third mode, matching bits 0, 1 and 2 of the flags that
// ConstructPages tests.
const GameInstructions gameInstructions[eNUM_QUORVANE_GAMES] = {
    Rows(),                                                               // eWRINDLE
    Rows(),                                                               // eDOVETTA
    Rows(),                                                               // eDOVETTASPEED
    Rows(),                                                               // eDOVETTAFFA
    Rows(),                                                               // eLINTU
    {{Set(kQuadrelOriginal), Set(kQuadrelAdvanced), Set(kQuadrelClassic)}},  // eQUADREL
    Rows(),                                                               // eLINTUSTACKERS
    Rows(),                                                               // ePELLMARK
    Rows(),                                                               // ePELLMARKSLIDERS
    Rows(),                                                               // eTESSELT
    Rows(),                                                               // eBROADSY
    Rows(),                                                               // eTARVEL
    {{Set(kTorrelOriginal), Set(kTorrelAdvanced), {}}},                   // eTORREL
    {{Set(kGlimsyOriginal), Set(kGlimsyAdvanced), {}}},                   // eGLIMSY
    {{Set(kSurjoOriginal), Set(kSurjoAdvanced), {}}},                     // eSURJO
    {{Set(kVimboOriginal), Set(kVimboAdvanced), {}}},                     // eVIMBO
    {{Set(kGameShow), {}, {}}},                                           // eGAMESHOW
    Rows(),                                                               // eDPR
};

GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_CONTINUE:
        case GENERICMENUCHOICE_ITEM1:
            return RULESDISPLAYCHOICE_CONTINUE;
        case GENERICMENUCHOICE_BACK:
            return RULESDISPLAYCHOICE_BACK;
        default:
            // Any other menu choice maps to the count, which stands for no valid choice.
            return RULESDISPLAYCHOICE_COUNT;
    }
}

cFeRulesDisplay::cFeRulesDisplay(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_Instructions.fng"),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {
    SetTitleText(GUIStringId{"$InstructionsTitle"});
}

void cFeRulesDisplay::ConstructPages(QuorvaneGame game, u32 flags) {
    m_numPages = 0;
    m_currentPage = 0;
    // A game outside the table gets no pages instead of reading past it.
    if (game >= 0 && game < eNUM_QUORVANE_GAMES) {
        const GameInstructions& row = gameInstructions[game];
        for (u32 set = 0; set < 3; ++set) {
            // Empty sets are dropped and the rest closed up. Torrel with all three bits set has
            // counts 1, 3 and 0, so it gets two pages; with bit 1 alone it gets one page of three
            // texts.
            if ((flags & (1u << set)) != 0 && row.sets[set].count != 0) {
                m_pages[m_numPages++] = row.sets[set];
            }
        }
    }
    m_currentString = 0;
}

void cFeRulesDisplay::SetForFrontend(QuorvaneGame game) {
    // Asks for every mode, since no particular one is being played; sets the game lacks drop out.
    ConstructPages(game, kOriginal | kAdvanced | kGameMode3);
    SetupButtons();
    UpdateCurrentPage();
}

void cFeRulesDisplay::SetForCurrentGame(QuorvaneGame game) {
    // Stays 0 when the game has no options or its mode matches none of the three, which gives an
    // empty message and a lone return button.
    u32 flags = 0;
    if (const QuorvaneGameOptions* options = GameMapping::GetGameOptions(game)) {
        const s32 mode = static_cast<s32>(options->gameMode);
        if (mode == GameSettingsFlow::GetOriginalGameModeEnum(game)) {
            flags = kOriginal;
        } else if (mode == GameSettingsFlow::GetAdvancedGameModeEnum(game)) {
            flags = kAdvanced;
        } else if (mode == GameSettingsFlow::GetGameMode3GameModeEnum(game)) {
            flags = kGameMode3;
        }
    }
    ConstructPages(game, flags);
    SetupButtons();
    UpdateCurrentPage();
}

// Here a page is a set of texts, so one set with two texts is not a single page. The count of
// m_pages[0] is looked at only when there is a set to read.
bool cFeRulesDisplay::IsSinglePage() const { return m_numPages <= 1 && (m_numPages == 0 || m_pages[0].count <= 1); }

void cFeRulesDisplay::SetupButtons() {
    if (IsSinglePage()) {
        SetNumberOfItems(1);
        SetMenuItemText(0, GUIStringId("$InstructionsReturn"));
    } else {
        SetNumberOfItems(2);
        // Return stays item 0 in both layouts, and the next button is added after it.
        SetMenuItemText(0, GUIStringId("$InstructionsReturn"));
        SetMenuItemText(1, GUIStringId("$InstructionsNext"));
    }
}

void cFeRulesDisplay::UpdateCurrentPage() {
    // Both positions are checked, so a list without pages shows the empty text.
    if (m_currentPage < m_numPages && m_currentString < m_pages[m_currentPage].count) {
        SetMessageBoxText(m_pages[m_currentPage].strings[m_currentString]);
    } else {
        SetMessageBoxText(GUISTRINGID_EMPTY);
    }
}

void cFeRulesDisplay::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == kNext) {
        // Without pages there is nothing to step through, and the remainder below would divide by
        // zero.
        if (m_numPages == 0) {
            return;
        }
        // For Torrel with both sets, the page and text go from 0,0 to 1,0, then 1,1, then 1,2 and
        // back to 0,0.
        if (++m_currentString >= m_pages[m_currentPage].count) {
            m_currentString = 0;
            m_currentPage = (m_currentPage + 1) % m_numPages;
        }
        UpdateCurrentPage();
    } else if (message == FEMSG_Continue || message == FEMSG_Back) {
        // Continue and back both close the rules, and both are reported as the same back choice.
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}
