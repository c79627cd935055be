// Named streams on the real streamed-asset system over a temporary disc folder: paths, companions,
// the callback once every file is in, replacement within a slot, and the failure rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "StreamManager.h"
#include "sas_streaming_fixture.h"
#include "platform/sc.h"
#include "platform/settings.h"
#include "streaming/QDStreamSlotSetup.h"
#include "testing/asset_file_writer.h"

namespace {

// A European console: the game's language is EN-GB; the console menu's language as given.
class ConsoleLanguage {
public:
    // The whole settings are copied before the first change, and the destructor puts them all
    // back, so a test may leave early on a failed assertion without passing its language on to the
    // next.
    explicit ConsoleLanguage(u8 language) : mSaved(Platform::Settings()) {
        Platform::Settings().tvFormat = Platform::TvFormat::Pal;
        Platform::Settings().gameCode.clear();
        Platform::Settings().language = language;
    }
    ~ConsoleLanguage() { Platform::Settings() = mSaved; }

private:
    Platform::HostSettings mSaved;
};

using Strings = std::vector<std::string>;

// Records the callbacks of one requester as "name slot".
struct Requester {
    static void Called(void* object, const char* name, s32 slot) {
        // The name is copied into a string during the call, so it doesn't matter how long the
        // manager keeps its buffer.
        static_cast<Requester*>(object)->calls.push_back(std::string(name) + " " + std::to_string(slot));
    }
    // Holds the address of this requester, so a copy would still report to the original. The
    // requester must also stay alive until its stream has been loaded, failed or dropped.
    StreamManager::Callback callback{this, &Requester::Called};
    Strings calls;
};

class StreamManagerTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        QDStreamSlotSetup();
        manager.Init();
    }

    void TearDown() override {
        // The manager is a global and the requesters were locals of the test, so it is initialised
        // again here, while the streaming system it works on is still up.
        manager.Init();
        StreamingFixture::TearDown();
    }

    // Steps the streaming system, rendering a frame after each step, until the condition holds.
    static bool StepUntil(const std::function<bool()>& done) {
        return StreamingFixture::StepUntil([&] {
            RenderFrame();
            return done();
        });
    }

    static bool StepUntilIdle() { return StepAndRenderUntilIdle(); }

    // The contents don't matter to these tests: one group with one asset of 64 bytes is enough to
    // load. Files are written with the extension .rpk, though the manager asks for them as .str.
    void WriteStream(const std::string& discPath) {
        Testing::AssetFileWriter writer;
        writer.Group("TST").Asset("data.tst", "TST", std::vector<std::uint8_t>(64, 1));
        StreamingFixture::WriteStream(discPath, writer);
    }

    // A member, so the language is set before SetUp runs and put back after TearDown.
    const ConsoleLanguage english{SC_LANG_ENGLISH};
    StreamManager& manager = gStreamManager;
};

