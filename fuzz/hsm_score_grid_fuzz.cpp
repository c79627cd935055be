// Any bytes as the high-score mode's target file: read section by section into the target table, then
// every game's targets looked up by row and column, inside the rows read and past them. The input sits
// in a block of exactly its size, so a read past it is caught at the boundary; every row read holds ten
// targets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "DPR/SinglePlayerGamesManager.h"

namespace {

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        return true;
    }();
    (void)started;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    SinglePlayerGamesManager& mode = gSinglePlayerGamesManager;
    mode.ResetForTests();
    mode.ParseScores(copy, static_cast<u32>(size));
    for (const auto& [game, rows] : mode.mGameToScoreMap) {
        for (const SinglePlayerGamesManager::ScoreRow& row : rows) {
            if (row.size() != static_cast<std::size_t>(SinglePlayerGamesManager::kTargetColumns)) {
                std::abort();
            }
        }
    }
    for (const QuorvaneGame game : {eINVALID, eQUADREL, eTORREL, eGLIMSY, eSURJO, eVIMBO, eGAMESHOW}) {
        for (s32 row = -1; row <= 3; ++row) {
            for (s32 column = -1; column <= SinglePlayerGamesManager::kTargetColumns; ++column) {
                (void)mode.GetSuccessScore(game, row, column);
            }
        }
    }
    std::free(copy);
    return 0;
}
