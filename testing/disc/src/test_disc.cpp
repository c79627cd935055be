/*
 * Puts together a complete test disc in memory and writes it to a folder. BuildStreams makes the
 * fixed table of streams once; StreamFileList turns it into files, applying the options' omissions
 * and replacements; Files sorts those into archives or leaves them loose and adds audio, movies
 * and a marker. Write puts the result on disk. Inside a running test it first looks for a kept
 * copy of the same disc, and keeps the disc it builds when there is none.
 */
#include "testing/test_disc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "testing/archive_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/fng_writer.h"
#include "testing/game_show_package_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/hud_package_writer.h"
#include "testing/krp_wardrobe_writer.h"
#include "testing/line_list_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/tx_writer.h"

namespace Testing {

namespace {

// The UI engine's numbers the packages carry.
constexpr std::uint32_t kSendToGame = 2;
// Carries 1 to turn input on and 0 to turn it off.
constexpr std::uint32_t kEnableInput = 257;

// Each name must also stand in GameStream's table of writers, or the game's stream comes out
// without packages.
constexpr const char* kGames[] = {"Quadrel", "Vimbo", "Torrel", "Surjo", "Glimsy"};

// Raises the ASCII letters and leaves other bytes alone, so "InitPackage" is hashed as
// "INITPACKAGE". UiHash itself tells upper case from lower.
std::uint32_t UpperHash(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return TestDisc::UiHash(text);
}

// Gives one package's bytes. A legible version wins whatever the screen kind; otherwise the kind
// decides. Kinds with a writer of their own return from the switch, while the rest add their
// responses to `fng` and go on to the images, texts and effects at the end.
std::vector<std::uint8_t> Package(const TestDiscPackage& package) {
    if (std::vector<std::uint8_t> legible = TestDisc::LegiblePackage(package); !legible.empty()) {
        return legible;
    }
    FngWriter fng(package.name);
    const std::uint32_t init = UpperHash("InitPackage");
    const std::uint32_t carryOn = TestDisc::UiHash("CONTINUE");
    switch (package.screen) {
        case TestDiscScreen::Plain:
            break;
        case TestDiscScreen::Accept:
            fng.PackageResponse({init, {{kEnableInput, 1, "", 0}}});
            fng.PackageResponse({TestDisc::UiHash("PAD_ACCEPT"), {{kSendToGame, carryOn, "", 0}}});
            break;
        case TestDiscScreen::Overlay:
            fng.PackageResponse({init, {{kEnableInput, 1, "", 0}}});
            fng.PackageResponse({TestDisc::UiHash("PAD_ACCEPT"), {{kSendToGame, carryOn, "", 0}}});
            fng.PackageResponse({TestDisc::UiHash("PAD_BACK"), {{kSendToGame, TestDisc::UiHash("BACK"), "", 0}}});
            // Told to go, the bar takes no more presses.
            fng.PackageResponse({UpperHash("Outro"), {{kEnableInput, 0, "", 0}}});
            break;
        case TestDiscScreen::Menu:
            return ScreenPackageWriter::MenuTemplate(package.name);
        case TestDiscScreen::MenuButton:
            return ScreenPackageWriter::MenuButton(package.name);
        case TestDiscScreen::Title:
            return ScreenPackageWriter::Title(package.name);
        case TestDiscScreen::BackCard:
            return ScreenPackageWriter::BackCard(package.name);
        case TestDiscScreen::Hud:
            // The file is looked up by name in both lists. A name found in neither leaves the
            // switch and becomes a package without responses, built at the end like a plain one.
            for (const auto& files : {HudPackageWriter::ResultsPackages(), HudPackageWriter::WidgetPackages()}) {
                for (const HudPackageWriter::File& file : files) {
                    if (file.name == package.name + ".fng") {
                        return file.bytes;
                    }
                }
            }
            break;
        case TestDiscScreen::GameHud:
            return TestDisc::GameHudPackage(package.name);
        case TestDiscScreen::GameShow:
            for (const GameShowPackageWriter::File& file : GameShowPackageWriter::Packages(true)) {
                if (file.name == package.name + ".fng") {
                    return file.bytes;
                }
            }
            break;
        case TestDiscScreen::GameSelect:
            return ScreenPackageWriter::GameSelect(package.name).Build();
        case TestDiscScreen::GameSetup:
            return ScreenPackageWriter::GameSetup(package.name).Build();
        case TestDiscScreen::OptionRow:
            return ScreenPackageWriter::MenuOption(package.name);
        case TestDiscScreen::GameSelectButton:
            return ScreenPackageWriter::GameSelectButton(package.name);
        case TestDiscScreen::OptionMenu:
            return ScreenPackageWriter::OptionMenu(package.name).Build();
        case TestDiscScreen::Tutorial:
            return ScreenPackageWriter::GameTutorial(package.name).Build();
        case TestDiscScreen::Credits:
            fng.PackageResponse({init, {{kEnableInput, 1, "", 0}}});
            fng.PackageResponse({TestDisc::UiHash("PAD_ACCEPT"), {{kSendToGame, 0xB5AF2461u, "", 0}}});
            break;
        case TestDiscScreen::TitleScreen:
            return TestDisc::TitleScreenPackage(package.name);
        case TestDiscScreen::Krp:
            return KrpWardrobe::ScreenPackage(package.name);
        case TestDiscScreen::TrophyHsm:
            return TestDisc::TrophyHsmPackage(package.name);
        case TestDiscScreen::Jukebox:
            return TestDisc::JukeboxPackage(package.name);
        case TestDiscScreen::Screen:
            return TestDisc::ScreenPackage(package.name);
        case TestDiscScreen::Outro:
            // The same message as the overlay's UpperHash("Outro"), but here the answer is to tell
            // the game to carry on at once.
            fng.PackageResponse({TestDisc::UiHash("OUTRO"), {{kSendToGame, carryOn, "", 0}}});
            break;
    }
    // Reached by the kinds that break out of the switch. The package's name is what these three
    // have to go by when they choose what to add.
    TestDisc::AddScreenImages(fng, package.name);
    TestDisc::AddScreenText(fng, package.name);
    TestDisc::AddScreenEffects(fng, package.name);
    return fng.Build();
}

// A few texts of our own in each language of the edition.
std::vector<std::uint8_t> StringTable(const std::string& language) {
    struct Text {
        const char* language;
        const char16_t* quit;
        const char16_t* start;
    };
    static const Text kTexts[] = {
        {"EN-GB", u"Leave the game?", u"Press A to begin"},
        {"EN-US", u"Leave the game?", u"Press A to begin"},
        {"FR-FR", u"Quitter la partie\u00A0?", u"Appuyez sur A pour commencer"},
        {"DE-DE", u"Spiel verlassen?", u"Zum Beginnen A dr\u00FCcken"},
        {"ES-ES", u"\u00BFSalir de la partida?", u"Pulsa A para empezar"},
        {"IT-IT", u"Uscire dalla partita?", u"Premi A per iniziare"},
        {"NL-NL", u"Spel verlaten?", u"Druk op A om te beginnen"},
    };
    TxWriter table;
    for (const Text& text : kTexts) {
        // A language without a row gets neither of these two texts. That is so for JA-JP, ZH-CN,
        // ZH-TW and KO-KR among the console's languages; their tables hold just the texts added
        // below.
        if (language == text.language) {
            table.Add("QuitGameTitle", text.quit).Add("PressStart", text.start);
        }
    }
    // Press start's prompt, in the capitals of the boot-up stream's font.
    table.Add("BootUpPressStart", u"PRESS START");
    // The controller notices' prompts, in one language for all.
    table.Add("CreditsLayout", u"Quorvane test disc\r\n$PressStart\r\nThanks for playing");
    table.Add("WII_BATTERY_CHARGE", u"Please connect the remote again").Add("GUI_ATTATCH_NUNCHUCK", u"Please attach the nunchuk");
    // These take no language, so each language's table receives the same entries from them.
    TestDisc::AddTrophyHsmTexts(table);
    TestDisc::AddJukeboxTexts(table);
    TestDisc::AddGlimsyTexts(table);
    TestDisc::AddScreenTexts(table);
    return table.Build();
}

// An empty list in the options means the full set of game languages. The result refers either to
// the options' own list or to the static one, so the options must outlive its use.
const std::vector<std::string>& EditionLanguages(const TestDiscOptions& options) {
    return options.languages.empty() ? TestDisc::GameLanguages() : options.languages;
}

std::vector<std::uint8_t> SkuRecord(const std::vector<std::string>& languages) {
    LineListWriter sku;
    sku.Line("SKUKEY QUORVANE-TEST").Line("SKUCODE QT-0001");
    for (const std::string& language : languages) {
        sku.Line("LANGUAGE:" + language);
    }
    return sku.Build();
}

// The file maps hold their contents as std::string, while the writers produce byte vectors.
std::string Bytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A stream file: its packages, the edition's record, or a string table; a stream with nothing of these
// carries a small record naming it, so that every file has one asset.
std::string StreamFile(const std::string& name, const std::vector<TestDiscPackage>& packages, bool sku,
                       const std::string& language, const TestDiscOptions& options = {},
                       const std::vector<TestDiscAsset>& assets = {}) {
    AssetFileWriter writer;
    std::string group;
    for (const TestDiscAsset& asset : assets) {
        // A group opens where the type changes from one asset to the next, so the caller's order
        // decides the grouping: Zeph3, Zeph3, TGA, Zeph3 makes three groups. Assets of one type
        // should be passed side by side to share one.
        if (asset.typeName != group) {
            group = asset.typeName;
            // Model files are relocated on 32 bytes.
            writer.Group(group, group == "Zeph3" || group == "KrpZeph3" ? 32 : 16);
        }
        writer.Asset(asset.fileName, asset.typeName, asset.bytes);
    }
    if (!packages.empty()) {
        writer.Group("FEngScreen");
        for (const TestDiscPackage& package : packages) {
            writer.Asset(package.name + ".fng", "FEngScreen", Package(package));
        }
    }
    if (sku) {
        // The options matter here alone, for the languages the record lists. Calls that pass no
        // record can leave them at their defaults.
        writer.Group("SKU").Asset("sku.txt", "SKU", SkuRecord(EditionLanguages(options)));
    }
    if (!language.empty()) {
        writer.Group("TX").Asset("Strings.tx", "TX", StringTable(language));
    }
    // The stream's name is used just in this record, which is why callers that have no name may
    // pass an empty one.
    if (packages.empty() && !sku && language.empty() && assets.empty()) {
        const std::string text = "Quorvane test disc stream " + name + "\n";
        writer.Group("TXT").Asset("stream.txt", "TXT", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    return Bytes(writer.BuildPacked());
}

// Makes the table of streams, in several passes whose order counts: the fixed entries, the
// wardrobe and front-end streams, the packages that join existing streams, and last the games and
// shows. Assets are not gathered here; StreamFileList asks for them by stream name.
std::vector<TestDiscStream> BuildStreams() {
    const auto accept = [](const char* name) { return TestDiscPackage{name, TestDiscScreen::Accept}; };
    const auto menu = [](const char* name) { return TestDiscPackage{name, TestDiscScreen::Menu}; };
    const auto plain = [](const char* name) { return TestDiscPackage{name, TestDiscScreen::Plain}; };
    const auto hud = [](const char* name) { return TestDiscPackage{name, TestDiscScreen::Hud}; };
    const auto title = [](const char* name) { return TestDiscPackage{name, TestDiscScreen::TitleScreen}; };
    // Global and DPR are reached below as streams[1] and streams[4], so an entry put in before
    // them, or between them, must move those indices too. The closing flag of an entry says
    // whether the stream carries the edition's record; in this table only Bootup does.
    std::vector<TestDiscStream> streams = {
        // The shell's first stream: the wrist-strap notice and the edition's languages.
        {"Bootup", "Frontend_Data/data.big", TestDiscCompanions::PerGameLanguage, {accept("WiiPrompt")}, true},
        // The global chapter: the screens every flow shares.
        {"Global",
         "Frontend_Data/data.big",
         TestDiscCompanions::PerGameLanguage,
         {menu("MenuTemplate"), {"GameSelectTemplate", TestDiscScreen::GameSelect},
          {"GameSettings", TestDiscScreen::GameSetup}, {"OptionMenu", TestDiscScreen::OptionMenu},
          plain("InGameBackgroundTint"),
          {"Restarting", TestDiscScreen::Outro}, hud("GameResult1Player"), hud("GameResult2Player"),
          hud("GameResult3Player"), hud("GameResult4Player"), hud("GameResultWinner"), hud("HighscoreResult"),
          hud("ScoreRow"), hud("ScoresPlayer"), hud("Hearts"), hud("SmallPrompt"), plain("TutorialLoading"),
          accept("Prompt"), plain("SystemNotification"), hud("PlayerUsePad"),
          // The storage screens: the autosave notice and the saving indicator.
          menu("Autosave_AVI"), plain("InGameAutoSave"),
          // The rewards a player earned in a game.
          title("Reward"), title(TestDisc::kRewardModelPackage)},
         false},
        // The console's stream: press start and the just-play sign-in, with and without the trademark.
        {"Wii",
         "Frontend_Data/data.big",
         TestDiscCompanions::PerConsoleLanguage,
         {title("PressStartTemplate"), title("PressStartTemplate_no_TM"), title(TestDisc::kPressStartButton),
          title("Copy_of_MenuTemplate_wii"), title("Copy_of_MenuTemplate_wii_no_TM"), title(TestDisc::kTitleMenuButton),
          {"Credits", TestDiscScreen::Credits}},
         false},
        {"Intro", "Frontend_Data/data2.big", TestDiscCompanions::PerGameLanguage, {}, false},
        // The hub, with the pod wall's overlays and the high-score mode's backdrop (the trophy room's and
        // the mode's screens follow).
        {"DPR", "Frontend_Data/data2.big", TestDiscCompanions::PerGameLanguage,
         {{"WiiGamePodButtonOverlay", TestDiscScreen::Overlay}, {"WiiMyStuffButtonOverlay", TestDiscScreen::Overlay},
          plain("HS_Mania_Background"),
          // The game show's last screen covers the studio's going and the room's coming back.
          {"GameShow_Quit", TestDiscScreen::GameShow}},
         false},
        {"DPR/theme/Theme_Penthouse", "Frontend_Data/data2.big", TestDiscCompanions::PerGameLanguage, {}, false},
        {"DPR/theme/Theme_LasVegas", "Frontend_Data/data2.big", TestDiscCompanions::PerGameLanguage, {}, false},
    };
    for (TestDiscStream& wardrobe : TestDisc::KrpStreams()) {
        streams.push_back(std::move(wardrobe));
    }
    // The front end's chapter, which the language selection loads, and the language-select chapter,
    // which the strap reminder loads in an edition of several languages: they hold only their names.
    streams.push_back({"FrontEnd", "Frontend_Data/data4.big", TestDiscCompanions::PerGameLanguage, {}, false});
    streams.push_back({"LanguageSelect", "Frontend_Data/data4.big", TestDiscCompanions::PerGameLanguage, {}, false});
    // The strap reminder's event streams.
    for (const char* strap : {TestDisc::kStrapStreamA, TestDisc::kStrapStreamB}) {
        // With no companions these get their one .rpk and no localised files.
        streams.push_back({strap, "Frontend_Data/data4.big", TestDiscCompanions::None, {}, false});
    }
    // The trophy room's and the high-score mode's screens join the hub's stream.
    for (const TestDiscPackage& package : TestDisc::TrophyHsmPackages()) {
        streams[4].packages.push_back(package);
    }
    // So do the jukebox's, which the my-stuff set's jukebox pod opens.
    for (const TestDiscPackage& package : TestDisc::JukeboxPackages()) {
        streams[4].packages.push_back(package);
    }
    // Runs over the streams added so far. The games', tutorials' and shows' streams are appended
    // after this loop and so are not asked about here.
    for (TestDiscStream& stream : streams) {
        for (TestDiscPackage& package : TestDisc::ScreenPackages(stream.name)) {
            stream.packages.push_back(std::move(package));
        }
    }
    // What the generic menu loads into a menu template's instances joins the global chapter.
    for (const TestDiscPackage& package : TestDisc::GenericMenuPackages()) {
        streams[1].packages.push_back(package);
    }
    // Each game has two streams: for Quadrel "DPR/games/Quadrel", with the packages its writer
    // adds, and "DPR/games/Quadrel/Tutorial", with the one package "QuadrelIntro".
    for (const char* game : kGames) {
        streams.push_back({std::string("DPR/games/") + game, "Frontend_Data/data3.big",
                           TestDiscCompanions::PerGameLanguage, TestDisc::GameStream(game).Packages(), false});
        streams.push_back({std::string("DPR/games/") + game + "/Tutorial", "Frontend_Data/data4.big",
                           TestDiscCompanions::PerGameLanguage, {{std::string(game) + "Intro", TestDiscScreen::Tutorial}}, false});
    }
    for (TestDiscStream& show : TestDisc::GameShowStreams()) {
        streams.push_back(std::move(show));
    }
    // The picture-search game's second world stream.
    streams.push_back({"DPR/games/Glimsy_2", "Frontend_Data/data3.big", TestDiscCompanions::PerGameLanguage, {}, false});
    return streams;
}

}  // namespace

// Unless a legible version exists, packages of one kind go to the same writer, which is given
// nothing but the name. A new size or card therefore needs just its name in the right list.
std::vector<TestDiscPackage> TestDisc::GenericMenuPackages() {
    std::vector<TestDiscPackage> packages;
    for (const char* name : {"MenuButtonMed", "MenuButtonExtraLarge", "MenuButtonExtraExtraLarge"}) {
        packages.push_back({name, TestDiscScreen::MenuButton});
    }
    for (const char* name : {"Cloud_Header", "Cloud_Header_Med", "Cloud_Header_Large"}) {
        packages.push_back({name, TestDiscScreen::Title});
    }
    packages.push_back({"MenuOptionMed", TestDiscScreen::OptionRow});
    packages.push_back({"GameSelectButton", TestDiscScreen::GameSelectButton});
    for (const char* name : {"BackCard", "BackCard_MessageBox", "BackCard_QUADREL", "BackCard_Torrel", "BackCard_glimsy",
                             "BackCard_surjo", "BackCard_Vimbo", "BackCard_Gameshow", "BackCard_AutoSave"}) {
        packages.push_back({name, TestDiscScreen::BackCard});
    }
    return packages;
}

// An empty list still gives a valid stream, holding the small text record that StreamFile puts
// into an otherwise empty one.
std::string TestDisc::PackageStream(const std::vector<TestDiscPackage>& packages) {
    return StreamFile("", packages, false, "");
}

// The assets go into the file ahead of the packages. GameStreamWriter::Build ends here, which lets
// a single game's stream be made without a whole disc.
std::string TestDisc::AssetStream(const std::vector<TestDiscPackage>& packages, const std::vector<TestDiscAsset>& assets) {
    return StreamFile("", packages, false, "", {}, assets);
}

// Runs the one writer whose name matches. An unknown game is no error: the stream comes back
// empty.
GameStreamWriter TestDisc::GameStream(const std::string& game) {
    struct Game {
        const char* name;
        void (*write)(GameStreamWriter&);
    };
    static constexpr Game kWriters[] = {{"Quadrel", &QuadrelStream}, {"Vimbo", &VimboStream}, {"Torrel", &TorrelStream},
                                        {"Surjo", &SurjoStream},     {"Glimsy", &GlimsyStream}};
    // The second world stream shares the first one's writer and its file name prefix, so its names
    // begin with "Glimsy_" and not "Glimsy_2_".
    const std::string own = game == "Glimsy_2" ? "Glimsy" : game;
    GameStreamWriter stream(own);
    for (const Game& writer : kWriters) {
        if (own == writer.name) {
            writer.write(stream);
        }
    }
    return stream;
}

// Multiplies by 33 and adds the next byte, wrapping at 32 bits. From the start value "A" gives -33
// + 65 = 32, and "AB" gives 32 * 33 + 66 = 1122. Empty text returns the start value, 0xFFFFFFFF.
std::uint32_t TestDisc::UiHash(const std::string& text) {
    std::uint32_t hash = 0xFFFFFFFFu;
    for (const char c : text) {
        // The cast keeps bytes above 0x7F positive; where char is signed they would otherwise be
        // subtracted.
        hash = hash * 33u + static_cast<unsigned char>(c);
    }
    return hash;
}

// Built on the first call and shared from then on. Nothing that BuildStreams calls may call this
// in turn, as entering a static's initialisation again is undefined.
const std::vector<TestDiscStream>& TestDisc::Streams() {
    static const std::vector<TestDiscStream> streams = BuildStreams();
    return streams;
}

const std::vector<std::string>& TestDisc::GameLanguages() {
    static const std::vector<std::string> languages = {"EN-GB", "EN-US", "FR-FR", "DE-DE", "ES-ES", "IT-IT", "NL-NL"};
    return languages;
}

// The options' languages do not narrow this list: a stream with a file per console language gets
// all ten.
const std::vector<std::string>& TestDisc::ConsoleLanguages() {
    static const std::vector<std::string> languages = {"JA-JP", "EN-GB", "DE-DE", "FR-FR", "ES-ES",
                                                       "IT-IT", "NL-NL", "ZH-CN", "ZH-TW", "KO-KR"};
    return languages;
}

// An archive that a stream or an audio file names must stand here, because Files looks it up with
// at(), which throws for an unknown name. One that receives no files is still written.
const std::vector<std::string>& TestDisc::Archives() {
    static const std::vector<std::string> archives = {
        "Frontend_Data/data.big",  "Frontend_Data/data2.big",  "Frontend_Data/data3.big",
        "Frontend_Data/data4.big", "Frontend_Data/data5.big",  "Frontend_Data/music.big",
        "Frontend_Data/movies.big", "Frontend_Data/movies2.big", "Frontend_Data/movies3.big",
    };
    return archives;
}

namespace {

struct DiscFile {
    // Relative to the disc's root when loose; the same path names the file inside an archive.
    std::string path;
    std::string archive;  // empty: loose
    std::string bytes;
};

// Turns the table of streams into files. Each path is checked against the options first, so
// leaving a file out or replacing it works the same for base files, console files and localised
// ones.
std::vector<DiscFile> StreamFileList(const TestDiscOptions& options) {
    std::vector<DiscFile> files;
    // The contents come as a function, not as bytes, so a file that is left out or replaced is
    // never built.
    const auto add = [&](const TestDiscStream& stream, const std::string& path, const auto& build) {
        if (options.without.count(path) != 0) {
            return;
        }
        const auto replaced = options.replaced.find(path);
        // A replacement changes the bytes alone: the file stays in its stream's archive. With
        // archives turned off the empty name marks it as loose.
        files.push_back({path, options.archives ? stream.archive : std::string(),
                         replaced != options.replaced.end() ? replaced->second : build()});
    };
    for (const TestDiscStream& stream : TestDisc::Streams()) {
        // Such a stream has no base file. Each language's file, "Wii/JA-JP.rpk" for one, holds the
        // packages and that language's strings together, and the `continue` skips the base and
        // localised files below.
        if (stream.companions == TestDiscCompanions::PerConsoleLanguage) {
            for (const std::string& language : TestDisc::ConsoleLanguages()) {
                add(stream, stream.name + "/" + language + ".rpk",
                    [&] { return StreamFile(stream.name, stream.packages, stream.sku, language); });
            }
            continue;
        }
        add(stream, stream.name + ".rpk",
            [&] {
                std::vector<TestDiscAsset> assets;
                // The options can drop single assets from this list; the images and fonts that
                // follow are not filtered.
                for (TestDiscAsset& asset : TestDisc::StreamAssets(stream.name)) {
                    if (options.withoutAssets.count(asset.fileName) == 0) assets.push_back(std::move(asset));
                }
                for (TestDiscAsset& image : TestDisc::StreamImages(stream.name)) assets.push_back(std::move(image));
                for (TestDiscAsset& font : TestDisc::StreamFonts(stream.name)) assets.push_back(std::move(font));
                return StreamFile(stream.name, stream.packages, stream.sku, "", options, assets);
            });
        // The companions carry the strings and the language's sounds but no packages, for example
        // "Global/localised/FR-FR.rpk". The edition's languages decide how many there are.
        if (stream.companions == TestDiscCompanions::PerGameLanguage) {
            for (const std::string& language : EditionLanguages(options)) {
                add(stream, stream.name + "/localised/" + language + ".rpk",
                    [&] { return StreamFile(stream.name, {}, false, language, {}, TestDisc::LocalisedSoundAssets(stream.name, language)); });
            }
        }
    }
    return files;
}

}  // namespace

// The stream files by path, each on its own even when the options ask for archives, so that a test
// can read one without unpacking.
std::map<std::string, std::string> TestDisc::StreamFiles(const TestDiscOptions& options) {
    std::map<std::string, std::string> files;
    for (DiscFile& file : StreamFileList(options)) {
        files[file.path] = std::move(file.bytes);
    }
    return files;
}

// Makes the whole disc as a map from path to contents. Streams and audio are first shared out
// between loose files and archive writers; the archives can be built only once both have been
// added.
std::map<std::string, std::string> TestDisc::Files(const TestDiscOptions& options) {
    std::map<std::string, std::string> files;
    std::map<std::string, ArchiveWriter> archives;
    for (const std::string& archive : Archives()) {
        // A writer for each archive exists from the start, so the at() calls below find theirs.
        archives.emplace(archive, ArchiveWriter());
    }
    for (DiscFile& file : StreamFileList(options)) {
        if (file.archive.empty()) {
            files[file.path] = std::move(file.bytes);
        } else {
            archives.at(file.archive).Add(file.path, file.bytes);
        }
    }
    // The four sources are joined so that one loop can apply the omissions and choose between
    // loose and archived. Unlike the streams, audio paths are not looked up among the
    // replacements.
    std::vector<RuntimeFile> looseAudio = SoundRuntimeFiles();
    for (RuntimeFile& file : MusicFiles()) looseAudio.push_back(std::move(file));
    for (RuntimeFile& file : SoundAssetFiles()) looseAudio.push_back(std::move(file));
    for (RuntimeFile& file : LiftAudioFiles()) looseAudio.push_back(std::move(file));
    for (const RuntimeFile& file : looseAudio) {
        if (options.without.count(file.path) != 0) {
            continue;
        }
        const std::string bytes(file.bytes.begin(), file.bytes.end());
        if (file.archive.empty() || !options.archives) {
            files[file.path] = bytes;
        } else {
            archives.at(file.archive).Add(file.path, bytes);
        }
    }
    if (options.archives) {
        for (const auto& [name, archive] : archives) {
            // An archive is left out by its own path, and the files inside it go with it. They do
            // not turn up loose instead.
            if (options.without.count(name) == 0) {
                files[name] = archive.Build();
            }
        }
    }
    for (const std::string& language : EditionLanguages(options)) {
        // The movies stay loose even when archives are on, one for each of the edition's languages
        // under "Movies/EN-GB/" and the like. Each can be left out or replaced by its path.
        const std::string path = std::string("Movies/") + language + "/" + kBootBackgroundMovie + ".vp6";
        if (options.without.count(path) == 0) {
            const auto replaced = options.replaced.find(path);
            files[path] = replaced != options.replaced.end() ? replaced->second : BootBackgroundMovieFile();
        }
    }
    // Set last and without asking the options, so the marker is on every disc built here.
    files[kMarker] =
        "Quorvane test disc, written by quorvane-testdisc from the project's own fixture writers.\n"
        "It holds no original game data.\n";
    return files;
}

// [SECTION] Discs kept for later writes
// Building a disc's files takes most of a second of a debug build's processor time, and the suite's test
// processes write the same few discs hundreds of times. A disc once built is kept beside the running
// executable, under a name made of its options and of that executable's own identity, so a rebuilt
// binary never meets a disc an older build wrote; later writes of it copy the kept files. Keeping is
// best effort: whatever goes wrong, the disc is built as before. A kept disc whose executable has since
// been rebuilt or removed is removed when another is kept.

namespace {

constexpr const char* kKeptFolder = ".test-discs";
constexpr const char* kKeptComplete = "complete";  // written last: a kept disc without it is not used
constexpr const char* kKeptOwner = "executable";   // the executable's path and identity

// The 64-bit FNV-1a hash: each byte is mixed in before the multiplication. It names discs and
// stands in for long contents. It has to give the same value in each test process, which std::hash
// does not promise.
std::uint64_t Fnv64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// "<path> <device> <inode> <size> <modified s> <modified ns>" of the file `info` describes.
std::string Identity(const std::string& path, const struct stat& info) {
    // The inode and the nanoseconds tell a rebuilt executable from its predecessor even when path,
    // size and second agree.
    std::ostringstream text;
    text << path << ' ' << info.st_dev << ' ' << info.st_ino << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << ' '
         << info.st_mtim.tv_nsec;
    return text.str();
}

// The identity of the file now at `path`; empty when there is none.
std::string ExecutableIdentity(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? Identity(path, info) : std::string();
}

// The identity of the running executable's own file (not whatever a rebuild has put at its path since:
// the disc this process builds is its build's); empty when it cannot be told or has been replaced.
std::string RunningIdentity(std::filesystem::path& path) {
    // Hands the executable's path back through `path`, which Write uses to find the folder for
    // kept discs. An empty result makes Write neither look for a kept disc nor keep one.
    std::error_code code;
    path = std::filesystem::read_symlink("/proc/self/exe", code);
    struct stat running {};
    // stat through the link reaches the file this process was started from, even if another now
    // stands at its path.
    if (code || stat("/proc/self/exe", &running) != 0) {
        return "";
    }
    const std::string identity = Identity(path.string(), running);
    // If a rebuild has replaced the file, the two identities differ, or nothing is found at the
    // path, and the result is empty. Otherwise this process could keep its disc under the new
    // build's identity.
    return identity == ExecutableIdentity(path.string()) ? identity : std::string();
}

// Every field of the options goes into the name: a field added to them must be added here.
static_assert(sizeof(TestDiscOptions) == 2 * sizeof(std::set<std::string>) + sizeof(std::map<std::string, std::string>) +
                                             sizeof(std::vector<std::string>) + sizeof(void*),
              "a TestDiscOptions field is missing from the kept disc's name");

// Writes the owner and the options into one text and hashes it into 16 hex digits. Each kind of
// entry has its own leading sign, so leaving out a file and leaving out an asset of the same name
// give different texts.
std::string KeptName(const TestDiscOptions& options, const std::string& owner) {
    std::string key = owner;
    key += '\n';
    // Sets and maps are walked in sorted order, so the order in which a test added its entries
    // does not change the name.
    for (const std::string& path : options.without) key += "-" + path + '\n';
    for (const auto& [path, bytes] : options.replaced) {
        // Sixteen digits and the closing zero.
        char hash[17];
        // Replacement bytes enter as their size and hash, which keeps the text short however large
        // the file is.
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv64(bytes)));
        key += "=" + path + " " + std::to_string(bytes.size()) + " " + hash + '\n';
    }
    key += options.archives ? "archives\n" : "loose\n";
    // Taken in the order given, because the edition's record lists them in that order. An empty
    // list and the full list spelled out give the same disc under two names, which costs just one
    // more build.
    for (const std::string& language : options.languages) key += "@" + language + '\n';
    for (const std::string& asset : options.withoutAssets) key += "~" + asset + '\n';
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Fnv64(key)));
    return name;
}

