#pragma once
// A hosted game's heads-up display package from a table: instances (each showing the package it loads),
// strings, groups and images named by text (found by the upper-case UI hash), the messages the package
// echoes back to the game, and the messages it answers with "DONE" (as a script that ends would). Ready
// parts add the common pieces with the packages they load: player panels, clock, winner banner, hint,
// gesture hint, help prompt and the ten score pop-ups. Files() gives the HUD and every package it loads.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/hud_package_writer.h"

namespace Testing {

class GameHudWriter {
public:
    using File = ScreenPackageWriter::File;
    struct Instance {
        std::string name;     // hashed upper-case
        std::string package;  // file name, e.g. "Clock.fng"; empty shows nothing
        float x = 0.0f, y = 0.0f;  // where its origin stands in the HUD's layout
    };

    explicit GameHudWriter(std::string fileName) : mFileName(std::move(fileName)) {}

    GameHudWriter& AddInstance(const std::string& name, const std::string& package, float x = 0.0f, float y = 0.0f);
    GameHudWriter& AddString(const std::string& name);
    GameHudWriter& AddGroup(const std::string& name);
    GameHudWriter& AddImage(const std::string& name);
    // The HUD package answers each message (by its UI hash, case kept) with the same message to the game.
    GameHudWriter& Echo(const std::string& message);
    // ... or with "DONE".
    GameHudWriter& DoneOn(const std::string& message);
    // Another package the HUD's instances load.
    GameHudWriter& AddPackage(const std::string& fileName, std::vector<std::uint8_t> bytes);

    // [Ready parts]
    // "PLAYER1PANEL" to "PLAYER<n>PANEL" on "PlayerPanel.fng" (with what the panel loads).
    GameHudWriter& Panels(std::uint32_t count = 4);
    // "CLOCK" on "Clock.fng".
    GameHudWriter& Clock();
    // "PLAYERWIN" on "Winner.fng" ("TITLE", "PLAYER"; echoes "PLAY"), and the HUD's strings "WINNERTXT"
    // and "PLAYERTXT".
    GameHudWriter& Winner();
    // "HINT" on "Hint.fng" ("MESSAGETEXT"; echoes "INTRO", "OUTRO").
    GameHudWriter& Hint();
    // "GESTURE" on "Gesture.fng" ("TEXT", "BUTTON" and "OTHERBUTTON" on "HintButton.fng", "WIIMOTE").
    GameHudWriter& Gesture();
    // "HELPPROMPT" on "HelpPrompt.fng" (image "ICON", string "TEXT"; echoes "INTRO" and "OUTRO").
    GameHudWriter& HelpPrompt();
    // The ten pop-up instances on "ScoreVisuals.fng", the first by the hash its package gives it.
    GameHudWriter& Popups();
    // Every ready part.
    GameHudWriter& All() { return Panels().Clock().Winner().Hint().Gesture().HelpPrompt().Popups(); }

    // The HUD package alone, and with every package it loads (each file once).
    std::vector<std::uint8_t> Build() const;
    std::vector<File> Files() const;

    // The ready parts' own packages.
    static std::vector<std::uint8_t> HelpPromptPackage(const std::string& name);
    static std::vector<std::uint8_t> HintPackage(const std::string& name);
    static std::vector<std::uint8_t> GesturePackage(const std::string& name);
    static std::vector<std::uint8_t> HintButtonPackage(const std::string& name);
    static std::vector<std::uint8_t> WinnerPackage(const std::string& name);

private:
    struct Named {
        std::uint32_t type;
        std::uint32_t hash;
    };
    void Need(const std::string& fileName, std::vector<std::uint8_t> bytes);
    void NeedAll(const std::vector<File>& files);

    std::string mFileName;
    std::vector<Instance> mInstances;
    std::vector<std::uint32_t> mRawInstances;  // pop-ups bound by raw hash
    std::vector<Named> mObjects;
    std::vector<std::uint32_t> mEchoes;
    std::vector<std::uint32_t> mDone;
    std::vector<File> mPackages;
};

}  // namespace Testing
