// What the game show's and the high-score mode's short challenges do differently in the turn states:
// the prepared racks and turn clocks, the time-outs, the awards with their time bonus (tenths of a
// second left), the combos of several lines at once, elimination, and what follows an emptied rack.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Supplies the challenge rules for the turn states, chosen by m_GameShowType. VariantStartTurn
// prepares rack and clock and leaves the state change to its caller; the later Variant methods set
// the next state themselves. Points go through Award, which hands them to the HUD with a pop-up
// or, without a HUD, adds them directly. In types 8 and 11, ApplyComboRule adds up the turn's
// lines after each chain, and AwardLinesTimeBonus multiplies the time left by that sum, so it must
// run last.
Quadrel& Game() { return *Quadrel::Get(); }
cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

// Falls back to lo when there is no random manager, so the layout is then 0.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

void Crowd(GameShowCommon::eCrowdReaction reaction) { gGameShowManager.PlayCrowdReaction(reaction); }

// The values a pop-up's arguments read when its text is built, which may be after the award: each award
// takes the next pair of a small ring.
struct AwardArguments {
    // Two slots of each kind, because the longest text used here takes two arguments.
    S32String whole[2];
    NumberString number[2];
};
// Eight sets: the ninth award writes over the first, so a pop-up's text must be built before eight
// more awards follow.
AwardArguments gAwardArguments[8];
u32 gNextAwardArguments = 0;

AwardArguments& NextArguments() {
    AwardArguments& arguments = gAwardArguments[gNextAwardArguments];
    // Wraps within the array: after index 7 comes 0.
    gNextAwardArguments = (gNextAwardArguments + 1) % (sizeof gAwardArguments / sizeof gAwardArguments[0]);
    return arguments;
}

// Writes the value into the slot and returns a callback that points at the slot, not at a copy.
// The slot must therefore outlive the call, which is why callers pass one from the ring and not a
// local.
GUIArgumentEvaluator Whole(S32String& slot, s32 value) {
    slot = S32String{value, 0, 1};
    return MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&slot));
}
// Does for a NumberString what Whole does for an S32String, with the same need for a lasting slot.
GUIArgumentEvaluator Number(NumberString& slot, s32 value) {
    slot = NumberString{value, 1};
    return MakeCallback(&EvaluateNumberArgument, static_cast<const NumberString*>(&slot));
}

// Where the HUD clock stands on screen; zero without the clock's package.
cVector ClockPosition() {
    cFeQuadrelHud_Base* hud = Hud();
    // Package, object and data are tested in this order before the position is read, so a HUD
    // whose clock is not loaded gives the zero vector.
    if (hud != nullptr && hud->m_Clock.GetFEPackage() != nullptr && hud->m_Clock.object != nullptr &&
        hud->m_Clock.object->pData != nullptr) {
        const FEVector3& at = hud->m_Clock.object->GetObjData()->Pos;
        return cVector(at.x, at.y, at.z, 0.0f);
    }
    return cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// [SECTION] Awards

s32 QuadrelGame::TimeBonus() const { return static_cast<s32>(m_GameRoundManager.GetTurnTimeRemainingMS() / 100.0f); }

// Finer than TimeBonus, which cuts to whole tenths: with 50 ms left this is true while the bonus
// is 0, so a fixed award can be paid without a time bonus.
bool QuadrelGame::TurnTimeLeft() const { return m_GameRoundManager.GetTurnTimeRemainingMS() > 0.0f; }

// Shows a text and pays its points. With a HUD the points travel with the message and are not
// added here as well, which would pay them twice.
void QuadrelGame::Award(const char* text, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 points, bool fromClock,
                        bool stars) {
    Quadrel& game = Game();
    PlatformTrace("QuadrelGame: award \"%s\" for %d points%s\n", text, points, fromClock ? " from the clock" : "");
    cFeQuadrelHud_Base* hud = Hud();
    if (hud == nullptr) {
        // Without a HUD the points still reach the player.
        if (points != 0) {
            game.m_Players[game.ActivePlayerSlot()].AddToScore(points, false);
        }
        return;
    }
    // Points won from the clock start at its place on screen, others at zero.
    const cVector start = fromClock ? ClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    hud->SetMessage(GUIStringId(text), arguments, static_cast<s32>(m_GameRoundManager.m_CurrentTurn), static_cast<s32>(game.ActivePlayerSlot()),
                    stars, points, 0, start);
}

// bonus is the number shown and points is what is paid; the two differ when the caller has
// multiplied.
void QuadrelGame::AwardTimeBonus(s32 bonus, s32 points) {
    AwardArguments& slots = NextArguments();
    const GUIArgumentEvaluator argument = Whole(slots.whole[0], bonus);
    Award("%1", ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), points, true);
}