TEST(StreamManagerNames, HashAndPaths) {
    const ConsoleLanguage english(SC_LANG_ENGLISH);
    EXPECT_EQ(StreamManager::HashName(nullptr), 0u);
    EXPECT_EQ(StreamManager::HashName("a"), 97u);
    // Each step multiplies the hash so far by 65599 and adds the next character: "ab" gives 97 *
    // 65599 + 98 = 6363201. Letters are folded to one case first, and a null name gives 0.
    EXPECT_EQ(StreamManager::HashName("ab"), 97u * 65599u + 98u);
    EXPECT_EQ(StreamManager::HashName("QuaDrel"), StreamManager::HashName("quadrel"));

    struct Case {
        StreamManager::StreamType type;
        const char* name;
        const char* main;
        const char* companion;
    };
    // A companion's path is the main path without its extension, followed by /localised/ and the
    // game's language. An empty companion means that the type has none, as for eKRPSMALL.
    const Case cases[] = {
        {StreamManager::eDPR, "Bootup", "Bootup.str", "Bootup/localised/EN-GB.str"},
        {StreamManager::eGAME, "Quadrel", "DPR/games/Quadrel.str", "DPR/games/Quadrel/localised/EN-GB.str"},
        {StreamManager::eTUTORIAL, "Quadrel/Tutorial", "DPR/games/Quadrel/Tutorial.str",
         "DPR/games/Quadrel/Tutorial/localised/EN-GB.str"},
        {StreamManager::eKRPSMALL, "Hat", "DPR/KrpParts/Hat.str", ""},
        {StreamManager::eGAMESHOW, "KRPGameShow", "DPR/GameShow/KRPGameShow.str",
         "DPR/GameShow/KRPGameShow/localised/EN-GB.str"},
    };
    for (const Case& c : cases) {
        char main[StreamManager::kPathSize];
        char companion[StreamManager::kPathSize];
        ASSERT_TRUE(StreamManager::BuildPaths(c.type, c.name, main, companion));
        EXPECT_STREQ(main, c.main);
        EXPECT_STREQ(companion, c.companion);
    }
    char main[StreamManager::kPathSize];
    char companion[StreamManager::kPathSize];
    EXPECT_FALSE(StreamManager::BuildPaths(StreamManager::eNUM_STREAM_TYPES, "x", main, companion));
    // Long names are cut to the path buffer.
    const std::string longName(300, 'n');
    // Cutting is not an error here: the result is true, with the last byte of the buffer kept for
    // the terminator.
    ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eGAME, longName.c_str(), main, companion));
    EXPECT_EQ(std::string(main).size(), static_cast<size_t>(StreamManager::kPathSize - 1));
}

// The platform stream is named by the console menu's language, in a folder named after the stream.
TEST(StreamManagerNames, PlatformStreamUsesTheConsoleLanguage) {
    const ConsoleLanguage french(SC_LANG_FRENCH);
    char main[StreamManager::kPathSize];
    char companion[StreamManager::kPathSize];
    ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eWII, "Wii", main, companion));
    EXPECT_STREQ(main, "Wii/FR-FR.str");
    EXPECT_STREQ(companion, "");
}

TEST_F(StreamManagerTest, BootStreamAndCompanionLoadThenCallBackOnce) {
    WriteStream("Bootup.rpk");
    WriteStream("Bootup/localised/EN-GB.rpk");
    Requester requester;
    ASSERT_TRUE(manager.Load(StreamManager::eDPR, "Bootup", 0, &requester.callback));
    EXPECT_TRUE(manager.IsLoading(StreamManager::eDPR, "bootup", 0));
    ASSERT_TRUE(StepUntil([&] { return manager.IsLoaded(StreamManager::eDPR, "Bootup", 0); }));
    // The companion arrives last, and the file that completes the stream names the call.
    EXPECT_EQ(requester.calls, (Strings{"en-gb 0"}));
    EXPECT_EQ(SlotOf("SSGDpr", 0, SAS::eSST_NORMAL)->GetFileName().GetHashCode(), SAS::FileName("Bootup.str").GetHashCode());
    EXPECT_EQ(SlotOf("SSGDpr", 0, SAS::eSST_LOCALISED)->GetFileName().GetHashCode(),
              SAS::FileName("bootup/localised/en-gb.str").GetHashCode());

    // Already loaded: the new callback runs at once and nothing is loaded again.
    Requester second;
    // No file completes this request, so the callback gets the name just as the caller wrote it,
    // before Load returns.
    ASSERT_TRUE(manager.Load(StreamManager::eDPR, "BOOTUP", 0, &second.callback));
    EXPECT_EQ(second.calls, (Strings{"BOOTUP 0"}));
    EXPECT_EQ(manager.GetStreamCount(), 1);
    ASSERT_TRUE(StepUntilIdle());
    EXPECT_EQ(requester.calls.size(), 1u);
}

