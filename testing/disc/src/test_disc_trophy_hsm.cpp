/*
 * Lists, builds and labels the trophy HSM screens of the test disc. One method gives the package
 * names with their screen kind, and another takes such a name and returns the package's bytes.
 * Three names are spelled out in both methods, while the rest come from the HSM package writer, so
 * a fourth fixed name has to be added in both places. The screens' digit font and text entries are
 * made here too.
 */
#include <string>

#include "testing/font_writer.h"
#include "testing/test_disc.h"
#include "testing/trophy_hsm_package_writer.h"
#include "testing/tx_writer.h"

namespace Testing {

namespace {

// The glyphs of kDigitsGlyphs, five by seven, 'X' drawn.
constexpr const char* kDigitRows[11][7] = {
    {".XXX.", "X...X", "X..XX", "X.X.X", "XX..X", "X...X", ".XXX."},  // 0
    {"..X..", ".XX..", "..X..", "..X..", "..X..", "..X..", ".XXX."},  // 1
    {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"},  // 2
    {"XXXX.", "....X", "....X", ".XXX.", "....X", "....X", "XXXX."},  // 3
    {"...X.", "..XX.", ".X.X.", "X..X.", "XXXXX", "...X.", "...X."},  // 4
    {"XXXXX", "X....", "XXXX.", "....X", "....X", "X...X", ".XXX."},  // 5
    {".XXX.", "X....", "X....", "XXXX.", "X...X", "X...X", ".XXX."},  // 6
    {"XXXXX", "....X", "...X.", "..X..", ".X...", ".X...", ".X..."},  // 7
    {".XXX.", "X...X", "X...X", ".XXX.", "X...X", "X...X", ".XXX."},  // 8
    {".XXX.", "X...X", "X...X", ".XXXX", "....X", "....X", ".XXX."},  // 9
    {"....X", "....X", "...X.", "..X..", ".X...", "X....", "X...."},  // /
};
constexpr std::uint16_t kDigitsImageWidth = 128;

}  // namespace

std::vector<std::uint8_t> TestDisc::DigitsFont() { return FiveBySevenFont(kDigitsGlyphs, kDigitRows, kDigitsImageWidth); }

std::vector<TestDiscPackage> TestDisc::TrophyHsmPackages() {
    std::vector<TestDiscPackage> packages;
    for (const char* name : {"TrophyRoomButtonOverlay", "StatsTicker", "BackCard_Trophy"}) {
        packages.push_back({name, TestDiscScreen::TrophyHsm});
    }
    // Only the file names are used here, so the packages are asked for without the digit font.
    for (const ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages()) {
        // Drops the four characters of ".fng", so "A.fng" is listed as "A"; the lookup by name
        // puts the same ending back.
        packages.push_back({file.name.substr(0, file.name.size() - 4), TestDiscScreen::TrophyHsm});
    }
    return packages;
}

std::vector<std::uint8_t> TestDisc::TrophyHsmPackage(const std::string& name) {
    if (name == "TrophyRoomButtonOverlay") {
        return TrophyHsmPackageWriter::TrophyRoomButtonOverlay(name);
    }
    if (name == "StatsTicker") {
        return TrophyHsmPackageWriter::StatsTicker(name, kHeaderFont);
    }
    if (name == "BackCard_Trophy") {
        return TrophyHsmPackageWriter::TrophyBackCard(name);
    }
    // The list is built afresh on each call, so the matching file's bytes can be moved out instead
    // of copied.
    for (ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages(kDigitsFont)) {
        if (file.name == name + ".fng") {
            return std::move(file.bytes);
        }
    }
    // An unknown name gives empty bytes and no error.
    return {};
}

void TestDisc::AddTrophyHsmTexts(TxWriter& table) {
    // The %1 and %2 marks go into the table as written; nothing is filled in here.
    table.Add("VeriVuzadAvuziGameIntroRound", u"Round %1 of %2")
        .Add("VeriVuzadAvuziGameIntroScoreToBeat", u"Beat %1")
        .Add("VeriVuzadAvuziBankRound", u"Bank %1/%2")
        .Add("VeriVuzadAvuziScoresMultiplier", u"x%1")
        .Add("VeriVuzadAvuziScoresMultiplierNone", u"none");
}

}  // namespace Testing
