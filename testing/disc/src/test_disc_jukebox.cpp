/*
 * Builds the jukebox's share of the test disc: its screen packages, its text table entries and the
 * sample for the remotes' speakers. JukeboxPackages lists package names without their extension,
 * and JukeboxPackage takes such a name back and returns the bytes, so both ask the package writer
 * with the same header font and tick picture. The track titles come from one list, which
 * AddJukeboxTexts turns into table entries.
 */
#include <cmath>
#include <string>

#include "testing/dsp_adpcm_writer.h"
#include "testing/jukebox_package_writer.h"
#include "testing/test_disc.h"
#include "testing/tx_writer.h"

namespace Testing {

namespace {

// Widens byte by byte, without decoding, so the text must be plain ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// The rows' tick is the pointer's arrow, tinted green.
std::vector<TestDiscPackage> TestDisc::JukeboxPackages() {
    std::vector<TestDiscPackage> packages;
    for (const ScreenPackageWriter::File& file : JukeboxPackageWriter::Packages(kHeaderFont, std::string(kCursorPicture) + ".tga")) {
        // Cuts the four characters of ".fng"; JukeboxPackage puts them back when it compares
        // names.
        packages.push_back({file.name.substr(0, file.name.size() - 4), TestDiscScreen::Jukebox});
    }
    return packages;
}

std::vector<std::uint8_t> TestDisc::JukeboxPackage(const std::string& name) {
    for (ScreenPackageWriter::File& file : JukeboxPackageWriter::Packages(kHeaderFont, std::string(kCursorPicture) + ".tga")) {
        if (file.name == name + ".fng") {
            return std::move(file.bytes);
        }
    }
    // An unknown name gives an empty vector, not an error.
    return {};
}

void TestDisc::AddJukeboxTexts(TxWriter& table) {
    table.Add("JukeboxTitle", u"Jukebox")
        .Add("JukeboxChoiceEdit", u"Edit playlists")
        .Add("JukeboxOptionUse", u"Use my playlist")
        .Add("JukeboxChoiceReturn", u"Back")
        .Add("JukeboxPromptBack", u"Back")
        .Add("JukeboxPromptContinue", u"Listen")
        .Add("JukeboxPreviewTitle", u"Listening")
        .Add("JukeboxPromptAddTrack", u"Add to my playlist")
        .Add("JukeboxPromptRemoveTrack", u"Remove from my playlist");
    for (const char* playlist : kJukeboxPlaylists) {
        const std::string name = playlist;
        // The key keeps the full playlist name, while the shown text is what follows the first
        // underscore. Without an underscore, find gives npos, adding 1 wraps to 0 and the whole
        // name is shown.
        table.Add("JukeBox" + name, Wide(name.substr(name.find('_') + 1)));
    }
    for (const std::string& title : JukeboxTitles()) {
        table.Add("JukeBoxMusicTrack" + title, Wide(title));
    }
}

std::vector<std::string> TestDisc::JukeboxTitles() {
    std::vector<std::string> titles;
    const struct {
        const char* stem;
        int count;
    } kLists[] = {{"Gameshow_Track", 6},        {"Room_Theme_NewYork", 5},     {"Room_Theme_LasVegas", 5},
                  {"Room_Theme_Tokyo", 5},      {"Krumple_Theme_Horror", 6},   {"Krumple_Theme_Pirates", 4},
                  {"Krumple_Theme_Police", 5},  {"Krumple_Theme_Glamvox", 5},  {"Krumple_Theme_Super", 4},
                  {"Krumple_Theme_Tokyo", 5},   {"Krumple_Theme_WildWest", 5}};
    for (const auto& list : kLists) {
        // Numbers start at 1 with no leading zero: Gameshow_Track1 to Gameshow_Track6, 55 titles
        // over all the lists.
        for (int i = 1; i <= list.count; ++i) titles.push_back(list.stem + std::to_string(i));
    }
    return titles;
}

std::vector<TestDiscAsset> TestDisc::RemoteSpeakerSamples() {
    // A quarter second of a 1 kHz tone at the remotes' 6 kHz.
    std::vector<std::int16_t> tone(1500);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // Six samples make one period, so sample 1 is 8000 * sin(60 degrees), cut to 6928, and the
        // 1500 samples hold 250 whole periods.
        tone[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * static_cast<double>(i) / 6000.0));
    }
    return {{std::string("audio\\remote\\") + kRemoteSpeakerSample, "WiiWAV", DspAdpcmWriter::File(tone, 6000)}};
}

}  // namespace Testing
