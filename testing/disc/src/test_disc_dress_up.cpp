#include <string>
#include <vector>

#include "testing/krp_wardrobe_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;
// Response commands of the UI engine.
constexpr std::uint32_t kSendMessage = 1;
constexpr std::uint32_t kMessageToGame = 2;
// What the UI engine tells a button that becomes the current one.
constexpr std::uint32_t kButtonHighlight = 0xABC08912;

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

constexpr std::uint16_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>(0x8000u | (r << 10) | (g << 5) | b);
}

// A kDressUpTexels-square picture from rows of characters: 'X' the tile's colour, 'o' its dark outline,
// 'W' white, 'Y' yellow, anything else clear.
std::vector<std::uint8_t> PixelArt(const std::vector<std::string>& rows, std::uint16_t tile) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < TestDisc::kDressUpTexels; ++y) {
        for (std::uint32_t x = 0; x < TestDisc::kDressUpTexels; ++x) {
            std::uint16_t texel = 0x0000;
            switch (rows[y][x]) {
                case 'X': texel = tile; break;
                case 'o': texel = Opaque(2, 2, 6); break;
                case 'W': texel = Opaque(31, 31, 31); break;
                case 'Y': texel = Opaque(31, 26, 4); break;
                default: break;
            }
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, TestDisc::kDressUpTexels, TestDisc::kDressUpTexels, 0, false, {level});
    return writer.Build();
}

