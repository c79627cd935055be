#include <string>

#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"
#include "testing/tx_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// The UI engine's package commands: send a message to an object, turn input on and off.
constexpr std::uint32_t kSendMessage = 1;
constexpr std::uint32_t kEnableInput = 257;

struct ScreenText {
    const char* name;
    const char16_t* text;
};

// The English texts of the screens' string names: the boot path, the pod wall and its sets, the menus
// and message boxes, set-up, tutorial, pause, results, the end menu, the memory-card questions, the
// autosave, the trophy room's ticker, the high-score mode and the dress-up.
constexpr ScreenText kScreenTexts[] = {
    // Boot path and title menu.
    {"NumberOfPlayersTitle", u"How many players?"},
    {"BootupLegal", u"Quorvane test disc - our own data"},
    {"CreditsPromptExit", u"Back"},
    {"SignOut_Message", u"Signed out"},
    {"BootUpContentDeviceRemovedMessage", u"The memory card was removed."},
    // The autosave notice and the saving screen.
    {"AutoSaveTitle", u"Autosave"},
    {"AutoSaveMessage", u"This game saves your progress by itself. Do not turn the power off while this icon shows."},
    {"Saved", u"Saved"},
    {"Wait", u"Please wait"},
    // The storage library's guideline messages and their answers (answers short enough for a menu
    // button's label).
    {"LC_SAVE_HOMEBLOCK", u"There is not enough free space in the system memory to save."},
    {"LC_SAVE_HOMEINODE", u"There are too many files in the system memory to save."},
    {"LC_SAVE_SYSBLOCK", u"There is not enough free space in the system memory to save."},
    {"LC_SAVE_SYSINODE", u"There are too many files in the system memory to save."},
    {"LC_FILE_EXISTS_OK_TO_PROCEED", u"A save file is already there. Save over it?"},
    {"LC_SAVE_READY", u"Save your progress now?"},
    {"LC_SAVE_WARNING", u"Saving. Do not turn the power off."},
    {"LC_SAVE_ERROR", u"The game could not be saved."},
    {"LC_FILE_CORRUPT", u"The save file is damaged and cannot be used."},
    {"LC_FILE", u"file"},
    {"LC_FILES", u"files"},
    {"LC_BLOCK", u"block"},
    {"LC_BLOCKS", u"blocks"},
    {"LC_CONFIRM_EXIT_MENU", u"Leave this menu?"},
    {"LC_LOAD_ERROR", u"The save file could not be loaded."},
    {"LC_OVERWRITE_FILE", u"Save over the old save file?"},
    {"LC_DELETE_WARNING", u"Deleting. Do not turn the power off."},
    {"LC_DELETE_FAILED", u"The save file could not be deleted."},
    {"LC_YES", u"Yes"},
    {"LC_NO", u"No"},
    {"LC_RETURN_TO_MENU", u"Menu"},
    {"LC_CONTINUE", u"Continue"},
    {"LC_RETRY", u"Try again"},
    {"LC_CANCEL", u"Cancel"},
    {"LC_LOAD_FILE_NOT_FOUND", u"There is no save file to load."},
    {"LC_DELETE_FILE", u"Delete save"},
    {"LC_DELETE_CONFIRM", u"Delete the save file?"},
    {"LC_DAMAGED_NAND", u"The system memory is damaged."},
    {"LC_CONTINUE_WITHOUT_SAVE", u"Skip saving"},
    {"LC_CONTINUE_WITHOUT_LOAD", u"Skip loading"},
    {"LC_CONTINUE_WITHOUT_DELETE", u"Skip deleting"},
    {"LC_LOAD_READY", u"Load your progress now?"},
    {"LC_LOAD_WARNING", u"Loading. Do not turn the power off."},
    // Memory-card questions and message boxes.
    {"MemCardLoadFailedWishToContinue", u"The save could not be loaded. Continue without saving?"},
    {"MemCardSaveFailedWishToContinue", u"The game could not be saved. Continue without saving?"},
    {"MemCardYes", u"Yes"},
    {"MemCardNo", u"No"},
    {"OptionYes", u"Yes"},
    {"OptionNo", u"No"},
    {"OptionContinue", u"Continue"},
    {"AreYouSureTitle", u"Are you sure?"},
    {"AreYouSureAccept", u"Yes"},
    {"AreYouSureDeny", u"No"},
    {"PromptBack", u"Back"},
    {"TooFewPlayersTitle", u"Too few players"},
    {"TooManyPlayersTitle", u"Too many players"},
    {"TooManyPlayersText", u"This game takes fewer players."},
    {"TooManyPlayersChangeControllersTitle", u"Change remotes"},
    {"TooManyPlayersDifferentControllersText", u"Please use other remotes."},
    // The pod wall and its sets.
    {"GamePodOverlaySelect", u"Choose"},
    {"GamePodOverlaySelectMyStuffButton", u"My stuff"},
    {"GamePodMoveText", u"Move"},
    {"GamePodPromptBack", u"Back"},
    {"GamePodHintHowToPlay", u"Point at a pod and press A"},
    {"GamePodWelcomeBackMessage", u"Welcome back!"},
    {"GamePodMyStuffSetCustomise", u"Dress up"},
    {"GamePodMyStuffSetJukebox", u"Jukebox"},
    {"GamePodMyStuffSetPlayers", u"Players"},
    {"GamePodMyStuffSetSettings", u"Settings"},
    {"GamePodMyStuffSetTheme", u"Theme"},
    {"GamePodMyStuffSetTrophies", u"Trophies"},
    {"GamePodThemeSetLasVegas", u"Las Vegas"},
    {"GamePodThemeSetPenthouse", u"Penthouse"},
    {"GamePodThemeSetTokyo", u"Tokyo"},
    {"MyStuffOverlayGames", u"Games"},
    {"MyStuffOverlaySelect", u"Choose"},
    {"MyStuffMoveText", u"Move"},
    {"MyStuffDescriptionViewRoom", u"View the room"},
    {"ThemeSelectBackButton", u"Back"},
    {"ThemeSelectNavigation", u"Choose a theme"},
    // The games' names.
    {"QuadrelGameName", u"Quadrel"},
    {"QUADRELGameName", u"Quadrel"},
    {"TorrelGameName", u"Torrel"},
    {"GlimsyGameName", u"Glimsy"},
    {"SurjoGameName", u"Surjo"},
    {"VimboGameName", u"Vimbo"},
    {"GameShowName", u"Game show"},
    {"SinglePlayerGameName", u"High-score mode"},
    {"GameShowPodTitle", u"Game show"},
    // Game selection and set-up.
    {"GamePresetPlayClassic", u"Play classic"},
    {"GamePresetPlayAdvanced", u"Play advanced"},
    {"GamePresetPlayCustom", u"Play custom"},
    {"GamePresetOptionClassic", u"Classic"},
    {"GamePresetOptionAdvanced", u"Advanced"},
    {"GamePresetOptionOriginal", u"Original"},
    {"GameSetupChoicePlay", u"Play"},
    {"PLAY", u"Play"},
    {"Play", u"Play"},
    {"QuadrelOptionRounds", u"Rounds"},
    {"QuadrelOptionRounds1", u"1"},
    {"QuadrelOptionRounds2", u"2"},
    {"QuadrelOptionRounds3", u"3"},
    {"QuadrelOptionRounds4", u"4"},
    {"QuadrelOptionGameEnd", u"Game end"},
    {"QuadrelOptionAiDifficulty", u"Computer"},
    {"QuadrelOptionAiDifficultyEasy", u"Easy"},
    {"QuadrelOptionAiDifficultyMedium", u"Medium"},
    {"QuadrelOptionAiDifficultyHard", u"Hard"},
    {"QuadrelOptionPowerSquares", u"Power squares"},
    {"TorrelOptionRounds", u"Rounds"},
    {"TorrelOptionRounds1", u"1"},
    {"TorrelOptionRounds2", u"2"},
    {"TorrelOptionRounds3", u"3"},
    {"TorrelOptionRounds4", u"4"},
    {"TorrelOptionGameEnd", u"Game end"},
    {"TorrelOptionGameEndUnlimited", u"No end"},
    {"TorrelOptionBlockMove", u"Block move"},
    {"GlimsyOptionGameEnd", u"Game end"},
    {"GlimsyOptionGameEnd1", u"5 cards"},
    {"GlimsyOptionGameEnd2", u"10 cards"},
    {"GlimsyOptionGameEnd3", u"15 cards"},
    {"GlimsyOptionArbitration", u"Judging"},
    {"GlimsyOptionSoundsLikeCard", u"Sounds-like cards"},
    {"SurjoOptionGameEnd", u"Game end"},
    {"SurjoOptionGameEndNone", u"No end"},
    {"VimboOptionTimeLimit", u"Time limit"},
    {"VimboOptionTimeLimit1", u"1 minute"},
    {"VimboOptionTimeLimit2", u"2 minutes"},
    {"VimboOptionTimeLimit3", u"5 minutes"},
    {"VimboOptionMusicGenre", u"Music"},
    {"VimboOptionMusicPop", u"Pop"},
    {"VimboOptionMusicRock", u"Rock"},
    {"VimboOptionMusicDisco", u"Disco"},
    {"VimboOptionMusicLatin", u"Latin"},
    {"VimboOptionMusicRandom", u"Random"},
    {"VimboOptionMultiplayer", u"Players"},
    {"VimboOptionMultiplayerPassing", u"Pass it on"},
    {"VimboOptionMultiplayerHeadToHead", u"Head to head"},
    {"VimboOptionExtraLife", u"Extra life"},
    {"VimboOptionActionMode", u"Actions"},
    {"VimboOptionActionModeVoxDud", u"Voices"},
    {"VimboOptionActionModeColourDud", u"Colours"},
    {"VimboOptionActionModeBeatDud", u"Beats"},
    {"VimboOptionActionModeMashUp", u"Mash-up"},
    {"VimboOptionMultiplayerHeadToHead1Min", u"Head to head, 1 minute"},
    {"VimboOptionMultiplayerHeadToHead2Min", u"Head to head, 2 minutes"},
    {"VimboOptionMultiplayerHeadToHead5Min", u"Head to head, 5 minutes"},
    {"SurjoOptionGameEnd1", u"5 minutes"},
    {"SurjoOptionGameEnd2", u"10 minutes"},
    {"SurjoOptionGameEnd3", u"15 minutes"},
    {"SurjoOptionGameEnd4", u"20 minutes"},
    {"SurjoOptionGameEnd5", u"25 minutes"},
    {"SurjoOptionGameEnd6", u"30 minutes"},
    {"QuadrelOptionGameEnd1", u"Short"},
    {"QuadrelOptionGameEnd2", u"Medium"},
    {"QuadrelOptionGameEnd3", u"Long"},
    {"QuadrelOptionGameEnd4", u"Longer"},
    {"QuadrelOptionGameEnd5", u"Longest"},
    {"QuadrelOptionGameEnd6", u"Marathon"},
    {"TorrelOptionGameEnd1", u"Short"},
    {"TorrelOptionGameEnd2", u"Medium"},
    {"TorrelOptionGameEnd3", u"Long"},
    {"TorrelOptionGameEnd4", u"Longer"},
    {"TorrelOptionGameEnd5", u"Longest"},
    {"TorrelOptionGameEnd6", u"Marathon"},
    {"TorrelOptionAdvancedGameEnd1", u"10 cards"},
    {"TorrelOptionAdvancedGameEnd2", u"20 cards"},
    {"TorrelOptionAdvancedGameEnd3", u"30 cards"},
    // Tutorial and instructions.
    {"TutorialPromptNext", u"Next"},
    {"TutorialPromptPlay", u"Play"},
    {"InstructionsTitle", u"How to play"},
    {"InstructionsNext", u"Next"},
    {"InstructionsReturn", u"Back"},
    {"HUDPromptHelp", u"Help"},
    {"HUDPromptSkip", u"Skip"},
    {"HUDGetReady", u"Get ready!"},
    {"HUDPlayerTurnPrompt", u"Your turn"},
    // Pause.
    {"PauseMenuTitle", u"Paused"},
    {"PauseHelpMenuTitle", u"Help"},
    {"PauseMenuChoiceResume", u"Resume"},
    {"PauseMenuChoiceRestart", u"Restart"},
    {"PauseMenuChoiceQuit", u"Quit"},
    {"PauseMenuChoiceHelp", u"Help"},
    {"PauseMenuChoiceInstructions", u"How to play"},
    {"PauseMenuChoiceOptions", u"Options"},
    {"PauseMenuChoiceReturn", u"Back"},
    {"PauseMenuChoiceTutorial", u"Tutorial"},
    {"QuitGameConfirmTitle", u"Quit the game?"},
    {"QuitGameConfirmMessage", u"The game so far will be lost."},
    {"RestartGameTitle", u"Restart the game?"},
    // Options.
    {"OptionsMenuTitle", u"Settings"},
    {"OptionsMenuVibration", u"Vibration"},
    {"OptionsMenuHints", u"Hints"},
    {"OptionsMenuCredits", u"Credits"},
    {"OptionsMenuReturn", u"Back"},
    {"OptionVibration", u"Vibration"},
    {"VibrationOptionsTitle", u"Vibration"},
    {"HintOptionsTitle", u"Hints"},
    {"HintOptionsEnable", u"Show hints"},
    {"HintOptionsReset", u"Reset hints"},
    {"HintTitleContinue", u"Continue"},
    // Results and the end menu.
    {"ScoresTitle", u"Scores"},
    {"FinalWinnerTitle", u"The winner"},
    {"FinalWinnerTitleDraw", u"A draw"},
    {"FinalWinnerTitleHighScore", u"A new high score!"},
    {"GlimsyResultsTitle", u"Results"},
    {"EndGameScreenTitle", u"What next?"},
    {"EndGameScreenPlay", u"Play again"},
    {"EndGameScreenSettings", u"Change settings"},
    {"EndGameScreenReturn", u"Back to the pods"},
    {"EndGameScreenOnlineClientMessage", u"Waiting for the host"},
    {"UnlockedRewardTitle", u"Reward"},
    {"UnlockedTrophyTitle", u"Trophy won"},
    {"UnlockedRewardCongratulations", u"Well done!"},
    {"UnlockedRewardPromptNext", u"Next"},
    {"UnlockedRewardPromptExit", u"Done"},
    {"UnlockedRewardCustomiseTitle", u"New part"},
    {"UnlockedRewardCustomiseMessage", u"A new part for Krumple"},
    {"TimeFormat", u"%1:%2"},
    {"TimeFormatSeconds", u"%1.%2"},
    {"DecimalSeparator", u"."},
    // High scores.
    {"HighScoresTitle", u"High scores"},
    {"HighScoresGlobalTitle", u"High scores"},
    {"HighScoresChoiceReturn", u"Back"},
    {"HighScoresOptionQuadrel", u"Quadrel"},
    {"HighScoresOptionTorrel", u"Torrel"},
    {"HighScoresOptionGlimsy", u"Glimsy"},
    {"HighScoresOptionSurjo", u"Surjo"},
    {"HighScoresOptionVimbo", u"Vimbo"},
    {"HighScoresOptionSinglePlayer", u"High-score mode"},
    // The trophy room and its ticker.
    {"TrophyRoomBack", u"Back"},
    {"TrophyRoomMove", u"Move"},
    {"TrophyRoomView", u"View"},
    {"TrophiesTickerTrophiesWon", u"%1 has won %2 trophies"},
    {"TrophiesTickerTrophiesWon1", u"%1 has won %2 trophy"},
    {"TrophiesTickerFavouriteGame", u"%1 likes %2 best"},
    {"TrophiesTickerGameShowMostPlayed", u"%1 plays %2 most in the show"},
    {"TrophiesTickerGameShowWheelSpinCount", u"%1 has spun the wheel %2 times"},
    {"TrophiesTickerGameShowWins", u"%1 has won %2 game shows"},
    {"TrophiesTickerGameShowWins1", u"%1 has won %2 game show"},
    {"TrophiesTickerRandomFact1", u"Five games wait behind the pods"},
    {"TrophiesTickerRandomFact2", u"Krumple likes a new hat"},
    {"TrophiesTickerRandomFact3", u"The lift goes up and down"},
    {"TrophiesTickerRandomFact4", u"Every pod holds a game"},
    {"TrophiesTickerRandomFact5", u"Trophies shine in this room"},
    {"TrophiesTickerRandomFact6", u"Spin the wheel in the game show"},
    {"TrophiesTickerRandomFact7", u"Four chips in a row win"},
    {"TrophiesTickerRandomFact8", u"Steady hands keep towers up"},
    {"TrophiesTickerRandomFact9", u"Find the picture first"},
    {"TrophiesTickerRandomFact10", u"Twist it, pull it, spin it"},
    {"GlobalRewardTrophy01Name", u"First steps"},
    // The high-score mode.
    {"VeriVuzadAvuziSetupTitle", u"High-score mode"},
    {"VeriVuzadAvuziSetupText", u"Ten rounds: beat each game's target"},
    {"VeriVuzadAvuziSetupOptionPlay", u"Play"},
    {"VeriVuzadAvuziSetupOptionInstructiona", u"How to play"},
    {"VeriVuzadAvuziGameIntroPlay", u"Play"},
    {"VeriVuzadAvuziBankTitle", u"Bank"},
    {"VeriVuzadAvuziBankOptionBank", u"Bank it"},
    {"VeriVuzadAvuziBankScoreTitle", u"Score"},
    {"VeriVuzadAvuziBankMultiplierTitle", u"Multiplier"},
    {"VeriVuzadAvuziBankBankedTitle", u"Banked"},
    {"VeriVuzadAvuziFinalScoreTitle", u"Final score"},
    {"VeriVuzadAvuziScoresTitle", u"Scores"},
    {"VeriVuzadAvuziScoresScoreTitle", u"Score"},
    {"VeriVuzadAvuziScoresTargetTitle", u"Target"},
    {"VeriVuzadAvuziScoresMultiplierTitle", u"Multiplier"},
    {"VeriVuzadAvuziScoresFailure", u"Missed"},
    {"VeriVuzadAvuziInstructions1", u"Beat the target in each round"},
    {"VeriVuzadAvuziInstructions2", u"Bank your score or play on"},
    {"HUDTargetScoreTitle", u"Target %1"},
    // The dress-up.
    {"KRPCustomiseConfirmExitTitle", u"Keep the change?"},
    {"KRPCustomiseConfirmExitMessage", u"Krumple keeps the new look."},
    {"KRPCustomisedLockedPartTitle", u"Locked"},
    {"KRPCustomisedUnLockedPartTitle", u"Put it on"},
    // Game-show choices.
    {"GameShowHowLongTitle", u"How long a show?"},
    {"GameShowChoiceShort", u"Short"},
    {"GameShowChoiceMedium", u"Medium"},
    {"GameShowChoiceLong", u"Long"},
    {"GameShowChoiceInstructions", u"How to play"},
    {"PartyBack", u"Back"},
};

