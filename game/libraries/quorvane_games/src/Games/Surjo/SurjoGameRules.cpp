// The rule computations of the tweezers game: the deck, pre-op draws, the end condition, ranking,
// lives, the minigame pools' draw bags, the players' panels and passing the pad.
#include <algorithm>
#include <utility>

#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/GameTime.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoGame.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "random_number_manager/RandomNumberManager.h"

// [SECTION] Random draws

u32 SurjoGame::ShuffleRand(u32 n) {
    // Without a random manager, or with n at 0, the answer is 0 every time, so callers must cope
    // with that.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr && n > 0 ? static_cast<u32>(random->Rand(0, static_cast<s32>(n))) : 0;
}

// Hands out the numbers 0 to count - 1 in random order and refills only when the bag is empty, so
// no number repeats until each has come up once. With count 3 a bag might give 2, 0, 1 before the
// next shuffle. The caller owns the bag, so each pool keeps its own progress.
u32 SurjoGame::DrawFromBag(std::vector<u32>& bag, u32 count) {
    if (bag.empty()) {
        for (u32 i = 0; i < count; ++i) {
            bag.push_back(i);
        }
        Shuffle(bag.data(), static_cast<u32>(bag.size()));
    }
    // Still empty after the refill means that count is 0. The 0 returned then is not a valid
    // index, so the caller has to deal with an empty pool itself.
    if (bag.empty()) {
        return 0;
    }
    const u32 drawn = bag.back();
    bag.pop_back();
    return drawn;
}

// [SECTION] Deck

void SurjoGame::InitialiseCards(bool graded) {
    m_PartsRemaining.clear();
    const u32 parts = m_Board != nullptr ? m_Board->m_NumParts : 0;
    std::vector<std::pair<u32, u32>> byPoints;
    for (u32 i = 0; i < parts; ++i) {
        byPoints.emplace_back(m_Board->GetPartScore(i), i);
    }
    // Dearest first, so the cheapest are dealt (from the back) first; equal points: higher index first.
    std::sort(byPoints.begin(), byPoints.end(), [](const auto& a, const auto& b) { return a > b; });
    for (const auto& entry : byPoints) {
        m_PartsRemaining.push_back(entry.second);
    }
    const u32 size = static_cast<u32>(m_PartsRemaining.size());
    if (graded) {
        // The g cheapest cards stay at the back and are shuffled apart from the rest. With 12
        // parts and 4 players g is max(6, 8) = 8: the first 8 cards dealt are the 8 cheapest in
        // mixed order, and the 4 dearest follow. A deck of 6 or fewer is shuffled as a whole.
        const u32 g = std::min(size, std::max(6u, 2 * m_PlayerCount));
        Shuffle(m_PartsRemaining.data(), size - g);
        Shuffle(m_PartsRemaining.data() + (size - g), g);
    } else {
        Shuffle(m_PartsRemaining.data(), size);
    }
}

void SurjoGame::DrawPreSj() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    const f32 roll = random != nullptr ? random->FRand(0.0f, 1.0f) : 1.0f;
    m_PreSjActive = roll < m_PreSjProbability;
    // This is an integer division: with 4 players, 7 cards left give 1 and force a pre-op, while 8
    // give 2 and do not. Once a pre-op has been drawn, m_PreSjUsed switches the rule off.
    if (!m_PreSjUsed && m_PlayerCount > 0 && CardsLeft() / m_PlayerCount < 2) {
        m_PreSjActive = true;
    }
    m_PreSjUsed = m_PreSjUsed || m_PreSjActive;
    if (m_PreSjActive) {
        m_PreSjGame = m_PreSjGames[DrawFromBag(m_PreSjList, m_PreSjGameCount)];
    }
}

// [SECTION] End of the game

bool SurjoGame::EndConditionMet() {
    switch (m_EndCondition) {
        // The part in play counts as well as the deck, because ResultState puts a failed part back
        // into the deck.
        case ENDCONDITION_CLEAR_PARTS: return m_PartsRemaining.empty() && m_CurrentPart == kNoPart;
        case ENDCONDITION_TARGET_SCORE:
            for (u32 i = 0; i < m_PlayerCount; ++i) {
                if (m_Players[i] != nullptr && m_Players[i]->GetScore() >= m_TargetScore) {
                    return true;
                }
            }
            return false;
        // Read without consuming the timer's once-only time-out flag, so every check sees it.
        case ENDCONDITION_TIMED: return m_TimeRemaining.m_Time == 0;
        default: return false;
    }
}

void SurjoGame::UpdateEndCondition() {
    if (m_GameMode != GAMEMODE_FULL) {
        return;
    }
    if (m_EndCondition == ENDCONDITION_TARGET_SCORE) {
        if (m_HUD != nullptr) {
            m_HUD->SetTargetClock(Games::TicksToSeconds(m_CurrentTime - m_StartTime));
        }
    } else if (m_EndCondition == ENDCONDITION_TIMED) {
        // The timer advances here and EndConditionMet only reads it, so a timed game can end only
        // while this keeps being called.
        m_TimeRemaining.Update();
        if (m_HUD != nullptr) {
            m_HUD->SetTargetClock(static_cast<f32>(m_TimeRemaining.m_Time) / 1000.0f);
        }
    }
}

