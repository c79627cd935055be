#include "QuorvaneGameOptions.h"

#include "Games/Quadrel/Quadrel.h"
#include "Profile/QuorvaneProfileManager.h"

QuadrelOptions gQuadrelOptions;
TorrelOptions gTorrelOptions;
GlimsyOptions gGlimsyOptions;
SurjoOptions gSurjoOptions;
VimboOptions gVimboOptions;
GameShowOptions gGameShowOptions;
WrindleOptions gWrindleOptions;
LintuOptions gLintuOptions;
LintuStackersOptions gLintuStackersOptions;
TesseltOptions gTesseltOptions;
PellmarkOptions gPellmarkOptions;
PellmarkSlidersOptions gPellmarkSlidersOptions;
DovettaOptions gDovettaOptions;
DovettaFFAOptions gDovettaFFAOptions;
BroadsyOptions gBroadsyOptions;
TarvelOptions gTarvelOptions;

QuadrelOptions gQuadrelOptionsOriginal;
QuadrelOptions gQuadrelOptionsRemix;
TorrelOptions gTorrelOptionsOriginal;
TorrelOptions gTorrelOptionsRemix;
VimboOptions gVimboOptionsOriginal;
VimboOptions gVimboOptionsRemix;
GlimsyOptions gGlimsyOptionsOriginal;
GlimsyOptions gGlimsyOptionsRemix;
SurjoOptions gSurjoOptionsOriginal;
SurjoOptions gSurjoOptionsRemix;

void QuorvaneGameOptions::TakeSignedInPlayers() {
    numNetworkPlayers = 0;
    numLocalPlayers = gQuorvaneProfileManager.m_PlayerCount;
}

void QuorvaneGameOptions::FillSeats() {
    u32 seat = 0;
    for (; seat < numLocalPlayers && seat < kSeats; ++seat) {
        const u32 controller = seat < cQuorvaneProfileManager::kMaxPlayers ? gQuorvaneProfileManager.m_Player[seat].controller : 0;
        playerTypes[seat] = controller + kLocalPlayerType;
    }
    const u32 computerType = aiDifficulty == 1 ? 2 : aiDifficulty == 2 ? 3 : 1;
    for (; seat < numLocalPlayers + numAiPlayers && seat < kSeats; ++seat) {
        playerTypes[seat] = computerType;
    }
    for (; seat < kSeats; ++seat) {
        playerTypes[seat] = 0;
    }
}

void QuorvaneGameOptions::FillInPlayers() {
    TakeSignedInPlayers();
    FillSeats();
}

bool QuorvaneGameOptions::ControllerSharing() const {
    for (u32 i = 0; i < numLocalPlayers && i < kSeats; ++i) {
        if (playerTypes[i] < kLocalPlayerType) {
            continue;
        }
        for (u32 j = i + 1; j < numLocalPlayers && j < kSeats; ++j) {
            if (playerTypes[j] == playerTypes[i]) {
                return true;
            }
        }
    }
    return false;
}

bool QuorvaneGameOptions::ControllerSharing(u32 controller) const {
    u32 users = 0;
    for (u32 i = 0; i < numLocalPlayers && i < gQuorvaneProfileManager.m_PlayerCount; ++i) {
        if (gQuorvaneProfileManager.m_Player[i].controller == controller) {
            ++users;
        }
    }
    return users > 1;
}

void QuorvaneGameOptions::ReadOptionsFile(const char*) {}

void QuadrelOptions::FillInPlayers() {
    TakeSignedInPlayers();
    if (gameMode == 1) {
        numAiPlayers = numLocalPlayers < 2 ? 2 - numLocalPlayers : 0;
    } else if (gameShowMiniGameID == 0 && Quadrel::m_cliGameShowType == 0) {
        numAiPlayers = numLocalPlayers < 4 ? 4 - numLocalPlayers : 0;
    } else {
        numAiPlayers = 0;
    }
    FillSeats();
}

void SignedInPlayersOptions::FillInPlayers() {
    TakeSignedInPlayers();
    numAiPlayers = numLocalPlayers == 1 ? 1 : 0;
    FillSeats();
}

void BuildGameOptionRecords() {
    gWrindleOptions = WrindleOptions();
    gLintuOptions = LintuOptions();
    gQuadrelOptions = QuadrelOptions();
    gLintuStackersOptions = LintuStackersOptions();
    gTesseltOptions = TesseltOptions();
    gPellmarkOptions = PellmarkOptions();
    gPellmarkSlidersOptions = PellmarkSlidersOptions();
    gTarvelOptions = TarvelOptions();
    gDovettaOptions = DovettaOptions();
    gDovettaFFAOptions = DovettaFFAOptions();
    gBroadsyOptions = BroadsyOptions();
    gTorrelOptions = TorrelOptions();
    gGlimsyOptions = GlimsyOptions();
    gSurjoOptions = SurjoOptions();
    gVimboOptions = VimboOptions();
    gGameShowOptions = GameShowOptions();
    gQuadrelOptionsOriginal = QuadrelOptions();
    gQuadrelOptionsRemix = QuadrelOptions();
    gTorrelOptionsOriginal = TorrelOptions();
    gTorrelOptionsRemix = TorrelOptions();
    gVimboOptionsOriginal = VimboOptions();
    gVimboOptionsRemix = VimboOptions();
    gGlimsyOptionsOriginal = GlimsyOptions();
    gGlimsyOptionsRemix = GlimsyOptions();
    gSurjoOptionsOriginal = SurjoOptions();
    gSurjoOptionsRemix = SurjoOptions();
}

