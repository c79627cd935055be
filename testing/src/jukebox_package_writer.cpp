/*
 * Builds the screens of a jukebox, a menu, a track list and a track preview, together with the row
 * and arrow packages that the first two place as buttons. A button's place follows from its row
 * number, and Row and Arrow subtract that place from the position they want, so their layout
 * depends on the row numbers Menu and TrackList pass. With an empty font the texts become bare
 * strings. Packages returns the six files under the names the buttons refer to.
 */
#include "testing/jukebox_package_writer.h"

#include <initializer_list>

#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kTitleInstance = 0x9230E788;

// Takes a row counted from 0 and names it from 1: row 0 is TRACKBOX1.
std::uint32_t RowName(std::uint32_t i) { return W::HashUpper("TRACKBOX" + std::to_string(i + 1)); }

// A button's place: rows stand at x 320 from y 100, 40 apart.
constexpr float kPlaceX = 320.0f;
// Row 0 gives 100, row 7 gives 380 and row 8 gives 420. Row and Arrow subtract these figures, so
// they must agree with where a button's instance really stands.
float PlaceY(std::uint32_t row) { return 100.0f + 40.0f * static_cast<float>(row); }

// A text in `font` over its shadow, or a bare string without a font.
void Label(W& w, const char* text, const char* shadow, const std::string& font, float x, float y, std::uint32_t colour,
           std::uint32_t format) {
    if (font.empty()) {
        w.String(text);
        w.String(shadow);
        return;
    }
    TextObjectSpec spec;
    spec.font = font;
    spec.x = x;
    spec.y = y;
    spec.sizeX = spec.sizeY = JukeboxPackageWriter::kRowTextSize;
    spec.format = format;
    // Copied once font, place, size and format are set, so the shadow differs from the text in
    // offset and colour alone.
    TextObjectSpec under = spec;
    under.x += 1.5f * spec.sizeX;
    under.y += 1.5f * spec.sizeY;
    under.colour = under.gradient = JukeboxPackageWriter::kShadowColour;
    // Added before the text, so that the text ends up on top.
    w.Text(W::HashUpper(shadow), under);
    spec.colour = spec.gradient = colour;
    w.Text(W::HashUpper(text), spec);
}

// A script that sets a picture's colour (blue, green, red, alpha words) at once.
FngScript SetColour(std::uint32_t id, std::uint32_t argb) {
    FngScript script{id, {}, 1, 0, 0, {}, {}};
    FngTrack track{6, 16, 1, 0, 1, {}};
    // Splits the colour lowest byte first, one word each: 0xFF102030 becomes 0x30, 0x20, 0x10,
    // 0xFF.
    const std::vector<std::uint32_t> colour = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb >> 24};
    // Both keys hold the same colour, so there is nothing to blend between.
    track.keys = {{0xFFFFFFFFu, colour}, {0, colour}};
    script.tracks = {track};
    return script;
}

void Echo(W& w, std::initializer_list<std::uint32_t> messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

}  // namespace