// [SECTION] Ranking and lives

void SurjoGame::DetermineResults() {
    m_ResultCount = m_ActivePlayerCount;
    std::copy(m_ActivePlayers, m_ActivePlayers + kSeats, m_ResultOrder);
    const auto score = [this](u32 position) { return m_Players[m_ResultOrder[position]]->GetScore(); };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (u32 i = 0; i + 1 < m_ResultCount; ++i) {
            // Only a strictly higher score moves up, so equal scores keep their table order and
            // the passes come to an end.
            if (score(i + 1) > score(i)) {
                std::swap(m_ResultOrder[i], m_ResultOrder[i + 1]);
                swapped = true;
            }
        }
    }
    m_WinnerCount = m_ResultCount > 0 ? 1 : 0;
    for (u32 i = 1; i < m_ResultCount && score(i) >= score(0); ++i) {
        ++m_WinnerCount;
    }
    m_FirstLoser = m_WinnerCount;
    m_LoserCount = 0;
    u32 lowest = m_ResultCount > 0 ? score(0) : 0;
    // Walks the sorted seats below the winners and restarts the count at each lower score, which
    // leaves the bottom group. Scores 9, 5, 3, 3 give m_FirstLoser 2 and m_LoserCount 2. If
    // everyone ties, the count stays 0.
    for (u32 i = m_FirstLoser; i < m_ResultCount; ++i) {
        if (score(i) < lowest) {
            lowest = score(i);
            m_FirstLoser = i;
            m_LoserCount = 0;
        }
        ++m_LoserCount;
    }
}

// Keeps the table order of the seats that still have lives. Entries past the new count are left as
// they were, so they may name seats that are out.
void SurjoGame::RebuildActivePlayers() {
    m_ActivePlayerCount = 0;
    for (u32 i = 0; i < m_PlayerCount; ++i) {
        const u32 seat = m_PlayerOrder[i];
        if (m_Players[seat]->m_Lives > 0) {
            m_ActivePlayers[m_ActivePlayerCount++] = seat;
        }
    }
}

void SurjoGame::TakeLossesOfRound() {
    for (u32 i = m_FirstLoser; i < m_FirstLoser + m_LoserCount && i < m_ResultCount; ++i) {
        const u32 seat = m_ResultOrder[i];
        SurjoPlayer& player = *m_Players[seat];
        if (player.m_Lives > 0) {
            --player.m_Lives;
        }
        if (player.m_Lives == 0) {
            player.SetScore(m_EliminationRound);
        }
        // The tie-breaker loop can record one seat several times as it loses several lives, so the
        // list is capped at its kSeats entries.
        if (m_EliminationCount < kSeats) {
            m_EliminationList[m_EliminationCount++] = seat;
        }
    }
}

SurjoGame::GameState* SurjoGame::NextAfterSingleRound() {
    if (m_NextInOrder != 0) {
        return &m_TurnStart;
    }
    if (!m_TieBreaker) {
        return &m_GameEnd;
    }
    m_EliminationCount = 0;
    DetermineResults();
    // Settles the ranking without further turns. With one life each, scores 9, 5, 3 and a round
    // number of 1, the 3 is out with score 1, the 5 with 2, and the last seat gets 3 below. Each
    // pass takes a life from an active seat, so the loop ends.
    while (m_LoserCount > 0) {
        TakeLossesOfRound();
        ++m_EliminationRound;
        RebuildActivePlayers();
        m_NextInOrder = 0;
        DetermineResults();
    }
    for (u32 i = 0; i < m_ActivePlayerCount; ++i) {
        m_Players[m_ActivePlayers[i]]->SetScore(m_EliminationRound);
    }
    return &m_GameEnd;
}

SurjoGame::GameState* SurjoGame::NextAfterElimination() {
    if (m_NextInOrder != 0) {
        return &m_TurnStart;
    }
    m_EliminationCount = 0;
    DetermineResults();
    if (m_LoserCount > 0) {
        TakeLossesOfRound();
        ++m_EliminationRound;
    }
    RebuildActivePlayers();
    m_NextInOrder = 0;
    if (m_ActivePlayerCount == 1) {
        m_Players[m_ActivePlayers[0]]->SetScore(m_EliminationRound);
    }
    // Nobody left (every seat started without lives) ends the game as one left would.
    if (m_ActivePlayerCount <= 1) {
        return &m_GameEnd;
    }
    // Seats that lost a life are shown first. A full tie costs nobody a life and goes straight on
    // to another minigame with the scores back at 0.
    if (m_EliminationCount > 0) {
        return &m_EliminatePlayers;
    }
    ResetScoresForElimination();
    return &m_ShowInstructions;
}

void SurjoGame::ResetScoresForElimination() {
    for (u32 i = 0; i < m_PlayerCount; ++i) {
        m_Players[i]->SetScore(0);
        SurjoHUD::ShowPlayerScore(static_cast<s32>(i), 0);
    }
    GenerateEliminationGame();
}

