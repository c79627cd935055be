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

std::vector<std::uint8_t> GameShowPackageWriter::TvScreen(const std::string& name) {
    W w(name);
    w.Instance(0x89849EC9, "TvScreenElement.fng");
    Echo(w, {"INTRO", "EXIT"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::TvScreenElement(const std::string& name) {
    W w(name);
    for (std::uint32_t text : {0xEB709D3Du, 0x552AB7E3u, 0x741CE9FBu, 0x1A991B21u, 0x279E32CAu, 0x4A478330u}) {
        w.String(text);
    }
    w.Instance(0xA488F772, "Gameshow_Header.fng");
    Echo(w, {"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Intro(const std::string& name) {
    W w(name);
    w.Reply(W::Hash("INTRO"), 0x66C6E0AF);
    w.Reply(0x78A48403, 0xD217E622);
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Quit(const std::string& name) {
    W w(name);
    w.Reply(W::Hash("INTRO"), 0xD1A77C75);
    w.Reply(W::Hash("OUTRO"), 0xD217E622);
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::MessageScreen(const std::string& name) {
    W w(name);
    w.String(0x741CE9FB);
    w.String(0x1A991B21);
    w.Reply(0x89D9C8C5, 0x50A81066);
    w.Reply(0xAD1C86C2, 0xAD1C86C2);
    w.Reply(0xD4293449, 0xD4293449);
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::TvResults(const std::string& name, const std::string& element) {
    W w(name);
    w.Instance(0x89849EC9, element);
    Echo(w, {"INTRO", "EXIT"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::MiniGameInfoHud(const std::string& name) {
    W w(name);
    w.Instance(0x739AF301, "SmallPrompt.fng");
    Echo(w, {"CONTINUE", "OUTRO"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::PlayerMessageScreen(const std::string& name) {
    W w(name);
    w.String(0x741CE9FB);
    w.String(0x1A991B21);
    w.Instance(0xE9B1C7AF, "ScoresPlayer.fng");
    w.Reply(0x89D9C8C5, 0x50A81066);
    w.Reply(0xAD1C86C2, 0xAD1C86C2);
    w.Reply(0xD4293449, 0xD4293449);
    return w.Build();
}

std::vector<GameShowPackageWriter::File> GameShowPackageWriter::Packages() {
    std::vector<File> files = {{"GameShow_Wipe.fng", Wipe("GameShow_Wipe")},
                               {"IntroducePlayers.fng", IntroducePlayers("IntroducePlayers")},
                               {"SpinTheWheel.fng", SpinTheWheel("SpinTheWheel")},
                               {"PlayerTextItem.fng", PlayerTextItem("PlayerTextItem")},
                               {"NudgeMain.fng", Nudge("NudgeMain")},
                               {"GameShowPlayerPanel.fng", PlayerPanel("GameShowPlayerPanel")},
                               {"TvScreen.fng", TvScreen("TvScreen")},
                               {"TvScreenElement.fng", TvScreenElement("TvScreenElement")},
                               {"GameShow_Intro.fng", Intro("GameShow_Intro")},
                               {"GameShow_Quit.fng", Quit("GameShow_Quit")},
                               {"GameShowMessageScreen.fng", MessageScreen("GameShowMessageScreen")},
                               {"GameShowPlayerMessageScreen.fng", PlayerMessageScreen("GameShowPlayerMessageScreen")},
                               {"MiniGameInfoHUD.fng", MiniGameInfoHud("MiniGameInfoHUD")},
                               {"TvScreenDraw.fng", TvResults("TvScreenDraw", "GameResultWinner.fng")},
                               {"TvScreenResultsWinner.fng", TvResults("TvScreenResultsWinner", "GameResultWinner.fng")}};
    for (const char* results : {"TvScreenResults2", "TvScreenResults3", "TvScreenResults4"}) {
        files.push_back({std::string(results) + ".fng", TvResults(results, "GameResult4Player.fng")});
    }
    for (const char* header : {"QUADREL_Header", "Torrel_Header", "Glimsy_Header", "Surjo_Header", "Vimbo_Header",
                               "Gameshow_Header", "Cloud_Header"}) {
        files.push_back({std::string(header) + ".fng", W::Title(header)});
    }
    return files;
}

}  // namespace Testing