// The screens' pieces drawn legibly: the same objects as the generic menu's packages, their texts in the
// global chapter's font. Layout x 0 is the screen's middle and y 0 its middle row, y down; a menu's item
// buttons stand at x 320 from y 100, 40 apart, their labels on them; option rows stand there too, their
// texts about the screen's middle.
constexpr float kLabelSize = 2.0f;
constexpr float kTitleSize = 3.0f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

TextObjectSpec Label(float x, float y, float size, std::uint32_t colour, std::uint32_t format) {
    TextObjectSpec text;
    text.font = TestDisc::kHeaderFont;
    text.x = x;
    text.y = y;
    text.sizeX = text.sizeY = size;
    text.colour = text.gradient = colour;
    text.format = format;
    return text;
}

// A text's dark shadow, a font pixel down and right, so light texts read over light pictures too.
TextObjectSpec Shadow(TextObjectSpec text) {
    text.x += 1.5f * text.sizeX;
    text.y += 1.5f * text.sizeY;
    text.colour = text.gradient = TestDisc::kShadowColour;
    return text;
}

// A text over its shadow (the shadow first, so drawn under it).
void Shadowed(W& w, std::uint32_t text, std::uint32_t shadow, const TextObjectSpec& spec) {
    w.Text(shadow, Shadow(spec));
    w.Text(text, spec);
}

