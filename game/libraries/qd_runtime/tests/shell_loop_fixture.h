#pragma once
// The booted program's loop on a manual clock, for tests that run the shell through it: start-up as the
// program does it, the disc folder's streaming, the boot-up and game streams on the disc, a poll that
// reads the remotes and steps the loop, and a module recording the shell's and the game's state per step.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ModuleSystem/iModule.h"
#include "av/AVPlayer.h"
#include "Slots/GlobalSlotManager.h"
#include "file/filesys.h"
#include "testing/disc_folder.h"
#include "testing/manual_clock.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace ShellLoop {

// Records each in-game step's shell state and, while a game is active, the game's state, as
// "<shell state>" or "<shell state> <game state>"; a step like the one before adds nothing. Runs after
// the shell.
class ShellStepTrace final : public iModule {
public:
    const char* GetpModuleName() const override { return "ShellStepTrace"; }
    int GetPriority() const override { return 1; }
    int SimUpdate(const cTime&) override;
    std::vector<std::string> steps;
    u32 count = 0;
};

// A movie player whose movie shows `pictures` pictures, one a rendered frame, and ends; with a negative
// count it plays on.
class TestMovie final : public Vidra::AV_PLAYER {
public:
    explicit TestMovie(int pictures = -1) : AV_PLAYER(STREAM, SOUND_ON), mLeft(pictures) {}
    Vidra::FRAME* GetFirstFrame(u32, s32) override { return &mFrame; }
    Vidra::FRAME* GetFrame(f32) override { return mLeft < 0 || --mLeft > 0 ? &mFrame : nullptr; }
    bool IsTimeForDecode() override { return true; }
    bool IsAudioStarted() override { return true; }
    bool IsAudioFinished() override { return false; }

private:
    Vidra::FRAME mFrame;
    int mLeft;
};

// The active game's state name, or "" with no game.
std::string ActiveGameStateName();

// The game state a trace line reports entering, or "" for any other line.
std::string EnteredGameState(const std::string& line);

class ShellLoopTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        // Streaming a test started and left running would keep its file devices and archives, and the
        // next test's streaming would find every device record taken.
        if (mStreaming) StopStreaming();
        EndActiveGame();
        StopStorageLibrary();
        ReleaseHubHandles();
        ResetAll();
        ForgetFlashFolder();
    }
    void ForgetFlashFolder();
    // A test may end with its game still playing: the shell's own end of a game takes it down before its
    // streams and heap go, or its handles stay linked into process-long lists through that heap and its
    // containers' memory is never handed back.
    static void EndActiveGame();
    // The hub's wall and lift live as long as the process; their handles leave their lists before the
    // heaps go, or the process's exit unlinks them through memory handed back.
    static void ReleaseHubHandles();
    void StopStorageLibrary();
    // Forgets the program's objects and rebuilds the framework's heaps.
    static void ResetAll();
    // The module's parts that hold main-heap blocks let them go, then the audio root stops.
    static void ShutDownAudio();
    // Both halves of start-up with the game's static modules and hooks, the shell, its hub, lift and
    // boot-up flow as at power-on whatever an earlier test in this process left.
    void Boot();
    // Modules whose start-up calls an earlier boot in this process made take part again at the next.
    static void CallAgainAtBoot(std::initializer_list<iModule*> modules);

    // The disc folder's streaming after boot, on a slot table of the test's own, with the packed
    // archives on the disc registered as the program registers them.
    bool StartStreaming(const std::vector<SAS::StreamDefinition>& table);
    // Every entity the streams placed goes first.
    void StopStreaming();
    // Every live entity destroyed as its stream's unload would, the hub's handles on them let go first.
    static void DestroyEntities();

    // The test disc (changed by `options`), then the booted program streaming from it. The slot table
    // holds the hub's and the game's groups unless one is given.
    void BootShellWithGameStreams(Testing::DiscFolder& disc, const std::vector<SAS::StreamDefinition>& table = {
                                      {SAS::SlotGroupId("SSGDpr"), 950, 0x20000, 1, 0x8000, 0},
                                      {SAS::SlotGroupId("SSGGame"), 950, 0x1C000, 1, 0x8000, 0}},
                                  const Testing::TestDiscOptions& options = {});
    // The slot groups of every stream on the test disc, the hub's as large as in the program.
    static std::vector<SAS::StreamDefinition> SessionSlots();

    // One loop step of 20 ms, the remotes read first; it ends once the system's threads have settled.
    void StepShell();
    // Steps until done, at most 2,000 steps.
    bool PollShellUntil(const std::function<bool()>& done);

    Testing::ManualClock clock{0};
    // Set before Boot: the game's storage library is made as in the program, over a flash folder of the
    // test's own (what one test's boot saves, the next must not load). Off, the library is never made
    // and sign-in and boot-up go on without saving.
    bool mWithStorageLibrary = false;
    Testing::TempDir mFlashFolder;
    std::string mSavedFlashRoot;
    FILESYSOPTS mSavedOptions{};
    void* mArchiveMemory = nullptr;
    bool mStreaming = false;
};

}  // namespace ShellLoop