TEST_F(StreamManagerTest, GameAndPlatformStreamsLoadFromTheirFolders) {
    WriteStream("DPR/games/Quadrel.rpk");
    WriteStream("DPR/games/Quadrel/localised/EN-GB.rpk");
    WriteStream("Wii/EN-GB.rpk");
    Requester game;
    Requester platform;
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Quadrel", 0, &game.callback));
    ASSERT_TRUE(manager.Load(StreamManager::eWII, "Wii", 0, &platform.callback));
    ASSERT_TRUE(StepUntil([&] {
        return manager.IsLoaded(StreamManager::eGAME, "Quadrel", 0) && manager.IsLoaded(StreamManager::eWII, "Wii", 0);
    }));
    EXPECT_EQ(game.calls, (Strings{"en-gb 0"}));
    // The file is EN-GB.str, which by the usual rule would give "en-gb"; the platform stream gives
    // its folder's name instead.
    EXPECT_EQ(platform.calls, (Strings{"wii 0"})) << "the platform stream is named by its folder";
}

TEST_F(StreamManagerTest, StillLoadingKeepsTheFirstCallbackAndANewNameReplacesTheStream) {
    // No companions are written for these two streams. Quadrel still counts as loaded, and its
    // call is named "en-gb", because the companion's failure is the report that completes it.
    WriteStream("DPR/games/Quadrel.rpk");
    WriteStream("DPR/games/Torrel.rpk");
    Requester first;
    Requester second;
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Quadrel", 0, &first.callback));
    // Asking again while the stream is loading succeeds, but the second callback is not kept and
    // is never called, as the empty list below shows.
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "quadrel", 0, &second.callback));
    EXPECT_EQ(manager.GetStreamCount(), 1);
    ASSERT_TRUE(StepUntil([&] { return manager.IsLoaded(StreamManager::eGAME, "Quadrel", 0); }));
    EXPECT_EQ(first.calls, (Strings{"en-gb 0"}));
    EXPECT_TRUE(second.calls.empty());

    // Another name in the same slot unloads the occupant first.
    Requester third;
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Torrel", 0, &third.callback));
    EXPECT_EQ(manager.GetStreamCount(), 1);
    EXPECT_FALSE(manager.IsLoaded(StreamManager::eGAME, "Quadrel", 0));
    ASSERT_TRUE(StepUntil([&] { return manager.IsLoaded(StreamManager::eGAME, "Torrel", 0); }));
    EXPECT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(SlotOf("SSGGame", 0, SAS::eSST_NORMAL)->GetFileName().GetHashCode(),
              SAS::FileName("DPR/games/Torrel.str").GetHashCode());

    // Unload with no name takes whatever holds the slot.
    manager.Unload(StreamManager::eGAME, nullptr, 0);
    EXPECT_EQ(manager.GetStreamCount(), 0);
    // The manager forgets the stream at once, while the slot empties over later steps, so this has
    // to be waited for.
    ASSERT_TRUE(StepUntil([&] { return SlotOf("SSGGame", 0, SAS::eSST_NORMAL)->GetState() == SAS::ssEmpty; }));
}

TEST_F(StreamManagerTest, RequestsThatCannotStartKeepNothing) {
    Requester requester;
    EXPECT_FALSE(manager.Load(StreamManager::eKRPTINY, "Hat", 1, &requester.callback)) << "the group has one slot";
    // Load refuses this name, though BuildPaths itself merely cuts a long one. A refused request
    // shows in the return value alone: no stream is kept and no callback is made.
    EXPECT_FALSE(manager.Load(StreamManager::eGAME, std::string(200, 'x').c_str(), 0, &requester.callback));
    EXPECT_FALSE(manager.Load(StreamManager::eINVALID, "Bootup", 0, &requester.callback));
    EXPECT_EQ(manager.GetStreamCount(), 0);
    EXPECT_TRUE(requester.calls.empty());
    EXPECT_FALSE(manager.IsLoaded(StreamManager::eKRPTINY, "Hat", 1));
}