// A title bar: the header text across the top, its shadow not drawn.
std::vector<std::uint8_t> TitleBar(const std::string& name) {
    W w(name);
    Shadowed(w, W::HashUpper("headerText"), 0xE0C7CE13, Label(0, TestDisc::kTitleTextY, kTitleSize, TestDisc::kTitleTextColour, W::kTextCentre));
    return w.Build();
}

// A menu item button: its label on the button's place.
std::vector<std::uint8_t> MenuButton(const std::string& name, std::uint32_t colour) {
    W w(name);
    Shadowed(w, 0x16E6BB99, 0xBE2D2B3F, Label(TestDisc::kItemLabelX, TestDisc::kItemLabelY, kLabelSize, colour, W::kTextCentre));
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    w.Object(W::kGroup, 0x6D342337);
    w.Object(W::kImage, "Tick");
    w.Object(W::kImage, 0x3BD3330C);
    return w.Build();
}

// A back card: the message of a message box, wrapped, in the upper half.
std::vector<std::uint8_t> BackCard(const std::string& name) {
    W w(name);
    TextObjectSpec message = Label(0, TestDisc::kMessageTextY, kLabelSize, TestDisc::kMessageTextColour, W::kTextCentre | W::kTextWrap);
    message.maxWidth = TestDisc::kMessageTextWidth;
    Shadowed(w, W::HashUpper("TextString"), 0x1A991B21, message);
    w.Object(W::kImage, 0xD0FCEAD9);
    w.Object(W::kImage, 0x6079CA7F);
    return w.Build();
}