void ResetGameOptionsForTests() { BuildGameOptionRecords(); }

const GUIStringId MENU_OPTION_AIDIFFICULTY_VALUES[3] = {
    "$QuadrelOptionAiDifficultyEasy", "$QuadrelOptionAiDifficultyMedium", "$QuadrelOptionAiDifficultyHard"};
const GUIStringId MENU_OPTION_QUADRELROUNDS_VALUES[4] = {"$QuadrelOptionRounds1", "$QuadrelOptionRounds2",
                                                         "$QuadrelOptionRounds3", "$QuadrelOptionRounds4"};
const GUIStringId MENU_OPTION_QUADRELSCOREANDTIMELIMITS[6] = {
    "$QuadrelOptionGameEnd1", "$QuadrelOptionGameEnd2", "$QuadrelOptionGameEnd3",
    "$QuadrelOptionGameEnd4", "$QuadrelOptionGameEnd5", "$QuadrelOptionGameEnd6"};
const GUIStringId MENU_OPTION_VIMBOACTIONMODES_ORIGINAL[4] = {
    "$VimboOptionActionModeVoxVim", "$VimboOptionActionModeColourVim", "$VimboOptionActionModeBeatVim",
    "$VimboOptionActionModeMashUp"};
const GUIStringId (&MENU_OPTION_VIMBOACTIONMODES_ADVANCED)[4] = MENU_OPTION_VIMBOACTIONMODES_ORIGINAL;
const GUIStringId MENU_OPTION_VIMBOMULTIPLAYERGAME[4] = {
    "$VimboOptionMultiplayerPassing", "$VimboOptionMultiplayerHeadToHead1Min",
    "$VimboOptionMultiplayerHeadToHead2Min", "$VimboOptionMultiplayerHeadToHead5Min"};
const GUIStringId MENU_OPTION_VIMBOMULTIPLAYERGAMEMODEONLY[2] = {"$VimboOptionMultiplayerPassing",
                                                                "$VimboOptionMultiplayerHeadToHead"};
const GUIStringId MENU_OPTION_VIMBOMUSIC[5] = {"$VimboOptionMusicRandom", "$VimboOptionMusicPop",
                                               "$VimboOptionMusicRock", "$VimboOptionMusicLatin",
                                               "$VimboOptionMusicDisco"};
const GUIStringId MENU_OPTION_VIMBOTIMELIMIT[3] = {"$VimboOptionTimeLimit1", "$VimboOptionTimeLimit2",
                                                   "$VimboOptionTimeLimit3"};
const GUIStringId MENU_OPTION_TORRELTIMEANDSCORELIMITS[7] = {
    "$TorrelOptionGameEnd1", "$TorrelOptionGameEnd2", "$TorrelOptionGameEnd3", "$TorrelOptionGameEndUnlimited",
    "$TorrelOptionGameEnd4", "$TorrelOptionGameEnd5", "$TorrelOptionGameEnd6"};
const GUIStringId MENU_OPTION_TORRELADVANCEDCARDLIMITS[3] = {
    "$TorrelOptionAdvancedGameEnd1", "$TorrelOptionAdvancedGameEnd2", "$TorrelOptionAdvancedGameEnd3"};
const GUIStringId MENU_OPTION_TORRELROUNDLIMITS[4] = {"$TorrelOptionRounds1", "$TorrelOptionRounds2",
                                                      "$TorrelOptionRounds3", "$TorrelOptionRounds4"};
const GUIStringId MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL[7] = {
    "$SurjoOptionGameEnd1", "$SurjoOptionGameEnd2", "$SurjoOptionGameEnd3",   "$SurjoOptionGameEnd4",
    "$SurjoOptionGameEnd5", "$SurjoOptionGameEnd6", "$SurjoOptionGameEndNone"};
const GUIStringId (&MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED)[7] = MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL;
const GUIStringId MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL_SINGLE[6] = {
    "$SurjoOptionGameEnd1", "$SurjoOptionGameEnd2", "$SurjoOptionGameEnd3",
    "$SurjoOptionGameEnd4", "$SurjoOptionGameEnd5", "$SurjoOptionGameEnd6"};
const GUIStringId (&MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED_SINGLE)[6] =
    MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL_SINGLE;
const GUIStringId MENU_OPTION_SURJOPATIENTTYPE_ORIGINAL[4] = {"", "", "", ""};
const GUIStringId MENU_OPTION_SURJOPATIENTTYPE_ADVANCED[3] = {"", "", ""};
const GUIStringId MENU_OPTION_GLIMSYTIMEANDSCORELIMITS[3] = {"$GlimsyOptionGameEnd1", "$GlimsyOptionGameEnd2",
                                                             "$GlimsyOptionGameEnd3"};
const GUIStringId MENU_OPTION_YESNO_VALUES[2] = {"$OptionNo", "$OptionYes"};