// The time bonus times the lines of the challenge, shown whenever the player has scored at all.
void QuadrelGame::AwardLinesTimeBonus() {
    Quadrel& game = Game();
    const s32 bonus = TimeBonus();
    if (game.m_Players[game.ActivePlayerSlot()].GetScore() != 0 && bonus > 0) {
        // Example: 12,300 ms left give a bonus of 123, and three lines make 369 points. The text
        // names both factors only when there is more than one line.
        const s32 points = bonus * static_cast<s32>(m_NumLintusThisTurn);
        if (m_NumLintusThisTurn > 1) {
            AwardArguments& slots = NextArguments();
            const GUIArgumentEvaluator arguments[2] = {Whole(slots.whole[0], bonus),
                                                       Whole(slots.whole[1], static_cast<s32>(m_NumLintusThisTurn))};
            Award("$QuadrelHUDTimeRemaining", ArrayConstRange<GUIArgumentEvaluator>(arguments, arguments + 2), points, true);
        } else {
            AwardTimeBonus(bonus, points);
        }
    }
    // Done even when nothing was paid, so the HUD never keeps an old time after the turn.
    SetHudClock(0.0f);
}

void QuadrelGame::SetHudClock(f32 seconds) {
    if (Hud() != nullptr) {
        Hud()->SetTimer(seconds);
    }
}

// Closes one chain of lines: adds its count to the turn's sum and pays a bonus for more than one
// line. Call it only when no further line is found, otherwise a chain is split and its combo comes
// out too small.
void QuadrelGame::ApplyComboRule() {
    Quadrel& game = Game();
    QuadrelPlayer& player = game.m_Players[game.ActivePlayerSlot()];
    const u32 lines = player.m_ScoreMultiplier;
    m_NumLintusThisTurn += lines;
    // Also keeps the unsigned lines - 1 below from wrapping when the count is 0.
    if (lines > 1) {
        Crowd(lines > 2 ? GameShowCommon::eCR_WahHay : GameShowCommon::eCR_Whoo);
        // Pays for the lines after the first: three lines with a multiplier score of 50 give 2 *
        // 50 = 100.
        const s32 bonus = static_cast<s32>((lines - 1) * player.m_MultiplierScore);
        // Two lines take the first sound and text, three the second, four or more the third.
        const char* sound = lines == 2 ? "combo_1" : lines == 3 ? "combo_2" : "combo_3";
        const char* text = lines == 2 ? "$QuadrelHUDScoreCombo" : lines == 3 ? "$QuadrelHUDScoreSuperCombo" : "$QuadrelHUDScoreMegaCombo";
        gAudioInterface.PlaySFX(sound);
        PlatformTrace("QuadrelGame: combo of %u lines, \"%s\" for %d points\n", lines, text, bonus);
        if (cFeQuadrelHud_Base* hud = Hud()) {
            hud->SetMessage(GUIStringId(text), static_cast<s32>(m_GameRoundManager.m_CurrentTurn),
                            static_cast<s32>(player.m_Colour), false, bonus, 0, cVector(0.0f, 0.0f, 0.0f, 0.0f));
        } else if (bonus != 0) {
            // Without a HUD no message carries the bonus, so it is added here.
            player.AddToScore(bonus, false);
        }
    }
    // The next chip starts a new count, while m_NumLintusThisTurn keeps the sum for the time
    // bonus.
    player.SetScoreMultiplier(0);
}

// [SECTION] Start of a turn

void QuadrelGame::ShowTurnTimer(u32 seconds, u32 type) {
    m_GameRoundManager.m_TurnTimerUnitsPerMin = 100;
    m_GameRoundManager.m_TurnTimerDuration = seconds;
    m_GameRoundManager.StartTurnTimer(type);
}