// An option row: the label left of the middle, the value right of it.
std::vector<std::uint8_t> OptionRow(const std::string& name) {
    W w(name);
    Shadowed(w, W::HashUpper("MENUTEXT"), W::HashUpper("MENUTEXTSHADOW"),
             Label(TestDisc::kOptionRowX - 20, TestDisc::kItemLabelY, kLabelSize, kWhite, W::kTextRight));
    Shadowed(w, W::HashUpper("OPTIONTEXT"), W::HashUpper("OPTIONTEXTSHADOW"),
             Label(TestDisc::kOptionRowX + 20, TestDisc::kItemLabelY, kLabelSize, TestDisc::kValueTextColour, 0));
    w.Object(W::kGroup, "ARROW_LEFT_GROUP");
    w.Object(W::kGroup, "ARROW_RIGHT_GROUP");
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    return w.Build();
}

// A mode button of the selection screen: its label in the modes' colour, and the game picture.
std::vector<std::uint8_t> GameSelectButton(const std::string& name) {
    W w(name);
    Shadowed(w, 0x16E6BB99, 0xBE2D2B3F, Label(TestDisc::kItemLabelX, TestDisc::kItemLabelY, kLabelSize, TestDisc::kModeTextColour, W::kTextCentre));
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    w.Object(W::kImage, 0x91146277);
    return w.Build();
}

