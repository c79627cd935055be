/*
 * Builds, browses and tries out stored chip layouts inside the running game. Input selects a
 * layout type and number, and each switch empties the rack and fills it again from the stored
 * layout, so the rack is a view and the layout manager gives access to the data. Insertions and
 * removals are therefore written to the layout as well. Copy, paste and test requests arrive as
 * static flags on Quadrel, polled once per step. SetActive has to come first: it supplies blank
 * storage for types that have none and sets up the players.
 */
#include "Games/Quadrel/QuadrelEditor.h"

#include <cstring>

#include "Games/Quadrel/Quadrel.h"
#include "input/InputRecords.h"

namespace {

// Empty stand-ins of a debug overlay: the help is a list of what would be drawn.
void ScreenPrint2D(f32, f32, u32, const char*, ...) {}
void DrawRect2D(f32, f32, f32, f32, f32, f32, f32, f32) {}

// The round a layout type is tested as; 0 keeps the round type there is.
constexpr u32 kTestRound[eLayout_NumTypes] = {5, 0, 8, 11, 0};
constexpr const char* kTypeTitles[eLayout_NumTypes] = {
    "== Layout Type Hidden Lintu ==", "== Layout Type Partial Board ==", "== Layout Type Chain Challenge ==",
    "== Layout Type Board Blaster ==", "== Layout Type Blocker Hidden Lintu =="};

bool Pressed(const sQuorvaneGameInput& input, eQuorvaneInputs button) { return input.aButtons[button].Pressed(); }

}  // namespace

// The blanks were handed to the handler in InitLayouts, so each is taken out with DeInit before
// its memory is freed. If the handler is already gone, just the delete remains.
QuadrelEditor::~QuadrelEditor() {
    for (QuadrelLayoutResource*& blank : m_BlankResources) {
        if (blank != nullptr && Quadrel::m_pLayoutAssetHandler != nullptr) {
            Quadrel::m_pLayoutAssetHandler->DeInit(blank, sizeof *blank, nullptr);
        }
        delete blank;
        blank = nullptr;
    }
}

void QuadrelEditor::Init() {
    m_Active = false;
    m_CurrentLayout = 0;
    m_CurrentLayoutType = 0;
    m_Testing = false;
    m_ChipsInserted.clear();
}

void QuadrelEditor::InitLayouts() {
    QuadrelLayoutAssetHandler* handler = Quadrel::m_pLayoutAssetHandler;
    if (handler == nullptr) {
        return;
    }
    for (u32 type = 0; type < eLayout_NumTypes; ++type) {
        const u32 hash = QuadrelLayoutHash(kQuadrelLayoutTypeNames[type]);
        // A type that already has a resource is left as it is, so running this on each activation
        // does not wipe its layouts.
        if (handler->FindResource(hash) != nullptr) {
            continue;
        }
        // An existing blank is reused, so the editor owns at most one per type until its
        // destructor frees it.
        if (m_BlankResources[type] == nullptr) {
            m_BlankResources[type] = new QuadrelLayoutResource;
        }
        QuadrelLayoutResource* blank = m_BlankResources[type];
        std::memset(blank->m_Layouts, 0xFF, sizeof blank->m_Layouts);
        // The handler reads the hash word as a file's little-endian word.
        const u8 word[4] = {static_cast<u8>(hash), static_cast<u8>(hash >> 8), static_cast<u8>(hash >> 16), static_cast<u8>(hash >> 24)};
        // Storing the word byte by byte gives the same order on any host: 0x11223344 becomes 44 33
        // 22 11.
        std::memcpy(&blank->m_HashId, word, sizeof word);
        handler->Init(blank, sizeof *blank, nullptr);
    }
}

void QuadrelEditor::ShowLayout() {
    if (Quadrel* game = Quadrel::Get()) {
        // Emptying comes first so that chips of the layout shown before do not mix with the new
        // ones.
        game->m_Rack.EmptyRackQuick();
        game->m_LayoutManager.SetRackToLayout(m_CurrentLayoutType, m_CurrentLayout, 0);
    }
}

void QuadrelEditor::SetActive(bool on) {
    Quadrel* game = Quadrel::Get();
    // A repeated request changes nothing, and without a game the state stays as it was, so
    // m_Active changes only together with the setup or teardown below.
    if (on == m_Active || game == nullptr) {
        return;
    }
    if (on) {
        m_Active = true;
        // Comes before SetRackToLayout so that a type without a resource has a blank layout to
        // show.
        InitLayouts();
        game->m_Rack.EmptyRackQuick();
        game->m_GridSelector.m_FastDeploy = true;
        for (u32 i = 0; i < Quadrel::kPlayers; ++i) {
            // Each seat becomes a local player, seat i with colour i, so one person can place
            // chips of every colour; leaving the editor calls RestorePlayers.
            game->m_Players[i].Init(e_LOCAL_PLAYER, 0);
            game->m_Players[i].m_Colour = static_cast<EChipColour>(i);
        }
        game->m_LayoutManager.SetRackToLayout(m_CurrentLayoutType, 0, 0);
        return;
    }
    game->RestorePlayers();
    game->m_GridSelector.m_FastDeploy = false;
    m_Active = false;
}

