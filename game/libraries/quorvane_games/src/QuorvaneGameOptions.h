#pragma once
// Option records of the games: the common record (seats, player counts, mode, game-show round fields,
// preset, score ranking) and one derived record per game, each held in a global of the record's name
// with a "g" prefix, plus the original-rules and remix preset records of the five hosted games.
// Seats hold 0 none, 1 to 3 a computer player (easy, medium, hard), 4 + c a local player on
// controller c. FillInPlayers rebuilds the seats from the profile manager's signed-in players.
// Main thread only.
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

enum eBoardNodeType : s32 {
    eBNT_Normal = 0,
    eBNT_SectorEnd = 1,
    eBNT_DeadNode = 2,
    eBNT_DoubleScore = 3,
    eBNT_FirstBonusNode = 3,
    eBNT_ExtraNudges = 4,
    eBNT_LastBonusNode = 4,
    eBNT_HalfScore = 5,
    eBNT_FirstHazardNode = 5,
    eBNT_Quicksand = 6,
    eBNT_LastHazardNode = 6,
    eBNT_NumNodeTypes = 7,
};

enum eReasonForMiniGame : s32 {
    eReasonForMiniGame_Invalid = -1,
    eReasonForMiniGame_Normal = 0,
    eReasonForMiniGame_Tie = 1,
    eReasonForMiniGame_EndGame = 2,
};

enum EScoreType : s32 {
    EScoreType_Highest = 0,
    EScoreType_Lowest = 1,
    EScoreType_Winner = 2,
    EScoreType_HighestTime = 3,
    EScoreType_LowestTime = 4,
    EScoreType_VeriVuzadAvuzi = 5,
};

class QuorvaneGameOptions {
public:
    static constexpr u32 kSeats = 6;
    static constexpr u32 kLocalPlayerType = 4;  // + controller

    QuorvaneGameOptions() = default;
    QuorvaneGameOptions(const QuorvaneGameOptions&) = default;
    QuorvaneGameOptions& operator=(const QuorvaneGameOptions&) = default;
    virtual ~QuorvaneGameOptions() = default;

    virtual void FillInPlayers();

    // Two of the first numLocalPlayers seats are local players on the same controller.
    bool ControllerSharing() const;
    // More than one of the first numLocalPlayers signed-in players uses the controller.
    bool ControllerSharing(u32 controller) const;
    // The command-line launch names an options file; the options keep their values.
    void ReadOptionsFile(const char* fileName);

    u32 playerTypes[kSeats] = {kLocalPlayerType, 0, 0, 0, 0, 0};
    u32 aiDifficulty = 0;
    u32 numLocalPlayers = 1;
    u32 numAiPlayers = 0;
    u32 numNetworkPlayers = 0;
    u32 gameMode = 0;
    bool online = false;
    bool m_autoTest = false;
    bool isGameShowMiniGame = false;
    u32 gameShowMiniGameID = 0;
    eBoardNodeType gameShowPlayerBoardNodeType[kSeats] = {};
    eReasonForMiniGame reasonForGameShowMiniGame = eReasonForMiniGame_Normal;
    s32 gameShowLives[kSeats] = {};
    u32 preset = 0;
    EScoreType scoreType = EScoreType_Highest;

protected:
    // Local players on seats 0 .. n-1 from the signed-in players, then computer seats.
    void FillSeats();
    // No network players; local players = the signed-in count.
    void TakeSignedInPlayers();
};

// Both sides start with two local players on controller 0.
class TwoLocalPlayerOptions : public QuorvaneGameOptions {
public:
    TwoLocalPlayerOptions() {
        numLocalPlayers = 2;
        playerTypes[1] = kLocalPlayerType;
    }
};

class QuadrelOptions : public QuorvaneGameOptions {
public:
    // The connect game's own rule for the computer seats, then the common filling. In the two-seat
    // mode more than two local players leave no computer seat.
    void FillInPlayers() override;