// The small prompt: its text at the bottom right of the instance's place (instances move it left).
std::vector<std::uint8_t> SmallPrompt(const std::string& name) {
    W w(name);
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    Shadowed(w, W::HashUpper("PromptText"), 0xBA1A79EC, Label(TestDisc::kPromptX, TestDisc::kPromptY, kLabelSize, TestDisc::kPromptTextColour, W::kTextCentre));
    return w.Build();
}

// A screen title with its logo group: the header across the top.
std::vector<std::uint8_t> MenuTitle(const std::string& name) {
    W w(name);
    Shadowed(w, W::HashUpper("MENUHEADER"), 0x4E6C8163, Label(0, TestDisc::kTitleTextY, kTitleSize, TestDisc::kTitleTextColour, W::kTextCentre));
    w.Object(W::kGroup, 0x63D2F632);
    return w.Build();
}

// A menu item of a preset screen.
std::vector<std::uint8_t> MenuItem(const std::string& name) {
    W w(name);
    w.Text(0xD2F668EF, Label(0, 0, kLabelSize, kWhite, W::kTextCentre));
    w.Object(W::kGroup, 0xC41F2940);
    w.Object(W::kGroup, 0xC236FD93);
    w.Object(W::kImage, "ButtonIcon");
    return w.Build();
}