void QuadrelEditor::ChipInserted(QuadrelChip* chip) {
    Quadrel* game = Quadrel::Get();
    if (chip == nullptr || game == nullptr) {
        return;
    }
    m_ChipsInserted.push_back(chip);
    // Writing the chip into the stored layout at once is what lets it survive the next ShowLayout,
    // which fills the rack from there.
    game->m_LayoutManager.AddChipToLayout(m_CurrentLayoutType, m_CurrentLayout, chip);
}

void QuadrelEditor::UpdateInput(const sQuorvaneGameInput& input) {
    if (!m_Active) {
        return;
    }
    if (Pressed(input, eButton3)) {
        RemoveTopChip();
    }
    // Within a pair the first button wins when both are pressed. The pairs are independent, so one
    // call may change the player, the layout and the type.
    if (Pressed(input, eDPadLeft)) {
        PreviousPlayer();
    } else if (Pressed(input, eDPadRight)) {
        NextPlayer();
    }
    if (Pressed(input, eTriggerLeft2)) {
        SwitchToPreviousLayout();
    } else if (Pressed(input, eTriggerRight2)) {
        SwitchToNextLayout();
    }
    if (Pressed(input, eDPadDown)) {
        SwitchToPreviousLayoutType();
    } else if (Pressed(input, eDPadUp)) {
        SwitchToNextLayoutType();
    }
    // eButton3 alone has already triggered RemoveTopChip above, so the combination takes off the
    // top chip, if there is one, and then clears the layout.
    if (Pressed(input, eButton3) && Pressed(input, eButton2)) {
        ClearCurrentLayout();
    }
}

void QuadrelEditor::RemoveTopChip() {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    const u32 column = game->m_GridSelector.m_CurrentColumn;
    const u32 layer = game->m_GridSelector.m_CurrentLayer;
    s32 free = game->m_Rack.GetNextFreeRow(column, layer);
    // The next free row lies just above the top chip, so 0 means the column is empty in this
    // layer.
    if (free == 0) {
        return;
    }
    // A negative result is taken as a full column and turned into kRows, so that the subtraction
    // below lands on the top row. A free row of 3 gives chip row 2.
    if (free < 0) {
        free = static_cast<s32>(QuadrelRack::kRows);
    }
    const u32 row = static_cast<u32>(free - 1);
    QuadrelChip* chip = game->m_Rack.GetChip(column, row, layer);
    if (chip == nullptr) {
        return;
    }
    // Both calls are needed: a chip that was merely ejected would be back at the next ShowLayout.
    // The layout entry goes first, while the chip still sits in its slot.
    game->m_LayoutManager.RemoveChipFromLayout(m_CurrentLayoutType, m_CurrentLayout, chip);
    game->m_Rack.EjectChip(column, row, layer);
}

void QuadrelEditor::ChangePlayer(s32 step) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    QuadrelGameRoundManager& rounds = game->m_Game.m_GameRoundManager;
    const s32 players = static_cast<s32>(game->NumPlayers());
    // Adding players keeps the sum from going negative before the remainder: with four players,
    // turn 0 and step -1 give (0 - 1 + 4) % 4 = 3, and turn 3 with step 1 gives 8 % 4 = 0.
    rounds.m_CurrentTurn = static_cast<u32>((static_cast<s32>(rounds.m_CurrentTurn) + step + players) % players);
    // A turn number is not a player id, so it is translated first; the selector starts its turn
    // once the new player is active.
    game->SetActivePlayer(game->GetPlayerIdFromTurnId(rounds.m_CurrentTurn));
    game->m_GridSelector.StartPlayerTurn();
}

void QuadrelEditor::PreviousPlayer() { ChangePlayer(-1); }
void QuadrelEditor::NextPlayer() { ChangePlayer(1); }

void QuadrelEditor::SwitchToPreviousLayout() {
    // Stops at the first layout instead of wrapping round; there the press has no effect and the
    // rack is not rebuilt.
    if (m_CurrentLayout > 0) {
        --m_CurrentLayout;
        m_ChipsInserted.clear();
        ShowLayout();
    }
}

void QuadrelEditor::SwitchToNextLayout() {
    // kLastLayout is itself a layout that can be shown, hence the strict comparison: the increment
    // can reach it but not pass it.
    if (m_CurrentLayout < kLastLayout) {
        ++m_CurrentLayout;
        m_ChipsInserted.clear();
        ShowLayout();
    }
}

