/*
 * Fills the option record with which a hosted game starts its round. PrepareRound picks the record
 * type from the game, and the shared template then resets that record and copies in the show's
 * seats and the stage's current state. The stage is read at the moment of the call, so its players
 * and reason must already be set for the round.
 */
#include "DPR/GameShowRoundOptions.h"

#include <algorithm>

#include "Games/GameShow/GameShowGame.h"

using namespace GameShowCommon;

namespace GameShowRoundOptions {

namespace {

template <typename T>
T& StaticRecord() {
    static T record;
    return record;
}

// The pointer leads to the static record: the caller does not own it, and the next round of the
// same game overwrites it.
template <typename T>
QuorvaneGameOptions* Prepare(u16 id, const GameShowOptions& show, GameShowGame& stage) {
    T& record = StaticRecord<T>();
    PrepareOptions(record, id, show, stage);
    return &record;
}

}  // namespace

template <typename T>
void PrepareOptions(T& record, u16 id, const GameShowOptions& show, GameShowGame& stage) {
    // Must come first, since it wipes everything written before it.
    record = T();
    record.numLocalPlayers = show.numLocalPlayers;
    record.numNetworkPlayers = show.numNetworkPlayers;
    record.numAiPlayers = show.numAiPlayers;
    std::copy(std::begin(show.playerTypes), std::end(show.playerTypes), std::begin(record.playerTypes));
    record.isGameShowMiniGame = true;
    record.gameShowMiniGameID = id;
    // Keeps the seat index inside the stage's player array; seats beyond the count keep the
    // record's defaults.
    const s32 players = std::min(stage.GetNumPlayers(), GameShowGame::kMaxPlayers);
    for (s32 seat = 0; seat < players; ++seat) {
        record.gameShowPlayerBoardNodeType[seat] = stage.mPlayers[seat].GetBoardNodeType();
    }
    record.reasonForGameShowMiniGame = stage.GetReasonForMiniGame();
    if (record.reasonForGameShowMiniGame == eRFMG_ResolvingTie || record.reasonForGameShowMiniGame == eRFMG_ResolvingEndGame) {
        // The stage fills a full-size array, but only the seats in play are copied: with three
        // players, entries 0 to 2.
        s32 lives[GameShowGame::kMaxPlayers] = {};
        stage.GetPlayerLivesForMiniGame(lives);
        std::copy(lives, lives + players, record.gameShowLives);
    }
}

// The template's body is in this source file, so other files can link only to the types
// instantiated here. A further game needs a line here and a case in PrepareRound.
template void PrepareOptions(QuadrelOptions&, u16, const GameShowOptions&, GameShowGame&);
template void PrepareOptions(TorrelOptions&, u16, const GameShowOptions&, GameShowGame&);
template void PrepareOptions(SurjoOptions&, u16, const GameShowOptions&, GameShowGame&);
template void PrepareOptions(GlimsyOptions&, u16, const GameShowOptions&, GameShowGame&);
template void PrepareOptions(VimboOptions&, u16, const GameShowOptions&, GameShowGame&);

QuorvaneGameOptions* PrepareRound(QuorvaneGame game, u16 id, const GameShowOptions& show, GameShowGame& stage) {
    switch (game) {
        case eQUADREL:
            return Prepare<QuadrelOptions>(id, show, stage);
        case eTORREL:
            return Prepare<TorrelOptions>(id, show, stage);
        case eSURJO:
            return Prepare<SurjoOptions>(id, show, stage);
        case eGLIMSY:
            return Prepare<GlimsyOptions>(id, show, stage);
        case eVIMBO: {
            QuorvaneGameOptions* record = Prepare<VimboOptions>(id, show, stage);
            // Vimbo also takes the mini-game as its mode, so id 2 gives gameMode 2. It is set
            // after Prepare, whose reset would erase it.
            record->gameMode = record->gameShowMiniGameID;
            return record;
        }
        default:
            return nullptr;
    }
}

}  // namespace GameShowRoundOptions
