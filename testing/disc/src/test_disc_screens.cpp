#include <string>

#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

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

}  // namespace

std::vector<std::uint8_t> TestDisc::CursorPicture() {
    std::vector<std::uint8_t> level;
    for (const char* row : kArrowRows) {
        for (std::uint32_t x = 0; x < kCursorTexels; ++x) {
            const std::uint16_t texel = Texel(row[x]);
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, kCursorTexels, kCursorTexels, 0, false, {level});
    return writer.Build();
}

std::vector<TestDiscAsset> TestDisc::ScreenImages(const std::string& stream) {
    if (stream != "Global") {
        return {};
    }
    return {{std::string(kCursorPicture) + ".tga", "TGA", CursorPicture()}};
}

std::vector<TestDiscPackage> TestDisc::ScreenPackages(const std::string& stream) {
    if (stream != "Global") {
        return {};
    }
    return {{"Wii_pointers", TestDiscScreen::Screen}, {"Cursor", TestDiscScreen::Screen}};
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
    return {};
}

}  // namespace Testing
