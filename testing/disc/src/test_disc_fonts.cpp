#include <string>

#include "testing/font_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The glyphs of kHeaderGlyphs, five by seven, 'X' drawn.
constexpr const char* kGlyphRows[8][7] = {
    {"X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // U
    {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."},  // S
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},  // E
    {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."},  // T
    {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // H
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},  // R
    {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // A
    {"XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."},  // P
};
constexpr std::uint16_t kImageWidth = 64;
// An identifier of its own, clear of the small numbers the package's other objects count up from.
constexpr std::uint32_t kNoticeTextGuid = 0x54455854;

}  // namespace

std::vector<std::uint8_t> TestDisc::HeaderFont() { return FiveBySevenFont(kHeaderGlyphs, kGlyphRows, kImageWidth); }

std::vector<TestDiscAsset> TestDisc::StreamFonts(const std::string& stream) {
    if (stream == "DPR") {
        return {{kDigitsFont, "TTF", DigitsFont()}};
    }
    // The global chapter carries the font too: the boot-up stream has gone by the press-start screen.
    if (stream != "Bootup" && stream != "Global") {
        return {};
    }
    return {{kHeaderFont, "TTF", HeaderFont()}};
}

void TestDisc::AddScreenText(FngWriter& fng, const std::string& package) {
    if (package != "WiiPrompt") {
        return;
    }
    const std::uint32_t font = fng.ResourceCount();
    fng.Resource(FngResource{kHeaderFont, font + 1, ScreenPackageWriter::kFontResource, 0, 0, 0});
    TextObjectSpec text;
    text.text = kNoticeText;
    text.font = kHeaderFont;
    text.y = kNoticeTextY;
    text.sizeX = text.sizeY = kNoticeTextSize;
    text.colour = text.gradient = kNoticeTextColour;
    text.format = ScreenPackageWriter::kTextCentre;
    fng.Object(ScreenPackageWriter::TextObject(kNoticeTextGuid, UiHash("NoticeText"), font, text));
}

}  // namespace Testing
