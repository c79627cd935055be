/*
 * Draws a five by seven font from a table of text rows, picks the font that goes into a stream,
 * and puts the notice text on its screen package. The same table feeds both the font builder and
 * the single-glyph lookup, so the lookup returns the very rows the font was built from. Table and
 * character string are matched by position alone and must stay in step. The font's name ties the
 * rest together: the stream carries the font file under it, and the screen package lists it as a
 * resource that the text object points at.
 */
#include <string>

#include "testing/font_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The glyphs of kHeaderGlyphs (printable ASCII after the space), five by seven, 'X' drawn.
constexpr const char* kGlyphRows[94][7] = {
    {"..X..", "..X..", "..X..", "..X..", "..X..", ".....", "..X.."},  // !
    {".X.X.", ".X.X.", ".X.X.", ".....", ".....", ".....", "....."},  // "
    {".X.X.", ".X.X.", "XXXXX", ".X.X.", "XXXXX", ".X.X.", ".X.X."},  // #
    {"..X..", ".XXXX", "X.X..", ".XXX.", "..X.X", "XXXX.", "..X.."},  // $
    {"XX...", "XX..X", "...X.", "..X..", ".X...", "X..XX", "...XX"},  // %
    {".XX..", "X..X.", "X.X..", ".X...", "X.X.X", "X..X.", ".XX.X"},  // &
    {"..X..", "..X..", ".X...", ".....", ".....", ".....", "....."},  // '
    {"...X.", "..X..", ".X...", ".X...", ".X...", "..X..", "...X."},  // (
    {".X...", "..X..", "...X.", "...X.", "...X.", "..X..", ".X..."},  // )
    {".....", "..X..", "X.X.X", ".XXX.", "X.X.X", "..X..", "....."},  // *
    {".....", "..X..", "..X..", "XXXXX", "..X..", "..X..", "....."},  // +
    {".....", ".....", ".....", ".....", ".XX..", "..X..", ".X..."},  // ,
    {".....", ".....", ".....", "XXXXX", ".....", ".....", "....."},  // -
    {".....", ".....", ".....", ".....", ".....", ".XX..", ".XX.."},  // .
    {".....", "....X", "...X.", "..X..", ".X...", "X....", "....."},  // /
    {".XXX.", "X...X", "X..XX", "X.X.X", "XX..X", "X...X", ".XXX."},  // 0
    {"..X..", ".XX..", "..X..", "..X..", "..X..", "..X..", ".XXX."},  // 1
    {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"},  // 2
    {"XXXXX", "...X.", "..X..", "...X.", "....X", "X...X", ".XXX."},  // 3
    {"...X.", "..XX.", ".X.X.", "X..X.", "XXXXX", "...X.", "...X."},  // 4
    {"XXXXX", "X....", "XXXX.", "....X", "....X", "X...X", ".XXX."},  // 5
    {"..XX.", ".X...", "X....", "XXXX.", "X...X", "X...X", ".XXX."},  // 6
    {"XXXXX", "....X", "...X.", "..X..", ".X...", ".X...", ".X..."},  // 7
    {".XXX.", "X...X", "X...X", ".XXX.", "X...X", "X...X", ".XXX."},  // 8
    {".XXX.", "X...X", "X...X", ".XXXX", "....X", "...X.", ".XX.."},  // 9
    {".....", ".XX..", ".XX..", ".....", ".XX..", ".XX..", "....."},  // :
    {".....", ".XX..", ".XX..", ".....", ".XX..", "..X..", ".X..."},  // ;
    {"...X.", "..X..", ".X...", "X....", ".X...", "..X..", "...X."},  // <
    {".....", ".....", "XXXXX", ".....", "XXXXX", ".....", "....."},  // =
    {".X...", "..X..", "...X.", "....X", "...X.", "..X..", ".X..."},  // >
    {".XXX.", "X...X", "....X", "...X.", "..X..", ".....", "..X.."},  // ?
    {".XXX.", "X...X", "....X", ".XX.X", "X.X.X", "X.X.X", ".XXX."},  // @
    {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // A
    {"XXXX.", "X...X", "X...X", "XXXX.", "X...X", "X...X", "XXXX."},  // B
    {".XXX.", "X...X", "X....", "X....", "X....", "X...X", ".XXX."},  // C
    {"XXX..", "X..X.", "X...X", "X...X", "X...X", "X..X.", "XXX.."},  // D
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},  // E
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "X...."},  // F
    {".XXX.", "X...X", "X....", "X.XXX", "X...X", "X...X", ".XXXX"},  // G
    {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // H
    {".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."},  // I
    {"..XXX", "...X.", "...X.", "...X.", "...X.", "X..X.", ".XX.."},  // J
    {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},  // K
    {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"},  // L
    {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"},  // M
    {"X...X", "X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X"},  // N
    {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // O
    {"XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."},  // P
    {".XXX.", "X...X", "X...X", "X...X", "X.X.X", "X..X.", ".XX.X"},  // Q
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},  // R
    {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."},  // S
    {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."},  // T
    {"X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // U
    {"X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."},  // V
    {"X...X", "X...X", "X...X", "X.X.X", "X.X.X", "X.X.X", ".X.X."},  // W
    {"X...X", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "X...X"},  // X
    {"X...X", "X...X", ".X.X.", "..X..", "..X..", "..X..", "..X.."},  // Y
    {"XXXXX", "....X", "...X.", "..X..", ".X...", "X....", "XXXXX"},  // Z
    {".XXX.", ".X...", ".X...", ".X...", ".X...", ".X...", ".XXX."},  // [
    {".....", "X....", ".X...", "..X..", "...X.", "....X", "....."},  // backslash
    {".XXX.", "...X.", "...X.", "...X.", "...X.", "...X.", ".XXX."},  // ]
    {"..X..", ".X.X.", "X...X", ".....", ".....", ".....", "....."},  // ^
    {".....", ".....", ".....", ".....", ".....", ".....", "XXXXX"},  // _
    {".X...", "..X..", "...X.", ".....", ".....", ".....", "....."},  // `
    {".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"},  // a
    {"X....", "X....", "X.XX.", "XX..X", "X...X", "X...X", "XXXX."},  // b
    {".....", ".....", ".XXX.", "X....", "X....", "X...X", ".XXX."},  // c
    {"....X", "....X", ".XX.X", "X..XX", "X...X", "X...X", ".XXXX"},  // d
    {".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX."},  // e
    {"..XX.", ".X..X", ".X...", "XXX..", ".X...", ".X...", ".X..."},  // f
    {".....", ".XXXX", "X...X", "X...X", ".XXXX", "....X", ".XXX."},  // g
    {"X....", "X....", "X.XX.", "XX..X", "X...X", "X...X", "X...X"},  // h
    {"..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."},  // i
    {"...X.", ".....", "..XX.", "...X.", "...X.", "X..X.", ".XX.."},  // j
    {"X....", "X....", "X..X.", "X.X..", "XX...", "X.X..", "X..X."},  // k
    {".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."},  // l
    {".....", ".....", "XX.X.", "X.X.X", "X.X.X", "X...X", "X...X"},  // m
    {".....", ".....", "X.XX.", "XX..X", "X...X", "X...X", "X...X"},  // n
    {".....", ".....", ".XXX.", "X...X", "X...X", "X...X", ".XXX."},  // o
    {".....", ".....", "XXXX.", "X...X", "XXXX.", "X....", "X...."},  // p
    {".....", ".....", ".XX.X", "X..XX", ".XXXX", "....X", "....X"},  // q
    {".....", ".....", "X.XX.", "XX..X", "X....", "X....", "X...."},  // r
    {".....", ".....", ".XXX.", "X....", ".XXX.", "....X", "XXXX."},  // s
    {".X...", ".X...", "XXX..", ".X...", ".X...", ".X..X", "..XX."},  // t
    {".....", ".....", "X...X", "X...X", "X...X", "X..XX", ".XX.X"},  // u
    {".....", ".....", "X...X", "X...X", "X...X", ".X.X.", "..X.."},  // v
    {".....", ".....", "X...X", "X...X", "X.X.X", "X.X.X", ".X.X."},  // w
    {".....", ".....", "X...X", ".X.X.", "..X..", ".X.X.", "X...X"},  // x
    {".....", ".....", "X...X", "X...X", ".XXXX", "....X", ".XXX."},  // y
    {".....", ".....", "XXXXX", "...X.", "..X..", ".X...", "XXXXX"},  // z
    {"...X.", "..X..", "..X..", ".X...", "..X..", "..X..", "...X."},  // {
    {"..X..", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."},  // |
    {".X...", "..X..", "..X..", "...X.", "..X..", "..X..", ".X..."},  // }
    {".....", ".....", ".X...", "X.X.X", "...X.", ".....", "....."},  // ~
};
constexpr std::uint16_t kImageWidth = 1024;
// An identifier of its own, clear of the small numbers the package's other objects count up from.
constexpr std::uint32_t kNoticeTextGuid = 0x54455854;

}  // namespace

// The character string and the table go in as a pair: the character at place n is drawn by row n.
// 'A' comes 32 places after '!', so its drawing is row 32. Adding, dropping or moving a character
// in one without the other would shift every later glyph onto the wrong drawing.
std::vector<std::uint8_t> TestDisc::HeaderFont() { return FiveBySevenFont(kHeaderGlyphs, kGlyphRows, kImageWidth); }

// Gives the drawing of one character as seven strings of five letters, top row first. The pointer
// leads into the constant table, so it stays valid for the whole run and the caller must not free
// it. The type doesn't carry the count of seven, so the caller has to stop there by itself.
const char* const* TestDisc::HeaderGlyph(char c) {
    // The search ends at the string's terminator, not at the table's size, so the string may hold
    // at most 94 characters or the index would run past the last row. Looking for '\0' finds
    // nothing, because the loop stops before comparing it.
    for (int i = 0; kHeaderGlyphs[i] != '\0'; ++i) {
        if (kHeaderGlyphs[i] == c) {
            return kGlyphRows[i];
        }
    }
    // A character outside the string, such as the space, has no drawing, so callers must check for
    // null before reading rows.
    return nullptr;
}

// Chooses by exact, case-sensitive stream name: "DPR" gets the digits font, "Bootup" and "Global"
// the header font. The font is built anew on each call, so those two streams each get their own
// copy under the same name.
std::vector<TestDiscAsset> TestDisc::StreamFonts(const std::string& stream) {
    if (stream == "DPR") {
        return {{kDigitsFont, "TTF", DigitsFont()}};
    }
    // The global chapter carries the font too: the boot-up stream has gone by the press-start screen.
    if (stream != "Bootup" && stream != "Global") {
        // For other streams an empty list is the normal answer, not an error.
        return {};
    }
    return {{kHeaderFont, "TTF", HeaderFont()}};
}

// Adds one font resource and one text object to the "WiiPrompt" package and leaves the writer
// untouched for the rest, so it can be called for any package.
void TestDisc::AddScreenText(FngWriter& fng, const std::string& package) {
    if (package != "WiiPrompt") {
        return;
    }
    // Read the count before adding the resource: it is then the index the new entry takes. With
    // two resources already there, font is 2 and the entry's own number is 3. Taken afterwards, it
    // would be one too high and the text object would point past its font.
    const std::uint32_t font = fng.ResourceCount();
    fng.Resource(FngResource{kHeaderFont, font + 1, ScreenPackageWriter::kFontResource, 0, 0, 0});
    TextObjectSpec text;
    text.text = kNoticeText;
    // The same name as the resource above; the object gets the font both by this name and by
    // index, and the two must agree.
    text.font = kHeaderFont;
    text.y = kNoticeTextY;
    text.sizeX = text.sizeY = kNoticeTextSize;
    // Colour and gradient share one value, so the two don't differ across the text.
    text.colour = text.gradient = kNoticeTextColour;
    text.format = ScreenPackageWriter::kTextCentre;
    // The fixed identifier must stay unique within the package, which also receives the sparkle
    // effect object under its own number, 3.
    fng.Object(ScreenPackageWriter::TextObject(kNoticeTextGuid, UiHash("NoticeText"), font, text));
}

}  // namespace Testing