// Writes the files one by one, making their folders as needed, and stops at the first that fails;
// those already written stay. `error` may be null, as Keep passes it.
bool WriteFiles(const std::filesystem::path& folder, const std::map<std::string, std::string>& files, std::string* error) {
    for (const auto& [path, bytes] : files) {
        const std::filesystem::path target = folder / path;
        std::error_code code;
        std::filesystem::create_directories(target.parent_path(), code);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so a full disk shows in the stream's state
        // before the check below.
        out.close();
        if (code || !out) {
            if (error != nullptr) {
                *error = target.string() + ": cannot be written";
            }
            return false;
        }
    }
    return true;
}

// The kept disc's files copied into the folder; false, the folder perhaps partly written, when they cannot be.
bool CopyKept(const std::filesystem::path& kept, const std::filesystem::path& folder) {
    std::error_code code;
    // The mark is written after the files, so its absence means the copy cannot be relied on and
    // the disc is built instead.
    if (!std::filesystem::exists(kept / kKeptComplete, code)) {
        return false;
    }
    for (auto entry = std::filesystem::recursive_directory_iterator(kept, code);
         !code && entry != std::filesystem::recursive_directory_iterator(); entry.increment(code)) {
        const std::filesystem::path relative = entry->path().lexically_relative(kept);
        // The two marks belong to the keeping and must not appear on the test's disc. Folders are
        // passed over too, as each file makes its own parents.
        if (!entry->is_regular_file(code) || relative == kKeptComplete || relative == kKeptOwner) {
            continue;
        }
        const std::filesystem::path target = folder / relative;
        std::filesystem::create_directories(target.parent_path(), code);
        // Overwriting lets the folder already hold files. When a copy fails part way, Write builds
        // the disc and writes over what was copied.
        if (code || !std::filesystem::copy_file(entry->path(), target, std::filesystem::copy_options::overwrite_existing, code)) {
            return false;
        }
    }
    // The loop also ends when walking the folder fails, and that must not pass for a finished
    // copy.
    return !code;
}