    u32 optionRoundOriginal = 0;
    u32 optionAIDifficultyOriginal = 0;
    u32 optionRoundClassic = 0;
    u32 optionAIDifficultyClassic = 0;
    u32 optionScoreAndTimeLimit = 1;
    bool optionPowerSquares = true;
    u32 optionAIDifficultyRemix = 0;
};

class TorrelOptions : public TwoLocalPlayerOptions {
public:
    u32 rounds = 1;
    u32 optionTimeAndScoreLimit = 3;
    u32 optionCardLimit = 1;
    u32 optionRoundOriginal = 0;
    u32 optionRoundRemix = 0;
    bool bMoveBlockRuleOriginal = false;
    bool bMoveBlockRuleRemix = false;
};

class GlimsyOptions : public TwoLocalPlayerOptions {
public:
    bool soundsLikeCard = true;
    bool arbitration = true;
    u32 optionCardLimit = 1;
    u32 optionRound = 0;
};

class SurjoOptions : public QuorvaneGameOptions {
public:
    u32 optionTimeAndScoreLimit = 0;
};

class VimboOptions : public QuorvaneGameOptions {
public:
    u32 optionActionMode = 3;
    bool optionExtraLife = false;
    bool optionRandomSpin = true;
    u32 optionMultiPlayer = 0;
    u32 optionMusicType = 0;
    u32 optionTimeLimit = 0;
    u32 optionMultiPlayerNoTimeLimit = 0;
};

enum eGameShowLength : s32 {
    eGameShowLength_Short = 0,
    eGameShowLength_Medium = 1,
    eGameShowLength_Long = 2,
};

class GameShowOptions : public QuorvaneGameOptions {
public:
    s32 mNumGamesToPlay = 0;
    s32 mPresetRandomSeed = 0;
    bool mbUsePresetRandomSeed = false;
    bool mbEachPlayerHasOwnController = false;
    eGameShowLength mGameShowLength = eGameShowLength_Medium;
    s32 mPlayerPositionMoveDistances[4] = {};
};

class WrindleOptions : public QuorvaneGameOptions {
public:
    bool superWrindle = false;
    bool portalCubes = false;
    bool advancedControls = false;
    bool panicFlip = false;
    bool autoRotate = true;
    bool autoSettle = true;
    bool fogOfWar = false;
    bool survival = false;
    u32 numberOfRounds = 3;
    u32 roundTime = 120;
    u32 language = 0;
};

// Signed-in players only, and one computer opponent for a lone player.
class SignedInPlayersOptions : public QuorvaneGameOptions {
public:
    void FillInPlayers() override;
};

class LintuOptions : public SignedInPlayersOptions {
public:
    LintuOptions() { FillInPlayers(); }
    void SetOptionsFromOnlineGame() {}

    bool randomColumnDrop = false;
    u32 forceDrop = 2;
    u32 rounds = 0;
    u32 pchipScoreLimit = 2;
    u32 pchipTimeLimit = 2;
};

class LintuStackersOptions : public QuorvaneGameOptions {};

enum eDictionarySettings : s32 {
    OpenDictionary = 0,
    Challenge = 1,
    ChallengeWithPenalty = 2,
};

enum ePremiumSettings : s32 {
    NormalPremiums = 0,
    RandomPremiums = 1,
    MinefieldPremiums = 2,
};

class TesseltOptions : public QuorvaneGameOptions {
public:
    bool hotLetters = false;
    eDictionarySettings openDictionary = OpenDictionary;
    ePremiumSettings premiums = NormalPremiums;
};

class PellmarkOptions : public QuorvaneGameOptions {
public:
    bool activeCards[8] = {true, true, true, true, true, true, true, true};
};

class PellmarkSlidersOptions : public QuorvaneGameOptions {
public:
    bool rotateBoard = false;
    bool battleBoxes = false;
    u32 board = 0;
    bool KOPawns = false;
};