void QuadrelEditor::SwitchToPreviousLayoutType() {
    // The layout number is kept, so number 3 of one type leads to number 3 of the type before it.
    if (m_CurrentLayoutType > 0) {
        --m_CurrentLayoutType;
        m_ChipsInserted.clear();
        ShowLayout();
    }
}

void QuadrelEditor::SwitchToNextLayoutType() {
    if (m_CurrentLayoutType < kLastLayoutType) {
        ++m_CurrentLayoutType;
        m_ChipsInserted.clear();
        ShowLayout();
    }
}

void QuadrelEditor::ClearCurrentLayout() {
    if (Quadrel* game = Quadrel::Get()) {
        game->m_LayoutManager.ClearLayout(m_CurrentLayoutType, m_CurrentLayout);
    }
}

void QuadrelEditor::CopyLayout() {
    const Quadrel* game = Quadrel::Get();
    // When no layout is found, the earlier copy stays available for pasting.
    if (const QuadrelLayout* layout = game != nullptr ? game->m_LayoutManager.GetLayout(m_CurrentLayoutType, m_CurrentLayout) : nullptr) {
        m_CopiedLayout = *layout;
    }
}

void QuadrelEditor::PasteLayout() {
    Quadrel* game = Quadrel::Get();
    if (QuadrelLayout* layout = game != nullptr ? game->m_LayoutManager.GetLayout(m_CurrentLayoutType, m_CurrentLayout) : nullptr) {
        *layout = m_CopiedLayout;
        // The assignment alters just the stored layout, so the rack has to be rebuilt to match it.
        ShowLayout();
    }
}

void QuadrelEditor::TestLayout(bool on) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    // Ending a test fills the rack from the stored layout again, replacing what was played.
    if (!on) {
        m_Testing = false;
        ShowLayout();
        return;
    }
    m_Testing = true;
    const u32 round = kTestRound[m_CurrentLayoutType % eLayout_NumTypes];
    // Type 2 selects round 8 and type 3 round 11; types 1 and 4 map to 0 and keep the id already
    // in the options.
    if (round != 0) {
        game->m_Options.gameShowMiniGameID = round;
    }
    game->m_Options.isGameShowMiniGame = true;
    // Set before StartGamePlay, so that play begins with the round type chosen above.
    game->m_Game.m_GameShowType = game->m_Options.gameShowMiniGameID;
    game->m_Game.StartGamePlay();
}

void QuadrelEditor::SimUpdate(const cTime&) {
    if (!m_Active) {
        return;
    }
    // The copy and paste flags are one-shot requests, cleared as they are taken. Copy is handled
    // first, so with both set the layout is pasted onto itself.
    if (Quadrel::m_bEditorCopyLayout) {
        Quadrel::m_bEditorCopyLayout = false;
        CopyLayout();
    }
    if (Quadrel::m_bEditorPasteLayout) {
        Quadrel::m_bEditorPasteLayout = false;
        PasteLayout();
    }
    // The test flag is a switch, not a request: comparing it with m_Testing runs TestLayout once
    // per change instead of on each step.
    if (Quadrel::m_bEditorTestLayout && !m_Testing) {
        TestLayout(true);
    } else if (!Quadrel::m_bEditorTestLayout && m_Testing) {
        TestLayout(false);
    }
    DrawHelp();
}

void QuadrelEditor::DrawHelp() const {
    constexpr u32 kTitle = 0xFFFF4F00u;
    DrawRect2D(0.0f, 0.0f, 200.0f, 20.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    ScreenPrint2D(5.0f, 3.0f, kTitle, "%s", kTypeTitles[m_CurrentLayoutType % eLayout_NumTypes]);
    // Layouts count from 0 internally and from 1 in the help.
    ScreenPrint2D(5.0f, 30.0f, kTitle, "== Layout %d ==", static_cast<int>(m_CurrentLayout + 1));
    DrawRect2D(0.0f, 10.0f, 200.0f, 230.0f, 1.0f, 1.0f, 1.0f, 0.75f);
    static constexpr struct {
        const char* text;
        u32 colour;
    } kLines[] = {{"(A) Deploy Chip", 0xFF00FF00u},
                  {"(B) Switch Chip Type", 0xFF00FF00u},
                  {"(X) Remove Top Chip", 0xFF00FF00u},
                  {"(Y) Save", 0xFF0000FFu},
                  {"(LB/RB) Previous/Next Layout", 0xFF777777u},
                  {"(DPad L/R) Previous/Next Colour", 0xFFFF0000u},
                  {"(DPad D/U) Previous/Next Layout Type", 0xFFFF0000u},
                  {"(X+B) Clear Current Layout", 0xFF0000FFu}};
    // Eight lines spaced 20 apart run from 60 down to 200.
    f32 y = 60.0f;
    for (const auto& line : kLines) {
        ScreenPrint2D(5.0f, y, line.colour, "%s", line.text);
        y += 20.0f;
    }
}