// [SECTION] Pools

void SurjoGame::GenerateEliminationGame() { m_EliminationGameIndex = DrawFromBag(m_EliminationGameList, m_EliminationGameCount); }

SurjoMinigame* SurjoGame::GetSingleRoundMiniGame() {
    if (m_GameMode == GAMEMODE_ELIMINATION) {
        // With an empty pool the drawn index 0 is not below the count 0, so the result is null,
        // which the states that call this check for.
        return m_EliminationGameIndex < m_EliminationGameCount ? m_EliminationGames[m_EliminationGameIndex] : nullptr;
    }
    if (m_GameMode != GAMEMODE_SINGLE_ROUND) {
        return nullptr;
    }
    switch (m_RoundType) {
        case SINGLEROUND_EXTRACTION:
            m_Minigames.m_Tunnel.m_PartType = m_TargetPart;
            return &m_Minigames.m_Tunnel;
        case SINGLEROUND_GERM: return &m_Minigames.m_Germ;
        case SINGLEROUND_SWAB: return &m_Minigames.m_Swab;
        case SINGLEROUND_PUMP: return &m_Minigames.m_Pump;
        case SINGLEROUND_PULSE: return &m_Minigames.m_Pulse;
        case SINGLEROUND_ANAESTHETIC: return &m_Minigames.m_Anaesthetic;
        default: return nullptr;
    }
}

// [SECTION] Panels

void SurjoGame::UpdatePlayerPanels() {
    for (u32 seat = 0; seat < m_PlayerCount && m_HUD != nullptr; ++seat) {
        cFeSurjoPlayerPanel* panel = m_HUD->PanelOf(seat);
        if (panel == nullptr || m_Players[seat] == nullptr) {
            continue;
        }
        const u32 lives = m_Players[seat]->m_Lives;
        panel->SetEliminated(lives == 0);
        panel->SetTieBreakerStar(lives != 0 && m_TieBreaker);
        if (m_ShowLives) {
            panel->ShowLives();
            panel->SetLives(lives);
        }
    }
}

// [SECTION] Passing the pad

s32 SurjoGame::ControllerOf(u32 seat) const {
    const u32 type = seat < kSeats ? m_PlayerTypes[seat] : 0;
    // Types 4 to 7 select controllers 0 to 3, so type 6 gives controller 2. Other types fall back
    // to the controller with the seat's own number, and a seat out of range to controller 0.
    return type >= 4 && type <= 7 ? static_cast<s32>(type - 4) : static_cast<s32>(seat < kSeats ? seat : 0);
}

void SurjoGame::ShowPassPad(const Callback0<>& callback) {
    // The callback is stored because it normally runs once the prompt is answered. With a single
    // player, or when no screen comes up, it runs before this method returns, so callers must have
    // m_CurrentPlayer and their own flags set beforehand.
    m_PassPadCallback = callback;
    const Callback0<> complete = MakeCallback(&SurjoGame::PassPadAnswered, this);
    if (m_ControllerSharing) {
        const s32 controller = ControllerOf(m_CurrentPlayer);
        auto* screen = m_PassPadScreen.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"), 0xFF, false);
        if (screen != nullptr) {
            screen->m_Callback = complete;
            screen->SetPlayer(static_cast<s32>(m_CurrentPlayer), controller);
        }
        m_ControllerOwnership[controller] = static_cast<s32>(m_CurrentPlayer);
        if (screen == nullptr) {
            ShowPassPadComplete(this);
        }
    } else if (m_PlayerCount > 1) {
        auto* screen = m_PassPadScreen.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"), 0xFF, false);
        if (screen == nullptr) {
            ShowPassPadComplete(this);
            return;
        }
        screen->m_Callback = complete;
        screen->mString.SetText(GUIStringId("$HUDGetReady"));
        screen->SetNumPlayers(1);
        screen->SetPlayer(0, static_cast<s32>(m_CurrentPlayer));
    } else {
        m_PassPadCallback();
    }
}

void SurjoGame::ShowPassPadComplete(SurjoGame* game) {
    // The prompt goes first because the callback may put the next one into the same
    // m_PassPadScreen.
    game->DismissPassPad();
    game->m_PassPadCallback();
}

void SurjoGame::ResetPassPad() {
    for (s32& owner : m_ControllerOwnership) {
        owner = kNoOwner;
    }
}

SjCrowdReaction SurjoGame::SingleRoundReaction() const {
    // Compared with the seats still in the game (not the first table positions), so a dropped-out
    // seat's score never decides the crowd's reaction.
    const u32 score = m_Players[m_CurrentPlayer]->GetScore();
    u32 best = 0;
    for (u32 i = 0; i < m_ActivePlayerCount; ++i) {
        best = std::max(best, m_Players[m_ActivePlayers[i]]->GetScore());
    }
    // A score of 0 never pleases the crowd, even when the others are at 0 too, while a tie for the
    // best score counts as a success.
    return score != 0 && score >= best ? CROWD_BIG_SUCCESS : CROWD_BIG_FAIL;
}
