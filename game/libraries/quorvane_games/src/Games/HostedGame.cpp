/*
 * Plays a round that has no board: seats are asked in turn to take their remotes, then button
 * presses become scores until an end flag is set. m_PadSeat drives the asking: ShowNextPadPrompt
 * moves it to a seat that needs a prompt, and the play state's Update steps past that seat once
 * the prompt's callback has set the answered flag. No remote is read for scoring while a prompt is
 * up. When the end flag is seen, Update traces the scores, enters them in the high-score table and
 * only then reports play as finished.
 */
#include "Games/HostedGame.h"

#include <algorithm>
#include <string>

#include "Common/PlatformTrace.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Games/GameReport.h"
#include "Profile/QuorvaneProfileManager.h"
#include "input/InputManager.h"

void HostedGame::PostLoadInit() {
    m_bPlayOver = false;
    Games::SetStateHash(&HostedGame::StateHash, this);
    SetStateToIntro();
}

// A 32-bit FNV-1a hash. Values go in low byte first by shifting, so a score of 258 feeds 2, 1, 0,
// 0 whatever the machine's byte order. Changing the order of the folds changes the result.
u32 HostedGame::StateHash(const void* context) {
    const HostedGame* game = static_cast<const HostedGame*>(context);
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    for (const s32 score : game->m_Scores) {
        fold(static_cast<u32>(score));
    }
    fold(game->m_PadSeat);
    fold(game->m_bPlayOver ? 1u : 0u);
    return hash;
}

s32 HostedGame::GetScore(s32 seat) { return seat >= 0 && seat < kMaxSeats ? m_Scores[seat] : 0; }

void HostedGame::SetScore(s32 seat, s32 score) {
    if (seat >= 0 && seat < kMaxSeats) {
        m_Scores[seat] = score;
    }
}

void HostedGame::ReadSeatRemotes() {
    const u32 seats = gQuorvaneProfileManager.m_PlayerCount;
    for (u32 seat = 0; seat < seats && seat < cQuorvaneProfileManager::kMaxPlayers && seat < static_cast<u32>(kMaxSeats); ++seat) {
        const u32 controller = gQuorvaneProfileManager.m_Player[seat].controller;
        // This test must come before the controller is used as an index; a seat without a valid
        // controller keeps its score.
        if (controller >= static_cast<u32>(InputManager::kMaxControllers)) {
            continue;
        }
        const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[controller];
        // The remote's 1 and 2.
        if (input.aButtons[eButton3].Pressed()) {
            ++m_Scores[seat];
        }
        // The loop does not stop here, so presses of later seats in the same step still count.
        if (input.aButtons[eButton4].Pressed()) {
            m_bPlayOver = true;
        }
    }
}

void HostedGame::ShowNextPadPrompt() {
    // Clearing first means that if no seat needs asking, IsShowingPadPrompt turns false and play
    // can start. The answered flag is reset too, or the old answer would skip the next prompt.
    m_UsePadScreen.Clear();
    m_bPadPromptAnswered = false;
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    const u32 seats = std::min<u32>(profiles.m_PlayerCount, cQuorvaneProfileManager::kMaxPlayers);
    for (; m_PadSeat < seats; ++m_PadSeat) {
        const u32 controller = profiles.m_Player[m_PadSeat].controller;
        if (controller >= static_cast<u32>(InputManager::kMaxControllers)) {
            continue;
        }
        // One bit per controller: controller 2 gives mask 4.
        const u32 mask = 1u << controller;
        // A lone seat on the remote that drove the menus to here already holds it.
        if (seats == 1 && (GetGUIActiveControlMask() & mask) != 0) {
            continue;
        }
        cFePlayerUsePad* prompt =
            m_UsePadScreen.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"), mask, false);
        // A prompt that cannot be made is passed over, so play does not wait for an answer that
        // cannot come.
        if (prompt == nullptr) {
            continue;
        }
        prompt->m_Callback = MakeCallback(&HostedGame::PadPromptAnswered, this);
        prompt->SetPlayer(static_cast<s32>(m_PadSeat), static_cast<s32>(controller));
        PlatformTrace("HostedGame: seat %u is asked to take remote %u\n", m_PadSeat, controller);
        return;
    }
}

void HostedGame::GamePlayState::Enter(QuorvaneGameBase* game) {
    HostedGame* hosted = static_cast<HostedGame*>(game);
    hosted->m_PadSeat = 0;
    hosted->ShowNextPadPrompt();
}

void HostedGame::GamePlayState::Exit(QuorvaneGameBase* game) { static_cast<HostedGame*>(game)->m_UsePadScreen.Clear(); }

void HostedGame::GamePlayState::Update(QuorvaneGameBase* game) {
    HostedGame* hosted = static_cast<HostedGame*>(game);
    if (hosted->IsShowingPadPrompt()) {
        if (hosted->m_bPadPromptAnswered) {
            // Without this step the search would start at the same seat and ask it again.
            ++hosted->m_PadSeat;
            hosted->ShowNextPadPrompt();
        }
        // Play waits for every prompt, and for the next step after the last.
        return;
    }
    hosted->ReadSeatRemotes();
    if (hosted->m_bPlayOver) {
        // A new round plays until told again.
        hosted->m_bPlayOver = false;
        hosted->TraceScores();
        hosted->EnterHighScores();
        game->FinishedStateGamePlay();
    }
}

void HostedGame::TraceScores() {
    std::string scores;
    const u32 seats = gQuorvaneProfileManager.m_PlayerCount;
    // Scores 3 and 0 are traced as " 3 0".
    for (u32 seat = 0; seat < seats && seat < static_cast<u32>(kMaxSeats); ++seat) {
        scores += " " + std::to_string(m_Scores[seat]);
    }
    PlatformTrace("HostedGame: play over, the signed-in seats' scores%s\n", scores.empty() ? " none" : scores.c_str());
}

void HostedGame::EnterHighScores() {
    const QuorvaneGameOptions& options = m_InitialOptions;
    for (u32 seat = 0; seat < QuorvaneGameOptions::kSeats && seat < static_cast<u32>(kMaxSeats); ++seat) {
        const u32 type = options.playerTypes[seat];
        // Seats come from the option record here, not from the profile count that ReadSeatRemotes
        // uses.
        if (type >= kLocalPlayerTypeFirst && type <= kLocalPlayerTypeLast) {
            gHighscoresSave.AddHighScore(seat, GetScore(static_cast<s32>(seat)), GetQuorvaneGame(),
                                         eHighscoresTables_HighestScoreClassic);
        }
    }
}
