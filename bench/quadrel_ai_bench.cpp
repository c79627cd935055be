// The connect game's computer opponent choosing moves: TakeTurn at hard difficulty, four players in the
// original mode (turn order red, yellow, green, blue, not the slot order), on 500 seeded mid-game racks
// of 16 to 60 chips with blockers and open threats but no finished line. The comparison is a plain
// search written here over a 7 x 6 x 2 byte grid with the same rules: a cell counts for a colour when
// either of its slots holds it, a move scores the longest run of its colour along the row, the column
// and the two diagonals through it, an own win ends the search, an own move that hands an opponent a win
// is dropped, an opponent's threat at least as strong as the best own move replaces it and, below four,
// is dropped when blocking it would open a win. Each rack's candidate moves must equal the reference's.
// Prints the time ratio (ours over the reference) and the slowest single search of ours.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Common/PlatformTrace.h"
#include "Games/Quadrel/Quadrel.h"
#include "bench_times.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr int kRacks = 500;
constexpr int kColumns = 7;
constexpr int kRows = 6;
constexpr int kLayers = 2;
constexpr int kPlayers = 4;
// The colour playing each turn (the order spin's result).
constexpr std::array<u32, kPlayers> kTurnColour = {0, 2, 3, 1};

// 0 an empty slot, else the colour + 1; a blocker fills both slots of its cell.
struct Grid {
    std::uint8_t slot[kColumns][kRows][kLayers] = {};
    bool blocker[kColumns][kRows] = {};
};

struct Move {
    int column = 0;
    int layer = 0;
    int score = 0;
    int turn = 0;
    bool operator==(const Move&) const = default;
};

// [SECTION] The reference search

int NextFreeRow(const Grid& g, int column, int layer) {
    if (g.slot[column][kRows - 1][layer] != 0) {
        return -1;
    }
    for (int row = kRows - 2; row >= 0; --row) {
        if (g.slot[column][row][layer] != 0) {
            return row + 1;
        }
    }
    return 0;
}

bool Matches(const Grid& g, int column, int row, std::uint8_t colour) {
    return g.slot[column][row][0] == colour || g.slot[column][row][1] == colour;
}