void QuadrelGame::VariantStartTurn() {
    Quadrel& game = Game();
    const u8 colour = static_cast<u8>(game.GetPlayerIdFromTurnId(m_GameRoundManager.m_CurrentTurn));
    const u32 round = m_GameRoundManager.m_CurrentRound;
    // Rounds 1 to 3 give bands 0 to 2. Outside that range type 6 stays at band 2 and the others
    // use band 0, so round 5 of type 6 still draws from the last band.
    const u32 band = round >= 1 && round <= 3 ? round - 1 : (m_GameShowType == 6 ? 2u : 0u);
    QuadrelLayoutManager& layouts = game.m_LayoutManager;
    switch (m_GameShowType) {
        case 5:
            layouts.SetRackToLayout(0, layouts.GetRandomLayout(0, band), colour);
            ShowTurnTimer(15, 1);
            break;
        case 7:
            layouts.SetRackToLayout(4, layouts.GetRandomLayout(4, band), colour);
            ShowTurnTimer(10, 1);
            break;
        case 6:
            layouts.SetRackToLayout(0, layouts.GetRandomLayout(0, band), colour);
            // The one length here that is not fixed in the code: it comes from a member that is
            // set elsewhere.
            ShowTurnTimer(m_NoneFixedTurnDuration, 1);
            break;
        case 8:
            if (Hud() != nullptr) {
                Hud()->SetPlayerCheckers(static_cast<s32>(m_GameRoundManager.m_CurrentTurn), 3);
            }
            layouts.SetRackToLayout(2, static_cast<u32>(Rand(0, 15)), colour);
            // Starts the clock directly instead of through ShowTurnTimer, so the duration already
            // held by the round manager stays in force.
            m_GameRoundManager.m_TurnTimerUnitsPerMin = 100;
            m_GameRoundManager.StartTurnTimer(2);
            break;
        // Only the clock is needed, as StartTurnState::Enter has already laid the rack for this
        // type.
        case 10: ShowTurnTimer(30, 2); break;
        default: break;
    }
    // The caller then turns the pointer on and enters the deploying state.
    game.m_GridSelector.StartPlayerTurn();
}

// [SECTION] End of a turn

void QuadrelGame::VariantEndTurnCompleted(EndTurnStateResult result) {
    Quadrel& game = Game();
    const u32 variant = m_GameShowType;
    // One find decides the turn: a line pays 10 points plus the tenths left, so 8,000 ms give 10 +
    // 80. Anything else empties the rack without an award.
    if (variant == 5 || variant == 7) {
        if (result == eEndTurnStateResult_WinLine) {
            if (TurnTimeLeft()) {
                Award("10", {}, 10, false);
            }
            const s32 bonus = TimeBonus();
            if (bonus > 0) {
                AwardTimeBonus(bonus, bonus);
            }
            SetHudClock(0.0f);
            SetState(&m_ShowingWinLineState);
        } else {
            Crowd(GameShowCommon::eCR_Ahh);
            SetState(&m_EmptyingRackState);
        }
        return;
    }
    if (variant == 6) {
        if (result == eEndTurnStateResult_WinLine) {
            if (TurnTimeLeft()) {
                AwardArguments& slots = NextArguments();
                // Uses the NumberString form for 1000, where the smaller awards use the plain
                // whole number.
                const GUIArgumentEvaluator argument = Number(slots.number[0], 1000);
                Award("%1", ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), 1000, false);
            }
            const s32 bonus = TimeBonus();
            const u32 round = m_GameRoundManager.m_CurrentRound;
            if (bonus > 0) {
                // From round 2 on the bonus is multiplied by the round, and the text shows both:
                // 80 tenths in round 3 pay 240.
                if (round <= 1) {
                    AwardTimeBonus(bonus, bonus);
                } else {
                    AwardArguments& slots = NextArguments();
                    const GUIArgumentEvaluator arguments[2] = {Number(slots.number[0], bonus),
                                                               Whole(slots.whole[0], static_cast<s32>(round))};
                    Award("$QuadrelHUDTimeRemaining", ArrayConstRange<GUIArgumentEvaluator>(arguments, arguments + 2),
                          bonus * static_cast<s32>(round), true);
                }
            }
            SetHudClock(0.0f);
            SetState(&m_ShowingWinLineState);
        } else {
            Crowd(GameShowCommon::eCR_Ahh);
            // The call itself eliminates the player, and its result chooses the state, so it must
            // be made exactly once per failed turn.
            SetState(m_GameRoundManager.EliminateCurrentPlayer() ? static_cast<State*>(&m_PlayerEliminatedState)
                                                                 : &m_EmptyingRackState);
        }
        return;
    }
    if (variant == 10) {
        if (result == eEndTurnStateResult_WinLine) {
            SetState(&m_ShowingWinLineState);
            return;
        }
        // Another drop needs a chip of the player's own colour in the rack and time on the clock.
        // The result must also be PlayAgain, so a full rack ends the turn.
        const bool again = result == eEndTurnStateResult_PlayAgain &&
                           game.m_Rack.RackContainsColourChip(game.GetColourFromPlayerId(game.ActivePlayerSlot())) &&
                           !m_GameRoundManager.IsTurnTimeout();
        if (again || game.IsEditorActive()) {
            // Returns to deploying without a hand-over, so the turn number and the running clock
            // stay as they are.
            game.m_GridSelector.StartPlayerTurn();
            SetState(&m_DeployingState);
            return;
        }
        // EndTurnState::Enter left the pointer on for this type, so it is turned off here, once
        // the turn is really over.
        game.m_PointerOn = false;
        Quadrel::AllPointersOff();
        game.m_GridSelector.EndPlayerTurn();
        m_GameRoundManager.StopTurnTimer();
        if (TurnTimeLeft()) {
            Crowd(GameShowCommon::eCR_Cheer);
            // Doubled after the cut to whole tenths: 5,090 ms give 50 and then 100, not 101. With
            // the fixed 200 below that makes 300.
            const s32 doubled = 2 * TimeBonus();
            if (doubled > 0) {
                AwardTimeBonus(doubled, doubled);
            }
            Award("$QuadrelHUDBoardClearBonus", {}, 200, false);
            SetHudClock(0.0f);
        }
        SetState(&m_EmptyingRackState);
        return;
    }
    if (variant == 8) {
        if (result == eEndTurnStateResult_WinLine) {
            // The line is scored and removed first; the chips left are looked at when the turn
            // check comes round again.
            SetState(&m_ShowingWinLineState);
        } else if (m_ChipsLeft != 0 || game.IsEditorActive()) {
            // Skips NextPlayerTurnState, which would refill m_ChipsLeft and pass the turn on.
            game.m_GridSelector.StartPlayerTurn();
            SetState(&m_DeployingState);
        } else {
            // Reached with the last chip used and no line left, so the sum of lines is complete.
            AwardLinesTimeBonus();
            SetState(&m_EmptyingRackState);
        }
        return;
    }
    // The board blaster, whatever the result.
    AwardLinesTimeBonus();
    SetState(&m_EmptyingRackState);
}

