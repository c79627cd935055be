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

    static std::vector<std::uint8_t> Row(const std::string& name);
    // An arrow picture, shown by the track list's two arrow instances.
    static std::vector<std::uint8_t> Arrow(const std::string& name);
    static std::vector<std::uint8_t> Menu(const std::string& name);
    static std::vector<std::uint8_t> TrackList(const std::string& name);
    static std::vector<std::uint8_t> Preview(const std::string& name);
    // The five packages by file name.
    static std::vector<File> Packages();
};

}  // namespace Testing