// The letters the pictures carry, five by seven.
struct Letter {
    char letter;
    const char* rows[7];
};
constexpr Letter kLetters[] = {
    {'B', {"XXXX.", "X...X", "X...X", "XXXX.", "X...X", "X...X", "XXXX."}},
    {'D', {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."}},
    {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
    {'H', {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
    {'M', {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"}},
    {'N', {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"}},
    {'P', {"XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {'>', {"X....", ".X...", "..X..", "...X.", "..X..", ".X...", "X...."}},
};

// A tile in the colour, outlined, with the letter in white at texels 5 to 9 across and 4 to 10 down.
std::vector<std::uint8_t> LetterTile(char letter, std::uint16_t tile) {
    std::vector<std::string> rows(TestDisc::kDressUpTexels, std::string(TestDisc::kDressUpTexels, '.'));
    const Letter* glyph = &kLetters[0];
    for (const Letter& l : kLetters) {
        glyph = l.letter == letter ? &l : glyph;
    }
    for (std::uint32_t y = 0; y < TestDisc::kDressUpTexels; ++y) {
        for (std::uint32_t x = 0; x < TestDisc::kDressUpTexels; ++x) {
            const bool edge = x == 0 || y == 0 || x == TestDisc::kDressUpTexels - 1 || y == TestDisc::kDressUpTexels - 1;
            const bool ink = x >= 5 && x < 10 && y >= 4 && y < 11 && glyph->rows[y - 4][x - 5] == 'X';
            rows[y][x] = edge ? 'o' : ink ? 'W' : 'X';
        }
    }
    return PixelArt(rows, tile);
}

// The middle slot's frame: a yellow border two texels wide, clear inside.
std::vector<std::uint8_t> Frame() {
    std::vector<std::string> rows(TestDisc::kDressUpTexels, std::string(TestDisc::kDressUpTexels, '.'));
    for (std::uint32_t y = 0; y < TestDisc::kDressUpTexels; ++y) {
        for (std::uint32_t x = 0; x < TestDisc::kDressUpTexels; ++x) {
            const bool edge = x < 2 || y < 2 || x >= TestDisc::kDressUpTexels - 2 || y >= TestDisc::kDressUpTexels - 2;
            rows[y][x] = edge ? 'Y' : '.';
        }
    }
    return PixelArt(rows, 0);
}

struct PartLabel {
    const char* picture;  // the part type's name, as the screen names its picture "FE_<name>.tga"
    char letter;
    const char16_t* label;
};
constexpr PartLabel kParts[] = {
    {"Mouth", 'M', u"Mouth"},     {"Nose", 'N', u"Nose"},         {"Hat", 'H', u"Hat"},
    {"Brow", 'B', u"Brow"},       {"Eyes", 'E', u"Eyes"},         {"LEar", 'L', u"Left ear"},
    {"REar", 'R', u"Right ear"},  {"Body", 'B', u"Body"},         {"LArm", 'L', u"Left arm"},
    {"RArm", 'R', u"Right arm"},  {"LFoot", 'L', u"Left foot"},   {"RFoot", 'R', u"Right foot"},
};

// The themes the carousel shows: the picture's letter and its colour.
struct ThemeLook {
    const char* name;
    char letter;
    std::uint16_t colour;
};
constexpr ThemeLook kThemeLooks[] = {{"Default", 'D', Opaque(4, 12, 28)}, {"Pirate", 'P', Opaque(26, 4, 4)}};

std::uint16_t ThemeColour(const std::string& theme) {
    for (const ThemeLook& look : kThemeLooks) {
        if (theme == look.name) {
            return look.colour;
        }
    }
    return Opaque(12, 12, 12);
}

TextObjectSpec FixedLabel(const char16_t* text, float x, float y, float size, std::uint32_t colour, std::uint32_t format) {
    TextObjectSpec spec;
    spec.text = text;
    spec.font = TestDisc::kHeaderFont;
    spec.x = x;
    spec.y = y;
    spec.sizeX = spec.sizeY = size;
    spec.colour = spec.gradient = colour;
    spec.format = format | W::kFixedText;
    return spec;
}

// A fixed text over its dark shadow a font pixel down and right.
void ShadowedLabel(W& w, const std::string& name, const TextObjectSpec& spec) {
    TextObjectSpec shadow = spec;
    shadow.x += 1.5f * spec.sizeX;
    shadow.y += 1.5f * spec.sizeY;
    shadow.colour = shadow.gradient = TestDisc::kShadowColour;
    w.Text(name + "SHADOW", shadow);
    w.Text(name, spec);
}

// The title across the top, as the menus' titles.
void Title(W& w, const char16_t* text) {
    ShadowedLabel(w, "DRESSUPTITLE", FixedLabel(text, 0, TestDisc::kTitleTextY, 3.0f, TestDisc::kTitleTextColour, W::kTextCentre));
}

// A picture the game fills, over its dark shadow.
void ShadowedPicture(W& w, std::uint32_t image, std::uint32_t shadow, float side) {
    w.Picture(image, {}, 0, 0, side, side, 0xFFFFFFFFu);
    w.Picture(shadow, {}, 4, 4, side, side, TestDisc::kShadowColour);
}

void Icon(W& w) {
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
}

// The main menu: the title, and along the bottom the prompts: the customise prompt (its label empty, so
// the package says what A does beside it), turning, and back.
std::vector<std::uint8_t> MainMenu() {
    W w("KRPMainMenu");
    Title(w, u"Dress up Krumple");
    w.Instance(W::HashUpper("CustomisePrompt"), "SmallPrompt.fng", 0, -2 * TestDisc::kPromptX, 0);
    ShadowedLabel(w, "CUSTOMISELABEL", FixedLabel(u"Change parts", -TestDisc::kPromptX, TestDisc::kPromptY, 2.0f,
                                                  TestDisc::kPromptTextColour, W::kTextCentre));
    ShadowedLabel(w, "TURNLABEL", FixedLabel(u"Turn", 0, TestDisc::kPromptY, 2.0f, TestDisc::kPromptTextColour, W::kTextCentre));
    w.Instance(W::HashUpper("BackPrompt"), "SmallPrompt.fng");
    w.RemoteButton(W::Hash("PAD_ACCEPT"), W::Hash("CONTINUE"));
    w.RemoteButton(W::Hash("PAD_BACK"), W::Hash("BACK"));
    w.RemoteButton(W::Hash("PAD_LEFT"), 0x928CB8B9);
    w.RemoteButton(W::Hash("PAD_RIGHT"), 0xE492976C);
    w.RemoteButton(W::Hash("PAD_UP"), 0xBA524943);
    w.RemoteButton(W::Hash("PAD_DOWN"), 0x87FE710E);
    w.InputOn();
    TestDisc::AddPanel(w, 0, TestDisc::kDressUpTitlePanelY, 480, TestDisc::kDressUpTitlePanelHeight);
    TestDisc::AddPanel(w, 0, TestDisc::kPromptY + 10, 960, 50);
    return w.Build();
}

// The customise screen: the twelve part buttons, then change-all and undo, in one column down the left
// (so the remote's up and down step through them and its left and right stay the carousel's), each
// button's label right of it; the carousel of themes along the bottom, the mascot between.
constexpr std::uint32_t kPartButtons[12] = {0xE4095289, 0xE409528A, 0xE409528B, 0xE409528C, 0xE409528D, 0xE409528E,
                                            0xE409528F, 0xE4095290, 0xE4095291, 0x6533A3D9, 0x6533A3DA, 0x6533A3DB};
constexpr std::uint32_t kPartChosen[12] = {0x33C6C20D, 0x33C6C20E, 0x33C6C20F, 0x33C6C210, 0x33C6C211, 0x33C6C212,
                                           0x33C6C213, 0x33C6C214, 0x33C6C215, 0xAC9F03DD, 0xAC9F03DE, 0xAC9F03DF};
constexpr std::uint32_t kFirstButtonGuid = 200;
constexpr std::uint32_t kHat = 2;

float RowY(std::uint32_t row) { return TestDisc::kDressUpRowY + TestDisc::kDressUpRowStep * static_cast<float>(row); }

// The message that moves the current button's frame to the row.
std::uint32_t FrameToRow(std::uint32_t row) { return W::HashUpper("FRAMETOROW" + std::to_string(row)); }

std::vector<std::uint8_t> Customise() {
    W w("KRPCustomise3");
    Title(w, u"Choose a part");
    for (std::uint32_t row = 0; row < 14; ++row) {
        const char16_t* label = row < 12 ? kParts[row].label : row == 12 ? u"Change all" : u"Undo";
        ShadowedLabel(w, "PARTLABEL" + std::to_string(row),
                      FixedLabel(label, TestDisc::kDressUpLabelX, RowY(row) + TestDisc::kItemLabelY, 2.0f,
                                 row < 12 ? 0xFFFFFFFFu : TestDisc::kValueTextColour, 0));
    }
    // The current button's frame, moved to a button's row when it becomes the current one.
    const float side = TestDisc::kDressUpPictureSize + 16.0f;
    const std::uint32_t frame = w.Picture(W::HashUpper("CURRENTPART"), std::string(TestDisc::kCarouselFrame) + ".tga",
                                          TestDisc::kDressUpColumnX, RowY(kHat), side, side, 0xFFFFFFFFu);
    for (std::uint32_t row = 0; row < 14; ++row) {
        FngScript move{FrameToRow(row), {}, 1, 0, 0, {}, {}};
        FngTrack position{4, 12, 0, 0, 1, {}};
        const std::vector<std::uint32_t> at = {F(TestDisc::kDressUpColumnX), F(RowY(row)), F(0)};
        position.keys = {{0xFFFFFFFFu, at}, {0, at}, {1, at}};
        position.offset = 7;  // the position's words
        move.tracks = {position};
        w.RunsOn(frame, FrameToRow(row), move);
    }
    w.Instance(W::HashUpper("MENU"), "KRPScrollingMenu.fng", 0, 0, TestDisc::kCarouselY);
    w.RemoteButton(W::Hash("PAD_BACK"), W::Hash("BACK"));
    // Hiding and showing the buttons end at once here.
    w.Reply(0xBBD90008, 0x22CB9FBA).Reply(0x10C40B8F, 0x47A6145D).Reply(0xEB2F1B47, 0xEB2F1B47);
    w.AnswerLayout(KrpWardrobe::kButtonsMarker, {0xBBD90008, 0x10C40B8F});
    w.InputOn(kFirstButtonGuid + kHat);
    TestDisc::AddPanel(w, 0, TestDisc::kDressUpTitlePanelY, 400, TestDisc::kDressUpTitlePanelHeight);
    TestDisc::AddPanel(w, TestDisc::kDressUpPanelX, TestDisc::kDressUpPanelY, TestDisc::kDressUpPanelWidth, TestDisc::kDressUpPanelHeight);
    TestDisc::AddPanel(w, 0, TestDisc::kCarouselY, 520, 100);

    // The buttons, placed down the column; their packages' resources follow the writer's own.
    FngWriter& fng = w.Fng();
    const std::uint32_t item = fng.ResourceCount();
    fng.Resource(FngResource{"KRPBodyItemButton.fng", item + 1, W::kPackageResource, 0, 0, 0});
    fng.Resource(FngResource{"KRPButton.fng", item + 2, W::kPackageResource, 0, 0, 0});
    fng.Buttons(14);
    for (std::uint32_t row = 0; row < 14; ++row) {
        const float y = RowY(row);
        const std::uint32_t name = row < 12 ? kPartButtons[row] : row == 12 ? 0x0A610DB4u : 0x72EB5051u;
        const std::uint32_t reply = row < 12 ? kPartChosen[row] : row == 12 ? 0x8422B10Eu : 0xFDF5474Bu;
        FngObject button{W::kInstance, kFirstButtonGuid + row, name, W::kButton, row < 12 ? item : item + 1, 0,
                         {255, 255, 255, 255, F(0), F(0), F(0), F(TestDisc::kDressUpColumnX), F(y), F(0), F(0), F(0), F(0),
                          F(1), F(1), F(1), F(1)},
                         {}, {}, {}};
        button.responses.push_back({W::Hash("BUTTON_PRESSED"), {{kMessageToGame, reply, "", 0}}});
        button.responses.push_back({kButtonHighlight, {{kSendMessage, FrameToRow(row), "", frame}}});
        fng.Object(std::move(button));
    }
    return w.Build();
}

std::vector<std::uint8_t> BodyItemButton() {
    W w("KRPBodyItemButton");
    ShadowedPicture(w, 0x88C3413F, 0x76564914, TestDisc::kDressUpPictureSize);
    w.String("AssetName");
    w.String("AssetTypeName");
    Icon(w);
    w.AnswerLayout(KrpWardrobe::kLockMarker, {0x6A096871, 0x28A165B4});
    w.AnswerLayout(KrpWardrobe::kGhostMarker, {0x02D87984, 0x5DF45A67});
    w.AnswerLayout(KrpWardrobe::kAttachMarker, {0x7C461A73, 0x3ADE17B6});
    w.AnswerLayout(KrpWardrobe::kExcludeMarker, {0xA55E0BA9, 0x36F5B14C});
    return w.Build();
}

std::vector<std::uint8_t> ActionButton() {
    W w("KRPButton");
    // The screen empties the image it finds; the button's own picture is another.
    w.Picture(0x7DE36991, {}, 0, 0, 0, 0, 0xFFFFFFFFu);
    w.Picture(W::HashUpper("ACTIONPICTURE"), std::string(TestDisc::kActionPicture) + ".tga", 0, 0,
              TestDisc::kDressUpPictureSize, TestDisc::kDressUpPictureSize, 0xFFFFFFFFu);
    w.String("PromptText");
    w.String(0xBA1A79EC);
    Icon(w);
    w.AnswerLayout(KrpWardrobe::kGhostingMarker, {0xB4F6D473, 0xCE01BB36});
    return w.Build();
}

// The carousel: its five slots side by side, the middle one (the current theme) framed.
std::vector<std::uint8_t> ScrollingMenu() {
    W w("KRPScrollingMenu");
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        w.Instance(0xF2FF0954 + slot, "KRPThemeSelector.fng", 0, TestDisc::kCarouselStep * (static_cast<float>(slot) - 2.0f), 0);
    }
    const float frame = TestDisc::kDressUpPictureSize * 2.0f + 16.0f;
    w.Picture(W::HashUpper("CURRENTFRAME"), std::string(TestDisc::kCarouselFrame) + ".tga", 0, 0, frame, frame, 0xFFFFFFFFu);
    w.RemoteButton(W::Hash("PAD_RIGHT"), 0x81AE704E);
    w.RemoteButton(W::Hash("PAD_LEFT"), 0xC7C04247);
    w.InputOn();
    return w.Build();
}

std::vector<std::uint8_t> ThemeSelector() {
    W w("KRPThemeSelector");
    ShadowedPicture(w, 0x7DE36991, 0x7DE36992, TestDisc::kDressUpPictureSize * 2.0f);
    w.String("ThemeName");
    Icon(w);
    return w.Build();
}

}  // namespace

std::vector<std::uint8_t> TestDisc::DressUpPackage(const std::string& name) {
    if (name == "KRPMainMenu") return MainMenu();
    if (name == "KRPCustomise3") return Customise();
    if (name == "KRPBodyItemButton") return BodyItemButton();
    if (name == "KRPButton") return ActionButton();
    if (name == "KRPScrollingMenu") return ScrollingMenu();
    if (name == "KRPThemeSelector") return ThemeSelector();
    return {};
}

std::vector<std::uint8_t> TestDisc::DressUpPartPicture(const std::string& theme, std::uint32_t type) {
    return type < 12 ? LetterTile(kParts[type].letter, ThemeColour(theme)) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> TestDisc::DressUpThemePicture(const std::string& theme) {
    for (const ThemeLook& look : kThemeLooks) {
        if (theme == look.name) {
            return LetterTile(look.letter, look.colour);
        }
    }
    return {};
}

std::vector<TestDiscAsset> TestDisc::DressUpPictures(const std::string& stream) {
    std::vector<TestDiscAsset> pictures;
    if (stream == KrpWardrobe::kScreensStream) {
        for (const ThemeLook& look : kThemeLooks) {
            pictures.push_back({std::string("Theme_M_") + look.name + ".tga", "TGA", DressUpThemePicture(look.name)});
        }
        pictures.push_back({std::string(kCarouselFrame) + ".tga", "TGA", Frame()});
        pictures.push_back({std::string(kActionPicture) + ".tga", "TGA", LetterTile('>', Opaque(4, 20, 20))});
        return pictures;
    }
    // A male theme's picture stream, "DPR/KrpParts/M_<theme>/Images": the part buttons' pictures.
    const std::string prefix = "DPR/KrpParts/M_";
    const std::string suffix = "/Images";
    if (stream.rfind(prefix, 0) != 0 || stream.size() <= prefix.size() + suffix.size() ||
        stream.compare(stream.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return pictures;
    }
    const std::string theme = stream.substr(prefix.size(), stream.size() - prefix.size() - suffix.size());
    for (std::uint32_t type = 0; type < 12; ++type) {
        pictures.push_back({std::string("FE_") + kParts[type].picture + ".tga", "TGA", DressUpPartPicture(theme, type)});
    }
    return pictures;
}

}  // namespace Testing