// The pod wall's overlays: the title, and the prompts side by side along the bottom (move, the other
// set, choose); A says "CONTINUE", B "BACK", and told "OUTRO" they take no more presses.
std::vector<std::uint8_t> Overlay(const std::string& name, bool myStuff) {
    W w(name);
    w.PackageImage(0xF3C04E76, "MenuTitle.fng");
    if (!myStuff) {
        w.String(0x0CD6D080);
    }
    w.Instance(0x5C2AFB6B, "SmallPrompt.fng", 0, -2 * TestDisc::kPromptX, 0);
    if (myStuff) {
        w.Parent(w.Instance(0xE12E2ADE, "SmallPrompt.fng", 0, -TestDisc::kPromptX, 0), w.Object(W::kGroup, 0xD1A4C3CB));
    } else {
        w.Instance(0xE12E2ADE, "SmallPrompt.fng", 0, -TestDisc::kPromptX, 0);
    }
    w.Instance(0x145A0555, "SmallPrompt.fng");
    w.InputOn().RemoteButton(W::Hash("PAD_ACCEPT"), W::Hash("CONTINUE")).RemoteButton(W::Hash("PAD_BACK"), W::Hash("BACK"));
    w.Fng().PackageResponse({W::HashUpper("Outro"), {{kEnableInput, 0, "", 0}}});
    TestDisc::AddScreenEffects(w.Fng(), name);
    return w.Build();
}

// A game's tutorial: its two prompts side by side along the bottom; A says "ACCEPT", B "BACK".
std::vector<std::uint8_t> Tutorial(const std::string& name) {
    W w(name);
    w.Instance(0x9766B34B, "SmallPrompt.fng", 0, -2 * TestDisc::kPromptX, 0);
    w.Instance(0x3517FB51, "SmallPrompt.fng");
    w.AnswerLayout(W::kLayoutMarker, {W::Hash("SKIPFRAME")});
    w.RemoteButton(W::Hash("PAD_ACCEPT"), W::Hash("ACCEPT"));
    w.RemoteButton(W::Hash("PAD_BACK"), W::Hash("BACK"));
    w.InputOn();
    return w.Build();
}

// The end-of-game screens (the ranked list and the winner's), laid out for the disc's font: a ranked
// row's name left-aligned and its value right-aligned about the middle; a player slot's name centred
// under its place. The winner's screen shows its first slot under the title and the others in a row
// below; the ranked list stacks its rows under the title.
constexpr std::uint32_t kPlayerPictureImage = 0xB97466D9;

void EndOfGameContinues(W& w) {
    w.AcceptAndBack();
    w.InputOn();
    w.Reply(W::Hash("TEST_CONTINUE"), W::Hash("CONTINUE"));
}

std::vector<std::uint8_t> ScoreRow(const std::string& name) {
    W w(name);
    Shadowed(w, W::HashUpper("NAMETEXT"), W::HashUpper("NAMETEXTSHADOW"),
             Label(-TestDisc::kScoreRowHalfWidth, 0, kLabelSize, TestDisc::kScoreNameColour, 0));
    Shadowed(w, W::HashUpper("SCORETEXT"), W::HashUpper("SCORETEXTSHADOW"),
             Label(TestDisc::kScoreRowHalfWidth, 0, kLabelSize, TestDisc::kScoreValueColour, W::kTextRight));
    w.Reply(0x5B106C24, 0x5B106C24);  // "FAILED"
    return w.Build();
}

std::vector<std::uint8_t> ScoresPlayer(const std::string& name) {
    W w(name);
    w.Object(W::kImage, kPlayerPictureImage);
    w.Text(W::HashUpper("TEXTSTRING"), Label(0, 0, kLabelSize, TestDisc::kScoreNameColour, W::kTextCentre));
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    return w.Build();
}

