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
constexpr std::uint16_t kDigitsImageHeight = 8;

}  // namespace

std::vector<std::uint8_t> TestDisc::DigitsFont() {
    // As the header font: texel 15 opaque, 0 transparent, two texels a byte, the left one high.
    std::vector<std::uint8_t> texels(kDigitsImageWidth * kDigitsImageHeight / 2, 0);
    FontWriter writer;
    writer.LargeRecords().Texture(0x01, kDigitsImageWidth, kDigitsImageHeight).Palette(16).LineHeight(9).Ascent(0);
    FontCharSpec space;
    space.code = u' ';
    space.width = 0;
    space.height = 0;
    space.advance = space.advancex = 4;
    writer.Character(space);
    const std::string glyphs = kDigitsGlyphs;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        for (std::uint32_t y = 0; y < 7; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                if (kDigitRows[g][y][x] == 'X') {
                    const std::uint32_t at = y * kDigitsImageWidth + static_cast<std::uint32_t>(8 * g) + x;
                    texels[at / 2] |= static_cast<std::uint8_t>(at % 2 == 0 ? 0xF0 : 0x0F);
                }
            }
        }
        FontCharSpec glyph;
        glyph.code = static_cast<std::uint8_t>(glyphs[g]);
        glyph.width = 5;
        glyph.height = 7;
        glyph.u = static_cast<std::uint16_t>(8 * g);
        glyph.advance = glyph.advancex = 6;
        writer.Character(glyph);
    }
    return writer.Pixels(std::move(texels)).Build();
}

std::vector<TestDiscPackage> TestDisc::TrophyHsmPackages() {
    std::vector<TestDiscPackage> packages;
    for (const char* name : {"TrophyRoomButtonOverlay", "StatsTicker", "BackCard_Trophy"}) {
        packages.push_back({name, TestDiscScreen::TrophyHsm});
    }
    for (const ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages()) {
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
    for (ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages(kDigitsFont)) {
        if (file.name == name + ".fng") {
            return std::move(file.bytes);
        }
    }
    return {};
}

void TestDisc::AddTrophyHsmTexts(TxWriter& table) {
    table.Add("VeriVuzadAvuziGameIntroRound", u"Round %1 of %2")
        .Add("VeriVuzadAvuziGameIntroScoreToBeat", u"Beat %1")
        .Add("VeriVuzadAvuziBankRound", u"Bank %1/%2")
        .Add("VeriVuzadAvuziScoresMultiplier", u"x%1")
        .Add("VeriVuzadAvuziScoresMultiplierNone", u"none");
}

}  // namespace Testing