class DovettaOptions : public QuorvaneGameOptions {
public:
    bool blockOutStealing = true;
    bool dovettaSpeed = false;
    bool wildDice = false;
    bool randomizeFirstPlayer = true;
};

class DovettaFFAOptions : public QuorvaneGameOptions {
public:
    bool shortGame = false;
};

class BroadsyOptions : public SignedInPlayersOptions {
public:
    BroadsyOptions() { FillInPlayers(); }

    bool reinforcements = false;
    bool luckyShot = false;
    bool heavyShot = false;
    bool decoy = false;
    bool missile = false;
};

class TarvelOptions : public QuorvaneGameOptions {
public:
    bool openDictionary = true;
};

extern QuadrelOptions gQuadrelOptions;
extern TorrelOptions gTorrelOptions;
extern GlimsyOptions gGlimsyOptions;
extern SurjoOptions gSurjoOptions;
extern VimboOptions gVimboOptions;
extern GameShowOptions gGameShowOptions;
extern WrindleOptions gWrindleOptions;
extern LintuOptions gLintuOptions;
extern LintuStackersOptions gLintuStackersOptions;
extern TesseltOptions gTesseltOptions;
extern PellmarkOptions gPellmarkOptions;
extern PellmarkSlidersOptions gPellmarkSlidersOptions;
extern DovettaOptions gDovettaOptions;
extern DovettaFFAOptions gDovettaFFAOptions;
extern BroadsyOptions gBroadsyOptions;
extern TarvelOptions gTarvelOptions;

extern QuadrelOptions gQuadrelOptionsOriginal;
extern QuadrelOptions gQuadrelOptionsRemix;
extern TorrelOptions gTorrelOptionsOriginal;
extern TorrelOptions gTorrelOptionsRemix;
extern VimboOptions gVimboOptionsOriginal;
extern VimboOptions gVimboOptionsRemix;
extern GlimsyOptions gGlimsyOptionsOriginal;
extern GlimsyOptions gGlimsyOptionsRemix;
extern SurjoOptions gSurjoOptionsOriginal;
extern SurjoOptions gSurjoOptionsRemix;

// Every option record built again with its defaults, in start-up order: the live records, then the
// remembered original-rules and other-mode records of the five hosted games.
void BuildGameOptionRecords();
// Tests only: the same.
void ResetGameOptionsForTests();

// Texts of the option rows' values: entry i is the text of value i. Constant tables, so no start-up
// order reaches them.
inline constexpr GUIStringId MENU_OPTION_QUADRELROUNDS_VALUES[] = {"$QuadrelOptionRounds1", "$QuadrelOptionRounds2",
                                                                   "$QuadrelOptionRounds3", "$QuadrelOptionRounds4"};
inline constexpr GUIStringId MENU_OPTION_AIDIFFICULTY_VALUES[] = {
    "$QuadrelOptionAiDifficultyEasy", "$QuadrelOptionAiDifficultyMedium", "$QuadrelOptionAiDifficultyHard"};
inline constexpr GUIStringId MENU_OPTION_QUADRELSCOREANDTIMELIMITS[] = {
    "$QuadrelOptionGameEnd1", "$QuadrelOptionGameEnd2", "$QuadrelOptionGameEnd3",
    "$QuadrelOptionGameEnd4", "$QuadrelOptionGameEnd5", "$QuadrelOptionGameEnd6"};
inline constexpr GUIStringId MENU_OPTION_TORRELTIMEANDSCORELIMITS[] = {
    "$TorrelOptionGameEnd1", "$TorrelOptionGameEnd2", "$TorrelOptionGameEnd3", "$TorrelOptionGameEndUnlimited",
    "$TorrelOptionGameEnd4", "$TorrelOptionGameEnd5", "$TorrelOptionGameEnd6"};
