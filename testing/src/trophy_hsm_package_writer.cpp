#include "testing/trophy_hsm_package_writer.h"

#include <initializer_list>


namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kRunScript = 0;
constexpr std::uint32_t kGame = 0xFFFFFFFFu;  // an event's target: the game

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

void Echo(W& w, std::initializer_list<std::uint32_t> messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

// A scroll script: the string's scroll value (data word 25) from `from` to `to` over 100 ticks.
FngScript ScrollScript(std::uint32_t id, std::uint32_t chain, float from, float to) {
    FngScript script{id, {}, 100, 0, chain, {}, {}};
    FngTrack track{3, 8, 1, 0, 100, {}};
    track.keys = {{0xFFFFFFFFu, {F(0), F(0)}}, {0, {F(from), F(0)}}, {100, {F(to), F(0)}}};
    track.offset = 25;
    script.tracks = {track};
    return script;
}

FngResponse Runs(std::uint32_t message, std::uint32_t script) { return {message, {{kRunScript, script, "", 0}}}; }

}  // namespace

std::vector<std::uint8_t> TrophyHsmPackageWriter::StatsTicker(const std::string& name, const std::string& font) {
    constexpr std::uint32_t kScrollDone = 0xFB821706;
    const std::uint32_t scroll = W::HashUpper("SCROLL");
    W w(name);
    // The text slots are written on the package directly, with their scripts; the package's first
    // font resource is the slots' font.
    w.Fng().Resource(FngResource{font, 0, W::kFontResource, 0, 0, 0});
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        TextObjectSpec spec;
        spec.font = font;
        spec.maxWidth = 300;
        FngObject text = W::TextObject(900 + slot, 0x307EE123 + slot, 0, spec);
        FngScript second = ScrollScript(kScrollDone, 0, 0.0f, 100.0f);
        second.events = {{kScrollDone, kGame, 100}};
        text.scripts = {ScrollScript(scroll, kScrollDone, 0.0f, 100.0f), second};
        text.responses = {Runs(scroll, scroll), Runs(0x701C094D, scroll)};
        w.Fng().Object(text);
    }
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        w.Fng().Object(FngObject{W::kImage, 910 + slot, 0x2A4DC968 + slot, 0, 0xFFFF, 0, {}, {}, {}, {}});
        FngObject group{W::kGroup, 920 + slot, 0x2FF70614 + slot, 0, 0xFFFF, 0, {}, {}, {}, {}};
        group.scripts = {FngScript{scroll, {}, 0, 0, 0, {}, {}}};
        group.responses = {Runs(scroll, scroll)};
        w.Fng().Object(group);
    }
    Echo(w, {0x6292A441, W::HashUpper("HIDE")});
    return w.Build();
}

std::vector<std::uint8_t> TrophyHsmPackageWriter::TrophyRoomButtonOverlay(const std::string& name) {
    W w(name);
    for (const std::uint32_t prompt : {0x040AF478u, 0x28E5B799u, 0xA6A46F43u}) {
        w.Instance(prompt, "SmallPrompt.fng");
    }
    w.Instance(W::HashUpper("Ticker"), "StatsTicker.fng");
    Echo(w, {0x03707398});
    return w.Build();
}

std::vector<std::uint8_t> TrophyHsmPackageWriter::TrophyBackCard(const std::string& name) {
    W w(name);
    w.String("TextString");
    w.String(0x1A991B21);
    w.String(0xF7BA298D);
    w.String(0x9BA04033);
    return w.Build();
}

}  // namespace Testing
