#include "testing/game_show_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

void Echo(W& w, std::initializer_list<const char*> messages) {
    for (const char* message : messages) {
        w.Reply(W::Hash(message), W::Hash(message));
    }
}

}  // namespace

std::vector<std::uint8_t> GameShowPackageWriter::Wipe(const std::string& name) {
    W w(name);
    Echo(w, {"CUTCAMERA", "FINISHED"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::IntroducePlayers(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("PLAYERIMAGE"), "ScoresPlayer.fng");
    Echo(w, {"NEWPLAYER", "FINISHED"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::SpinTheWheel(const std::string& name) {
    W w(name);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(W::HashUpper("PLAYERTEXTITEM"), "PlayerTextItem.fng");
    w.Reply(W::Hash("SHOWTEXT"), W::Hash("FINISHED"));
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::PlayerTextItem(const std::string& name) {
    W w(name);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(W::HashUpper("PLAYERIMAGE"), "ScoresPlayer.fng");
    Echo(w, {"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Nudge(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("CLOCK"), "Clock.fng");
    w.String("INFORMATIONTEXT");
    w.String("INFORMATIONTEXTSHADOW");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYER" + std::to_string(i) + "PANEL"), "GameShowPlayerPanel.fng");
    }
    w.Reply(W::Hash("INTRO"), W::Hash("INTROFINISHED"));
    Echo(w, {"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::PlayerPanel(const std::string& name) {
    W w(name);
    w.String("NudgeString");
    w.String("NudgeStringShadow");
    Echo(w, {"SHOWNUDGING"});
    return w.Build();
}

std::vector<GameShowPackageWriter::File> GameShowPackageWriter::Packages() {
    return {{"GameShow_Wipe.fng", Wipe("GameShow_Wipe")},
            {"IntroducePlayers.fng", IntroducePlayers("IntroducePlayers")},
            {"SpinTheWheel.fng", SpinTheWheel("SpinTheWheel")},
            {"PlayerTextItem.fng", PlayerTextItem("PlayerTextItem")},
            {"NudgeMain.fng", Nudge("NudgeMain")},
            {"GameShowPlayerPanel.fng", PlayerPanel("GameShowPlayerPanel")}};
}

}  // namespace Testing