inline constexpr GUIStringId MENU_OPTION_TORRELADVANCEDCARDLIMITS[] = {
    "$TorrelOptionAdvancedGameEnd1", "$TorrelOptionAdvancedGameEnd2", "$TorrelOptionAdvancedGameEnd3"};
inline constexpr GUIStringId MENU_OPTION_TORRELROUNDLIMITS[] = {"$TorrelOptionRounds1", "$TorrelOptionRounds2",
                                                                "$TorrelOptionRounds3", "$TorrelOptionRounds4"};
inline constexpr GUIStringId MENU_OPTION_GLIMSYTIMEANDSCORELIMITS[] = {"$GlimsyOptionGameEnd1", "$GlimsyOptionGameEnd2",
                                                                       "$GlimsyOptionGameEnd3"};
inline constexpr GUIStringId MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL[] = {
    "$SurjoOptionGameEnd1", "$SurjoOptionGameEnd2", "$SurjoOptionGameEnd3", "$SurjoOptionGameEnd4",
    "$SurjoOptionGameEnd5", "$SurjoOptionGameEnd6", "$SurjoOptionGameEndNone"};
inline constexpr GUIStringId MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL_SINGLE[] = {
    "$SurjoOptionGameEnd1", "$SurjoOptionGameEnd2", "$SurjoOptionGameEnd3",
    "$SurjoOptionGameEnd4", "$SurjoOptionGameEnd5", "$SurjoOptionGameEnd6"};
inline constexpr GUIStringId MENU_OPTION_VIMBOACTIONMODES_ORIGINAL[] = {
    "$VimboOptionActionModeVoxDud", "$VimboOptionActionModeColourDud", "$VimboOptionActionModeBeatDud",
    "$VimboOptionActionModeMashUp"};
inline constexpr GUIStringId MENU_OPTION_VIMBOMULTIPLAYERGAME[] = {
    "$VimboOptionMultiplayerPassing", "$VimboOptionMultiplayerHeadToHead1Min",
    "$VimboOptionMultiplayerHeadToHead2Min", "$VimboOptionMultiplayerHeadToHead5Min"};
inline constexpr GUIStringId MENU_OPTION_VIMBOMULTIPLAYERGAMEMODEONLY[] = {"$VimboOptionMultiplayerPassing",
                                                                           "$VimboOptionMultiplayerHeadToHead"};
inline constexpr GUIStringId MENU_OPTION_VIMBOMUSIC[] = {"$VimboOptionMusicRandom", "$VimboOptionMusicPop",
                                                         "$VimboOptionMusicRock", "$VimboOptionMusicLatin",
                                                         "$VimboOptionMusicDisco"};
inline constexpr GUIStringId MENU_OPTION_VIMBOTIMELIMIT[] = {"$VimboOptionTimeLimit1", "$VimboOptionTimeLimit2",
                                                             "$VimboOptionTimeLimit3"};

// The advanced lists hold the same texts as the original ones.
inline constexpr const GUIStringId (&MENU_OPTION_VIMBOACTIONMODES_ADVANCED)[4] = MENU_OPTION_VIMBOACTIONMODES_ORIGINAL;
inline constexpr const GUIStringId (&MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED)[7] =
    MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL;
inline constexpr const GUIStringId (&MENU_OPTION_SURJOTIMEANDSCORELIMITS_ADVANCED_SINGLE)[6] =
    MENU_OPTION_SURJOTIMEANDSCORELIMITS_ORIGINAL_SINGLE;
inline constexpr GUIStringId MENU_OPTION_SURJOPATIENTTYPE_ORIGINAL[4] = {"", "", "", ""};
inline constexpr GUIStringId MENU_OPTION_SURJOPATIENTTYPE_ADVANCED[3] = {"", "", ""};
inline constexpr GUIStringId MENU_OPTION_YESNO_VALUES[2] = {"$OptionNo", "$OptionYes"};
