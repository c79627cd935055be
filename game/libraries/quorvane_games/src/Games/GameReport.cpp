/*
 * Records how each hosted play went and holds the running game's state hash, all in one static
 * store. The start of play notes the step count and clears any named result; the end copies seats
 * and scores from the game, settles the result, stores the record while there is room and traces
 * it. A result must therefore be named between those two calls to count.
 */
#include "Games/GameReport.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "QuorvaneGameBase.h"

namespace Games {

namespace {

// Differs from the seats 0 to 3 and from kResultDraw (-1), so a play named as a draw is not
// mistaken for one that nobody named.
constexpr s32 kResultUnnamed = -2;

struct Reports {
    PlayReport plays[kMaxPlays];
    u32 count = 0;
    u32 playStartStep = 0;
    s32 namedResult = kResultUnnamed;
    StateHashFunction hash = nullptr;
    const void* hashContext = nullptr;
};

// Kept outside Reports, so ResetForTests leaves the installed counter in place.
u32 (*sLogicSteps)() = nullptr;

u32 LogicSteps() { return sLogicSteps != nullptr ? sLogicSteps() : 0u; }

Reports& State() {
    static Reports reports;
    return reports;
}

// With local types starting at 4, type 0 gives '-', 1 to 3 give 'C', 4 to 7 give 'L' and 8 upwards
// gives 'N'.
char SeatKind(u32 playerType) {
    if (playerType == 0) {
        return '-';
    }
    if (playerType < QuorvaneGameOptions::kLocalPlayerType) {
        return 'C';
    }
    // Local players are a controller number plus 4; the types past the four controllers are remote.
    return playerType < QuorvaneGameOptions::kLocalPlayerType + 4 ? 'L' : 'N';
}

// The unique highest score of the occupied seats (of all four when none is occupied), else a draw.
s32 HighestScoreWins(const PlayReport& play) {
    bool anyOccupied = false;
    for (const char seat : play.seats) {
        anyOccupied = anyOccupied || seat != '-';
    }
    s32 best = kResultDraw;
    bool tied = false;
    for (u32 seat = 0; seat < kReportedSeats; ++seat) {
        if (anyOccupied && play.seats[seat] == '-') {
            continue;
        }
        // kResultDraw here means no seat taken yet, so the first counted seat leads even with a
        // score of zero or less, and the scores are never indexed with -1. A higher score clears
        // an earlier tie: 3 3 5 0 gives seat 2, while 3 5 5 1 ends tied and is a draw.
        if (best == kResultDraw || play.scores[seat] > play.scores[best]) {
            best = static_cast<s32>(seat);
            tied = false;
        } else if (play.scores[seat] == play.scores[best]) {
            tied = true;
        }
    }
    return tied ? kResultDraw : best;
}

}  // namespace

void NamePlayResult(s32 seat) {
    State().namedResult = seat >= 0 && seat < static_cast<s32>(kReportedSeats) ? seat : kResultDraw;
}

void OnPlayBegins(const QuorvaneGameBase&) {
    State().playStartStep = LogicSteps();
    State().namedResult = kResultUnnamed;
}

void OnPlayEnds(QuorvaneGameBase& game) {
    Reports& reports = State();
    PlayReport play;
    const char* name = game.GetGameName();
    std::snprintf(play.name, sizeof play.name, "%s", name != nullptr ? name : "?");
    play.mode = game.m_InitialOptions.gameMode;
    for (u32 seat = 0; seat < kReportedSeats; ++seat) {
        play.seats[seat] = SeatKind(game.m_InitialOptions.playerTypes[seat]);
        play.scores[seat] = game.GetScore(static_cast<s32>(seat));
    }
    play.result = reports.namedResult != kResultUnnamed ? reports.namedResult : HighestScoreWins(play);
    // Unsigned subtraction gives the right length even if the step counter wrapped during play.
    play.steps = LogicSteps() - reports.playStartStep;
    // Cleared once used, so that the name cannot carry over to the next play.
    reports.namedResult = kResultUnnamed;
    // Past kMaxPlays the record is not stored, but the play is still counted and traced.
    if (reports.count < kMaxPlays) {
        reports.plays[reports.count] = play;
    }
    ++reports.count;
    char line[192];
    FormatPlay(play, line, sizeof line);
    PlatformTrace("quorvane: %s\n", line);
}

u32 PlayCount() { return State().count; }

const PlayReport* GetPlay(u32 index) {
    const Reports& reports = State();
    // Both tests are needed because the count runs on past the array: after 20 plays, index 17 is
    // below the count yet has no record.
    return index < reports.count && index < kMaxPlays ? &reports.plays[index] : nullptr;
}

void FormatPlay(const PlayReport& play, char* out, std::size_t size) {
    char result[24];
    if (play.result == kResultDraw) {
        std::snprintf(result, sizeof result, "draw");
    } else {
        std::snprintf(result, sizeof result, "seat %d won", static_cast<int>(play.result));
    }
    std::snprintf(out, size, "game %s: mode %u, seats %c %c %c %c, scores %d %d %d %d, result %s, play steps %u", play.name,
                  play.mode, play.seats[0], play.seats[1], play.seats[2], play.seats[3], static_cast<int>(play.scores[0]),
                  static_cast<int>(play.scores[1]), static_cast<int>(play.scores[2]), static_cast<int>(play.scores[3]),
                  result, play.steps);
}

void SetStateHash(StateHashFunction function, const void* context) {
    State().hash = function;
    State().hashContext = function != nullptr ? context : nullptr;
}

void ForgetStateHashOf(const void* context) {
    // Only the context that installed the hash can remove it here, so a game going away leaves
    // another game's hash alone.
    if (State().hash != nullptr && State().hashContext == context) {
        SetStateHash(nullptr, nullptr);
    }
}

bool GetStateHash(u32& hash) {
    const Reports& reports = State();
    if (reports.hash == nullptr) {
        return false;
    }
    hash = reports.hash(reports.hashContext);
    return true;
}

void SetLogicStepCounter(u32 (*counter)()) { sLogicSteps = counter; }

void ResetForTests() { State() = Reports(); }

}  // namespace Games
