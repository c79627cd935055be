#pragma once
// UI packages of the jukebox's screens, composed on ScreenPackageWriter with the objects those screens
// look for: the menu (three rows), the track list (six rows in their groups, the playlist title, two
// prompts and the two arrow instances) and the preview (two prompts and the track's name), the row
// package they share and the arrow package. The row answers "SHOWTICK" and "HIDETICK" by running the
// script of that id on its marker group kTickMarker, and the ticked and unticked marks likewise on
// kMarkMarker, so a test reads the last of each off the group. The screens echo their own game messages
// (the menu's use item, the track list's playlist steps and scrolls) so that a test can send them, and
// answer the remote: A "CONTINUE", B "BACK", the D-pad's left and right the playlist steps; the test
// press HudPackageWriter::TestContinue() is "CONTINUE" too. The title bars and prompts are
// "Cloud_Header.fng" and "SmallPrompt.fng" (not written here).
//
// Given a font, the texts draw in it (else they are bare strings that draw nothing). Layout units, x 0
// the screen's middle, y down; a row's place is a button's (x 320, y 100 + 40 r for row r), and it draws
// its text left-aligned at (kRowTextX, kRowTextY + 40 r) with its top there, kRowTextSize times the UI's
// text scale in kRowTextColour, its shadow (kShadowColour) a font pixel down and right, and its tick, a
// kTickSize square of the tick texture tinted kTickColour centred kTickGap left of the text's start and kTickDrop below its top,
// shown only after "SHOWTICK" (its colour's alpha 0 until then, and after "HIDETICK"). The track list's
// playlist title is centred at (0, kPlaylistTitleY) in kPlaylistTitleColour, its arrows kArrowSize
// squares (untextured: the test disc draws none) centred kArrowX left and right of the middle at kArrowY,
// its back prompt's instance moved
// kPromptShift left of the listen prompt's. The menu's three rows read alike.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class JukeboxPackageWriter {
public:
    using File = ScreenPackageWriter::File;

    static constexpr const char* kRowPackage = "JukeBoxTrackBox.fng";
    static constexpr const char* kArrowPackage = "JukeBoxArrow.fng";
    static constexpr const char* kTickMarker = "TICKSTATE";
    static constexpr const char* kMarkMarker = "MARKSTATE";
    // The screens' own messages.
    static constexpr std::uint32_t kMenuUse = 0x9A9BCA68;
    static constexpr std::uint32_t kPreviousPlaylist = 0xB0BA5FC5;
    static constexpr std::uint32_t kNextPlaylist = 0xC1C8A9F8;
    static constexpr std::uint32_t kScrollUp = 0x18273525;
    static constexpr std::uint32_t kScrollDown = 0x16C66FB8;

    static constexpr const char* kLeftArrowPackage = "JukeBoxArrowLeft.fng";
    static constexpr float kRowTextX = -240.0f;
    static constexpr float kRowTextY = -160.0f;
    static constexpr float kRowTextSize = 2.0f;
    static constexpr std::uint32_t kRowTextColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;
    static constexpr float kTickSize = 18.0f;
    static constexpr float kTickGap = 30.0f;
    static constexpr float kTickDrop = 10.5f;
    static constexpr std::uint32_t kTickColour = 0xFF20C020u;
    static constexpr float kPlaylistTitleY = -230.0f;
    static constexpr std::uint32_t kPlaylistTitleColour = 0xFF40E0FFu;
    static constexpr float kArrowX = 300.0f;
    static constexpr float kArrowY = -220.0f;
    static constexpr float kArrowSize = 24.0f;
    static constexpr float kPromptShift = 600.0f;

    // The tick is a picture of `tickTexture` (none: it draws nothing) tinted kTickColour.
    static std::vector<std::uint8_t> Row(const std::string& name, const std::string& font = {}, const std::string& tickTexture = {});
    // An arrow picture, shown by the track list's arrow instances (the right one, and the left one's
    // package kLeftArrowPackage): each centred where its side's arrow belongs.
    static std::vector<std::uint8_t> Arrow(const std::string& name, bool left = false);
    static std::vector<std::uint8_t> Menu(const std::string& name);
    static std::vector<std::uint8_t> TrackList(const std::string& name, const std::string& font = {});
    static std::vector<std::uint8_t> Preview(const std::string& name, const std::string& font = {});
    // The six packages by file name.
    static std::vector<File> Packages(const std::string& font = {}, const std::string& tickTexture = {});
};

}  // namespace Testing