// The longest run of the colour along the line from (column, row) in steps of (dc, dr), whole line.
int LongestRun(const Grid& g, int column, int row, int dc, int dr, std::uint8_t colour) {
    while (column - dc >= 0 && column - dc < kColumns && row - dr >= 0 && row - dr < kRows) {
        column -= dc;
        row -= dr;
    }
    int longest = 0;
    int run = 0;
    for (; column >= 0 && column < kColumns && row >= 0 && row < kRows; column += dc, row += dr) {
        run = Matches(g, column, row, colour) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

int Score(const Grid& g, int column, int row, int layer) {
    const std::uint8_t colour = g.slot[column][row][layer];
    return std::max({LongestRun(g, column, row, 1, 0, colour), LongestRun(g, column, row, 0, 1, colour),
                     LongestRun(g, column, row, 1, 1, colour), LongestRun(g, column, row, 1, -1, colour)});
}

// Whether a turn other than `me` (-1: any turn) wins with its next chip.
bool AnyOpponentCanWin(Grid& g, int me) {
    for (int t = 0; t < kPlayers; ++t) {
        if (t == me) {
            continue;
        }
        for (int layer = 0; layer < kLayers; ++layer) {
            for (int column = 0; column < kColumns; ++column) {
                const int row = NextFreeRow(g, column, layer);
                if (row < 0) {
                    continue;
                }
                g.slot[column][row][layer] = static_cast<std::uint8_t>(kTurnColour[t] + 1);
                const bool wins = Score(g, column, row, layer) >= 4;
                g.slot[column][row][layer] = 0;
                if (wins) {
                    return true;
                }
            }
        }
    }
    return false;
}

void Consider(std::vector<Move>& moves, Move& best, const Move& m, bool stronger) {
    if (stronger) {
        moves.assign(1, m);
        best = m;
    } else if (m.score == best.score) {
        moves.push_back(m);
    }
}

std::vector<Move> ReferenceCandidates(const Grid& rack, int me) {
    Grid g = rack;
    std::vector<Move> moves;
    Move best{3, 0, 0, 0};
    const bool oppCanWin = AnyOpponentCanWin(g, me);
    const std::uint8_t own = static_cast<std::uint8_t>(kTurnColour[me] + 1);
    for (int p = 0, t = me; p < kPlayers; ++p, t = (t + 1) % kPlayers) {
        const bool mine = t == me;
        const std::uint8_t colour = static_cast<std::uint8_t>(kTurnColour[t] + 1);
        for (int layer = 0; layer < kLayers; ++layer) {
            for (int column = 0; column < kColumns; ++column) {
                const int row = NextFreeRow(g, column, layer);
                if (row < 0) {
                    continue;
                }
                g.slot[column][row][layer] = colour;
                const Move m{column, layer, (mine ? 1 : -1) * Score(g, column, row, layer), t};
                if (m.score >= 4) {
                    return {m};
                }
                const bool handsOverAWin = mine && !oppCanWin && AnyOpponentCanWin(g, me);
                g.slot[column][row][layer] = 0;
                if (handsOverAWin) {
                    continue;
                }
                if (mine) {
                    if (rack.slot[column][row][1 - layer] != own) {
                        Consider(moves, best, m, m.score > best.score);
                    }
                    continue;
                }
                if (-m.score < best.score) {
                    continue;
                }
                if (m.score > -4) {
                    g.slot[column][row][layer] = own;
                    const bool opens = AnyOpponentCanWin(g, me);
                    g.slot[column][row][layer] = 0;
                    if (opens) {
                        continue;
                    }
                }
                Consider(moves, best, m, m.score < best.score);
            }
        }
    }
    return moves;
}

// [SECTION] The racks

struct BenchRack {
    Grid grid;
    int turn = 0;  // the turn that moves
};

std::vector<BenchRack> MakeRacks(int& withThreat) {
    std::mt19937 random(20261217u);
    std::vector<BenchRack> racks;
    withThreat = 0;
    while (static_cast<int>(racks.size()) < kRacks) {
        BenchRack rack;
        Grid& g = rack.grid;
        const int target = 16 + static_cast<int>(random() % 45);
        int placed = 0;
        for (int attempt = 0; attempt < 4000 && placed < target; ++attempt) {
            const std::uint8_t colour = static_cast<std::uint8_t>(random() % kPlayers + 1);
            const int column = static_cast<int>(random() % kColumns);
            const bool blocker = random() % 12 == 0;
            const int layer = static_cast<int>(random() % kLayers);
            int row = NextFreeRow(g, column, layer);
            if (blocker) {
                const int back = NextFreeRow(g, column, 1);
                const int front = NextFreeRow(g, column, 0);
                row = front < 0 || back < 0 ? -1 : std::max(front, back);
            }
            if (row < 0) {
                continue;
            }
            const Grid before = g;
            g.slot[column][row][blocker ? 0 : layer] = colour;
            if (blocker) {
                g.slot[column][row][1] = colour;
                g.blocker[column][row] = true;
            }
            // No finished line stands on a rack in play.
            if (Score(g, column, row, blocker ? 0 : layer) >= 4) {
                g = before;
                continue;
            }
            ++placed;
        }
        if (placed < 16) {
            continue;
        }
        rack.turn = static_cast<int>(racks.size()) % kPlayers;
        withThreat += AnyOpponentCanWin(g, -1) ? 1 : 0;
        racks.push_back(rack);
    }
    return racks;
}

// The game's chips: one per colour and slot (a checker) or cell (a blocker), each placed for good, so a
// rack is loaded by pointers alone.
struct ChipPool {
    QuadrelChip checkers[kPlayers][kColumns][kRows][kLayers];
    QuadrelChip blockers[kPlayers][kColumns][kRows];

    ChipPool() {
        for (int colour = 0; colour < kPlayers; ++colour) {
            for (int c = 0; c < kColumns; ++c) {
                for (int r = 0; r < kRows; ++r) {
                    for (int l = 0; l < kLayers; ++l) {
                        QuadrelChip& chip = checkers[colour][c][r][l];
                        chip.Init(static_cast<EChipColour>(colour), static_cast<u32>(c * 12 + r * 2 + l), eChipType_Checker);
                        chip.m_Locator = {static_cast<u8>(c), static_cast<u8>(r), static_cast<u8>(l)};
                    }
                    QuadrelChip& blocker = blockers[colour][c][r];
                    blocker.Init(static_cast<EChipColour>(colour), static_cast<u32>(c * 6 + r), eChipType_Blocker);
                    blocker.m_Locator = {static_cast<u8>(c), static_cast<u8>(r), 0};
                }
            }
        }
    }

    void Load(const Grid& g, QuadrelRack::ChipGrid& out) {
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r) {
                for (int l = 0; l < kLayers; ++l) {
                    const int colour = g.slot[c][r][l] - 1;
                    out[c][r][l] = colour < 0               ? nullptr
                                   : g.blocker[c][r] ? &blockers[colour][c][r]
                                                     : &checkers[colour][c][r][l];
                }
            }
        }
    }
};

