#include "testing/jukebox_package_writer.h"

#include <initializer_list>

#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kTitleInstance = 0x9230E788;

std::uint32_t RowName(std::uint32_t i) { return W::HashUpper("TRACKBOX" + std::to_string(i + 1)); }

void Echo(W& w, std::initializer_list<std::uint32_t> messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

}  // namespace

std::vector<std::uint8_t> JukeboxPackageWriter::Row(const std::string& name) {
    W w(name);
    w.String("TrackText");
    w.String("TrackTextShadow");
    w.Object(W::kImage, "ButtonIcon");
    w.Object(W::kImage, "ButtonIconShadow");
    w.Picture(W::HashUpper("Tick"), "", 140.0f, 0.0f, 24.0f, 24.0f, 0xFF20C020u, W::kHidden);
    w.AnswerLayout(kTickMarker, {W::Hash("SHOWTICK"), W::Hash("HIDETICK")});
    w.AnswerLayout(kMarkMarker, {0x3611BDE3, 0xC3E63BAA});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::Arrow(const std::string& name) {
    W w(name);
    w.Picture(W::HashUpper("Arrow"), "", 0.0f, 0.0f, 24.0f, 24.0f, 0xFFFFFFFFu);
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::Menu(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    const std::uint32_t edit = w.Button(RowName(0), 0, kRowPackage);
    const std::uint32_t use = w.Button(RowName(1), 1, kRowPackage);
    const std::uint32_t back = w.Button(RowName(2), 2, kRowPackage);
    w.ButtonReply(use, kMenuUse);
    w.ButtonReply(back, W::Hash("BACK"));
    w.InputOn(edit);
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    Echo(w, {kMenuUse});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::TrackList(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    w.String("PlaylistTitle");
    w.String("PlaylistTitleShadow");
    w.Instance(W::HashUpper("BackPrompt"), "SmallPrompt.fng");
    w.Instance(W::HashUpper("ControlPrompt"), "SmallPrompt.fng");
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < 6; ++i) {
        w.Object(W::kGroup, W::HashUpper("TRACKGROUP" + std::to_string(i + 1)));
        const std::uint32_t row = w.Button(RowName(i), i, kRowPackage);
        first = i == 0 ? row : first;
    }
    const std::uint32_t left = w.Button(W::HashUpper("ArrowLeft"), 7, kArrowPackage);
    const std::uint32_t right = w.Button(W::HashUpper("ArrowRight"), 8, kArrowPackage);
    w.ButtonReply(left, kPreviousPlaylist);
    w.ButtonReply(right, kNextPlaylist);
    w.InputOn(first);
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    w.RemoteButton(W::Hash("PAD_LEFT"), kPreviousPlaylist);
    w.RemoteButton(W::Hash("PAD_RIGHT"), kNextPlaylist);
    Echo(w, {kPreviousPlaylist, kNextPlaylist, kScrollUp, kScrollDown});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::Preview(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    w.Instance(W::HashUpper("BackPrompt"), "SmallPrompt.fng");
    w.Instance(W::HashUpper("AddRemovePrompt"), "SmallPrompt.fng");
    w.String("TrackName");
    w.InputOn();
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    return w.Build();
}

std::vector<JukeboxPackageWriter::File> JukeboxPackageWriter::Packages() {
    return {{"JukeBoxMenuScreen.fng", Menu("JukeBoxMenuScreen")},
            {"TrackControlsv2.fng", TrackList("TrackControlsv2")},
            {"TrackPreviewScreen.fng", Preview("TrackPreviewScreen")},
            {kRowPackage, Row("JukeBoxTrackBox")},
            {kArrowPackage, Arrow("JukeBoxArrow")}};
}

}  // namespace Testing