// A failed companion counts as loaded; a failed main file ends the stream and tells its requester.
TEST_F(StreamManagerTest, FailureRules) {
    Requester requester;
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Surjo", 0, &requester.callback));
    // Reports carry the stream type as a pointer-sized value, not as the address of anything. This
    // test hands the manager its reports directly, without stepping the streaming system, and so
    // fixes their order.
    void* const gameType = reinterpret_cast<void*>(static_cast<intptr_t>(StreamManager::eGAME));
    const SAS::StreamBufferId main = SlotOf("SSGGame", 0, SAS::eSST_NORMAL)->GetStreamBufferId();
    const SAS::StreamBufferId companion = SlotOf("SSGGame", 0, SAS::eSST_LOCALISED)->GetStreamBufferId();

    manager.OnSlotOperationFailed(companion, gameType, "dpr/games/surjo/localised/en-gb.str", SAS::sseFileNotFound);
    EXPECT_TRUE(manager.IsLoading(StreamManager::eGAME, "Surjo", 0)) << "one file still to come";
    manager.OnStreamLoaded(main, gameType, "dpr/games/surjo.str");
    EXPECT_TRUE(manager.IsLoaded(StreamManager::eGAME, "Surjo", 0));
    EXPECT_EQ(requester.calls, (Strings{"surjo 0"}));

    Requester other;
    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Vimbo", 0, &other.callback));
    // The buffer ids belong to the slots, not to the streams, so the one read while Surjo was
    // there also serves for Vimbo in the same slot.
    manager.OnSlotOperationFailed(main, gameType, "dpr/games/vimbo.str", SAS::sseFileNotFound);
    EXPECT_FALSE(manager.IsLoaded(StreamManager::eGAME, "Vimbo", 0));
    EXPECT_FALSE(manager.IsLoading(StreamManager::eGAME, "Vimbo", 0));
    EXPECT_EQ(manager.GetStreamCount(), 0);
    EXPECT_EQ(other.calls, (Strings{"vimbo 0"})) << "told at once, though the companion was still pending";

    // A load report for a buffer of another group, or of another type, is not this stream's.
    // A tutorial is requested as "<game>/Tutorial": its failed main file ends that stream, after its
    // companion has loaded, with the callback.
    Requester tutorial;
    ASSERT_TRUE(manager.Load(StreamManager::eTUTORIAL, "Quadrel/Tutorial", 0, &tutorial.callback));
    void* const tutorialType = reinterpret_cast<void*>(static_cast<intptr_t>(StreamManager::eTUTORIAL));
    // Tutorials use the slots of the SSGGameShow group, not those of SSGGame. The call takes the
    // last part of the name, "tutorial".
    manager.OnStreamLoaded(SlotOf("SSGGameShow", 0, SAS::eSST_LOCALISED)->GetStreamBufferId(), tutorialType,
                           "dpr/games/quadrel/tutorial/localised/en-gb.str");
    manager.OnSlotOperationFailed(SlotOf("SSGGameShow", 0, SAS::eSST_NORMAL)->GetStreamBufferId(), tutorialType,
                                  "dpr/games/quadrel/tutorial.str", SAS::sseFileNotFound);
    EXPECT_EQ(tutorial.calls, (Strings{"tutorial 0"}));
    EXPECT_FALSE(manager.IsLoaded(StreamManager::eTUTORIAL, "Quadrel/Tutorial", 0));
    EXPECT_EQ(manager.GetStreamCount(), 0);

    ASSERT_TRUE(manager.Load(StreamManager::eGAME, "Glimsy", 0, nullptr));
    // The right type with another group's buffer, then the right buffer with another type. Neither
    // is counted, so both files are still pending; a match on one of the two alone would have
    // brought the count below 2.
    manager.OnStreamLoaded(SlotOf("SSGDpr", 0, SAS::eSST_NORMAL)->GetStreamBufferId(), gameType, "glimsy.str");
    manager.OnStreamLoaded(main, reinterpret_cast<void*>(static_cast<intptr_t>(StreamManager::eDPR)), "glimsy.str");
    EXPECT_EQ(manager.GetStream(0).pendingLoads, 2);
    // The loads that these requests really started are allowed to finish before the fixture is
    // taken down.
    ASSERT_TRUE(StepUntilIdle());
}

}  // namespace
