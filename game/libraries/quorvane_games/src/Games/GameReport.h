#pragma once
// What the program reports of the hosted games: one record for each play that ended (the game's name and
// mode, who sat where, each seat's score, the result and how many logic steps play took), and a state
// hash that the running game installs so that the run's digest follows the game's own state. The game
// base notes the start and end of play itself, so every hosted game is reported without doing anything;
// a game that knows its result names it before play ends, otherwise a unique highest score among the
// occupied seats wins and equal highest scores are a draw. Main thread only.
#include <cstddef>

#include "platform/types.h"

class QuorvaneGameBase;

namespace Games {

constexpr u32 kReportedSeats = 4;
constexpr s32 kResultDraw = -1;

struct PlayReport {
    static constexpr u32 kNameLength = 31;
    char name[kNameLength + 1] = {};
    u32 mode = 0;
    // 'L' local, 'C' computer, 'N' network, '-' none.
    char seats[kReportedSeats] = {'-', '-', '-', '-'};
    s32 scores[kReportedSeats] = {};
    s32 result = kResultDraw;  // the seat that won, or kResultDraw
    u32 steps = 0;             // logic steps from the start of play to its end
};

// The play about to end was won by `seat`, or drawn (kResultDraw); a seat outside 0 to 3 is a draw.
// Kept until that play ends.
void NamePlayResult(s32 seat);

// The game base's notes: play begins as the game enters its play state, and ends as it leaves it. The
// end makes the play's record and traces its report line.
void OnPlayBegins(const QuorvaneGameBase& game);
void OnPlayEnds(QuorvaneGameBase& game);

// The plays ended since start; the first kMaxPlays are kept, the count goes on.
constexpr u32 kMaxPlays = 16;
u32 PlayCount();
const PlayReport* GetPlay(u32 index);
// "game <Name>: mode <m>, seats L L - -, scores 3 1 0 0, result seat 0 won, play steps <n>" (or "result
// draw"); cut to the buffer.
void FormatPlay(const PlayReport& play, char* out, std::size_t size);

// The running game's state hash, called once per pass of the program's loop while installed; a game
// installs it with itself as the context and removes it (null) when it goes. The game base removes any
// hash whose context is the game being shut down, so none outlives its game.
using StateHashFunction = u32 (*)(const void* context);
void SetStateHash(StateHashFunction function, const void* context);
void ForgetStateHashOf(const void* context);
// False, leaving `hash` alone, when no game has one installed.
bool GetStateHash(u32& hash);

// The program's count of logic steps, installed by start-up (the main loop lives above the games); without
// it plays report 0 steps.
void SetLogicStepCounter(u32 (*counter)());

// Tests only: no plays, no state hash, no named result.
void ResetForTests();

}  // namespace Games