std::vector<std::uint8_t> JukeboxPackageWriter::Row(const std::string& name, const std::string& font,
                                                   const std::string& tickTexture) {
    W w(name);
    // Placed from the row's own place, so the text lands at (kRowTextX, kRowTextY + 40 r).
    const float x = kRowTextX - kPlaceX;
    // For row 2, whose instance stands at y 180, this gives 180 + kRowTextY - 100, which is
    // kRowTextY + 80.
    const float y = kRowTextY - PlaceY(0);
    Label(w, "TrackText", "TrackTextShadow", font, x, y, kRowTextColour, 0);
    w.Object(W::kImage, "ButtonIcon");
    w.Object(W::kImage, "ButtonIconShadow");
    // The mask clears the alpha byte, so the tick starts out invisible and stays so until SHOWTICK
    // arrives. HIDETICK brings back this same colour.
    const std::uint32_t tick = w.Picture(W::HashUpper("Tick"), tickTexture, x - kTickGap, y + kTickDrop, kTickSize, kTickSize,
                                         kTickColour & 0x00FFFFFFu);
    w.RunsOn(tick, W::Hash("SHOWTICK"), SetColour(W::Hash("SHOWTICK"), kTickColour));
    w.RunsOn(tick, W::Hash("HIDETICK"), SetColour(W::Hash("HIDETICK"), kTickColour & 0x00FFFFFFu));
    w.AnswerLayout(kTickMarker, {W::Hash("SHOWTICK"), W::Hash("HIDETICK")});
    w.AnswerLayout(kMarkMarker, {0x3611BDE3, 0xC3E63BAA});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::Arrow(const std::string& name, bool left) {
    W w(name);
    // The left arrow's instance stands at row 7's place, the right one's at row 8's.
    const float x = left ? -kArrowX - kPlaceX : kArrowX - kPlaceX;
    // Row 7 stands at 380 and row 8 at 420, so taking off the matching figure leaves both arrows
    // at kArrowY. In x the 320 cancels in the same way, leaving -kArrowX and kArrowX. The 7 and 8
    // must stay equal to the rows TrackList gives the two arrow buttons.
    const float y = kArrowY - PlaceY(left ? 7 : 8);
    w.Picture(W::HashUpper("Arrow"), "", x, y, kArrowSize, kArrowSize, 0xFFFFFFFFu);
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
    // Input starts on the first row, which gets no reply of its own here; the other two send
    // kMenuUse and BACK.
    w.InputOn(edit);
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    Echo(w, {kMenuUse});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::TrackList(const std::string& name, const std::string& font) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    Label(w, "PlaylistTitle", "PlaylistTitleShadow", font, 0.0f, kPlaylistTitleY, kPlaylistTitleColour, W::kTextCentre);
    w.Instance(W::HashUpper("BackPrompt"), "SmallPrompt.fng", 0, -kPromptShift, 0);
    w.Instance(W::HashUpper("ControlPrompt"), "SmallPrompt.fng");
    // Keeps the id of row 0's button past the loop, because InputOn needs it after the arrows are
    // placed.
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < 6; ++i) {
        w.Object(W::kGroup, W::HashUpper("TRACKGROUP" + std::to_string(i + 1)));
        const std::uint32_t row = w.Button(RowName(i), i, kRowPackage);
        first = i == 0 ? row : first;
    }
    // Tracks take rows 0 to 5 and row 6 stays free; Arrow's arithmetic counts on 7 and 8.
    const std::uint32_t left = w.Button(W::HashUpper("ArrowLeft"), 7, kLeftArrowPackage);
    const std::uint32_t right = w.Button(W::HashUpper("ArrowRight"), 8, kArrowPackage);
    w.ButtonReply(left, kPreviousPlaylist);
    w.ButtonReply(right, kNextPlaylist);
    w.InputOn(first);
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    // Left and right on the pad send the same messages as the arrow buttons. Both are echoed below
    // with the two scroll messages, which no button in this package sends.
    w.RemoteButton(W::Hash("PAD_LEFT"), kPreviousPlaylist);
    w.RemoteButton(W::Hash("PAD_RIGHT"), kNextPlaylist);
    Echo(w, {kPreviousPlaylist, kNextPlaylist, kScrollUp, kScrollDown});
    return w.Build();
}

std::vector<std::uint8_t> JukeboxPackageWriter::Preview(const std::string& name, const std::string& font) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    w.Instance(W::HashUpper("BackPrompt"), "SmallPrompt.fng", 0, -kPromptShift, 0);
    w.Instance(W::HashUpper("AddRemovePrompt"), "SmallPrompt.fng");
    // Makes the same choice as Label, but the track name has no shadow.
    if (font.empty()) {
        w.String("TrackName");
    } else {
        TextObjectSpec spec;
        spec.font = font;
        spec.y = kPlaylistTitleY;
        spec.sizeX = spec.sizeY = kRowTextSize;
        spec.colour = spec.gradient = kRowTextColour;
        spec.format = W::kTextCentre;
        w.Text(W::HashUpper("TrackName"), spec);
    }
    // No buttons are placed here, so there is no id to start input on.
    w.InputOn();
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    return w.Build();
}

std::vector<JukeboxPackageWriter::File> JukeboxPackageWriter::Packages(const std::string& font, const std::string& tickTexture) {
    // The last three files are named by the constants that Menu and TrackList hand to Button, so a
    // renamed constant changes both ends together.
    return {{"JukeBoxMenuScreen.fng", Menu("JukeBoxMenuScreen")},
            {"TrackControlsv2.fng", TrackList("TrackControlsv2", font)},
            {"TrackPreviewScreen.fng", Preview("TrackPreviewScreen", font)},
            {kRowPackage, Row("JukeBoxTrackBox", font, tickTexture)},
            {kArrowPackage, Arrow("JukeBoxArrow")},
            {kLeftArrowPackage, Arrow("JukeBoxArrowLeft", true)}};
}

}  // namespace Testing
