/*
 * Assembles a test HUD as in-memory .fng packages: one screen named by mFileName, and the packages
 * its instances point to. The chained calls only record instances, objects, messages and package
 * bytes; Build() later replays the records into a ScreenPackageWriter. Files() puts that screen
 * first and the collected packages after it. Because Need() keeps the first package stored under a
 * file name, a test that wants its own version of one must add it before the call that brings the
 * standard one.
 */
#include "testing/game_hud_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// Already hashes, so Popups() stores them apart from the named instances and Build() writes them
// without HashUpper.
constexpr std::uint32_t kPopupInstances[10] = {0xD661CEA5, 0xBA59703C, 0xBA59705D, 0xBA59707E, 0xBA59709F,
                                                0xBA5970C0, 0xBA5970E1, 0xBA597102, 0xBA597123, 0xBA597144};

}  // namespace

GameHudWriter& GameHudWriter::AddInstance(const std::string& name, const std::string& package, float x, float y) {
    mInstances.push_back({name, package, x, y});
    return *this;
}

GameHudWriter& GameHudWriter::AddString(const std::string& name) {
    mObjects.push_back({W::kString, W::HashUpper(name)});
    return *this;
}

GameHudWriter& GameHudWriter::AddGroup(const std::string& name) {
    mObjects.push_back({W::kGroup, W::HashUpper(name)});
    return *this;
}

GameHudWriter& GameHudWriter::AddImage(const std::string& name) {
    mObjects.push_back({W::kImage, W::HashUpper(name)});
    return *this;
}

// Messages go through Hash, while the names of objects and instances go through HashUpper.
GameHudWriter& GameHudWriter::Echo(const std::string& message) {
    mEchoes.push_back(W::Hash(message));
    return *this;
}

// A message given both here and to Echo() gets both answers in the package, the echo written
// first.
GameHudWriter& GameHudWriter::DoneOn(const std::string& message) {
    mDone.push_back(W::Hash(message));
    return *this;
}

GameHudWriter& GameHudWriter::AddPackage(const std::string& fileName, std::vector<std::uint8_t> bytes) {
    Need(fileName, std::move(bytes));
    return *this;
}

// The first bytes stored under a name win and later ones are dropped silently, so two parts that
// share a package can both ask for it. AddPackage("Clock.fng", ...) before Clock() keeps the
// test's clock; after it, the call changes nothing.
void GameHudWriter::Need(const std::string& fileName, std::vector<std::uint8_t> bytes) {
    for (const File& file : mPackages) {
        if (file.name == fileName) {
            return;
        }
    }
    mPackages.push_back({fileName, std::move(bytes)});
}

void GameHudWriter::NeedAll(const std::vector<File>& files) {
    for (const File& file : files) {
        Need(file.name, file.bytes);
    }
}

// Numbers start at 1: Panels(2) adds PLAYER1PANEL and PLAYER2PANEL, both from PlayerPanel.fng. A
// count of 0 adds no instance but still brings the panel packages.
GameHudWriter& GameHudWriter::Panels(std::uint32_t count) {
    for (std::uint32_t i = 1; i <= count; ++i) {
        AddInstance("PLAYER" + std::to_string(i) + "PANEL", "PlayerPanel.fng");
    }
    NeedAll(HudPackageWriter::PanelPackages());
    return *this;
}

GameHudWriter& GameHudWriter::Clock() {
    AddInstance("CLOCK", "Clock.fng");
    Need("Clock.fng", HudPackageWriter::Clock("Clock"));
    return *this;
}

// The two strings belong to the HUD itself, not to Winner.fng, which has its own TITLE and PLAYER.
GameHudWriter& GameHudWriter::Winner() {
    AddInstance("PLAYERWIN", "Winner.fng");
    AddString("WINNERTXT");
    AddString("PLAYERTXT");
    Need("Winner.fng", WinnerPackage("Winner"));
    return *this;
}

GameHudWriter& GameHudWriter::Hint() {
    AddInstance("HINT", "Hint.fng");
    Need("Hint.fng", HintPackage("Hint"));
    return *this;
}