std::vector<Move> OurCandidates(const QuadrelAI& ai) {
    std::vector<Move> moves;
    for (const QuadrelAI::MoveInfo& m : ai.m_PotentialMoves) {
        moves.push_back({m.m_Column, m.m_Layer, m.m_Score, static_cast<int>(m.m_Turn)});
    }
    return moves;
}

void Quiet(void*, const char*) {}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    RandomNumberManager random;
    random.Initialise();
    random.SetCriticalSeed(7);

    auto* game = static_cast<Quadrel*>(Quadrel::Instance(true));
    QuadrelOptions gameOptions;
    gameOptions.gameMode = 0;
    gameOptions.optionAIDifficultyOriginal = QuadrelAI::eAIDifficulty_Hard;
    game->Init(gameOptions);
    for (u32 turn = 0; turn < kPlayers; ++turn) {
        game->m_ChipManager.m_SpinChipInfo[turn].m_ChipId = kTurnColour[turn];
    }
    QuadrelAI& ai = game->m_AI;
    ai.Reset();
    if (ai.m_Difficulty != QuadrelAI::eAIDifficulty_Hard || game->GetTurnIdFromColour(kTurnColour[2]) != 2) {
        std::printf("quadrel_ai_bench: the game is not set up as measured\n");
        return 1;
    }

    int withThreat = 0;
    const std::vector<BenchRack> racks = MakeRacks(withThreat);
    static ChipPool pool;
    struct Loaded {
        QuadrelRack::ChipGrid chips;
    };
    std::vector<Loaded> grids(racks.size());
    for (std::size_t i = 0; i < racks.size(); ++i) {
        pool.Load(racks[i].grid, grids[i].chips);
    }
    // One test chip per colour for the moving player, as the turn machine hands one over.
    QuadrelChip moving[kPlayers];
    for (int colour = 0; colour < kPlayers; ++colour) {
        moving[colour].Init(static_cast<EChipColour>(colour), 0, eChipType_Checker);
    }

    std::vector<std::vector<Move>> ours(racks.size());
    std::vector<std::vector<Move>> theirs(racks.size());
    const auto takeTurn = [&](std::size_t i) {
        std::copy(&grids[i].chips[0][0][0], &grids[i].chips[0][0][0] + kColumns * kRows * kLayers,
                  &game->m_Rack.m_Chip[0][0][0]);
        s32 column = 0;
        s32 layer = 0;
        bool blocker = false;
        ai.TakeTurn(&moving[kTurnColour[static_cast<std::size_t>(racks[i].turn)]], column, layer, blocker);
        Bench::KeepAlive(&column);
    };
    const auto compare = [&](std::uint64_t) {
        for (std::size_t i = 0; i < racks.size(); ++i) {
            if (ours[i] != theirs[i]) {
                return "rack " + std::to_string(i) + ": " + std::to_string(ours[i].size()) + " candidates against " +
                       std::to_string(theirs[i].size()) + " of the reference";
            }
        }
        return std::string();
    };
    const Bench::Side oursSide{"TakeTurn on the game's rack",
                               [&] {
                                   for (std::size_t i = 0; i < racks.size(); ++i) {
                                       takeTurn(i);
                                       ours[i] = OurCandidates(ai);
                                   }
                               },
                               [] {}, compare};
    const Bench::Side reference{"plain search on a byte grid", [&] {
                                    for (std::size_t i = 0; i < racks.size(); ++i) {
                                        theirs[i] = ReferenceCandidates(racks[i].grid, racks[i].turn);
                                    }
                                }};
    // Both sides once before timing, so the first check has both results.
    reference.run();
    const Bench::Result result =
        Bench::Compare("500 mid-game racks, hard, four players", oursSide, reference, Bench::Ratio::kOurTime, options);

    // Each rack's fastest of five searches, so that a pause of the host is not taken for a slow search;
    // the slowest rack is reported.
    std::vector<double> fastest(racks.size(), 1e9);
    for (int pass = 0; pass < 5; ++pass) {
        for (std::size_t i = 0; i < racks.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            takeTurn(i);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            fastest[i] = std::min(fastest[i], took.count());
        }
    }
    const double slowest = *std::max_element(fastest.begin(), fastest.end());
    std::printf("quadrel_ai_bench: %d racks (%d with a win open to a player), time ratio %.3f (target <= 2.0), "
                "slowest search %.3f ms (target <= 2 ms)\n",
                kRacks, withThreat, result.median, slowest);
    game->DeInit();
    delete game;
    return result.ok ? 0 : 1;
}