std::vector<std::uint8_t> RankedResults(const std::string& name) {
    W w(name);
    w.Instance(0x9230E788, "Cloud_Header.fng");
    for (int i = 1; i <= 4; ++i) {
        const float y = TestDisc::kScoreRowY + TestDisc::kScoreRowStep * static_cast<float>(i - 1);
        w.Instance(W::HashUpper("MENUBUTTONMED" + std::to_string(i)), "ScoreRow.fng", 0, 0, y);
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng", 0, 0, y);
    }
    for (const char* rosette : {"ROSETTES_1ST", "ROSETTES_2ND", "ROSETTES_3RD", "ROSETTES_4TH"}) {
        w.Object(W::kImage, rosette);
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    w.AnswerLayout("ROSETTESTATE", {0xDD3D9715}).AnswerLayout("EFFECTSTATE", {0xFC1578C6});
    EndOfGameContinues(w);
    return w.Build();
}

std::vector<std::uint8_t> WinnerResults(const std::string& name) {
    W w(name);
    w.Instance(0x9230E788, "Cloud_Header.fng");
    w.Instance(W::HashUpper("PLAYERIMAGE1"), "ScoresPlayer.fng", 0, 0, TestDisc::kWinnerSlotY);
    for (int i = 2; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng", 0,
                   TestDisc::kOtherSlotStep * static_cast<float>(i - 3), TestDisc::kOtherSlotY);
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    w.String("DRAWTITLE");
    w.String("DRAWTEXT");
    for (const std::uint32_t message : {0x8FC4ED1Du, 0x74A465F1u, 0x60E63AD2u, 0x4D280FB3u, 0x1A03982Cu, 0x9F604D6Du, 0x24BD02AEu}) {
        w.Reply(message, message);
    }
    EndOfGameContinues(w);
    return w.Build();
}

// The saving indicator: the icon with "Saving" fixed in the package right of it, in the lower left corner.
std::vector<std::uint8_t> SavingScreen(const std::string& name) {
    W w(name);
    TextObjectSpec label = Label(TestDisc::kSavingTextX, TestDisc::kSavingIconY + TestDisc::kItemLabelY, kLabelSize,
                                 TestDisc::kSavingTextColour, W::kFixedText);
    label.text = u"Saving";
    Shadowed(w, W::HashUpper("SAVINGTEXT"), W::HashUpper("SAVINGTEXTSHADOW"), label);
    w.Instance(0x7E0A70F7, std::string(TestDisc::kSavingIcon) + ".fng", 0, TestDisc::kSavingIconX, TestDisc::kSavingIconY);
    TestDisc::AddPanel(w, TestDisc::kSavingPanelX, TestDisc::kSavingIconY, TestDisc::kSavingPanelWidth, TestDisc::kSavingPanelHeight);
    return w.Build();
}

// The indicator's icon: the memory card's picture; its saving animation (one bob up and back, a second
// long) tells the game when it starts and ends, as the screen waits on it.
std::vector<std::uint8_t> SavingIcon(const std::string& name) {
    constexpr std::uint32_t kGame = 0xFFFFFFFFu;  // an event's target: the game
    constexpr std::uint32_t kPositionWord = 7;
    constexpr std::uint32_t kAnimationMs = 1000;
    W w(name);
    const float side = TestDisc::kSavingIconSize;
    const std::uint32_t icon = w.Picture(W::HashUpper("SAVEICON"), std::string(TestDisc::kSavingIcon) + ".tga", 0, 0, side, side, 0xFFFFFFFFu);
    FngScript saving{W::HashUpper("SAVING"), {}, kAnimationMs, 0, 0,
                     {{W::Hash("STARTED"), kGame, 0}, {W::Hash("Finished"), kGame, kAnimationMs}}, {}};
    FngTrack bob{4, 12, 1, 0, kAnimationMs, {}};
    const std::uint32_t zero = FngWriter::FloatBits(0.0f);
    const std::uint32_t up = FngWriter::FloatBits(-8.0f);
    bob.keys = {{0xFFFFFFFFu, {zero, zero, zero}}, {0, {zero, zero, zero}}, {kAnimationMs / 2, {zero, up, zero}},
                {kAnimationMs, {zero, zero, zero}}};
    bob.offset = static_cast<int>(kPositionWord);
    saving.tracks = {bob};
    w.RunsOn(icon, saving.id, saving);
    w.Fng().PackageResponse({W::HashUpper("InitPackage"), {{kSendMessage, saving.id, "", icon}}});
    return w.Build();
}

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;

// The pointer's arrow, tip at the top left: 'X' white, 'o' its dark outline, '.' clear.
constexpr const char* kArrowRows[TestDisc::kCursorTexels] = {
    "o...............", "oo..............", "oXo.............", "oXXo............",
    "oXXXo...........", "oXXXXo..........", "oXXXXXo.........", "oXXXXXXo........",
    "oXXXXXXXo.......", "oXXXXXXXXo......", "oXXXXXoooo......", "oXXoXXo.........",
    "oXo.oXXo........", "oo...oXXo.......", "o.....oXXo......", ".......ooo......",
};

std::uint16_t Texel(char c) {
    switch (c) {
        case 'X': return 0xFFFF;  // opaque white
        case 'o': return 0x8008;  // opaque dark blue
        default: return 0x0000;   // clear
    }
}

// The saving icon, a memory card: 'B' its blue body, 'W' its white label, 'Y' its yellow contacts, 'o' its
// dark outline (the top right corner cut), '.' clear.
constexpr const char* kCardRows[TestDisc::kSavingIconTexels] = {
    "................", "...oooooooooo...", "...oBBBBBBBBoo..", "...oBWWWWWWBBo..",
    "...oBWWWWWWBBo..", "...oBWWWWWWBBo..", "...oBBBBBBBBBo..", "...oBBBBBBBBBo..",
    "...oBBBBBBBBBo..", "...oBBBBBBBBBo..", "...oBBBBBBBBBo..", "...oBYBYBYBYBo..",
    "...oBYBYBYBYBo..", "...oBBBBBBBBBo..", "...ooooooooooo..", "................",
};

std::uint16_t CardTexel(char c) {
    switch (c) {
        case 'B': return 0x98DF;  // opaque blue (6, 6, 31)
        case 'W': return 0xFFFF;  // opaque white
        case 'Y': return 0xFF40;  // opaque yellow (31, 26, 0)
        case 'o': return 0x8008;  // opaque dark blue
        default: return 0x0000;   // clear
    }
}

std::vector<std::uint8_t> Rgb5a3Picture(const char* const* rows, std::uint32_t side, std::uint16_t (*texel)(char)) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::uint16_t value = texel(rows[y][x]);
            level.push_back(static_cast<std::uint8_t>(value >> 8));
            level.push_back(static_cast<std::uint8_t>(value));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, side, side, 0, false, {level});
    return writer.Build();
}

}  // namespace

std::vector<std::uint8_t> TestDisc::CursorPicture() { return Rgb5a3Picture(kArrowRows, kCursorTexels, &Texel); }