GameHudWriter& GameHudWriter::Gesture() {
    AddInstance("GESTURE", "Gesture.fng");
    Need("Gesture.fng", GesturePackage("Gesture"));
    // GesturePackage() places two instances of this package, so it has to be among the files
    // although the HUD adds no instance of it here.
    Need("HintButton.fng", HintButtonPackage("HintButton"));
    return *this;
}

GameHudWriter& GameHudWriter::HelpPrompt() {
    AddInstance("HELPPROMPT", "HelpPrompt.fng");
    Need("HelpPrompt.fng", HelpPromptPackage("HelpPrompt"));
    return *this;
}

GameHudWriter& GameHudWriter::Popups() {
    for (const std::uint32_t hash : kPopupInstances) {
        mRawInstances.push_back(hash);
    }
    Need("ScoreVisuals.fng", HudPackageWriter::ScoreVisuals("ScoreVisuals"));
    return *this;
}

std::vector<std::uint8_t> GameHudWriter::Build() const {
    std::string name = mFileName;
    // Only the last dot and what follows it go: "GameHud.fng" becomes "GameHud", and a name
    // without a dot stays whole.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        name.resize(dot);
    }
    W w(name);
    for (const Instance& instance : mInstances) {
        w.Instance(W::HashUpper(instance.name), instance.package, 0, instance.x, instance.y);
    }
    for (const std::uint32_t hash : mRawInstances) {
        w.Instance(hash, "ScoreVisuals.fng");
    }
    for (const Named& object : mObjects) {
        // Strings have a writer call of their own; groups and images share Object(), told apart by
        // type.
        if (object.type == W::kString) {
            w.String(object.hash);
        } else {
            w.Object(object.type, object.hash);
        }
    }
    HudPackageWriter::Echo(w, mEchoes);
    for (const std::uint32_t message : mDone) {
        w.Reply(message, W::Hash("DONE"));
    }
    return w.Build();
}

// The screen is built anew from the records on each call, so a test can add more and call this
// again.
std::vector<GameHudWriter::File> GameHudWriter::Files() const {
    std::vector<File> files;
    files.push_back({mFileName, Build()});
    files.insert(files.end(), mPackages.begin(), mPackages.end());
    return files;
}

std::vector<std::uint8_t> GameHudWriter::HelpPromptPackage(const std::string& name) {
    W w(name);
    w.Object(W::kImage, "ICON");
    w.String("TEXT");
    HudPackageWriter::Echo(w, {W::Hash("INTRO"), W::Hash("OUTRO")});
    return w.Build();
}

std::vector<std::uint8_t> GameHudWriter::HintPackage(const std::string& name) {
    W w(name);
    w.String("MESSAGETEXT");
    HudPackageWriter::Echo(w, {W::Hash("INTRO"), W::Hash("OUTRO")});
    return w.Build();
}

std::vector<std::uint8_t> GameHudWriter::GesturePackage(const std::string& name) {
    W w(name);
    w.String("TEXT");
    w.Instance(W::HashUpper("BUTTON"), "HintButton.fng");
    w.Instance(W::HashUpper("OTHERBUTTON"), "HintButton.fng");
    w.Instance(W::HashUpper("WIIMOTE"), "");
    // Its layouts answer too, so that a test hears which form a gesture took.
    HudPackageWriter::Echo(w, {W::Hash("LAYOUTGESTURE"), W::Hash("LAYOUTBUTTON"), W::Hash("LAYOUTBUTTONGESTURE"),
                               W::Hash("LAYOUTBUTTONBUTTON"), W::Hash("INTRO"), W::Hash("OUTRO")});
    return w.Build();
}

std::vector<std::uint8_t> GameHudWriter::HintButtonPackage(const std::string& name) {
    W w(name);
    for (const char* image : {"BUTTONUP", "BUTTONDOWN", "BUTTONSHADOW"}) {
        w.Object(W::kImage, image);
    }
    HudPackageWriter::Echo(w, {W::Hash("PRESS"), W::Hash("HOLD")});
    return w.Build();
}

std::vector<std::uint8_t> GameHudWriter::WinnerPackage(const std::string& name) {
    W w(name);
    w.String("TITLE");
    w.String("PLAYER");
    HudPackageWriter::Echo(w, {W::Hash("PLAY")});
    return w.Build();
}

}  // namespace Testing
