#include <string>

#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

std::uint16_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>(0x8000u | (r << 10) | (g << 5) | b);
}

std::uint32_t Hash(const char* name) { return ScreenPackageWriter::Hash(name); }

// The icon image of a title-menu button: a square of kControllerIconLayoutSize layout units on the
// button's centre, showing no image until the screen chooses one.
FngObject ControllerIcon(std::uint32_t guid) {
    const float side = TestDisc::kControllerIconLayoutSize;
    FngObject icon{ScreenPackageWriter::kImage, guid, TestDisc::kControllerIconObject, 0, 0xFFFF, 0, {}, {}, {}, {}};
    icon.data = {255, 255, 255, 255,         // colour
                 F(0), F(0), F(0),           // pivot
                 F(0), F(0), F(0),           // position
                 F(0), F(0), F(0), F(1),     // rotation
                 F(side), F(side), F(1),     // size
                 F(0), F(0), F(1), F(1)};    // texture corners
    return icon;
}

}  // namespace

// Picture n shows n white bars on dark blue, so the four counts are told apart by eye and by pixel.
std::vector<std::uint8_t> TestDisc::ControllerCountPicture(std::uint32_t count) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < kControllerIconTexels; ++y) {
        for (std::uint32_t x = 0; x < kControllerIconTexels; ++x) {
            const std::uint32_t bar = x / 4;
            const bool lit = y >= 2 && y < 14 && x % 4 >= 1 && x % 4 <= 2 && bar < count;
            const std::uint16_t texel = lit ? Opaque(31, 31, 31) : Opaque(2, 4, 12);
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, kControllerIconTexels, kControllerIconTexels, 0, false, {level});
    return writer.Build();
}

std::vector<TestDiscAsset> TestDisc::TitleScreenImages(const std::string& stream) {
    if (stream != "Global") {
        return {};
    }
    std::vector<TestDiscAsset> pictures;
    for (std::uint32_t count = 1; count <= 4; ++count) {
        pictures.push_back({"ControllerCount" + std::to_string(count) + ".tga", "TGA", ControllerCountPicture(count)});
    }
    return pictures;
}

std::vector<std::uint8_t> TestDisc::TitleScreenPackage(const std::string& name) {
    if (name == "PressStartTemplate" || name == "PressStartTemplate_no_TM") {
        // The button the screen writes its prompt into; A carries on.
        ScreenPackageWriter w(name);
        w.Instance(0xBF37830Fu, std::string(kPressStartButton) + ".fng");
        w.InputOn().RemoteButton(Hash("PAD_ACCEPT"), Hash("CONTINUE"));
        return w.Build();
    }
    if (name == kPressStartButton) {
        // A menu button whose text draws in the boot-up stream's font; its shadow is not drawn.
        ScreenPackageWriter w(name);
        TextObjectSpec text;
        text.text = u"?";
        text.font = kHeaderFont;
        text.y = kPressStartTextY;
        text.sizeX = text.sizeY = kNoticeTextSize;
        text.colour = text.gradient = kPressStartTextColour;
        text.format = ScreenPackageWriter::kTextCentre;
        w.Text(0x16E6BB99u, text);
        w.String(0xBE2D2B3Fu);
        return w.Build();
    }
    if (name.rfind(kTitleMenuButton, 0) == 0) {
        // A menu button with the controller-count icon and the label of its row (none on the shared
        // button), fixed in the package, left of the icon; the shadow draws nothing.
        ScreenPackageWriter w(name);
        const std::string row = name.substr(std::string(kTitleMenuButton).size());
        const char16_t* label = row == "1" ? kTitleMenuLabels[0] : row == "2" ? kTitleMenuLabels[1] : row == "4" ? kTitleMenuLabels[2] : u"";
        TextObjectSpec text;
        text.text = label;
        text.font = kHeaderFont;
        text.x = kTitleMenuLabelX;
        text.y = kItemLabelY;
        text.sizeX = text.sizeY = 2.0f;
        text.format = ScreenPackageWriter::kTextRight | ScreenPackageWriter::kFixedText;
        w.Text(0x16E6BB99u, text);
        w.String(0xBE2D2B3Fu);
        w.Fng().Object(ControllerIcon(100));
        return w.Build();
    }
    if (name == "Copy_of_MenuTemplate_wii" || name == "Copy_of_MenuTemplate_wii_no_TM") {
        // The generic menu template, its first, second and fourth buttons on the buttons of their labels.
        ScreenPackageWriter w(name);
        w.Instance(0x9230E788, "Cloud_Header.fng");
        w.Instance(ScreenPackageWriter::HashUpper("BackCard"), {});
        w.Instance(ScreenPackageWriter::HashUpper("Header"), {});
        for (std::uint32_t i = 0; i < 7; ++i) {
            const bool labelled = i == 0 || i == 1 || i == 3;
            const std::string button = std::string(kTitleMenuButton) + (labelled ? std::to_string(i + 1) : "") + ".fng";
            w.Button(ScreenPackageWriter::HashUpper("MENUBUTTONMED" + std::to_string(i + 1)), i, button,
                     ScreenPackageWriter::kFirstMenuItem + i);
        }
        std::vector<std::uint32_t> layouts = ScreenPackageWriter::ItemCountMessages();
        layouts.insert(layouts.end(), {ScreenPackageWriter::kTwoButtonLayout, ScreenPackageWriter::kOneButtonLayout});
        w.AnswerLayout(ScreenPackageWriter::kLayoutMarker, layouts)
            .AnswerLayout(ScreenPackageWriter::kTitleMarker, {ScreenPackageWriter::kHideTitle})
            .AcceptAndBack();
        w.InputOn(ScreenPackageWriter::kFirstMenuItem);
        return w.Build();
    }
    if (name == "Reward") {
        // A page cycle as the screen expects it: A says "ACCEPT"; told to show the next page
        // (0x5C0E9692) the package asks for its data (0xCA2AAA3C); told "CONTINUE" on the last page, it
        // has gone and says "CONTINUE".
        ScreenPackageWriter w(name);
        w.Instance(Hash("TITLE"), "Cloud_Header.fng");
        w.Instance(Hash("PROMPT"), "SmallPrompt.fng");
        w.Instance(TestDisc::kRewardModelInstance, std::string(TestDisc::kRewardModelPackage) + ".fng", 0, TestDisc::kRewardModelX,
                   TestDisc::kRewardModelY);
        w.InputOn().RemoteButton(Hash("PAD_ACCEPT"), Hash("ACCEPT"));
        w.Reply(0x5C0E9692u, 0xCA2AAA3Cu).Reply(Hash("CONTINUE"), Hash("CONTINUE"));
        return w.Build();
    }
    if (name == TestDisc::kRewardModelPackage) {
        // The trophy's model, which the screen gives the object.
        ScreenPackageWriter w(name);
        w.Model(Hash("MODEL"), 0.0f, 0.0f, TestDisc::kRewardModelScale);
        return w.Build();
    }
    return {};
}

}  // namespace Testing