std::vector<std::uint8_t> TestDisc::SavingIconPicture() { return Rgb5a3Picture(kCardRows, kSavingIconTexels, &CardTexel); }

std::vector<std::uint8_t> TestDisc::PanelPicture() {
    static const char* const kRows[4] = {"PPPP", "PPPP", "PPPP", "PPPP"};
    return Rgb5a3Picture(kRows, 4, [](char) -> std::uint16_t { return kPanelTexel; });
}

void TestDisc::AddPanel(ScreenPackageWriter& w, float x, float y, float width, float height) {
    w.Picture(W::HashUpper("PANEL"), std::string(kPanelPicture) + ".tga", x, y, width, height, 0xFFFFFFFFu);
}

std::vector<TestDiscAsset> TestDisc::ScreenImages(const std::string& stream) {
    if (stream != "Global") {
        return {};
    }
    return {{std::string(kCursorPicture) + ".tga", "TGA", CursorPicture()},
            {std::string(kSavingIcon) + ".tga", "TGA", SavingIconPicture()},
            {std::string(kPanelPicture) + ".tga", "TGA", PanelPicture()}};
}

std::vector<TestDiscPackage> TestDisc::ScreenPackages(const std::string& stream) {
    if (stream == "Wii") {
        std::vector<TestDiscPackage> buttons;
        for (const char* row : {"1", "2", "4"}) {
            buttons.push_back({std::string(kTitleMenuButton) + row, TestDiscScreen::TitleScreen});
        }
        return buttons;
    }
    if (stream != "Global") {
        return {};
    }
    return {{"Wii_pointers", TestDiscScreen::Screen}, {"Cursor", TestDiscScreen::Screen},
            {"MenuTitle", TestDiscScreen::Screen}, {"MenuItem", TestDiscScreen::Screen},
            {kSavingIcon, TestDiscScreen::Screen}};
}

std::vector<std::uint8_t> TestDisc::ScreenPackage(const std::string& name) {
    if (name == "Wii_pointers") {
        // The position group the pointer moves, the rotation group inside it and the eight cursors inside
        // that, all on the one arrow; the pointer's numeral text draws nothing.
        W w(name);
        w.String("TEXT");
        const std::uint32_t position = w.Object(W::kGroup, "WII_POINTER");
        const std::uint32_t rotation = w.Object(W::kGroup, 0x8C53DE3B);
        w.Parent(rotation, position);
        for (const char* cursor : {"FINGER", "HAND", "GRAB", "TAP", "CROSSHAIR", "CAMERA", "CAMERA_LR", "TWEEZERS"}) {
            w.Parent(w.Instance(W::HashUpper(cursor), "Cursor.fng"), rotation);
        }
        return w.Build();
    }
    if (name == "Cursor") {
        // The arrow with its tip on the cursor's origin; the player's numeral draws nothing.
        W w(name);
        const float side = kCursorLayoutSize;
        w.Picture(W::HashUpper("ARROW"), std::string(kCursorPicture) + ".tga", side / 2, side / 2, side, side, 0xFFFFFFFFu);
        w.String(0xB395042B);
        return w.Build();
    }
    if (name == "MenuTitle") {
        return MenuTitle(name);
    }
    if (name == kSavingIcon) {
        return SavingIcon(name);
    }
    if (name == "MenuItem") {
        return MenuItem(name);
    }
    return {};
}

std::vector<std::uint8_t> TestDisc::LegiblePackage(const TestDiscPackage& package) {
    const std::string& name = package.name;
    switch (package.screen) {
        case TestDiscScreen::Plain: return name == "InGameAutoSave" ? SavingScreen(name) : std::vector<std::uint8_t>{};
        case TestDiscScreen::Title: return TitleBar(name);
        case TestDiscScreen::MenuButton: return MenuButton(name, kWhite);
        case TestDiscScreen::BackCard: return BackCard(name);
        case TestDiscScreen::OptionRow: return OptionRow(name);
        case TestDiscScreen::GameSelectButton: return GameSelectButton(name);
        case TestDiscScreen::Tutorial: return Tutorial(name);
        case TestDiscScreen::Krp: return DressUpPackage(name);
        case TestDiscScreen::Overlay:
            if (name == "WiiGamePodButtonOverlay" || name == "WiiMyStuffButtonOverlay") {
                return Overlay(name, name == "WiiMyStuffButtonOverlay");
            }
            return {};
        case TestDiscScreen::Hud:
            if (name == "SmallPrompt") {
                return SmallPrompt(name);
            }
            if (name == "ScoreRow") {
                return ScoreRow(name);
            }
            if (name == "ScoresPlayer") {
                return ScoresPlayer(name);
            }
            if (name == "GameResultWinner" || name == "HighscoreResult") {
                return WinnerResults(name);
            }
            if (name.rfind("GameResult", 0) == 0) {
                return RankedResults(name);
            }
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_Header") == 0) {
                return TitleBar(name);
            }
            return {};
        default: return {};
    }
}

void TestDisc::AddScreenTexts(TxWriter& table) {
    for (const ScreenText& text : kScreenTexts) {
        table.Add(text.name, text.text);
    }
}

}  // namespace Testing