// Keeps the disc's files under `name`, and removes the kept discs of executables rebuilt or gone since.
void Keep(const std::filesystem::path& root, const std::string& name, const std::string& owner,
          const std::map<std::string, std::string>& files) {
    std::error_code code;
    // Clears out old discs before adding the new one. If the folder cannot be opened the loop does
    // not run, and the keeping goes on.
    for (const auto& entry : std::filesystem::directory_iterator(root, code)) {
        std::ifstream in(entry.path() / kKeptOwner);
        std::string keptOwner;
        std::getline(in, keptOwner);
        const std::size_t path = keptOwner.find(' ');
        // A rebuilt executable has another identity and a removed one an empty identity, so both
        // differ from the stored line. A folder without that line is left alone, as another
        // process may still be filling it.
        if (!keptOwner.empty() && ExecutableIdentity(keptOwner.substr(0, path)) != keptOwner) {
            std::filesystem::remove_all(entry.path(), code);
        }
    }
    // The disc is put together under a name with the process id and renamed when finished. Test
    // processes running side by side so never write into the same folder, and none sees a
    // half-written disc under the final name.
    const std::filesystem::path building = root / (name + ".building." + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(building, code);
    // The order of the three matters: the files, the owner, then the mark of completeness, each
    // tried only if the one before succeeded.
    if (!WriteFiles(building, files, nullptr) ||
        !(std::ofstream(building / kKeptOwner) << owner << '\n') || !(std::ofstream(building / kKeptComplete) << "kept\n")) {
        std::filesystem::remove_all(building, code);
        return;
    }
    // Another process may have kept the same disc meanwhile: the first one stays.
    std::filesystem::rename(building, root / name, code);
    // The rename fails when a folder with files already has the name, and then this process's copy
    // is removed.
    if (code) {
        std::filesystem::remove_all(building, code);
    }
}

}  // namespace