// [SECTION] After lines and emptied racks

void QuadrelGame::VariantRemoveWinLinesCompleted() {
    Quadrel& game = Game();
    switch (m_GameShowType) {
        case 11:
            // Chips that fell may have made new lines. They are shown first, so that the combo
            // below counts the whole chain at once.
            if (game.m_Rack.CheckForLintu()) {
                SetState(&m_ShowingWinLineState);
                return;
            }
            ApplyComboRule();
            // With shots left the same player shoots again; the editor does so even with none.
            SetState(m_ChipsLeft == 0 && !game.IsEditorActive() ? static_cast<State*>(&m_EndTurnState) : &m_ShootingChipsState);
            return;
        case 6:
            // The flag is tested first, so the eliminating call is not made for a player who found
            // the line. One who ran out of time is knocked out here, after seeing it.
            SetState(m_PlayerFailedToFindLintu && m_GameRoundManager.EliminateCurrentPlayer()
                         ? static_cast<State*>(&m_PlayerEliminatedState)
                         : &m_EmptyingRackState);
            return;
        case 5:
        // A single line ends these turns, so the rack is not searched again.
        case 7: SetState(&m_EmptyingRackState); return;
        case 8:
            // The same chain rule as type 11, but the way on is through EndTurnState, which then
            // decides by the chips left.
            if (game.m_Rack.CheckForLintu()) {
                SetState(&m_ShowingWinLineState);
                return;
            }
            ApplyComboRule();
            SetState(&m_EndTurnState);
            return;
        case 10:
            if (game.m_Rack.CheckForLintu()) {
                SetState(&m_ShowingWinLineState);
            } else if (game.m_Rack.RackContainsColourChip(game.GetColourFromPlayerId(game.ActivePlayerSlot()))) {
                game.m_GridSelector.StartPlayerTurn();
                SetState(&m_DeployingState);
            } else {
                SetState(&m_EndTurnState);
            }
            return;
        default: SetState(&m_EndTurnState); return;
    }
}

// Chooses between the next player, another round and the end of the game. Players who still have a
// turn in this round come first.
void QuadrelGame::VariantEmptyingRackCompleted() {
    Quadrel& game = Game();
    QuadrelGameRoundManager& rounds = m_GameRoundManager;
    if (rounds.PlayersLeftThisRound() != 0) {
        SetState(&m_NextPlayerTurnState);
        return;
    }
    const u32 standing = rounds.NumPlayersNotEliminated();
    // With every turn eliminated (a lone knocked-out player) there is no turn to go on with.
    const bool anotherRound = m_GameShowType != 8 && standing != 0 && !rounds.IsLastRound() &&
                              (standing > 1 || (m_GameShowType != 10 && Humans() == 1));
    if (anotherRound) {
        // This path goes to the round start without NextPlayerTurnState, so the turn and the
        // active player must be advanced here.
        rounds.IncTurn();
        game.SetActivePlayer(game.GetPlayerIdFromTurnId(rounds.m_CurrentTurn));
        SetState(&m_StartRoundState);
        return;
    }
    // The totals must be made before the game is quit.
    TotalUpScores();
    QuitGame();
}
