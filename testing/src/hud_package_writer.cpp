#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kTitleInstance = 0x9230E788;
constexpr std::uint32_t kPictureImage = 0xB97466D9;

std::vector<std::uint32_t> Words(std::initializer_list<std::uint32_t> list) { return list; }

void Continues(W& w) {
    w.AcceptAndBack();
    w.InputOn();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
}

}  // namespace

std::uint32_t HudPackageWriter::TestContinue() { return W::Hash("TEST_CONTINUE"); }

void HudPackageWriter::Echo(ScreenPackageWriter& w, const std::vector<std::uint32_t>& messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

std::vector<std::uint8_t> HudPackageWriter::Scores(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("MENUBUTTONMED" + std::to_string(i)), "ScoreRow.fng");
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
    }
    for (const char* rosette : {"ROSETTES_1ST", "ROSETTES_2ND", "ROSETTES_3RD", "ROSETTES_4TH"}) {
        w.Object(W::kImage, rosette);
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    Echo(w, Words({0xDD3D9715, 0xFC1578C6}));  // "NOROSETTES", "HIDEEFFECT"
    Continues(w);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Results(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    w.String("DRAWTITLE");
    w.String("DRAWTEXT");
    Echo(w, Words({0x8FC4ED1D, 0x74A465F1, 0x60E63AD2, 0x4D280FB3, 0x1A03982C, 0x9F604D6D, 0x24BD02AE}));
    Continues(w);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::ScoreRow(const std::string& name) {
    W w(name);
    for (const char* text : {"NAMETEXT", "NAMETEXTSHADOW", "SCORETEXT", "SCORETEXTSHADOW"}) {
        w.String(text);
    }
    Echo(w, Words({0x5B106C24}));  // "FAILED"
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::ScoresPlayer(const std::string& name) {
    W w(name);
    w.Object(W::kImage, kPictureImage);
    w.String("TEXTSTRING");
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Hearts(const std::string& name) {
    W w(name);
    Echo(w, Words({0x72C9FE1F, 0x72CA8A80, 0x72CB16E1, 0x72CBA342, 0x72CC2FA3, 0xCC09C13D, 0xCC1BD9BE, 0xCC2DF23F,
                   0xCC400AC0, 0xCC522341, 0x6292A441, 0x63030DEE}));
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PromptSmall(const std::string& name) {
    W w(name);
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    w.String("PromptText");
    w.String(0xBA1A79EC);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PlayerPanel(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("PLAYERIMAGE"), "PlayerImage.fng");
    w.Instance(W::HashUpper("PLAYERBACKGROUND"), "PlayerBackground.fng");
    for (const char* text : {"PLAYER_NAME", "PLAYER_SCORE", "PLAYER_SCORE_TITLE"}) {
        w.String(text);
    }
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    w.Instance(W::HashUpper("CROSS"), "Cross.fng");
    w.Object(W::kImage, "TIEBREAKERSTAR");
    w.Object(W::kGroup, "TALKSTATEICONGROUP");
    w.Instance(W::HashUpper("TALKSTATEICON"), "TalkIcon.fng");
    Echo(w, Words({0x5170A4B4, 0x7F853A72, 0x6292A441, 0x63030DEE}));
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Echoing(const std::string& name, const std::vector<std::uint32_t>& messages) {
    W w(name);
    Echo(w, messages);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::BonusSquareCard(const std::string& name) {
    W w(name);
    w.String(0x9D5970FD);
    w.String(0xD0D35BA3);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(0xE9B1C7AF, "ScoresPlayer.fng");
    return w.Build();
}

std::vector<HudPackageWriter::File> HudPackageWriter::PanelPackages() {
    std::vector<File> files;
    files.push_back({"PlayerPanel.fng", PlayerPanel("PlayerPanel")});
    W image("PlayerImage");
    image.Object(W::kImage, kPictureImage);
    files.push_back({"PlayerImage.fng", image.Build()});
    files.push_back({"PlayerBackground.fng", W("PlayerBackground").Build()});
    files.push_back({"Cross.fng", Echoing("Cross", {W::HashUpper("ACTIVATE"), W::HashUpper("DEACTIVATE")})});
    files.push_back({"TalkIcon.fng", Echoing("TalkIcon", {0x96D79559, 0x2515E3B1, 0x96CE5F4D, 0x250CADA5, 0x96D414C8, 0x25126320})});
    files.push_back({"BonusSquares.fng", BonusSquareCard("BonusSquares")});
    return files;
}

std::vector<HudPackageWriter::File> HudPackageWriter::ResultsPackages() {
    std::vector<File> files;
    for (const char* name : {"GameResult1Player", "GameResult2Player", "GameResult3Player", "GameResult4Player"}) {
        files.push_back({std::string(name) + ".fng", Scores(name)});
    }
    for (const char* name : {"GameResultWinner", "HighscoreResult"}) {
        files.push_back({std::string(name) + ".fng", Results(name)});
    }
    files.push_back({"ScoreRow.fng", ScoreRow("ScoreRow")});
    files.push_back({"ScoresPlayer.fng", ScoresPlayer("ScoresPlayer")});
    files.push_back({"Hearts.fng", Hearts("Hearts")});
    files.push_back({"SmallPrompt.fng", PromptSmall("SmallPrompt")});
    for (const char* name : {"QUADREL_Header", "Torrel_Header", "Glimsy_Header", "Surjo_Header", "Vimbo_Header",
                             "Gameshow_Header"}) {
        files.push_back({std::string(name) + ".fng", ScreenPackageWriter::Title(name)});
    }
    return files;
}

}  // namespace Testing