// Tries a kept disc first, then builds, writes and keeps. The result tells whether the folder was
// written; trouble with the keeping does not change it.
bool TestDisc::Write(const std::filesystem::path& folder, const TestDiscOptions& options, std::string* error) {
    // Only tests keep discs: the disc tool writes one disc and leaves nothing beside itself.
    const bool inATest = ::testing::UnitTest::GetInstance()->current_test_suite() != nullptr;
    std::filesystem::path executable;
    // Outside a test, or when the executable cannot be identified, the owner is empty. The name is
    // then empty as well, and both steps that use kept discs are skipped.
    const std::string owner = inATest ? RunningIdentity(executable) : std::string();
    const std::filesystem::path root = executable.parent_path() / kKeptFolder;
    const std::string name = owner.empty() ? "" : KeptName(options, owner);
    if (!name.empty() && CopyKept(root / name, folder)) {
        return true;
    }
    const std::map<std::string, std::string> files = Files(options);
    // A disc that could not be written is not kept either. `error` then names the file that
    // failed.
    if (!WriteFiles(folder, files, error)) {
        return false;
    }
    if (!name.empty()) {
        std::error_code code;
        // The error code is not checked: without the folder Keep's own writes fail and it gives
        // up, while the test already has its disc.
        std::filesystem::create_directories(root, code);
        Keep(root, name, owner, files);
    }
    return true;
}

// For tests: a failed write is reported as a non-fatal failure, so the calling test carries on
// after it.
void TestDisc::Write(const DiscFolder& disc, const TestDiscOptions& options) {
    std::string error;
    if (!Write(disc.Root(), options, &error)) {
        ADD_FAILURE() << error;
    }
}

}  // namespace Testing
