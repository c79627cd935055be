// The program itself, started as its own process on an empty disc folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hbm.h"
#include "platform/nand.h"
#include "platform/os.h"
#include "platform/png.h"
#include "platform/types.h"
#include "testing/archive_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/golden.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_picture.h"
#include "program_run.h"
#include "program_sound.h"

namespace {

using ProgramTests::EnteredScreens;
using ProgramTests::HubPart;
using ProgramTests::HubState;
using ProgramTests::MaleOutfitIds;
using ProgramTests::Picture;
using ProgramTests::GameRun;
using ProgramTests::ProgramRun;
using ProgramTests::ReadScreenPasses;
using ProgramTests::ReadShot;
using ProgramTests::ReportLine;
using ProgramTests::Rgb;
using ProgramTests::RunDigest;
using ProgramTests::RunGameScript;
using ProgramTests::RunProgram;
using ProgramTests::RunQuickly;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::ScreenPasses;
using ProgramTests::TracedChanges;
using ProgramTests::TracedLines;

// The camera shots the test disc's hub stream places.
int HubShotCount() {
    return static_cast<int>(std::ranges::count_if(Testing::TestDisc::HubEntities(), [](const Testing::HubEntityFile& file) {
        return file.typeName == "HybridQuorvaneRailCamera";
    }));
}

// With an empty disc folder and a frame budget the program boots both halves of start-up, runs its
// loop for the budget and shuts down cleanly.
TEST(Program, BootsOnAnEmptyDiscAndEndsAfterTheFrameBudget) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunProgram({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                "QUORVANE_REPORT=full", "QUORVANE_FRAMES=30"},
                               [](pid_t, const std::string&) { return true; });
    EXPECT_FALSE(run.signalled) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("packed archives not used"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wyt::GameServicesCreate::ProfileManager"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wyt::GameServicesCreate::FadableGeometryManager"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wyt::GameServicesCreate::RandomNumberManager"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wyt::LevelServicesOpen::EnvironmentManager"), std::string::npos) << run.output;
    // The game's static modules reach the program's module list.
    const std::size_t modules = run.output.find("quorvane: modules:");
    ASSERT_NE(modules, std::string::npos) << run.output;
    const std::string moduleLine = run.output.substr(modules, run.output.find('\n', modules) - modules);
    for (const char* name : {"PostOffice", "TimeTableManager", "FadeRender"}) {
        EXPECT_NE(moduleLine.find(name), std::string::npos) << name << " in " << moduleLine;
    }
    EXPECT_NE(run.output.find("30 main-loop passes"), std::string::npos) << run.output;
    // The entity core reached the program: its modules are registered and its asset handler added.
    const std::size_t handlers = run.output.find("quorvane: asset handlers:");
    ASSERT_NE(handlers, std::string::npos) << run.output;
    EXPECT_NE(run.output.substr(handlers, run.output.find('\n', handlers) - handlers).find(" Entity"), std::string::npos)
        << run.output;
    for (const char* module : {"HybridClassManagerInGameProxy", "HybridClassManagerContinuousProxy", "SpatialIndex"}) {
        EXPECT_NE(run.output.find(module), std::string::npos) << module << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("ended after the frame budget"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("quorvane: real time, run digest "), std::string::npos) << run.output;
    // The render framework started both registries: the built-in textures and materials, and the main
    // loop's anti-aliasing target.
    const std::size_t textures = run.output.find(" materials registered; textures:");
    ASSERT_NE(textures, std::string::npos) << run.output;
    const std::string textureLine = run.output.substr(textures, run.output.find('\n', textures) - textures);
    for (const char* name : {"InternalNoTexture", "InternalNullTexture", "InternalInvalidTexture", "InternalBadTexture",
                             "InternalNoneTexture", "ChangePSMTexture", "EnvmapTexture", "NrmmapTexture", "msaa"}) {
        EXPECT_NE(textureLine.find(name), std::string::npos) << name << " in " << textureLine;
    }
    int textureCount = 0;
    int materialCount = 0;
    const std::size_t countStart = run.output.rfind("quorvane: ", textures);
    ASSERT_EQ(std::sscanf(run.output.c_str() + countStart, "quorvane: %d textures and %d materials", &textureCount, &materialCount), 2);
    EXPECT_GE(textureCount, 9);
    EXPECT_GE(materialCount, 2);  // the invalid and copy-blit materials at least
    // Frames went through the simulated GPU: each shown frame took a draw-done for its frame command list
    // and one for its display copy, and the record the render poll submits every frame (the resolve of
    // the anti-aliased screen region) was drawn from its display list (in all but at most one frame).
    unsigned shown = 0;
    unsigned drawDones = 0;
    unsigned displayLists = 0;
    const std::size_t graphics = run.output.find("frames shown by the GPU");
    ASSERT_NE(graphics, std::string::npos) << run.output;
    const std::size_t lineStart = run.output.rfind("quorvane: ", graphics);
    ASSERT_EQ(std::sscanf(run.output.c_str() + lineStart, "quorvane: %u frames shown by the GPU, %u draw-done, %u display lists called",
                          &shown, &drawDones, &displayLists),
              3)
        << run.output;
    EXPECT_GT(shown, 0u) << run.output;
    EXPECT_GE(drawDones, 2 * shown) << run.output;
    EXPECT_GT(displayLists, 0u) << run.output;
    EXPECT_GE(displayLists + 1, shown) << "a frame in flight when the run ends may not have been drawn yet\n" << run.output;
}

// The party game's shell module, stream manager and player manager run in the program: with no game
// data the shell has asked for the boot-up stream and waits for it.
TEST(Program, RunsTheShellModules) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=5"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::size_t modules = run.output.find("quorvane: modules:");
    ASSERT_NE(modules, std::string::npos) << run.output;
    const std::string moduleLine = run.output.substr(modules, run.output.find('\n', modules) - modules);
    for (const char* name : {" QuorvaneGames", " StreamManager", " cQuorvanePlayerManager"}) {
        EXPECT_NE(moduleLine.find(name), std::string::npos) << name << " in " << moduleLine;
    }
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eLOADING_BOOTUP, movie state 0") << run.output;
    // Its start-up registered the mascot's, its themes' and the picture-search datasets' handlers.
    const std::string handlers = ReportLine(run.output, "quorvane: asset handlers:");
    for (const char* name : {" KrpZeph3", " KrpTheme", " gmds"}) {
        EXPECT_NE(handlers.find(name), std::string::npos) << name << " in " << handlers;
    }
}

// The test disc in the folder.
void WriteTestDisc(const Testing::TempDir& disc) {
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
}

// The test disc in the folder, written by its own tool as a user would write it.
void WriteTestDiscWithItsTool(const Testing::TempDir& disc) {
    const ProgramRun written = RunProgram({}, [](pid_t, const std::string&) { return true; },
                                          {QUORVANE_TESTDISC_PATH, disc.Path().string()});
    ASSERT_EQ(written.exitCode, 0) << written.output;
}

// The test-disc tool takes nothing that looks like an option for the folder to write: asking it for
// help, or a mistyped option, writes no disc anywhere.
TEST(Program, TheTestDiscToolTakesNoOptionForItsFolder) {
    const struct {
        const char* argument;
        int exitCode;
        const char* says;
    } cases[] = {
        {"--help", 0, "usage: quorvane-testdisc <folder>"},
        {"-h", 0, "usage: quorvane-testdisc <folder>"},
        {"--fast", 2, "quorvane-testdisc: unknown option \"--fast\" (write a folder of that name as \"./--fast\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const ProgramRun run = RunProgram({}, [](pid_t, const std::string&) { return true; }, {QUORVANE_TESTDISC_PATH, c.argument});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(c.argument));
        std::filesystem::remove_all(c.argument);
    }
}

// The lift's intro stream places one entity of each plain kind: on the way to the hub every one is
// created from its entity file, stepped in the real loop and destroyed when the hub's stream takes the
// slot; the trace names each creation and destruction, no type is refused, and the entities' matrices
// in the digest repeat from run to run.
TEST(Program, PlainEntityKindsLiveAndLeaveWithTheIntroStream) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    EXPECT_EQ(ReportLine(run.output, "quorvane: refused entity types: "), "none");
    const std::string entities = ", " + ReportLine(run.output, "quorvane: entities: ") + ",";
    std::vector<std::string> kinds(std::begin(Testing::TestDisc::kIntroPlainKinds), std::end(Testing::TestDisc::kIntroPlainKinds));
    kinds.insert(kinds.end(), std::begin(Testing::TestDisc::kIntroKinds), std::end(Testing::TestDisc::kIntroKinds));
    for (const std::string& kind : kinds) {
        const std::size_t at = entities.find(", " + kind + " created ");
        ASSERT_NE(at, std::string::npos) << kind << " in " << entities;
        unsigned created = 0;
        unsigned destroyed = 0;
        unsigned stepped = 0;
        ASSERT_EQ(std::sscanf(entities.c_str() + at + 2 + kind.size(), " created %u destroyed %u stepped %u", &created,
                              &destroyed, &stepped),
                  3)
            << kind;
        // The hub's stream, which stays, places the room's entities of some of these kinds, its models'
        // render entities, a groper entity, the world plugins' entities, and its floor and boxes.
        const auto room = std::ranges::count_if(Testing::TestDisc::HubEntities(),
                                                [&kind](const Testing::HubEntityFile& file) { return file.typeName == kind; });
        const unsigned models = kind == "HybridRender"            ? Testing::TestDisc::kHubModelCount
                                : kind == "HybridTimeTableGroper" ? 1u
                                                                  : 0u;
        const std::map<std::string, unsigned> worldPlugins = {{"HybridModel", 1},
                                                              {"HybridLight", 2},  // the statue's lamp, the room's lamp
                                                              {"HybridLightModulator", 2}, {"HybridBloom", 1},
                                                              {"HybridModelFading", 1}, {"HybridBrisaEffect", 2},
                                                              // the glowing square and its mark, the room's floor
                                                              {"HybridRender", 3},
                                                              {"HybridBloomRay", 1},  // its light rays
                                                              {"HybridFogMap", 1}};
        const auto world = worldPlugins.find(kind);
        const unsigned physics = kind == "HybridQuorvanePhysicsObject" ? Testing::TestDisc::kHubBoxes
                                 : kind == "HybridWorld"                  ? 1
                                 : kind == "HybridQuorvaneAnimatedLoopingEntity" ? 1  // the hub's animated prop
                                 : kind == "HybridQuorvaneCharacter"             ? 2  // its character, the mascot
                                 : kind == "HybridLocator"                       ? 1  // the mascot's dress-up place
                                                                                 : 0;
        const unsigned timed = kind == "HybridBrisaEffect" ? 1 : 0;  // the effect the hub's effect timer drives
        const unsigned slid = kind == "HybridQuorvaneSimpleAnim" ? 1 : 0;  // the hub's prop on a curve
        EXPECT_EQ(created, 1u + static_cast<unsigned>(room) + models + (world != worldPlugins.end() ? world->second : 0u) +
                               physics + timed + slid)
            << kind;
        EXPECT_EQ(destroyed, 1u) << kind;
        EXPECT_GT(stepped, 0u) << kind;
        const std::string name = "\"Intro_" + kind.substr(6) + "\"\n";
        EXPECT_NE(run.output.find("HybridManager: created " + kind + " " + name), std::string::npos) << kind;
        EXPECT_NE(run.output.find("HybridManager: destroyed " + kind + " " + name), std::string::npos) << kind;
    }
    // The hub's animated prop gets its view once its skin and character are in, and restarts its state
    // each time it ends; the pose goes to its skin every step. The hub's character gets its view only
    // once its parts are in too, and starts nothing. The mascot gets its view and plays its entry, then
    // restarts its looping idle each time it ends: each of the two has at most one animation running.
    // The hub's seated clone gets its view and starts nothing; the hub's banner gets its view and starts
    // its still state. The intro's face rig gets its view and starts nothing.
    const std::string animation = ReportLine(run.output, "quorvane: animation: ");
    unsigned views = 0, started = 0, completed = 0, advanced = 0, culled = 0, bones = 0;
    ASSERT_EQ(std::sscanf(animation.c_str(),
                          "views made %u, animations started %u, completed %u, steps advanced %u (%u culled), bones pushed %u",
                          &views, &started, &completed, &advanced, &culled, &bones),
              6)
        << animation;
    EXPECT_EQ(views, 6u) << "the prop, the character, the mascot, the seated clone, the banner and the face rig: " << animation;
    EXPECT_GE(completed, 2u) << animation;
    EXPECT_GE(started, completed) << "each end restarts the state: " << animation;
    EXPECT_LE(started, completed + 3) << "each end restarts the state: " << animation;
    EXPECT_GE(advanced, 2u * completed) << animation;
    EXPECT_GT(bones, 0u) << animation;
    // Again on an empty flash folder: the first run's save would change the second's way.
    const Testing::TempDir emptyNand;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, emptyNand)));
}

// The hub's floor and boxes through the real loop: the floor's collision mesh is static scenery; each box's
// body is set up from its seed, frozen until its zone, and as the hub has no visibility level there is
// no zone to wait for: the boxes wake, fall from 3 to 5 metres and come to rest on the floor (height 0,
// their origins at their bases) where they were dropped. Two runs give one digest and one physics state.
TEST(Program, TheHubsBoxesFallAndComeToRestOnItsFloor) {
    std::string physics[2], plugins[2], digests[2];
    for (int r = 0; r < 2; ++r) {
        const Testing::TempDir disc;
        const Testing::TempDir nand;
        ProgramRun run;
        ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
        EXPECT_NE(run.output.find("cPluginColMeshAssetClient::SetupPhysics - a collision mesh of 64 units is in the world"),
                  std::string::npos);
        physics[r] = ReportLine(run.output, "quorvane: physics: ");
        // The seated clone's physics plugin has no body: counted, neither active nor frozen.
        EXPECT_NE(physics[r].find("plugins: physics 4 (3 active, 0 frozen), collision meshes 1,"), std::string::npos)
            << physics[r];
        plugins[r] = ", " + ReportLine(run.output, "quorvane: physics plugins: ");
        for (int i = 0; i < Testing::TestDisc::kHubBoxes; ++i) {
            const std::string box = "Hub_Box" + std::to_string(i);
            EXPECT_NE(run.output.find("PluginPhysics::Init - " + box +
                                      ": a body of type 0, mass 5.000, frozen until its zone is resident"),
                      std::string::npos)
                << box;
            EXPECT_NE(run.output.find("PluginPhysics::ForceWaitForZoneLoad - " + box + " waits for zone -1 (then -1)"),
                      std::string::npos)
                << box;
            EXPECT_NE(run.output.find("PluginPhysics::UpdatePhysics - " + box + ": no level, no zone to wait for"),
                      std::string::npos)
                << box;
            const std::size_t at = plugins[r].find(", " + box + " ");
            ASSERT_NE(at, std::string::npos) << box << " in " << plugins[r];
            char state[16] = {};
            float x = 0, y = 0, z = 0, speed = 0;
            ASSERT_EQ(std::sscanf(plugins[r].c_str() + at + 3 + box.size(), "%15s at (%f, %f, %f) speed %f", state, &x, &y,
                                  &z, &speed),
                      5)
                << plugins[r];
            EXPECT_STREQ(state, "active") << box << ": at rest, a body stays awake for its cool-down";
            EXPECT_NEAR(y, 0.0f, 0.01f) << box;
            EXPECT_NEAR(x, -2.0f + 2.0f * static_cast<float>(i), 0.01f) << box;
            EXPECT_NEAR(z, -3.0f, 0.01f) << box;
            EXPECT_LT(speed, 0.01f) << box;
        }
        digests[r] = RunDigest(run.output);
        EXPECT_EQ(digests[r].size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(physics[0], physics[1]);
    EXPECT_EQ(plugins[0], plugins[1]);
}

// Left lying on the hub's floor, each box counts its still steps and is frozen once they reach 65,535:
// 160,000 passes (some 66,700 physics steps, the boxes down within the first 500) end with the three
// bodies frozen on the floor, within a few centimetres of where they were dropped.
TEST(Program, TheHubsBoxesFreezeOnceTheyHaveLainStillForTheirCoolDown) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=160000",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
    const std::string physics = ReportLine(run.output, "quorvane: physics: ");
    unsigned steps = 0;
    const std::size_t heap = physics.find(" bytes, ");
    ASSERT_NE(heap, std::string::npos) << physics;
    ASSERT_EQ(std::sscanf(physics.c_str() + heap, " bytes, %u steps", &steps), 1) << physics;
    EXPECT_GT(steps, 500u + 65535u) << physics;
    EXPECT_NE(physics.find("4 bodies (0 active, 3 frozen, 1 static)"), std::string::npos) << physics;
    EXPECT_NE(physics.find("plugins: physics 4 (0 active, 3 frozen), collision meshes 1,"), std::string::npos) << physics;
    const std::string plugins = ", " + ReportLine(run.output, "quorvane: physics plugins: ");
    for (int i = 0; i < Testing::TestDisc::kHubBoxes; ++i) {
        const std::string box = "Hub_Box" + std::to_string(i);
        const std::size_t at = plugins.find(", " + box + " ");
        ASSERT_NE(at, std::string::npos) << box << " in " << plugins;
        char state[16] = {};
        float x = 0, y = 0, z = 0, speed = 0;
        ASSERT_EQ(std::sscanf(plugins.c_str() + at + 3 + box.size(), "%15s at (%f, %f, %f) speed %f", state, &x, &y, &z,
                              &speed),
                  5)
            << plugins;
        EXPECT_STREQ(state, "frozen") << box;
        EXPECT_NEAR(y, 0.0f, 0.01f) << box;
        EXPECT_NEAR(x, -2.0f + 2.0f * static_cast<float>(i), 0.03f) << box;
        EXPECT_NEAR(z, -3.0f, 0.03f) << box;
        EXPECT_LT(speed, 0.01f) << box;
    }
}

// The ELF hash of a name, as entity files and model identifiers carry it.
std::uint32_t ElfHashOf(const std::string& text) {
    std::uint32_t h = 0;
    for (const char c : text) {
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

// The node a trace line names after `prefix`: "Type//" and eight hex digits of a console address; empty
// when the line names no such node.
std::string TracedNode(const std::string& output, const std::string& prefix, const std::string& type) {
    const std::string node = ReportLine(output, prefix);
    if (node.rfind(type + "//", 0) != 0) {
        return "";
    }
    const std::string address = node.substr(type.size() + 2);
    const bool console = address.size() == 8 && (address[0] == '8' || address[0] == '9') &&
                         address.find_first_not_of("0123456789abcdef") == std::string::npos;
    return console ? node : "";
}

// The hub's stream places three quad models through "HybridRender" entities and a time-table groper: on
// the way to the hub each of their plugins starts (the trace names the mesh by its file-name hash, or the
// variable, and the node of the entity's console address), the report counts the live plugins by kind and
// lists the nodes they write with the variables on them, and a second run on an empty flash folder gives
// the same nodes and digest.
TEST(Program, TheHubsRenderAndGroperPluginsWriteTheirNodes) {
    std::string digests[2];
    std::string nodeLines[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Each run on an empty flash folder: the first run's save would change the second's way.
        const Testing::TempDir disc;
        const Testing::TempDir nand;
        ProgramRun run;
        ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
        const std::string types = ReportLine(run.output, "quorvane: entity plugin types: ");
        const std::string plugins = ReportLine(run.output, "quorvane: plugins: ");
        EXPECT_EQ(plugins.substr(0, plugins.find(" kinds registered; live: ")),
                  std::to_string(std::count(types.begin(), types.end(), ',') + 1))
            << plugins;
        // The live plugins by kind, from the live entities of each type (created less destroyed) and the
        // plugins each type names.
        std::map<std::string, unsigned> expected;
        const std::string typePlugins = ReportLine(run.output, "quorvane: entity type plugins: ") + ", ";
        const std::string entities = ", " + ReportLine(run.output, "quorvane: entities: ") + ",";
        for (std::size_t at = 0; at < typePlugins.size();) {
            const std::size_t open = typePlugins.find(" (", at);
            const std::size_t close = typePlugins.find("), ", open);
            if (open == std::string::npos || close == std::string::npos) break;
            const std::string type = typePlugins.substr(at, open - at);
            const std::size_t counts = entities.find(", " + type + " created ");
            unsigned created = 0, destroyed = 0;
            if (counts != std::string::npos) {
                std::sscanf(entities.c_str() + counts + 2 + type.size(), " created %u destroyed %u", &created, &destroyed);
            }
            std::istringstream names(typePlugins.substr(open + 2, close - open - 2));
            for (std::string name; names >> name;) {
                expected[name] += created - destroyed;
            }
            at = close + 3;
        }
        std::string live;
        for (const auto& [name, count] : expected) {
            if (count != 0) live += (live.empty() ? "" : ", ") + name + " " + std::to_string(count);
        }
        EXPECT_EQ(plugins.substr(plugins.find("; live: ") + 8), live);
        EXPECT_GE(expected["PluginRender"], 3u);
        EXPECT_GE(expected["PluginGroper"], 1u);

        nodeLines[pass] = ReportLine(run.output, "quorvane: plugin nodes: ");
        const std::string nodes = ", " + nodeLines[pass] + ",";
        for (int i = 0; i < Testing::TestDisc::kHubModelCount; ++i) {
            const std::string entity = Testing::TestDisc::kHubModelEntities[i];
            char mesh[16];
            std::snprintf(mesh, sizeof mesh, "%08x", ElfHashOf(Testing::TestDisc::kHubModels[i]));
            const std::string prefix = "PluginRender: Init \"" + entity + "\": mesh " + mesh + " as a prop, node ";
            const std::string node = TracedNode(run.output, prefix, "HybridRender");
            ASSERT_FALSE(node.empty()) << entity << "\n" << run.output;
            EXPECT_NE(nodes.find(", " + node + " (hidden position),"), std::string::npos) << node << " in " << nodes;
        }
        const std::string groper = std::string("PluginGroper: Init \"") + Testing::TestDisc::kHubGroperEntity + "\": \"" +
                                   Testing::TestDisc::kHubGroperVariable + "\" = 0 on ";
        const std::string node = TracedNode(run.output, groper, "HybridTimeTableGroper");
        ASSERT_FALSE(node.empty()) << run.output;
        EXPECT_NE(nodes.find(", " + node + " (" + Testing::TestDisc::kHubGroperVariable + "),"), std::string::npos) << nodes;
        digests[pass] = RunDigest(run.output);
        EXPECT_EQ(digests[pass].size(), 16u) << run.output;
    }
    EXPECT_EQ(nodeLines[0], nodeLines[1]) << "the entities lie at the same console addresses";
    EXPECT_EQ(digests[0], digests[1]);
}

// The hub's three quad models through the program, as the pod wall's middle shot shows them: the shot
// stands at (0, 15, 20) looking along -z with a 50-degree field across the 4:3 picture (the cosine over
// sine of 25 degrees is 2.1445 on x; 2.1445 x 4 / 3 = 2.8594 on y); each 2 x 2 quad stands 30 units away,
// 3 above the shot's height, its centre at x -4, 0 and 4: column 320 + 320 x 2.1445 x x / 30 (228.5, 320,
// 411.5), row 224 - 224 x 2.8594 x 3 / 30 = 160, half a quad 22.9 columns and 21.4 rows. The quads are
// drawn unlit in their own vertex colours (red, green, blue) into the four anti-alias tiles, the middle
// one across two of them. The run has the fades on: the global script has brought the picture back from
// the global data's cut to black long before. The part round the quads matches its golden.
TEST(ProgramGolden, TheHubsModelsDrawnByTheirRenderPlugins) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=900", "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                                       "QUORVANE_SCREENSHOT_PASSES=900",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"},
                                      {QUORVANE_PROGRAM_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), 900, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // One channel well up and the others low (the display path shifts the colours a little); black
    // where no quad is.
    const auto only = [&](u32 x, u32 y, int channel) {
        const u8* p = picture.At(x, y);
        for (int c = 0; c < 3; ++c) {
            if ((c == channel) != (p[c] > 160)) return false;
        }
        return true;
    };
    const auto dark = [&](u32 x, u32 y) {
        const u8* p = picture.At(x, y);
        return p[0] < 24 && p[1] < 24 && p[2] < 24;
    };
    const struct {
        u32 x, y;
        int channel;  // -1: black
        const char* what;
    } pins[] = {
        {228, 160, 0, "the red quad's centre"},   {320, 160, 1, "the green quad's centre"},
        {411, 160, 2, "the blue quad's centre"},  {210, 143, 0, "near the red quad's top left corner"},
        {247, 177, 0, "near its bottom right"},   {200, 160, -1, "left of the red quad"},
        {274, 160, -1, "between red and green"},  {320, 134, -1, "above the green quad"},
        {320, 186, -1, "below it"},               {438, 160, -1, "right of the blue quad"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(pin.channel < 0 ? dark(pin.x, pin.y) : only(pin.x, pin.y, pin.channel))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << int{picture.At(pin.x, pin.y)[0]} << ", "
            << int{picture.At(pin.x, pin.y)[1]} << ", " << int{picture.At(pin.x, pin.y)[2]};
    }
    constexpr u32 kLeft = 192, kTop = 128, kWidth = 256, kHeight = 64;
    Testing::ExpectGolden("program_hub_models", kWidth, kHeight, picture.Crop(kLeft, kTop, kWidth, kHeight));
}

// The world plugins' report: numbers in the order of `names`, each after its name.
std::vector<unsigned> ReportNumbers(const std::string& line, const std::vector<std::string>& names) {
    std::vector<unsigned> numbers;
    std::size_t at = 0;
    for (const std::string& name : names) {
        at = line.find(name + " ", at);
        unsigned value = 0;
        if (at == std::string::npos || std::sscanf(line.c_str() + at + name.size(), " %u", &value) != 1) {
            ADD_FAILURE() << name << " in " << line;
            return numbers;
        }
        numbers.push_back(value);
        at += name.size();
    }
    return numbers;
}

// The lift's intro stream places a light, a bloom, a bloom ray and a fog map: each takes its record from
// its manager when the stream loads and gives it back when the hub's stream takes the slot, so at the
// end the plugins hold what the managers have in use.
TEST(Program, WorldPluginsTakeAndGiveBackTheirRecordsWithTheIntroStream) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    const std::string line = ReportLine(run.output, "quorvane: world plugins: ");
    ASSERT_FALSE(line.empty()) << run.output;
    const std::vector<std::string> kinds = {"lights", "modulators", "blooms", "bloom rays", "fog maps"};
    const std::string heldPart = line.substr(0, line.find("; in use"));
    const std::string inUsePart = line.substr(line.find("; in use"), line.find("; made") - line.find("; in use"));
    const std::string madePart = line.substr(line.find("; made"));
    const std::vector<unsigned> held = ReportNumbers(heldPart, kinds);
    const std::vector<unsigned> inUse = ReportNumbers(inUsePart, kinds);
    const std::vector<unsigned> made = ReportNumbers(madePart, kinds);
    ASSERT_EQ(held.size(), kinds.size()) << line;
    ASSERT_EQ(inUse.size(), kinds.size()) << line;
    ASSERT_EQ(made.size(), kinds.size()) << line;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_EQ(held[k], inUse[k]) << kinds[k] << ": " << line;
    }
    for (std::size_t k : {0u, 2u, 3u, 4u}) {
        EXPECT_GE(made[k], held[k] + 1) << kinds[k] << " of the intro stream: " << line;
    }
    for (const char* refusal : {"the light table is full", "every bloom record is in use", "every bloom ray record is in use",
                                "no fog map can be made"}) {
        EXPECT_EQ(run.output.find(refusal), std::string::npos) << refusal;
    }
}

// The hub's stream places a lit model and its lamp, a light-modulation map (and one cut short), a bloom,
// a fading model that starts faded out, an effect started on and a trigger round the game camera that
// switches a second effect on: at the hub the plugins hold one light, one modulator and one bloom, the
// fade has reached faded-out, both effects live and are on, and the trigger mailed the camera's entering
// once and its staying every step since. The short map is refused with one traced line; without the
// lamp's file the plugins hold no light; two runs give one digest.
TEST(Program, TheHubsWorldPluginsActThroughTheProgram) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    const std::string line = ReportLine(run.output, "quorvane: world plugins: ");
    const std::string heldPart = line.substr(0, line.find("; in use"));
    // The hub room's own entities may hold lights and fades too: the lamp is told apart by its absence below.
    const std::vector<unsigned> held = ReportNumbers(heldPart, {"lights", "modulators", "blooms"});
    ASSERT_EQ(held.size(), 3u) << line;
    EXPECT_GE(held[0], 1u) << line;
    EXPECT_EQ(held[1], 1u) << "the short map made none: " << line;
    EXPECT_EQ(held[2], 1u) << line;
    unsigned effects = 0, on = 0, fades = 0, none = 0, fadingIn = 0, fadedIn = 0, fadingOut = 0, fadedOut = 0, oscillating = 0;
    unsigned enter = 0, inside = 0, exit = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("; effects"),
                          "; effects %u (%u on); fades %u (none %u, fading in %u, faded in %u, fading out %u, faded out %u, "
                          "oscillating %u); trigger mails enter %u, inside %u, exit %u",
                          &effects, &on, &fades, &none, &fadingIn, &fadedIn, &fadingOut, &fadedOut, &oscillating, &enter,
                          &inside, &exit),
              12)
        << line;
    EXPECT_EQ(effects, 3u) << "both effects live, and the one the effect timer drives: " << line;
    EXPECT_GE(on, 2u) << "both on, the second switched on by the camera trigger: " << line;
    EXPECT_LE(on, 3u) << line;
    EXPECT_GE(fades, 1u) << line;
    EXPECT_EQ(fadedOut, 1u) << "the fade that starts faded out: " << line;
    EXPECT_EQ(enter, 2u) << "the camera entered once, seen by this trigger and the audio trigger: " << line;
    EXPECT_GT(inside, 100u) << "and stayed every step since: " << line;
    EXPECT_EQ(exit, 0u) << line;
    EXPECT_NE(run.output.find("cPluginLightModulatorClient::OnLoad - a 4x4 map needs 82 bytes, the file has 66; no light "
                              "modulator"),
              std::string::npos)
        << run.output;

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again)));

    Testing::TempDir dark;
    Testing::TestDiscOptions options;
    options.withoutAssets.insert(Testing::TestDisc::kHubLampEntity);
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(dark.Path(), options, &error)) << error;
    const Testing::TempDir darkNand;
    const ProgramRun unlit = RunToTheHub(dark, darkNand);
    ASSERT_EQ(unlit.exitCode, 0) << unlit.output;
    const std::string unlitLine = ReportLine(unlit.output, "quorvane: world plugins: ");
    EXPECT_EQ(ReportNumbers(unlitLine.substr(0, unlitLine.find("; in use")), {"lights"}), std::vector<unsigned>{held[0] - 1})
        << unlitLine;
}

// With the boot-up stream on the disc the shell leaves its loading state for the boot-up flow, where it
// waits for the boot-up and sign-in flows to ask for the global data.
TEST(Program, ShellStartsTheBootUpFlowOnceItsStreamHasLoaded) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=120"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eBOOTUP, movie state 0") << run.output;
}

// The end-of-run report shows the shell: its four modules registered, the 26 hints built at start-up,
// the loop's state when the run ended (the boot-up flow's strap notice) and each stream asked for by
// type, slot, name and state.
TEST(Program, ReportsTheShellsStateAndStreams) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=120"});
    ASSERT_FALSE(run.signalled) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string modules = ReportLine(run.output, "quorvane: modules:");
    for (const char* name : {" QuorvaneGames,", " StreamManager,", " cQuorvanePlayerManager,", " AutoTestModule,"}) {
        EXPECT_NE(modules.find(name), std::string::npos) << name << " in " << modules;
    }
    EXPECT_EQ(ReportLine(run.output, "quorvane: hints: "), "26") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eBOOTUP, movie state 0") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: streams: "), "eDPR slot 0 \"Bootup\" loaded") << run.output;
    EXPECT_NE(run.output.find("quorvane: ended after the frame budget of 120 passes"), std::string::npos) << run.output;
}

// On an empty disc the boot-up stream's file is missing: its load fails with one line naming the file,
// the stream manager keeps no stream, and the shell waits for it in its loading state.
TEST(Program, AMissingBootUpStreamFailsAndIsNamed) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=120", "QUORVANE_TRACE=1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("SAS::Stream::Process - WARNING bootup.rpk could not be opened\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell states: "), "eLOADING_BOOTUP") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: streams: "), "none") << run.output;
}

// With "nobootupflow" the boot-up flow leaves its wrist-strap notice at once and asks for the global
// data and the platform's "Wii" stream: the shell goes from the boot-up flow's start straight to the
// global loading, never waiting in the boot-up state.
TEST(Program, NoBootUpFlowLeavesTheStrapNoticeForTheGlobalData) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=120"},
                                      {QUORVANE_PROGRAM_PATH, "-nobootupflow"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: options: "), "-nobootupflow") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell states: ").rfind("eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eLOADING_GLOBAL", 0), 0u)
        << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: streams: ").find("eWII slot 0 \"Wii\" loaded"), std::string::npos) << run.output;
}

// The entity kinds that effect arrays and owned clones copy are registered in the program, and the save
// list holds every record of the game and serialises them: the music player's twelve playlists (12 x 4
// bytes and one byte per entry, 110 entries: 158), the jukebox (256), seven per-profile arrays of 104
// records (player profiles 66 bytes each, themes 4, settings 63, mascot outfits 54, tutorials 72,
// statistics 821, achievements 63: 118,872 bytes in all), the console's settings (2) and achievements (1),
// the console's high-score tables (21 tables of 2,116 bytes: 44,436) and the sign-in record (16).
TEST(Program, RegistersTheCloneTemplatesAndTheTutorialRecords) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t types = run.output.find("quorvane: entity types:");
    ASSERT_NE(types, std::string::npos) << run.output;
    const std::string typeLine = run.output.substr(types, run.output.find('\n', types) - types);
    for (const char* name : {" HybridBrisaEffect", " HybridRender"}) {
        EXPECT_NE(typeLine.find(name), std::string::npos) << name << " in " << typeLine;
    }
    constexpr u32 kRecords = 1 + 1 + 7 * 104 + 2 + 1 + 1;
    constexpr u32 kBytes = 158 + 256 + 6'864 + 416 + 6'552 + 5'616 + 7'488 + 85'384 + 6'552 + 2 + 1 + 44'436 + 16;
    EXPECT_EQ(ReportLine(run.output, "quorvane: profile data: "),
              std::to_string(kRecords) + " save records, " + std::to_string(kBytes) + " bytes")
        << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: high-score record: "), "21 tables, 44436 bytes") << run.output;
}

// The hint table is built at start-up: all 26 hints, so the saved played counts find their hints.
TEST(Program, BuildsTheHintTable) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("quorvane: hints: 26\n"), std::string::npos) << run.output;
}

// The automatic tester starts the test the "autotest" option names and says so for a name it lacks.
TEST(Program, TheAutoTestOptionNamesATest) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2", "QUORVANE_TRACE=1"},
                                      {QUORVANE_PROGRAM_PATH, "-autotest=NoSuchTest"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("AutoTest - WARNING no test named \"NoSuchTest\""), std::string::npos) << run.output;
}

// The cameras' services reach the program: the curve-animation module and its "ANIM" handler, and the
// rail-camera plugin type that camera-shot entities carry.
TEST(Program, RegistersCameraAnimationsAndRailCameraShots) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=5"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto line = [&](const std::string& prefix) {
        const std::size_t at = run.output.find(prefix);
        return at == std::string::npos ? std::string() : run.output.substr(at, run.output.find('\n', at) - at);
    };
    EXPECT_NE(line("quorvane: modules:").find(" TheAnimManager"), std::string::npos) << run.output;
    EXPECT_NE(line("quorvane: asset handlers:").find(" ANIM"), std::string::npos) << run.output;
    EXPECT_NE(line("quorvane: entity plugin types:").find(" PluginQuorvaneRailCamera"), std::string::npos) << run.output;
}

// Animated materials reach the program: the animated-material module and its "GPR" and "GBS" handlers;
// and the storage module's "ICO" handler of the save banner's pictures.
TEST(Program, RegistersTheAnimatedMaterialModuleAndItsHandlers) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: modules:").find(" GroperModule"), std::string::npos) << run.output;
    const std::string handlers = ReportLine(run.output, "quorvane: asset handlers:");
    EXPECT_NE(handlers.find(" GPR"), std::string::npos) << handlers;
    EXPECT_NE(handlers.find(" GBS"), std::string::npos) << handlers;
    // The storage module's save banner pictures.
    EXPECT_NE(handlers.find(" ICO"), std::string::npos) << handlers;
}

// Models reach the program: the model asset and instance modules, and the model, texture and shader handlers.
TEST(Program, RegistersTheModelModulesAndTheirHandlers) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string modules = ReportLine(run.output, "quorvane: modules:");
    EXPECT_NE(modules.find(" ModelAssetManager"), std::string::npos) << modules;
    EXPECT_NE(modules.find(" ModelInstanceManager"), std::string::npos) << modules;
    const std::string handlers = ReportLine(run.output, "quorvane: asset handlers:");
    for (const char* type : {" Zeph3", " TGA", " PSH", " VSH"}) {
        EXPECT_NE(handlers.find(type), std::string::npos) << type << " in " << handlers;
    }
}

// The cloth banks reach the program: the verlet data module, its "VLT" handler and the verlet plugin type.
TEST(Program, RegistersTheVerletDataManagerAndItsHandler) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: modules:").find(" VerletDataManager"), std::string::npos) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: asset handlers:").find(" VLT"), std::string::npos) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: entity plugin types:").find(" PluginVerlet"), std::string::npos)
        << run.output;
}

// The module call order: the four modules made by the game services first (the last made first), then the
// static modules by priority and their fixed name order.
constexpr const char* kModuleOrder[] = {
    "ProfileManager", "PresentationManager", "CameraManager", "LoadingScreenModule",
    "QDStreamManager", "VisibilityModule", "WiiPointer", "AudioManager", "AutoTestModule", "AvatarManager",
    "BloomRender", "CarrouselManager", "ClothingManager", "DofRender", "FEngManager", "FadeRender", "FogMapRender",
    "FrontendEffects", "GameBabbleInterface", "GroperModule", "QuorvaneGames", "HybridClassManagerContinuousProxy",
    "HybridClassManagerInGameProxy", "Jukebox", "Lights", "BrisaModule", "ModelAssetManager", "ModelInstanceManager",
    "ModelPropManager", "ModelSkinManager", "Motion", "MotionBlurRenderCG", "Krumple", "PostOffice", "SASModule",
    "ScriptManager", "VodezModule", "ShadowRender", "SpatialIndex", "StartScreenModule", "StreamManager",
    "StringManager::Manager", "StringRenderManager", "TheAnimManager", "TimeTableManager", "VerletDataManager",
    "WaterRender", "WiiMotion", "WiimoteSpeaker", "c360AchievementManager", "cBadgeManager", "cQuorvanePlayerManager",
    "cQuorvaneProfileManager", "HeadManager",
};

// The modules the program registers after start-up, as it reports them: every module built so far is
// there, and they come in call order. A module registers itself when it is built and nothing else lists
// it, so one whose object the linker leaves out (without the whole linking of the project's libraries)
// is missing here.
// A normal report gives only the sizes of what start-up registered, the same on every run of one build;
// QUORVANE_REPORT=full lists them, as tracing does. A refused entity type is a fault and is always named.
TEST(Program, ANormalReportLeavesOutTheRegistrationLists) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const auto run = [&](const char* report) {
        Testing::TempDir nand;
        std::vector<std::string> settings = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                             "QUORVANE_FRAMES=2"};
        if (report != nullptr) {
            settings.push_back(report);
        }
        return RunQuickly(settings);
    };
    const ProgramRun normal = run(nullptr);
    const ProgramRun full = run("QUORVANE_REPORT=full");
    const ProgramRun traced = run("QUORVANE_TRACE=1");
    ASSERT_EQ(normal.exitCode, 0) << normal.output;
    ASSERT_EQ(full.exitCode, 0) << full.output;
    const auto listed = [&](const char* prefix) {
        const std::string line = ReportLine(full.output, prefix);
        return line.empty() || line == "none" ? 0 : std::count(line.begin(), line.end(), ',') + 1;
    };
    // "quorvane: N game services created: ..."
    const std::size_t created = full.output.find(" game services created:");
    ASSERT_NE(created, std::string::npos) << full.output;
    const std::size_t count = full.output.rfind("quorvane: ", created) + std::string_view("quorvane: ").size();
    const std::string serviceCount = full.output.substr(count, created - count);
    const std::string expected = serviceCount + " game services, " +
                                 std::to_string(listed("quorvane: modules: ")) + " modules, " +
                                 std::to_string(listed("quorvane: asset handlers: ")) + " asset handlers, " +
                                 std::to_string(listed("quorvane: entity types: ")) + " entity types, " +
                                 std::to_string(listed("quorvane: entity plugin types: ")) +
                                 " plugin types (QUORVANE_REPORT=full lists them)";
    EXPECT_EQ(ReportLine(normal.output, "quorvane: registered: "), expected) << normal.output;
    EXPECT_GT(listed("quorvane: modules: "), 10);
    for (const char* list : {" game services created:", "quorvane: modules:", "quorvane: asset handlers:",
                             "quorvane: entity types:", "quorvane: entity plugin types:", "quorvane: entity type plugins:"}) {
        EXPECT_EQ(normal.output.find(list), std::string::npos) << list << " in a normal report";
        EXPECT_NE(full.output.find(list), std::string::npos) << list << " missing from a full report";
        EXPECT_NE(traced.output.find(list), std::string::npos) << list << " missing from a traced report";
    }
    EXPECT_EQ(full.output.find("quorvane: registered: "), std::string::npos);
    for (const ProgramRun* each : {&normal, &full}) {
        EXPECT_EQ(ReportLine(each->output, "quorvane: refused entity types: "), "none") << each->output;
    }
}

TEST(Program, ReportsEveryBuiltModuleInCallOrder) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string prefix = "quorvane: modules: ";
    const std::size_t at = run.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << run.output;
    std::vector<std::string> reported;
    const std::string line = run.output.substr(at + prefix.size(), run.output.find('\n', at) - at - prefix.size());
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t comma = std::min(line.find(", ", start), line.size());
        reported.push_back(line.substr(start, comma - start));
        start = comma + 2;
    }
    const auto position = [](const std::string& name) {
        return std::find(std::begin(kModuleOrder), std::end(kModuleOrder), name) - std::begin(kModuleOrder);
    };
    for (std::size_t i = 0; i < reported.size(); ++i) {
        ASSERT_LT(position(reported[i]), std::ssize(kModuleOrder)) << "unknown module " << reported[i];
        if (i > 0) {
            EXPECT_LT(position(reported[i - 1]), position(reported[i])) << reported[i - 1] << " before " << reported[i];
        }
    }
    for (const char* built : {"ProfileManager", "PresentationManager", "CameraManager", "WiiPointer", "FEngManager",
                              "PostOffice", "SASModule", "TimeTableManager", "WiiMotion", "StreamManager",
                              "cQuorvanePlayerManager", "HeadManager", "QDStreamManager", "LoadingScreenModule", "cBadgeManager",
                              "c360AchievementManager", "ClothingManager", "ScriptManager", "AutoTestModule", "Krumple",
                              "Jukebox", "cQuorvaneProfileManager", "AvatarManager", "FrontendEffects", "WaterRender",
                              "StringManager::Manager", "StringRenderManager", "CarrouselManager", "WiimoteSpeaker"}) {
        EXPECT_NE(std::find(reported.begin(), reported.end(), built), reported.end()) << built << " missing: " << line;
    }
    // The sixteen renderer modules, in their call order among the others.
    std::vector<std::string> renderer;
    for (const std::string& name : reported) {
        for (const char* module : {"VisibilityModule", "BloomRender", "DofRender", "FadeRender", "FogMapRender", "GroperModule",
                                   "Lights", "BrisaModule", "ModelAssetManager", "ModelInstanceManager", "ModelPropManager",
                                   "ModelSkinManager", "MotionBlurRenderCG", "VodezModule", "ShadowRender", "StartScreenModule"}) {
            if (name == module) {
                renderer.push_back(name);
            }
        }
    }
    EXPECT_EQ(renderer, (std::vector<std::string>{"VisibilityModule", "BloomRender", "DofRender", "FadeRender", "FogMapRender",
                                                  "GroperModule", "Lights", "BrisaModule", "ModelAssetManager",
                                                  "ModelInstanceManager", "ModelPropManager", "ModelSkinManager",
                                                  "MotionBlurRenderCG", "VodezModule", "ShadowRender", "StartScreenModule"}))
        << line;
}

// Every render message runs one frame of the frame driver, each with the main viewport's view and the
// presentation viewport's, from game start on; the director's camera slot, the camera manager's two
// bridge slots and the presentation camera's are in use and the default layer groups are there.
TEST(Program, RendersEveryFrameThroughTheFrameDriver) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=120"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string line = ReportLine(run.output, "quorvane: render: ");
    unsigned framesRun = 0, sinceGame = 0, views = 0, slots = 0, groups = 0, lights = 99, fogMaps = 99, shadowFrames = 0,
             visibleCells = 99;
    int layers = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "%u frames run by the frame driver (%u submitted since game start), %u views built, %u camera slots "
                          "in use, %u layer groups, %d engine layers, %u lights and %u fog maps in use, %u shadow frames begun, "
                          "%u cells visible in the last frame",
                          &framesRun, &sinceGame, &views, &slots, &groups, &layers, &lights, &fogMaps, &shadowFrames, &visibleCells),
              10)
        << run.output;
    unsigned submitted = 0;
    const std::string passes = ReportLine(run.output, "quorvane: 120 main-loop passes, ");
    ASSERT_EQ(std::sscanf(passes.c_str(), "%*u logic steps, %u frames submitted", &submitted), 1) << run.output;
    EXPECT_GT(framesRun, 30u);
    EXPECT_EQ(framesRun, sinceGame);
    EXPECT_LE(submitted - sinceGame, 4u) << "only the loop's opening frames come before game start";
    EXPECT_EQ(views, 2 * framesRun) << "two views a frame: the main viewport and the presentation viewport";
    EXPECT_EQ(slots, 4u);
    EXPECT_GE(groups, 24u);
    EXPECT_GE(layers, 1) << "the render poll's own material";
    EXPECT_EQ(lights, 0u) << "no level placed any";
    EXPECT_EQ(fogMaps, 0u);
    EXPECT_EQ(shadowFrames, framesRun) << "the shadow module begins every frame";
    EXPECT_EQ(visibleCells, 0u) << "no level is current";
}

// The effects module steps in the running program: the runtime is up, the boot-up stream's effect file
// is a definition (its damaged one refused with one line), and every view of every frame gets an update
// pass and a render pass for each of its two clock timelines. The wrist-strap notice's effect object is
// an instance of it, stepped and drawn in the screen-space view: its particles are drawn in every frame
// from the first, and its post-processing entry is rendered through the hooks start-up installed; two
// runs report the same effects and digest.
TEST(Program, StepsTheEffectsModuleInEveryView) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    struct Effects {
        unsigned definitions = 0, instances = 0, emitters = 0, live = 0, batches = 0, particles = 0, framesDrawn = 0,
                 firstDrawn = 0, lastDrawn = 0, updates = 0, renders = 0, postPro = 0, postProDrawn = 0;
        std::string digest;
    };
    std::vector<Effects> runs;
    for (int k = 0; k < 2; ++k) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=150", "QUORVANE_TRACE=1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("BrisaEffectFile::Decode - WARNING damaged effect block"), std::string::npos) << run.output;
        // The boot-up stream's damaged level is refused with its one line, and the run goes on.
        EXPECT_EQ(TracedLines(run.output, "Visibility::Level::Load - WARNING").size(), 1u) << run.output;
        Effects e;
        const std::string line = ReportLine(run.output, "quorvane: effects: runtime on, ");
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "%u definitions, %u instances, %u emitters, %u live particles, %u batches drawn (%u particles) in "
                              "%u frames (frames %u to %u), %u update passes, %u render passes, %u post-processing renders "
                              "(%u drawn)",
                              &e.definitions, &e.instances, &e.emitters, &e.live, &e.batches, &e.particles, &e.framesDrawn,
                              &e.firstDrawn, &e.lastDrawn, &e.updates, &e.renders, &e.postPro, &e.postProDrawn),
                  13)
            << run.output;
        unsigned framesRun = 0, sinceGame = 0, views = 0;
        ASSERT_EQ(std::sscanf(ReportLine(run.output, "quorvane: render: ").c_str(),
                              "%u frames run by the frame driver (%u submitted since game start), %u views built", &framesRun,
                              &sinceGame, &views),
                  3)
            << run.output;
        EXPECT_EQ(e.definitions, 2u) << "the boot-up stream's good effect files: the sparkle and the camera shake";
        EXPECT_GT(views, 30u);
        EXPECT_EQ(e.updates, 2 * views) << "one update pass per view and timeline";
        EXPECT_EQ(e.renders, 2 * views) << "one render pass per view and timeline";
        EXPECT_EQ(e.instances, 1u) << "the notice's effect object";
        EXPECT_EQ(e.emitters, 1u);
        // 30 a second living 1.5 s, the notice up for longer than that.
        EXPECT_NEAR(e.live, 45.0, 1.0);
        EXPECT_GT(e.framesDrawn, 30u);
        EXPECT_EQ(e.lastDrawn, framesRun) << "drawn up to the last frame";
        EXPECT_EQ(e.framesDrawn, e.lastDrawn - e.firstDrawn + 1) << "drawn in every frame from the first";
        EXPECT_GE(e.batches, e.framesDrawn);
        // Its motion-blur entry reaches the post-processing render hooks start-up installed, once a frame
        // (the screen-space view, the front end's timeline); motion blur changes nothing on screen.
        EXPECT_GE(e.postPro, e.framesDrawn);
        EXPECT_LE(e.postPro, e.framesDrawn + 1);
        EXPECT_EQ(e.postProDrawn, 0u);
        // The particles reach the shader core as sprite batches, one display list each, and the effect's
        // point light is registered and updated while the notice is up.
        unsigned sprites = 0, lists = 0, lightUpdates = 0, lit = 0;
        ASSERT_EQ(std::sscanf(ReportLine(run.output, "quorvane: effects drawing: ").c_str(), "batches by shape %u sprite", &sprites),
                  1)
            << run.output;
        const std::string drawing = ReportLine(run.output, "quorvane: effects drawing: ");
        const std::size_t at = drawing.find("tilt2; ");
        ASSERT_NE(at, std::string::npos) << drawing;
        ASSERT_EQ(std::sscanf(drawing.c_str() + at, "tilt2; %u display lists, %*u mesh draws; %u effect light updates, %u effect lights",
                              &lists, &lightUpdates, &lit),
                  3)
            << drawing;
        EXPECT_EQ(sprites, e.batches) << "the notice's sparkle is a sprite emitter";
        EXPECT_EQ(lists, sprites) << "one display list a batch";
        EXPECT_GE(lightUpdates, e.framesDrawn) << "the point light is updated in every frame the effect is drawn";
        // Its quad reaches the geometry renderer in every frame the effect is drawn, one display list each.
        unsigned quads = 0, quadLists = 0;
        const std::size_t geometry = drawing.find("geometry: ");
        ASSERT_NE(geometry, std::string::npos) << drawing;
        ASSERT_EQ(std::sscanf(drawing.c_str() + geometry, "geometry: %u descriptors drawn, %u display lists", &quads, &quadLists), 2)
            << drawing;
        EXPECT_GE(quads, e.framesDrawn);
        EXPECT_EQ(quadLists, quads);
        e.digest = RunDigest(run.output);
        runs.push_back(e);
    }
    EXPECT_EQ(runs[0].digest, runs[1].digest);
    EXPECT_EQ(runs[0].live, runs[1].live);
    EXPECT_EQ(runs[0].particles, runs[1].particles);
    EXPECT_EQ(runs[0].batches, runs[1].batches);
    EXPECT_EQ(runs[0].firstDrawn, runs[1].firstDrawn);
}

// The entity types of the program's type list are registered in the running program (walked from the
// explicit list at start-up, whatever the linker keeps).
TEST(Program, RegistersTheListedEntityTypes) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string types = ReportLine(run.output, "quorvane: entity types: ");
    for (const char* type : {"HybridGenericHeads", "HybridGenericClothing"}) {
        EXPECT_NE(types.find(type), std::string::npos) << type << " missing: " << types;
    }
}

// Every plugin that a registered entity type's plugin table names is itself registered in the running
// program, or the type is refused at start-up and the report gives the missing plugin as the reason.
TEST(Program, EveryEntityTypeFindsItsPluginsRegistered) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto split = [](const std::string& line) {
        std::vector<std::string> items;
        for (std::size_t start = 0; start < line.size();) {
            const std::size_t comma = std::min(line.find(", ", start), line.size());
            items.push_back(line.substr(start, comma - start));
            start = comma + 2;
        }
        return items;
    };
    const std::vector<std::string> registered = split(ReportLine(run.output, "quorvane: entity plugin types: "));
    const std::string refused = ReportLine(run.output, "quorvane: refused entity types: ");
    ASSERT_FALSE(refused.empty()) << run.output;
    const std::vector<std::string> types = split(ReportLine(run.output, "quorvane: entity type plugins: "));
    std::vector<std::string> typeNames;
    for (const std::string& entry : types) {
        const std::size_t open = entry.find(" (");
        ASSERT_TRUE(open != std::string::npos && entry.back() == ')') << entry;
        const std::string type = entry.substr(0, open);
        typeNames.push_back(type);
        const std::string plugins = entry.substr(open + 2, entry.size() - open - 3) + " ";
        for (std::size_t start = 0, space = 0; (space = plugins.find(' ', start)) != std::string::npos; start = space + 1) {
            const std::string plugin = plugins.substr(start, space - start);
            const bool isRegistered = std::find(registered.begin(), registered.end(), plugin) != registered.end();
            const bool typeRefused = refused.find(type + " (its plugin " + plugin + " is not registered)") != std::string::npos;
            EXPECT_TRUE(isRegistered || typeRefused) << type << " names " << plugin << ", which is not registered";
        }
    }
    for (const char* type : {"HybridRender", "HybridBrisaEffect"}) {
        EXPECT_NE(std::find(typeNames.begin(), typeNames.end(), type), typeNames.end()) << type << " in " << run.output;
    }
}

// The global script's entity type is registered when the program starts, and the script manager is
// stepped with the game clock.
TEST(Program, RegistersTheGlobalScriptAndStepsTheScriptManager) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=30"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string types = ReportLine(run.output, "quorvane: entity types: ");
    EXPECT_NE((", " + types + ",").find(", HybridScriptGlobal,"), std::string::npos) << types;
    const std::string stepped = ReportLine(run.output, "quorvane: script manager last stepped at ");
    ASSERT_FALSE(stepped.empty()) << run.output;
    EXPECT_GT(std::stoi(stepped), 0) << "the script manager took the steps' times";
}

// A script file played by the program: A held on remote 0 reaches the input manager as one press of the
// party-game record's Button1 (A in the default preset); taking the remote away releases it.
TEST(Program, ScriptedRemoteReachesTheInputManager) {
    Testing::TempDir disc;
    const struct {
        const char* script;
        const char* pressed;
        const char* released;
    } cases[] = {
        {"# A for a second\n0-59 0 buttons=A\n", "Button1 x1", "Button1 x1"},
        {"0-119 0 buttons=A\n", "Button1 x1", "nothing"},
        {"0-119 0 buttons=A\n60-119 0 disconnect   # the remote goes away while A is held\n", "Button1 x1",
         "Button1 x1"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path script = disc.Path() / "input.txt";
        std::ofstream(script) << c.script;
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=100",
                                           "QUORVANE_INPUT=" + script.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string remote0 = ReportLine(run.output, "quorvane: remote 0 pressed ");
        const std::string released = remote0.substr(remote0.find("; released ") + 11);
        EXPECT_NE(remote0.substr(0, remote0.find(';')).find(c.pressed), std::string::npos) << c.script << remote0;
        EXPECT_NE(released.find(c.released), std::string::npos) << c.script << remote0;
        EXPECT_EQ(ReportLine(run.output, "quorvane: remote 1 pressed "), "nothing; released nothing") << c.script;
    }
}

// The high-score mode from the command line on the test disc, whose hub stream carries the target file
// (every game's first row 100 to 1000): the remote's A passes the strap notice and answers the start
// prompt with play, and the first round's intro (target at multiplier 0) and score to beat lead into the
// first mini-game, played until the run ends. The run holds two mini-games of each game, and the mode's
// state changes are trace lines.
TEST(Program, HighScoreModeFromTheCommandLineReachesItsFirstRound) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const std::filesystem::path script = disc.Path() / "hsm.input";
    std::ofstream out(script);
    out << "120-125 0 buttons=A\n";
    for (int frame = 400; frame < 1000; frame += 60) {
        out << frame << "-" << frame + 5 << " 0 buttons=A\n";
    }
    out.close();
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=1100", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script.string()},
                                      {QUORVANE_PROGRAM_PATH, "-HSM"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string mode = ReportLine(run.output, "quorvane: high-score mode: ");
    const std::string head = "hub e_1PGAMES_MANAGER, state PlayingMiniGame, round 1, games ";
    ASSERT_EQ(mode.rfind(head, 0), 0u) << run.output;
    EXPECT_EQ(mode.substr(mode.size() - 12), ", target 100") << mode;
    std::map<std::string, int> perGame;
    std::set<std::string> games;
    std::istringstream list(mode.substr(head.size(), mode.find(", target") - head.size()));
    for (std::string game; list >> game;) {
        ++perGame[game.substr(0, game.find('/'))];
        EXPECT_TRUE(games.insert(game).second) << mode;
    }
    EXPECT_EQ(perGame, (std::map<std::string, int>{{"Glimsy", 2}, {"Quadrel", 2}, {"Surjo", 2}, {"Torrel", 2}, {"Vimbo", 2}})) << mode;
    for (const char* change : {"SinglePlayerGamesManager: state WaitingToStart -> WaitingForGameShowToLoad",
                               "SinglePlayerGamesManager: state WaitingForGameShowToLoad -> MorePlayersForGameShowPrompt",
                               "SinglePlayerGamesManager: state MorePlayersForGameShowPrompt -> GameIntro",
                               "SinglePlayerGamesManager: state GameIntro -> ShowingTargetScore",
                               "SinglePlayerGamesManager: state ShowingTargetScore -> PlayingGameShow",
                               "SinglePlayerGamesManager: state PlayingGameShow -> PlayingMiniGame"}) {
        EXPECT_NE(run.output.find(change), std::string::npos) << change << "\n" << run.output;
    }
}

// A round of the high-score mode through the program, by the test disc's mode screens and the
// repository's script: the report's screen texts, read at four points of one run, show the intro's round
// "Round 1 of 10"; the round's scores (the swab played for real by the script's sweep, which swabs
// growths off until the clock ends it: 70 against the target of 100, with the failure notice); the bank of
// round 1 ("Bank 1/10") with the 70 unbanked, no multiplier and nothing banked; and, after Continue, the
// second round's intro, "Round 2 of 10". The headings and the failure notice are the string table's
// English texts.
TEST(Program, AHighScoreModeRoundShowsItsIntroAndBankTexts) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const auto runTo = [&](int frames) {
        const Testing::TempDir nand;
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=" + std::to_string(frames), "QUORVANE_TRACE=1",
                                           "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/high-score-mode-round.input"},
                                          {QUORVANE_PROGRAM_PATH, "-HSM"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string mode = ReportLine(run.output, "quorvane: high-score mode: ");
        return mode.substr(0, mode.find(", games")) + " | " + ReportLine(run.output, "quorvane: screen texts: ");
    };
    // Each text object and its shadow.
    const auto both = [](const std::string& text) { return "\"" + text + "\", \"" + text + "\""; };
    const std::string introRound1 = runTo(440);
    EXPECT_EQ(introRound1.rfind("hub e_1PGAMES_MANAGER, state GameIntro, round 1 | " + both("Round 1 of 10") + ", ", 0), 0u)
        << introRound1;
    const std::string bankHeadings[3] = {both("Score"), both("Multiplier"), both("Banked")};
    const auto bank = [&](const char* unbanked, const char* banked) {
        return "hub e_1PGAMES_MANAGER, state BankScreen, round 2 | " + both("Bank 1/10") + ", " + both(unbanked) + ", " +
               bankHeadings[0] + ", " + both("none") + ", " + bankHeadings[1] + ", " + bankHeadings[2] + ", " + both(banked);
    };
    const std::string scores = runTo(2800);
    EXPECT_EQ(scores.rfind("hub e_1PGAMES_MANAGER, state ShowingMiniGameResults, round 2 | \"Score\", \"70\", ",
                           0),
              0u)
        << scores;
    EXPECT_NE(scores.find(both("Missed")), std::string::npos) << scores;
    EXPECT_EQ(runTo(3000), bank("70", "0"));
    const std::string introRound2 = runTo(3200);
    EXPECT_EQ(introRound2.rfind("hub e_1PGAMES_MANAGER, state GameIntro, round 2 | " + both("Round 2 of 10") + ", ", 0), 0u)
        << introRound2;
}

// The longest script the format allows, an hour of frames on every remote, is played without taking the
// console's heaps: the program runs instead of stopping in the main heap's failure hook.
TEST(Program, HourLongScriptOnEveryRemoteRuns) {
    Testing::TempDir disc;
    const std::filesystem::path script = disc.Path() / "input.txt";
    std::ofstream(script) << "0-215999 0 buttons=A\n0-215999 1 buttons=B\n0-215999 2 buttons=1\n0-215999 3 buttons=2\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=5",
                                       "QUORVANE_INPUT=" + script.string()});
    EXPECT_FALSE(run.signalled) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ended after the frame budget of 5 passes"), std::string::npos) << run.output;
}

// The flash folder: start-up names it and its home directory, removes an interrupted write's leftover
// (keeping the file it was replacing) with one line, and stops with exit code 2 on a folder it cannot use.
TEST(Program, StartsTheFlashFolder) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const std::filesystem::path home = nand.Path() / "title/00010000/51564E45/data";
    std::filesystem::create_directories(home);
    std::ofstream(home / "TYV20") << "old save";
    std::ofstream(home / "TYV20.nand-staged") << "half a new save";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: flash folder "),
              "\"" + nand.Path().string() + "\", home directory /title/00010000/51564E45/data");
    EXPECT_EQ(ReportLine(run.output, "quorvane: flash: "),
              "removed the leftover of an interrupted write: title/00010000/51564E45/data/TYV20.nand-staged");
    EXPECT_FALSE(std::filesystem::exists(home / "TYV20.nand-staged"));
    std::ifstream kept(home / "TYV20");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old save");
    // A second start has nothing to remove.
    const ProgramRun again = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                         "QUORVANE_FRAMES=2"});
    EXPECT_EQ(again.output.find("quorvane: flash: "), std::string::npos) << again.output;

    std::ofstream(nand.Path() / "plain") << "x";
    std::filesystem::create_directories(nand.Path() / "blocked");
    std::ofstream(nand.Path() / "blocked/title") << "x";
    for (const std::string folder : {"plain", "blocked"}) {
        const std::string setting = "QUORVANE_NAND=" + (nand.Path() / folder).string();
        const ProgramRun refused = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), setting});
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_EQ(refused.output, "quorvane: " + setting + ": " +
                                      (folder == "plain" ? "is not a folder the flash can use (Not a directory)\n"
                                                         : "cannot hold the home directory /title/00010000/51564E45/data "
                                                           "(Not a directory)\n"));
    }
}

// The title's home directory in a flash folder, without a game code.
std::filesystem::path FlashHome(const Testing::TempDir& nand) { return nand.Path() / "title/00010000/51564E45/data"; }

std::vector<unsigned char> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// After a save was found at boot the loading message and the notice take longer: the just-play sign-in
// is answered again later, which on the way without a save comes after the hub is reached.
ProgramRun RunToTheHubWithASave(const Testing::TempDir& disc, const Testing::TempDir& nand, std::vector<std::string> extra = {}) {
    const std::filesystem::path script = disc.Path() / "with-a-save.input";
    std::ofstream(script) << "120-125 0 buttons=A\n300-305 0 buttons=A\n400-405 0 buttons=A\n600-605 0 buttons=A\n"
                             "900-905 0 buttons=A\n";
    extra.insert(extra.end(), {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                               "QUORVANE_FRAMES=1300", "QUORVANE_INPUT=" + script.string()});
    return RunQuickly(extra);
}

// The save line's digest: "saved TYV20, N bytes, pass P, digest D".
std::string SavedDigest(const std::string& output) {
    const std::string saved = ReportLine(output, "quorvane: saves: saved TYV20, ");
    const std::size_t at = saved.rfind(", digest ");
    return at == std::string::npos ? "" : saved.substr(at + 9);
}

// A run on an empty flash folder finds no save and has the first one made at the lift's sign-in: the
// entry and the banner file beside it, which carries the disc's pictures. The next run loads it back
// (the same bytes, and the records written out again give them too), goes on to the hub and writes
// nothing over it.
TEST(Program, SavesReachTheFlashAndTheNextRunLoadsThemBack) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun first = RunToTheHub(disc, nand);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(ReportLine(first.output, "quorvane: saves: flash folder "),
              "\"" + nand.Path().string() + "\", home directory /title/00010000/51564E45/data");
    EXPECT_EQ(ReportLine(first.output, "quorvane: saves: the boot "), "found no save") << first.output;
    const std::string digest = SavedDigest(first.output);
    ASSERT_EQ(digest.size(), 16u) << first.output;
    EXPECT_EQ(ReportLine(first.output, "quorvane: shell state "), "eDPR, movie state 0");

    const std::filesystem::path home = FlashHome(nand);
    ASSERT_EQ(FileNames(home), (std::set<std::string>{"TYV20", "banner.bin"}));
    const std::vector<unsigned char> banner = FileBytes(home / "banner.bin");
    ASSERT_EQ(banner.size(), sizeof(NANDBanner));
    const std::size_t pixels = offsetof(NANDBanner, bannerTexture);
    EXPECT_EQ(banner[pixels], Testing::TestDisc::kSaveBannerPixel >> 8);
    EXPECT_EQ(banner[pixels + 1], Testing::TestDisc::kSaveBannerPixel & 0xFF);
    const std::vector<unsigned char> save = FileBytes(home / "TYV20");

    const ProgramRun second = RunToTheHubWithASave(disc, nand);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const std::string loaded = ReportLine(second.output, "quorvane: saves: the boot loaded ");
    EXPECT_EQ(loaded.rfind("TYV20, ", 0), 0u) << second.output;
    EXPECT_NE(loaded.find(", digest " + digest + ", records read back " + digest), std::string::npos) << loaded;
    EXPECT_EQ(ReportLine(second.output, "quorvane: saves: saved "), "") << "nothing new to save";
    EXPECT_EQ(ReportLine(second.output, "quorvane: shell state "), "eDPR, movie state 0") << second.output;
    EXPECT_EQ(ReportLine(second.output, "quorvane: players signed in: "), "1, 1 of them guests");
    EXPECT_EQ(FileBytes(home / "TYV20"), save);
}

// The key=value lines of a report file, by key.
std::map<std::string, std::string> ReportKeys(const std::filesystem::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find('=');
        if (at != std::string::npos) keys[line.substr(0, at)] = line.substr(at + 1);
    }
    return keys;
}

// The report opens with a summary of at most eight lines that says where the run ended in words, who
// played, what the boot found and what was saved, the problems met and the digest; the report file
// holds the same facts as keys. The run after it finds the save, writes none, and says so.
TEST(Program, TheSummaryComesFirstAndTheReportFileHoldsItsFacts) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir out;
    WriteTestDisc(disc);
    const std::filesystem::path file = out.Path() / "report.txt";
    const ProgramRun first = RunToTheHub(disc, nand, {"QUORVANE_REPORT_FILE=" + file.string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::vector<std::string> summary = TracedLines(first.output, "quorvane: summary: ");
    ASSERT_GE(summary.size(), 7u) << first.output;
    EXPECT_LE(summary.size(), 8u);
    const std::size_t begins = first.output.find("quorvane: summary: ");
    EXPECT_LT(begins, first.output.find("quorvane: disc folder ")) << "the summary comes before the detail";
    EXPECT_EQ(summary[0], "the test disc \"" + disc.Path().string() + "\", game code none");
    EXPECT_EQ(summary[1].rfind("900 passes in ", 0), 0u) << summary[1];
    EXPECT_NE(summary[1].find(", fast-forward)"), std::string::npos) << summary[1];
    EXPECT_EQ(summary[2], "ended at the hub (shell state eDPR), after the frame budget of 900 passes");
    EXPECT_EQ(summary[3], "players: 1 signed in, 1 guest");
    EXPECT_EQ(summary[4], "saves: the boot found no save; 1 save written");
    EXPECT_EQ(summary[5], "problems: none");
    EXPECT_EQ(summary[6], "run digest " + RunDigest(first.output));

    std::map<std::string, std::string> keys = ReportKeys(file);
    EXPECT_EQ(keys["disc"], disc.Path().string());
    EXPECT_EQ(keys["test_disc"], "1");
    EXPECT_EQ(keys["passes"], "900");
    EXPECT_EQ(keys["fast_forward"], "1");
    EXPECT_EQ(keys["shell_state"], "eDPR");
    EXPECT_EQ(keys["where"], "at the hub");
    EXPECT_EQ(keys["ended_by"], "the frame budget of 900 passes");
    EXPECT_EQ(keys["players"], "1");
    EXPECT_EQ(keys["guests"], "1");
    EXPECT_EQ(keys["boot_save"], "none");
    EXPECT_EQ(keys["saves_written"], "1");
    EXPECT_EQ(keys["problems"], "0");
    EXPECT_EQ(keys["digest"], RunDigest(first.output));

    const ProgramRun second = RunToTheHubWithASave(disc, nand, {"QUORVANE_REPORT_FILE=" + file.string()});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(ReportLine(second.output, "quorvane: summary: saves: "), "the boot loaded TYV20; 0 saves written") << second.output;
    keys = ReportKeys(file);
    EXPECT_EQ(keys["boot_save"], "loaded TYV20");
    EXPECT_EQ(keys["saves_written"], "0");
    EXPECT_EQ(keys["passes"], "1300");
}

// A report file that cannot be written is named in one line; the run still ends normally.
TEST(Program, AReportFileThatCannotBeWrittenIsNamed) {
    Testing::TempDir disc;
    Testing::TempDir out;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=30",
                                       "QUORVANE_REPORT_FILE=" + out.Path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("quorvane: QUORVANE_REPORT_FILE=" + out.Path().string() + ": cannot be written\n"), std::string::npos)
        << run.output;
}

// A byte of a save's profile data changed on the flash: the next run names the save as corrupt, loads
// nothing of it, writes nothing over it and ends normally. The storage library's question about the
// damaged file is legible as the player answers it (pass 899): its message in the string table's words
// centred over the menu's two answers (test_disc.h). Through the presentation camera (2/3 of a pixel a
// layout unit across, 0.6222 down, the origin at (320, 224)), a font pixel 2 pixels across and 1.87
// down, glyphs 6 font pixels on, a space 4: the message "The save file is damaged and cannot be used."
// (248 font pixels, 496 pixels) centred from column 72 and row 124.4, its T's stem at columns 76-78
// (rows 126.3-135.6); the answers centred on column 533.3: "Skip loading" (70 font pixels) from
// column 463.3 and row 280, its S's stem at columns 463.3-465.3 (rows 281.9-285.6), clear inside the
// S's top (467.3-469.3); "Delete save" (64 font pixels) from column 469.3 and row 304.9, its D's stem
// at columns 469.3-471.3.
TEST(Program, ADamagedSaveIsNamedAndKept) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun first = RunToTheHub(disc, nand);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::filesystem::path entry = FlashHome(nand) / "TYV20";
    std::vector<unsigned char> save = FileBytes(entry);
    ASSERT_GT(save.size(), 4096u);
    // Well inside the body, which follows the headers of a few hundred bytes.
    save[save.size() / 2] ^= 0x40;
    std::ofstream(entry, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(save.data()),
                                                                    static_cast<std::streamsize>(save.size()));

    Testing::TempDir shots;
    const ProgramRun second = RunToTheHubWithASave(
        disc, nand, {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=898,899"});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    Picture question;
    ASSERT_TRUE(ReadShot(shots.Path(), 899, question));
    // The message is light grey (0xE0E0E0) and the answers white, filtered at the strokes' edges.
    const auto inked = [](const u8* p) { return p[0] > 140 && p[1] > 140 && p[2] > 140; };
    const auto clear = [](const u8* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
    const struct {
        u32 x, y;
        bool inked;
        const char* what;
    } pins[] = {
        {76, 131, true, "the message's T, its stem"},
        {73, 131, false, "left of the T's stem"},
        {464, 283, true, "\"Skip loading\", its S's stem"},
        {468, 283, false, "inside the S's top"},
        {470, 311, true, "\"Delete save\", its D's stem"},
    };
    for (const auto& pin : pins) {
        const u8* p = question.At(pin.x, pin.y);
        EXPECT_TRUE(pin.inked ? inked(p) : clear(p)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
    }
    Testing::ExpectGolden("program_damaged_save_question", 600, 210, question.Crop(20, 118, 600, 210));
    const std::string corrupt = ReportLine(second.output, "quorvane: saves: the boot found the save ");
    EXPECT_EQ(corrupt.rfind("TYV20 corrupt (", 0), 0u) << second.output;
    EXPECT_NE(corrupt.find("): not loaded, nothing written over it"), std::string::npos) << corrupt;
    EXPECT_EQ(ReportLine(second.output, "quorvane: saves: the boot loaded "), "");
    EXPECT_EQ(ReportLine(second.output, "quorvane: saves: saved "), "");
    EXPECT_EQ(FileBytes(entry), save);
}

// The program killed while the save's staged copy is being written leaves no broken save (the entry
// made for it holds nothing yet): the next start removes the staged copy with one line, finds no save
// and makes it whole; the run after loads it.
TEST(Program, ASaveKilledWhileWritingLeavesNoBrokenSave) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const std::filesystem::path home = FlashHome(nand);
    const std::filesystem::path staged = home / "TYV20.nand-staged";
    bool killed = false;
    const ProgramRun stopped = RunProgram(
        {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(), "QUORVANE_FRAMES=900",
         "QUORVANE_FAST=1", "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"},
        [&](pid_t pid, const std::string&) {
            std::error_code ec;
            if (!std::filesystem::exists(staged, ec)) return false;
            killed = kill(pid, SIGKILL) == 0;
            return true;
        },
        {QUORVANE_PROGRAM_PATH}, std::chrono::microseconds(100));
    ASSERT_TRUE(killed) << "the save's staged copy was never seen\n" << stopped.output;
    ASSERT_TRUE(stopped.signalled);
    ASSERT_TRUE(std::filesystem::exists(staged)) << "killed before the staged copy was put in place";
    // The entry is made empty before its bytes go to the staged copy.
    EXPECT_EQ(std::filesystem::file_size(home / "TYV20"), 0u);

    const ProgramRun next = RunToTheHub(disc, nand);
    ASSERT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(ReportLine(next.output, "quorvane: flash: "),
              "removed the leftover of an interrupted write: title/00010000/51564E45/data/TYV20.nand-staged");
    EXPECT_EQ(ReportLine(next.output, "quorvane: saves: the boot "), "found no save");
    const std::string digest = SavedDigest(next.output);
    ASSERT_EQ(digest.size(), 16u) << next.output;
    EXPECT_EQ(FileNames(home), (std::set<std::string>{"TYV20", "banner.bin"}));

    const ProgramRun after = RunToTheHubWithASave(disc, nand);
    ASSERT_EQ(after.exitCode, 0) << after.output;
    EXPECT_NE(ReportLine(after.output, "quorvane: saves: the boot loaded ").find(", digest " + digest + ", records read back " + digest),
              std::string::npos)
        << after.output;
}

// Settings the program cannot use stop it before start-up with exit code 2 and a line naming each.
TEST(Program, RefusesUnusableSettings) {
    Testing::TempDir disc;
    std::ofstream(disc.Path() / "bad.txt") << "0-59 0 buttons=A\n60 0 buttons=X\n";
    const struct {
        std::string setting;
        std::string message;
    } cases[] = {
        {"QUORVANE_FRAMES=abc", "QUORVANE_FRAMES=abc: expected a whole number of passes, 0 or more"},
        {"QUORVANE_FRAMES=-5", "QUORVANE_FRAMES=-5: expected a whole number"},
        {"QUORVANE_FRAMES=4294967296", "QUORVANE_FRAMES=4294967296: expected"},
        {"QUORVANE_MEM1_MB=257", "QUORVANE_MEM1_MB=257: expected a size in MB from 1 to 256"},
        {"QUORVANE_MEM2_MB=1793", "QUORVANE_MEM2_MB=1793: expected a size in MB from 52 to 1792"},
        {"QUORVANE_MEM2_MB=16", "QUORVANE_MEM2_MB=16: expected a size in MB from 52 to 1792"},
        {"QUORVANE_TV_FORMAT=secam", "QUORVANE_TV_FORMAT=secam: expected ntsc, pal, eurgb60 or mpal"},
        {"QUORVANE_ASPECT=21:9", "QUORVANE_ASPECT=21:9: expected 4:3 or 16:9"},
        {"QUORVANE_SOUND_MODE=5.1", "QUORVANE_SOUND_MODE=5.1: expected mono, stereo or surround"},
        {"QUORVANE_LANGUAGE=12", "QUORVANE_LANGUAGE=12: expected a language code from 0 to 9"},
        {"QUORVANE_TRACE=yes", "QUORVANE_TRACE=yes: expected 0 or 1"},
        {"QUORVANE_REPORT=all", "QUORVANE_REPORT=all: expected normal or full"},
        {"QUORVANE_FAST=2", "QUORVANE_FAST=2: expected 0 or 1"},
        {"QUORVANE_GAME_CODE=QX4", "QUORVANE_GAME_CODE=QX4: expected four printable characters"},
        {"QUORVANE_INPUT=" + (disc.Path() / "bad.txt").string(), "bad.txt: line 2: unknown button \"X\""},
        {"QUORVANE_INPUT=" + (disc.Path() / "none.txt").string(), "none.txt: cannot read"},
        {"QUORVANE_SCREENSHOTS=" + (disc.Path() / "none").string(), "none: expected an existing folder the program can write"},
        {"QUORVANE_SCREENSHOT_PASSES=30,x", "QUORVANE_SCREENSHOT_PASSES=30,x: expected a number of passes"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), c.setting});
        EXPECT_EQ(run.exitCode, 2) << c.setting << "\n" << run.output;
        EXPECT_NE(run.output.find("quorvane: " + c.setting.substr(0, c.setting.find('=') + 1)), std::string::npos)
            << c.setting << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.setting << "\n" << run.output;
        EXPECT_EQ(run.output.find("main loop running"), std::string::npos) << c.setting;
    }
}

// Mistakes stop the program before start-up, each with exactly one line that names it: a setting the
// program does not know (with the close known names), an empty value, an argument that is no option,
// an unknown option, a value for an option that takes none, and an input-script line that contradicts
// itself.
TEST(Program, RefusesEachMistakeByNameInOneLine) {
    Testing::TempDir disc;
    const struct {
        std::vector<std::string> settings;
        std::vector<std::string> arguments;
        std::string script;
        std::string line;
    } cases[] = {
        {{"QUORVANE_FRAMES="}, {}, "",
         "QUORVANE_FRAMES=: empty; give a whole number of passes, or unset it for the default (0, no limit)"},
        {{"QUORVANE_WAV="}, {}, "", "QUORVANE_WAV=: empty; give a file, or unset it for the default (none)"},
        {{"QUORVANE_FRAME=10"}, {}, "", "QUORVANE_FRAME=10: unknown setting; did you mean QUORVANE_FRAMES?"},
        {{"QUORVANE_MEM_MB=32"}, {}, "",
         "QUORVANE_MEM_MB=32: unknown setting; did you mean QUORVANE_MEM1_MB or QUORVANE_MEM2_MB?"},
        {{"Quorvane_Fast=1"}, {}, "", "Quorvane_Fast=1: unknown setting; did you mean QUORVANE_FAST?"},
        {{"QUORVANE_COLOUR=red"}, {}, "", "QUORVANE_COLOUR=red: unknown setting; quorvane --help lists the settings"},
        {{}, {"6o"}, "", "6o: not an option (options start with \"-\", e.g. -nofmv)"},
        {{}, {"-nofmw"}, "", "-nofmw: unknown option; did you mean -nofmv?"},
        {{}, {"--nofmv"}, "", "--nofmv: unknown option; did you mean -nofmv?"},
        {{}, {"-frames=10"}, "", "-frames=10: unknown option; quorvane --help lists the options"},
        {{}, {"-nofmv=0"}, "", "-nofmv=0: -nofmv takes no value"},
        {{}, {}, "0-59 0 buttons=A\n60 0 buttons=A buttons=B\n", "line 2: \"buttons\" given twice"},
        {{}, {}, "0 0 buttons=A\n1 0 disconnect buttons=B\n", "line 2: a disconnected remote takes no other item"},
        {{}, {}, "\n# hold C\n0 0 connect=core buttons=C\n",
         "line 3: the stick, nunchukacc and the Z and C buttons need connect=nunchuk, not connect=core"},
    };
    const std::filesystem::path script = disc.Path() / "input.txt";
    for (const auto& c : cases) {
        std::vector<std::string> settings = c.settings;
        settings.push_back("QUORVANE_DISC=" + disc.Path().string());
        std::string line = c.line;
        if (!c.script.empty()) {
            std::ofstream(script) << c.script;
            settings.push_back("QUORVANE_INPUT=" + script.string());
            line = "QUORVANE_INPUT=" + script.string() + ": " + c.line;
        }
        std::vector<std::string> command = {QUORVANE_PROGRAM_PATH};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = RunQuickly(settings, command);
        EXPECT_EQ(run.exitCode, 2) << c.line << "\n" << run.output;
        EXPECT_EQ(run.output, "quorvane: " + line + "\n");
    }
}

// --help lists every setting and option and exits without starting, whatever else it was given; its
// settings are the table of docs/settings.md, row for row.
TEST(Program, HelpListsTheSettingsOfTheSettingsPageAndTheOptions) {
    const ProgramRun run = RunProgram({"QUORVANE_FRAME=1"}, [](pid_t, const std::string&) { return true; },
                                      {QUORVANE_PROGRAM_PATH, "-nofmv", "--help"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("main loop running"), std::string::npos) << run.output;
    const auto settingsIn = [](const std::string& text) {
        std::vector<std::string> names;
        for (std::size_t at = text.find("QUORVANE_"); at != std::string::npos; at = text.find("QUORVANE_", at + 1)) {
            std::size_t end = at;
            while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                         std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
                ++end;
            }
            names.push_back(text.substr(at, end - at));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    };
    // The help's setting rows, and the settings page's table rows (lines starting with "| `QUORVANE_").
    std::string helpRows;
    for (std::size_t at = run.output.find("\n  QUORVANE_"); at != std::string::npos; at = run.output.find("\n  QUORVANE_", at + 1)) {
        helpRows += run.output.substr(at + 3, run.output.find(' ', at + 3) - at - 3) + "\n";
    }
    std::ifstream readme(QUORVANE_SOURCE_DIR "/docs/settings.md");
    std::string readmeRows;
    for (std::string text; std::getline(readme, text);) {
        if (text.rfind("| `QUORVANE_", 0) == 0) {
            readmeRows += text.substr(0, text.find(" |", 1)) + "\n";
        }
    }
    EXPECT_FALSE(settingsIn(helpRows).empty()) << run.output;
    EXPECT_EQ(settingsIn(helpRows), settingsIn(readmeRows)) << run.output;
    for (const char* option : {"\n  -discdata ", "\n  -nofmv ", "\n  -game=<value> ", "\n  -autotest=<value> "}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option << "\n" << run.output;
    }
}

// QUORVANE_TRACE=1 copies the system's diagnostic lines (here the locale refusing an unknown language
// option) to standard error; without it they stay in the trace.
TEST(Program, TraceSettingCopiesDiagnostics) {
    Testing::TempDir disc;
    const std::string line = "cLanguage::Initialise - WARNING unknown command-line language \"xx\" ignored";
    for (const bool trace : {true, false}) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=2",
                                           std::string("QUORVANE_TRACE=") + (trace ? "1" : "0")},
                                          {QUORVANE_PROGRAM_PATH, "-Language=xx"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find(line) != std::string::npos, trace) << run.output;
    }
}

// The largest arenas the console addresses can hold still boot and run.
TEST(Program, RunsWithTheLargestArenas) {
    Testing::TempDir disc;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=3",
                                       "QUORVANE_MEM1_MB=256", "QUORVANE_MEM2_MB=1792"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 main-loop passes"), std::string::npos) << run.output;
}

// scripts/run takes program options with or without a leading pass count.
TEST(Program, RunScriptTakesOptionsWithoutACount) {
    Testing::TempDir disc;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_PROGRAM=" QUORVANE_PROGRAM_PATH},
                                      {"/bin/bash", QUORVANE_SOURCE_DIR "/scripts/run", "-nofmv"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: options: "), "-nofmv") << run.output;
    EXPECT_NE(run.output.find("300 main-loop passes"), std::string::npos) << run.output;
}

// At start-up the presentation manager runs its two commands. On the way to the hub the boot-up flow
// loads the chapter "Global" from the menus: the chapter manager's "ChapterLoading Global" is refused by the command table (no loading task for the global chapter), and
// the load goes from entering to loading the level (without waiting for a movie, the level services
// renewed at step 10) to running, which the report shows at the hub with no saved state and no pause.
TEST(Program, TheGlobalChapterLoadsThroughTheGameFlowToTheHub) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDiscWithItsTool(disc);
    const ProgramRun run = RunToTheHub(disc, nand);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> flow;
    for (const std::string& text : TracedLines(run.output, "")) {
        if (text.rfind("GameFlowStateController - ", 0) == 0 || text.rfind("Presentation command ", 0) == 0) {
            flow.push_back(text);
        }
    }
    EXPECT_EQ(flow, (std::vector<std::string>{"Presentation command CreateScreenPointer: true",
                                              "Presentation command CreateWiimoteMessageNotifier: true",
                                              "GameFlowStateController - entering EnterLoadingState",
                                              "Presentation command ChapterLoading \"Global\": false",
                                              "GameFlowStateController - entering LoadLevelState",
                                              "GameFlowStateController - entering GameRunning",
                                              // The lift's sign-in: the storage check of an empty flash
                                              // folder, which has the first save made.
                                              "Presentation command Storage.Bootup: true",
                                              "Presentation command OnActivateFrontEndChapter: true",
                                              "Presentation command Storage.Autosave: true"}))
        << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
    const std::string report = ReportLine(run.output, "quorvane: game flow ");
    EXPECT_EQ(report.rfind("GameRunning, frame ", 0), 0u) << run.output;
    EXPECT_NE(report.find(", stack depth 0, platform pauses 0, last load \"Global\" steps 1 2 3 "), std::string::npos)
        << run.output;
    EXPECT_NE(report.find(" 9 10 11 12 13 "), std::string::npos) << run.output;
    EXPECT_EQ(report.substr(report.size() - 3), " 19") << run.output;
    // The presentation manager's start queued the screen-pointer task, which stays.
    const std::string tasks = ReportLine(run.output, "quorvane: tasks alive ");
    EXPECT_EQ(tasks.rfind("1 (Presentation::Task_ScreenPointer), task heap high water ", 0), 0u) << tasks;
    // The legacy 2D layer's one screen is current with no flow (its pause screen does not exist); its
    // layers hold the four overlays and, on layer 1, the HOME host then the controller notices; the
    // developer menu is not part of the program. The boot movies ran to their end through the screen,
    // which pumped the movie controller in its steps and frames.
    const std::string legacy = ReportLine(run.output, "quorvane: 2D: ");
    EXPECT_EQ(legacy.rfind("screen \"9.0_Game\", 0 flows, layer 0: DebugObject CLIMenuObject MissionStatus InGamePrompts, "
                           "layer 1: WiiHomeMenuController WiiSystemNotification, fade alpha 0.00, 0 prompts active, ",
                           0),
              0u)
        << legacy;
    EXPECT_EQ(legacy.substr(legacy.rfind(", ") + 2), "developer menu not compiled in") << legacy;
    unsigned steps = 0;
    unsigned frames = 0;
    ASSERT_EQ(std::sscanf(legacy.c_str() + legacy.find("movie pumped in "), "movie pumped in %u steps and %u frames", &steps,
                          &frames),
              2)
        << legacy;
    EXPECT_GT(steps, 100u) << legacy;
    EXPECT_GT(frames, 100u) << legacy;
}

// Each path of the render road that the test disc's hub room exists to exercise has drawn at least once
// by the end of a run to the hub, read from the report's counters: a path left at 0 is one the disc
// never reaches, whatever its unit tests say.
void ExpectEveryRenderPathDrawn(const std::string& output) {
    const struct {
        const char* path;
        const char* line;   // the report line's prefix
        const char* count;  // the count in it
    } paths[] = {
        {"the screen fade", "quorvane: text and screen passes: ", "(\\d+) fade passes"},
        {"sprite particles", "quorvane: effects drawing: ", "(\\d+) sprite"},
        {"fog maps", "quorvane: render: ", "(\\d+) fog maps in use"},
        {"blob shadows (the mascot's)", "quorvane: render paths: ", "shadows drawn blob (\\d+)"},
    };
    for (const auto& path : paths) {
        const std::string line = ReportLine(output, path.line);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, std::regex(path.count))) << path.path << ": no count in \"" << line << "\"";
        EXPECT_GT(std::stoul(match[1].str()), 0u) << path.path << " never drawn: " << line;
    }
}

// The test disc written by its tool boots from power-on to the hub with the repository's input script
// (A at the strap notice, press start and the just-play sign-in): its packed archives are used, the
// shell passes from the boot-up through the global loading and the lift into the hub with the hub's
// streams loaded and the remote's player signed in as a guest, no file is missing, and a second run on
// the same disc and script takes the same steps and frames (the same digest); each run draws every path
// of the render road.
TEST(Program, TheTestDiscBootsToTheHub) {
    Testing::TempDir disc;
    WriteTestDiscWithItsTool(disc);
    std::string digests[2];
    for (std::string& digest : digests) {
        // Each run on an empty flash folder: the first run's save would change the second's way.
        const Testing::TempDir nand;
        const ProgramRun run = RunToTheHub(disc, nand);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("quorvane: disc folder \"" + disc.Path().string() + "\" (the test disc), game code none\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: packed archives "), "in use: 9 of 9 registered") << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: shell states: "),
                  "eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eBOOTUP, eLOADING_GLOBAL, eLIFT, eDPR")
            << run.output;
        // The hub opens once the wardrobe is read and the saved outfit is in, part by part (the body's
        // stream takes the very large class's one slot from the theme records).
        EXPECT_EQ(ReportLine(run.output, "quorvane: streams: "),
                  "eWII slot 0 \"Wii\" loaded, eDPR slot 0 \"DPR\" loaded, eTHEME slot 0 \"Theme_Penthouse\" loaded, "
                  "eKRPSMALL slot 0 \"M_Default/Mouth\" loaded, eKRPSMALL slot 1 \"M_Default/Nose\" loaded, "
                  "eKRPLARGE slot 0 \"M_Default/Hat\" loaded, eKRPTINY slot 0 \"M_Default/Brow\" loaded, "
                  "eKRPSMALL slot 2 \"M_Default/Eyes\" loaded, eKRPMEDIUM slot 0 \"M_Default/LEar\" loaded, "
                  "eKRPMEDIUM slot 1 \"M_Default/REar\" loaded, eKRPVLARGE slot 0 \"M_Default/Body\" loaded, "
                  "eKRPMEDIUM slot 2 \"M_Default/LArm\" loaded, eKRPMEDIUM slot 3 \"M_Default/RArm\" loaded, "
                  "eKRPSMALL slot 3 \"M_Default/LFoot\" loaded, eKRPSMALL slot 4 \"M_Default/RFoot\" loaded")
            << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "1, 1 of them guests") << run.output;
        // The guest's saved outfit of zeros is the male default theme, each part the disc's model.
        EXPECT_EQ(HubPart(run.output, "outfit "),
                  "male, theme M_Default, dress-up state 1, worn" + MaleOutfitIds() + "; room theme 0 \"Theme_Penthouse\", loaded 0")
            << run.output;
        EXPECT_NE(ReportLine(run.output, "quorvane: remote 0 pressed ").find("Button1 x4"), std::string::npos) << run.output;
        // The GUI layer traces each screen it enters, and the report lists them in order: the strap
        // notice first, the sign-in's title menu on the way to the hub.
        EXPECT_NE(run.output.find("GUIScreen: entered cFeWiiStrap on WiiPrompt.fng\n"), std::string::npos) << run.output;
        const std::string screens = ReportLine(run.output, "quorvane: screens entered: ");
        EXPECT_EQ(screens.rfind("cFeWiiStrap (WiiPrompt.fng), ", 0), 0u) << run.output;
        EXPECT_NE(screens.find("cFeJustPlay ("), std::string::npos) << run.output;
        // Diagnostics about a file that is not there (the boot movies may be absent).
        for (const std::string& line : TracedLines(run.output, "")) {
            const bool missing = line.find("could not be opened") != std::string::npos ||
                                 line.find("missing") != std::string::npos || line.find("not found") != std::string::npos;
            EXPECT_FALSE(missing && line.find("Movies/") == std::string::npos) << line;
        }
        ExpectEveryRenderPathDrawn(run.output);
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// The remote walks the boot path and the title menu: A on the strap notice, at press start and on the
// autosave notice; on the title menu the D-pad goes down to the credits and A shows them; A leaves
// them for the title menu again, whose first program's A ends, once its movie has ended, in the lift's hand-over to the hub.
TEST(Program, TheTitleMenuShowsTheCreditsAndHandsOverToTheHub) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const std::filesystem::path script = disc.Path() / "credits.input";
    std::ofstream(script) << "120-125 0 buttons=A\n300-305 0 buttons=A\n400-405 0 buttons=A\n"
                             "600-603 0 buttons=DOWN\n610-613 0 buttons=DOWN\n620-623 0 buttons=DOWN\n"
                             "640-645 0 buttons=A\n760-765 0 buttons=A\n880-885 0 buttons=A\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=1300", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string screens = ReportLine(run.output, "quorvane: screens entered: ");
    const std::string title = "cFeJustPlay (" + std::string("Copy_of_MenuTemplate_wii");
    const std::size_t strap = screens.find("cFeWiiStrap (WiiPrompt.fng)");
    const std::size_t start = screens.find("cFePressStart (");
    const std::size_t menu = screens.find(title);
    const std::size_t credits = screens.find("cFeCredits (Credits.fng)");
    const std::size_t again = menu == std::string::npos ? menu : screens.find(title, menu + 1);
    ASSERT_NE(again, std::string::npos) << screens;
    EXPECT_LT(strap, start) << screens;
    EXPECT_LT(start, menu) << screens;
    EXPECT_LT(menu, credits) << screens;
    EXPECT_LT(credits, again) << screens;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "1, 1 of them guests") << run.output;
}

// The hub's curve animations reach the program: the test disc's hub stream carries a camera move of
// Hermite, weighted, step and static curves and one damaged block. On the way to the hub the handler
// loads the move with its channels and weighted curve, refuses the damaged block with one diagnostic,
// and the hub's rail camera plays the move: where it put the camera follows the curves at the time it
// last evaluated them.
TEST(Program, TheHubCameraPlaysTheDiscsCurveAnimation) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    // The sliding prop's curves (six channels) come with the move.
    EXPECT_EQ(ReportLine(run.output, "quorvane: animations: "), "2 loaded (13 channels, 1 weighted curves), 1 refused")
        << run.output;
    std::size_t diagnostics = 0;
    for (const std::string& line : TracedLines(run.output, "")) {
        if (line.find(Testing::TestDisc::kDamagedHubAnimation) != std::string::npos) {
            EXPECT_NE(line.find("refused"), std::string::npos) << line;
            ++diagnostics;
        }
    }
    EXPECT_EQ(diagnostics, 1u) << run.output;

    const std::string played = ReportLine(run.output, "quorvane: hub camera animation ");
    char name[64] = {};
    float t = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(played.c_str(), "\"%63[^\"]\" at %f s: camera at (%f, %f, %f)", name, &t, &x, &y, &z), 5)
        << run.output;
    EXPECT_STREQ(name, Testing::TestDisc::kHubCameraMove);
    ASSERT_GT(t, 0.0f);
    ASSERT_LT(t, 10.0f);
    // x = 3 t (Hermite); z steps from -5 to -4 at 2 s; y (weighted) = 1 + 6 u^2 - 4 u^3 where the
    // parameter u solves 1.5 u - 1.5 u^2 + u^3 = t / 10 (found here by halving).
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double u = (low + high) / 2.0;
        (1.5 * u - 1.5 * u * u + u * u * u < t / 10.0 ? low : high) = u;
    }
    const double u = (low + high) / 2.0;
    EXPECT_NEAR(x, 3.0f * t, 2e-3f) << played;
    EXPECT_NEAR(y, 1.0 + 6.0 * u * u - 4.0 * u * u * u, 2e-3) << played;
    EXPECT_EQ(z, t < 2.0f ? -5.0f : -4.0f) << played;
}

// On the way to the hub the rail camera's shot is registered and made current, and the frames are
// viewed through it by the bridge-slot scheme: viewport 0 shows the bridge slot the camera manager
// writes, whose last record is the shot's (near clip raised to 0.1). The presentation manager runs from
// start-up: its camera holds the third camera slot and the "PresentationFullScreen" viewport, each frame
// has one view of the world and one of the screen space, and its start queued the one screen-pointer
// task. Every cut is a trace line with the two shot names.
TEST(Program, TheHubIsViewedThroughTheRailCamerasShot) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    const std::string line = ReportLine(run.output, "quorvane: camera: ");
    int shots = 0, viewportSlot = -1, presentationSlot = -1, viewType = 0;
    unsigned cuts = 0, shown = 0, bridge0 = 0, bridge1 = 0, world = 0, worldViews = 0, screenViews = 0;
    char current[64] = {};
    char region[64] = {};
    float x = 0, y = 0, z = 0, fov = 0, nearClip = 0, farClip = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "%d shots registered, current shot \"%63[^\"]\", %u cuts, shown bridge slot %u, viewport 0 shows slot %d; "
                          "last record at (%f, %f, %f), field of view %f, near %f, far %f; slots in use: bridge %u and %u, "
                          "presentation %d; presentation viewport \"%63[^\"]\" (world %u, view type %d); views rendered: %u of "
                          "the world, %u of the screen space",
                          &shots, current, &cuts, &shown, &viewportSlot, &x, &y, &z, &fov, &nearClip, &farClip, &bridge0, &bridge1,
                          &presentationSlot, region, &world, &viewType, &worldViews, &screenViews),
              19)
        << run.output;
    // The shell's own shot and each shot entity of the hub under its entity's name.
    EXPECT_EQ(shots, 1 + HubShotCount()) << line;
    EXPECT_STREQ(current, "quorvanecam");
    EXPECT_TRUE(shown == bridge0 || shown == bridge1) << line;
    EXPECT_EQ(static_cast<unsigned>(viewportSlot), shown) << "the frames are viewed through the shown bridge slot";
    EXPECT_FLOAT_EQ(nearClip, 0.1f) << line;
    EXPECT_GT(fov, 0.0f) << line;
    // Three slots of the camera system: two bridge slots and the presentation camera's.
    EXPECT_NE(bridge0, bridge1);
    ASSERT_GE(presentationSlot, 0) << line;
    EXPECT_NE(static_cast<unsigned>(presentationSlot), bridge0);
    EXPECT_NE(static_cast<unsigned>(presentationSlot), bridge1);
    EXPECT_STREQ(region, "PresentationFullScreen");
    EXPECT_EQ(world, 1u);
    EXPECT_EQ(viewType, 2);

    unsigned framesRun = 0, views = 0, slots = 0;
    ASSERT_EQ(std::sscanf(ReportLine(run.output, "quorvane: render: ").c_str(),
                          "%u frames run by the frame driver (%*u submitted since game start), %u views built, %u camera slots",
                          &framesRun, &views, &slots),
              3)
        << run.output;
    EXPECT_GT(framesRun, 100u);
    EXPECT_EQ(worldViews, framesRun) << "one view a frame from the shown bridge slot";
    EXPECT_EQ(screenViews, framesRun) << "one view a frame through the presentation viewport";
    EXPECT_EQ(views, 2 * framesRun);
    EXPECT_EQ(slots, 4u) << "the two bridge slots, the presentation camera's and the render framework's director camera";

    const std::string tasks = ReportLine(run.output, "quorvane: tasks alive ");
    EXPECT_EQ(tasks.rfind("1 (Presentation::Task_ScreenPointer), ", 0), 0u) << tasks;

    EXPECT_EQ(TracedLines(run.output, "CameraManager: cut from \"").size(), cuts) << run.output;
}

// The hub's pod wall through an input script on the test disc, whose hub stream carries the room's
// entities: a run of 1,100 passes with tracing on.
ProgramRun RunPodWallScript(const Testing::TempDir& disc, const Testing::TempDir& nand, const char* script) {
    return RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                       "QUORVANE_FRAMES=1100", "QUORVANE_TRACE=1", std::string("QUORVANE_INPUT=") + script});
}

// The traced selections of the pod wall: (pod, row, column, game-clock ms).
struct TracedSelection {
    int pod, row, column;
    unsigned ms;
};
std::vector<TracedSelection> TracedSelections(const std::string& output) {
    std::vector<TracedSelection> selections;
    for (const std::string& line : TracedLines(output, "PodSet: selected pod ")) {
        TracedSelection s{};
        if (std::sscanf(line.c_str(), "%d \"%*[^\"]\" at row %d column %d, %u ms", &s.pod, &s.row, &s.column, &s.ms) == 4) {
            selections.push_back(s);
        }
    }
    return selections;
}

// A run of the test disc with an input script of testing/disc, tracing on.
ProgramRun RunHubScript(const Testing::TempDir& disc, const Testing::TempDir& nand, const std::string& script, int frames,
                        std::vector<std::string> extra = {}) {
    for (std::string setting : {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                "QUORVANE_FRAMES=" + std::to_string(frames), std::string("QUORVANE_TRACE=1"),
                                "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/" + script}) {
        extra.push_back(std::move(setting));
    }
    return RunQuickly(std::move(extra));
}

// The traced selections as "pod@row,column ", in order.
std::string SelectionsText(const std::string& output) {
    std::string text;
    for (const TracedSelection& s : TracedSelections(output)) {
        text += std::to_string(s.pod) + "@" + std::to_string(s.row) + "," + std::to_string(s.column) + " ";
    }
    return text;
}

// The lift's traced states from `from` on in the run's output, each followed by a space.
std::string TracedLiftStates(const std::string& output, std::size_t from = 0) {
    std::string passage;
    for (const std::string& change : TracedLines(output, "Lift: ", from)) {
        passage += change.substr(change.find(" -> ") + 4) + " ";
    }
    return passage;
}

// The players arrive through the lift (each of its states traced) and move over the pod wall by the
// direction pad: from the middle pod RIGHT to the edge, LEFT held for a second (two cells, the second
// one 0.15 s later, which at 25 logic steps a second is the fourth step, 160 ms; then the edge holds
// it), DOWN, RIGHT held for a second (two cells), and A chooses the bottom-right cell's pod, Vimbo (pod
// 4 of the six-pod layout), whose set-up screen opens while the wall waits.
TEST(Program, ThePodWallIsCrossedByThePadAndAPodChosen) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunPodWallScript(disc, nand, QUORVANE_SOURCE_DIR "/testing/disc/pod-wall-pad.input");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(HubState(run.output),
              "e_GAME_POD, pod wall e_OPTIONS, set default, selected pod 4 \"Gamepod_Vimbo\", lift e_NONE")
        << run.output;
    EXPECT_EQ(TracedLiftStates(run.output), "e_LOAD_INTRO e_LOADING_INTRO e_INTRO e_PROFILE_SIGN_IN e_START_GAME_SIGN_IN "
                       "e_GAME_SIGN_IN_CLOSE_DOORS e_GAME_SIGN_IN e_OUTRO e_GAMEPOD_ENUMERATING e_EXITING e_NONE ");
    EXPECT_NE(run.output.find("GamePod: e_NEW_STUFF -> e_SELECTING"), std::string::npos);
    EXPECT_NE(run.output.find("GamePod: e_SELECTING -> e_OPTIONS"), std::string::npos);
    EXPECT_NE(run.output.find("GUIScreen: entered cFeGameSelectTemplate"), std::string::npos);

    const std::vector<TracedSelection> selections = TracedSelections(run.output);
    std::string cells;
    for (const TracedSelection& s : selections) {
        cells += std::to_string(s.row) + "," + std::to_string(s.column) + " ";
    }
    ASSERT_EQ(cells, "1,1 1,2 1,1 1,0 2,0 2,1 2,2 ") << run.output;
    EXPECT_EQ(selections[3].ms - selections[2].ms, 160u) << "LEFT held: the next cell 0.15 s on";
    EXPECT_EQ(selections[6].ms - selections[5].ms, 160u) << "RIGHT held: the next cell 0.15 s on";
    EXPECT_EQ(selections[6].pod, 4);
    // The rail camera settled on the chosen pod's shot: 60 in front of door 9, (20, 0, -40), with the
    // shot's field of view.
    EXPECT_NE(ReportLine(run.output, "quorvane: camera: ").find("last record at (20.0000, 0.0000, 20.0000), field of view 50.0000"),
              std::string::npos)
        << run.output;
}

// B on the pod overlay turns the wall to the my-stuff set, and B on the my-stuff overlay back to the
// default set (neither asks whether to quit: the set change comes first and the wall ignores the
// cancel behind it). The change-players pod leaves the wall: the players go back through the lift's
// closed-door sign-in and come back to the wall on the set they left.
TEST(Program, BSwitchesThePodWallsSetsAndTheChangePlayersPodLeavesByTheLift) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunHubScript(disc, nand, "pod-wall-leave.input", 2300);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t wall = run.output.find("GamePod: e_NONE -> e_ENTERING");
    ASSERT_NE(wall, std::string::npos) << run.output;
    EXPECT_EQ(EnteredScreens(run.output, wall), "cFeGamePod cFeMyStuff cFeGamePod cFeMyStuff cFeAutoSaveScreen cFeJustPlay cFeMyStuff ")
        << run.output;
    EXPECT_EQ(SelectionsText(run.output), "1@1,1 1@1,1 1@1,1 1@1,1 4@2,1 5@2,2 5@2,2 ") << "Torrel, the jukebox, Torrel, the jukebox, themes, players";
    const std::size_t left = run.output.find("GamePod: e_SELECTING -> e_NONE", wall);
    ASSERT_NE(left, std::string::npos) << run.output;
    EXPECT_EQ(TracedLiftStates(run.output, left), "e_START_GAME_SIGN_IN e_GAME_SIGN_IN_CLOSE_DOORS e_GAME_SIGN_IN e_OUTRO "
                                                   "e_GAMEPOD_ENUMERATING e_EXITING e_NONE ");
    EXPECT_EQ(HubState(run.output),
              "e_GAME_POD, pod wall e_SELECTING, set my-stuff, selected pod 5 \"Gamepod_ChangePlayers\", lift e_NONE");
}

// The my-stuff set's pods through the program: the settings pod opens the settings menu and its B
// returns to the my-stuff overlay, the trophy pod hands the hub to the trophy room (whose B gives it
// back), and the mascot's pod hands it to the dress-up.
TEST(Program, TheMyStuffPodsOpenTheSettingsTheTrophyRoomAndTheDressUp) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    Testing::TempDir shots;
    const ProgramRun run = RunHubScript(disc, nand, "pod-wall-my-stuff.input", 2600,
                                        {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=1200,1800"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The settings' menu and the trophy room's ticker as the player sees them: the title "Settings" in
    // yellow from row 37 (three pixels a font pixel), its labels on the menu's column; the ticker's
    // sentence, a random fact, in grey from x 328 on row 224.
    Picture settings, trophies;
    ASSERT_TRUE(ReadShot(shots.Path(), 1200, settings));
    ASSERT_TRUE(ReadShot(shots.Path(), 1800, trophies));
    const u8* title = settings.At(249, 41);
    EXPECT_TRUE(title[0] > 200 && title[1] > 160 && title[2] < 120) << "the S of \"Settings\": " << Rgb(title);
    const u8* ticker = trophies.At(328, 225);
    EXPECT_TRUE(ticker[0] > 150 && ticker[1] > 150 && ticker[2] > 150) << "the ticker's first letter: " << Rgb(ticker);
    const u8* clear = trophies.At(328, 215);
    EXPECT_TRUE(clear[0] < 40 && clear[1] < 40 && clear[2] < 40) << "above the ticker: " << Rgb(clear);
    Testing::ExpectGolden("program_settings_menu", 440, 340, settings.Crop(200, 32, 440, 340));
    Testing::ExpectGolden("program_trophy_ticker", 190, 16, trophies.Crop(320, 218, 190, 16));
    EXPECT_EQ(SelectionsText(run.output), "1@1,1 1@1,1 2@1,2 1@1,1 0@1,0 0@1,0 3@2,0 ")
        << "Torrel, the jukebox, the settings, the jukebox, the trophies, the trophies again, the dress-up";
    const std::size_t wall = run.output.find("GamePod: e_NONE -> e_ENTERING");
    ASSERT_NE(wall, std::string::npos) << run.output;
    EXPECT_EQ(EnteredScreens(run.output, wall).rfind("cFeGamePod cFeMyStuff cFeOptions cFeMyStuff cFeTrophyRoomButtonOverlay cFeMyStuff ", 0), 0u)
        << run.output;
    EXPECT_EQ(TracedChanges(run.output, "DPR: ").rfind("e_NONE>e_GAME_POD e_GAME_POD>e_TROPHY_MANAGER e_TROPHY_MANAGER>e_GAME_POD "
                                                "e_GAME_POD>e_KRP_CUSTOMISE_MANAGER ", 0),
              0u)
        << run.output;
}

// The jukebox through the program, from the my-stuff set's pod: its menu, the track list of the first
// playlist, the preview of its first track (heard at once), adding it to the player's own playlist, and
// choosing that playlist in the menu, after which the hub plays the one ticked track; B closes the jukebox
// onto the my-stuff set. A second run repeats the music line and the sound.
//
// Heard: opening the jukebox stops the hub's music; after that silence the preview plays
// "Room_Theme_NewYork1", the catalogue's entry 6: note 6 / 9 = 0 (300 Hz), then note 6 % 9 = 6 (900 Hz),
// each a quarter second at 6000 / sqrt(2) = 4243 in each channel (within 1%). At the end the ticked track
// follows itself, so the last two seconds hold only those two notes.
//
// Seen (the first run, pass 1480, back on the track list after the add): the list of "Playlist_New_York"
// in the disc's header font, through the presentation camera (2/3 of a pixel a layout unit across,
// 0.6222 down, the origin at (320, 224); a font pixel 3 units: 2 pixels across, 1.87 down). Row r's
// text starts at layout (-240, -160 + 40 r): column 160, row 124.4 + 24.9 r, its first glyph's stem in
// columns 160-162 over 7 font pixels (13.1 rows; the font's texels filtered, so a little under white);
// its tick, the disc's 16-texel pointer arrow tinted green on an 18-unit square (12 by 11.2 pixels,
// 0.75 by 0.7 a texel), is centred 30 units left of the text and 10.5 below its top, from (134,
// 125.4 + 24.9 r): its texel (3, 8), inside the arrow, at (137, 131 + 24.9 r), green on the first row,
// whose track is ticked, and not drawn on the second. Five tracks: the sixth row (its text from row
// 248.9) is hidden. The playlist's title "New_York" is centred with its top at y -230 (row 80.9).
TEST(ProgramGolden, TheJukeboxTicksATrackAndTheHubPlaysIt) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    Testing::TempDir shots;
    std::string music[2];
    std::vector<s16> sound[2];
    for (int i = 0; i < 2; ++i) {
        std::string& line = music[i];
        const Testing::TempDir nand;
        const std::string wav = (nand.Path() / "run.wav").string();
        std::vector<std::string> settings = {"QUORVANE_WAV=" + wav};
        if (i == 0) {
            settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
            settings.push_back("QUORVANE_SCREENSHOT_PASSES=1479,1480");
        }
        const ProgramRun run = RunHubScript(disc, nand, "jukebox.input", 2000, settings);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string error;
        ASSERT_TRUE(Testing::ReadWav(wav, sound[i], &error)) << error;
        const std::size_t wall = run.output.find("GamePod: e_NONE -> e_ENTERING");
        ASSERT_NE(wall, std::string::npos) << run.output;
        EXPECT_NE(EnteredScreens(run.output, wall)
                      .find("cFeMyStuff QuorvaneMusic::cFeJukeBoxMenuScreen QuorvaneMusic::cFeTrackControls "
                            "QuorvaneMusic::cFeTrackPreview QuorvaneMusic::cFeTrackControls QuorvaneMusic::cFeJukeBoxMenuScreen "
                            "cFeMyStuff"),
                  std::string::npos)
            << run.output;
        line = ReportLine(run.output, "quorvane: music: state ");
        EXPECT_EQ(line, "playing, playlist Playlist_Master, track Room_Theme_NewYork1, custom on") << run.output;
        EXPECT_EQ(HubState(run.output).substr(0, 57), "e_GAME_POD, pod wall e_SELECTING, set my-stuff, selected ") << run.output;
    }
    EXPECT_EQ(music[0], music[1]);
    EXPECT_TRUE(sound[0] == sound[1]) << "the two runs' sound differs";

    Picture list;
    ASSERT_TRUE(ReadShot(shots.Path(), 1480, list));
    const auto white = [](const u8* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const auto green = [](const u8* p) { return p[0] < 80 && p[1] > 150 && p[2] < 80; };
    EXPECT_TRUE(white(list.At(161, 131))) << "the first row's R, its stem: " << Rgb(list.At(161, 131));
    EXPECT_TRUE(white(list.At(161, 156))) << "the second row's R, its stem: " << Rgb(list.At(161, 156));
    EXPECT_TRUE(white(list.At(161, 231))) << "the fifth row's R, its stem: " << Rgb(list.At(161, 231));
    EXPECT_FALSE(white(list.At(161, 256))) << "the sixth row is hidden: " << Rgb(list.At(161, 256));
    EXPECT_TRUE(green(list.At(137, 131))) << "the first row's tick: " << Rgb(list.At(137, 131));
    EXPECT_FALSE(green(list.At(137, 156))) << "the second row, unticked: " << Rgb(list.At(137, 156));
    Testing::ExpectGolden("program_jukebox_track_list", 400, 200, list.Crop(120, 70, 400, 200));

    using ProgramTests::kNoteFrames;
    const std::vector<s16>& stereo = sound[0];
    const std::size_t frames = stereo.size() / 2;
    // The hub's music, then the silence of the open jukebox, then the preview's first note.
    const std::size_t hub = ProgramTests::SoundAfterSilence(stereo, 6 * ProgramTests::kWavRate, ProgramTests::kWavRate);
    const std::size_t quiet = ProgramTests::SoundAfterSilence(stereo, hub + 1, ProgramTests::kWavRate);
    std::size_t preview = quiet;
    while (preview + 3 * kNoteFrames < frames && ProgramTests::LoudestNote(stereo, preview, 3200, 4000.0) != 0) preview += 160;
    ASSERT_LT(preview + 3 * kNoteFrames, frames) << "no preview after the jukebox opened";
    for (const auto& [note, from] : {std::pair{0, preview}, std::pair{6, preview + kNoteFrames}}) {
        EXPECT_EQ(ProgramTests::LoudestNote(stereo, from + 800, 3200), note) << "at frame " << from;
        for (int channel : {0, 1}) {
            EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, from + 800, 3200, channel, Testing::TestDisc::MusicProjectNoteHz(note)),
                        4243.0, 43.0)
                << "note " << note << ", channel " << channel;
        }
    }
    Testing::ExpectGoldenAudio("program_jukebox_preview",
                               std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(preview),
                                                stereo.begin() + 2 * static_cast<std::ptrdiff_t>(preview + 2 * kNoteFrames)));
    // The last two seconds, an eighth of a second at a time: only the ticked track's notes.
    for (std::size_t from = frames - 8 * kNoteFrames; from + kNoteFrames / 2 <= frames; from += kNoteFrames / 2) {
        const int note = ProgramTests::LoudestNote(stereo, from, kNoteFrames / 2);
        EXPECT_TRUE(note == 0 || note == 6) << "note " << note << " at frame " << from;
    }
}

// The theme set through the program: its first pod is selected on entry (the middle cell holds none),
// B returns to the my-stuff set, A on the theme in use does nothing, and another theme's pod hands the
// hub to the theme manager once.
//
// Heard: the lift's doors close on the hub with the sting "Lift_music", the music project's cue 55
// (after the 55 titles): note 55 / 9 = 6 (900 Hz), then note 55 % 9 = 1 (400 Hz), twice, a second in
// all; the new room's playlist "Playlist_Las_Vegas" is cued behind it and follows it: a Las Vegas title
// (the catalogue's entries 11 to 15: note 1, then note 2 to 6). Each note at 6000 / sqrt 2 = 4243 in
// each channel (within 1%).
TEST(ProgramGolden, AThemePodChangesTheRoomsThemeButTheThemeInUseIsNotChosenAgain) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const std::string wav = (nand.Path() / "run.wav").string();
    const ProgramRun run = RunHubScript(disc, nand, "pod-wall-theme.input", 2300, {"QUORVANE_WAV=" + wav});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(SelectionsText(run.output).rfind("1@1,1 1@1,1 4@2,1 0@2,0 4@2,1 0@2,0 1@2,1 ", 0), 0u) << run.output;
    const std::string hub = TracedChanges(run.output, "DPR: ");
    const std::size_t toThemes = hub.find("e_GAME_POD>e_THEME_MANAGER ");
    ASSERT_NE(toThemes, std::string::npos) << hub;
    EXPECT_EQ(hub.find("e_GAME_POD>e_THEME_MANAGER ", toThemes + 1), std::string::npos) << hub;
    EXPECT_GT(run.output.find("DPR: e_GAME_POD -> e_THEME_MANAGER"), run.output.find("PodSet: selected pod 1 \"Gamepod_LasVegasTheme\""))
        << "the theme in use was chosen again";
    // The switch behind the lift's doors loads and saves the Las Vegas room and returns to the wall.
    EXPECT_NE(ReportLine(run.output, "quorvane: streams: ").find("eTHEME slot 0 \"Theme_LasVegas\" loaded"), std::string::npos)
        << run.output;
    const std::string outfit = HubPart(run.output, "outfit ");
    EXPECT_NE(outfit.find("; room theme 1 \"Theme_LasVegas\", loaded 1"), std::string::npos) << outfit;
    EXPECT_NE(hub.find("e_THEME_MANAGER>e_GAME_POD", toThemes), std::string::npos) << hub;

    std::vector<s16> stereo;
    std::string error;
    ASSERT_TRUE(Testing::ReadWav(wav, stereo, &error)) << error;
    using ProgramTests::kNoteFrames;
    const std::size_t frames = stereo.size() / 2;
    // The note of the 100 ms from 25 ms into the quarter second from `from`, -1 when none is loud.
    const auto note = [&](std::size_t from) { return ProgramTests::LoudestNote(stereo, from + 800, 3200, 4000.0); };
    // The first 5 ms step from which four quarter seconds read 6, 1, 6, 1: the sting's first note begins
    // within 25 ms after it (the windows sit 25 ms into each quarter).
    std::size_t sting = 0;
    while (sting + 8 * kNoteFrames < frames &&
           !(note(sting) == 6 && note(sting + kNoteFrames) == 1 && note(sting + 2 * kNoteFrames) == 6 && note(sting + 3 * kNoteFrames) == 1)) {
        sting += 160;
    }
    ASSERT_LT(sting + 8 * kNoteFrames, frames) << "\"Lift_music\" is not heard";
    // Where the first note's 900 Hz reaches half its level over 5 ms windows: its start.
    while (ProgramTests::ToneAmplitude(stereo, sting, 160, 0, 900.0) < 0.5 * 4243.0) sting += 32;
    for (int channel : {0, 1}) {
        for (const std::size_t quarter : {0u, 1u, 2u}) {
            const double hz = quarter % 2 == 0 ? 900.0 : 400.0;
            EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, sting + quarter * kNoteFrames + 2400, 3200, channel, hz), 4243.0, 43.0)
                << "note " << quarter << ", channel " << channel;
        }
    }
    // Then the Las Vegas title: note 1, then one of notes 2 to 6, alternating. (Neither's last note is
    // checked: the music engine reports a track stopped while about 145 ms of it are still to be heard,
    // and what is cued next cuts it.)
    std::size_t second = sting + 3 * kNoteFrames;
    while (second + 7 * kNoteFrames < frames && !(note(second) >= 2 && note(second) <= 6)) second += 160;
    ASSERT_LT(second + 7 * kNoteFrames, frames) << "no Las Vegas title after the sting";
    const std::size_t title = second - kNoteFrames;
    const int other = note(second);
    for (std::size_t quarter = 0; quarter < 7; ++quarter) {
        EXPECT_EQ(note(title + quarter * kNoteFrames), quarter % 2 == 0 ? 1 : other) << "quarter " << quarter;
    }
    EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, second + 2400, 3200, 0, Testing::TestDisc::MusicProjectNoteHz(other)), 4243.0, 43.0);
    // The golden keeps the sting's first two notes: the lift's own door sound may fall on the third.
    Testing::ExpectGoldenAudio("program_lift_music", std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(sting),
                                                                      stereo.begin() + 2 * static_cast<std::ptrdiff_t>(sting + 2 * kNoteFrames)));
}

// The colour classes a screen's pinned pixels are checked against: the test disc's title texts (yellow
// 0xFFD040), item labels (white), option values (cyan 0x40E0FF), mode labels (orange 0xFFA040) and prompts
// (green 0x80FF80), filtered at their edges, so a pin stands on a font pixel's stroke; and the pictures'
// tiles: the dress-up's Default (blue 0x2163E6) and Pirate (red 0xD62121) themes, the saving icon's blue
// card (0x3131FF).
enum class Ink { Yellow, White, Cyan, Orange, Green, Dark, Red, Blue };
bool Inked(const u8* p, Ink ink) {
    switch (ink) {
        case Ink::Yellow: return p[0] > 200 && p[1] > 160 && p[2] < 120;
        case Ink::White: return p[0] > 200 && p[1] > 200 && p[2] > 200;
        case Ink::Cyan: return p[0] < 130 && p[1] > 150 && p[2] > 170;
        case Ink::Orange: return p[0] > 180 && p[1] > 110 && p[1] < 200 && p[2] < 120;
        case Ink::Green: return p[1] > 180 && p[0] < 160 && p[2] < 160;
        case Ink::Dark: return p[0] < 40 && p[1] < 40 && p[2] < 60;
        case Ink::Red: return p[0] > 180 && p[1] < 70 && p[2] < 70;
        case Ink::Blue: return p[0] < 70 && p[1] < 130 && p[2] > 200;
    }
    return false;
}
struct InkPin {
    const Picture& picture;
    u32 x, y;
    Ink ink;
    const char* what;
};
void ExpectInks(std::initializer_list<InkPin> pins) {
    for (const InkPin& pin : pins) {
        const u8* p = pin.picture.At(pin.x, pin.y);
        EXPECT_TRUE(Inked(p, pin.ink)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
    }
}

// The mascot's dress-up through the program: the mascot's pod opens it (entered through its states 8 to
// 15 onto the main menu), the main menu's A opens the customise screen, the carousel moves on to the
// Pirate theme (whose pictures load), the brow button's A puts the Pirate brow on, B and yes keep the
// change, and B on the main menu leaves through 17 to 1 back to the my-stuff set, saving the outfit: the
// mascot then wears the saved outfit again, the Pirate brow among the default parts. A second run gives
// the same digest. The first run also pictures the main menu (pass 1699, before the A that opens the
// customise screen), the customise screen (2199, the brow current and the Pirate theme's pictures shown)
// and the saving indicator of the save on leaving (2858, its card at rest after its bob).
TEST(Program, TheMascotsDressUpPutsOnAPartAndKeepsIt) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const std::string worn = MaleOutfitIds({{3, "Pirate"}});
    std::string digests[2];
    Testing::TempDir shots;
    for (std::string& digest : digests) {
        const Testing::TempDir nand;
        std::vector<std::string> pictures;
        if (&digest == &digests[0]) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=1698,1699,2198,2199,2857,2858"};
        }
        const ProgramRun run = RunHubScript(disc, nand, "dress-up.input", 3300, pictures);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
        ASSERT_NE(entered, std::string::npos) << run.output;
        EXPECT_EQ(EnteredScreens(run.output, entered),
                  "cFeKRPMainMenu cFeKRPCustomise cFeMessageBoxYesNo cFeKRPMainMenu cFeAutoSaveScreen cFeMyStuff ")
            << run.output;
        // Leaving asks for the save it starts: the profile data is written again after the sign-in's
        // save, with the new outfit in it (the script's A opens the dress-up at pass 1160).
        const std::vector<std::string> saves = TracedLines(run.output, "quorvane: saves: saved TYV20, ");
        ASSERT_GE(saves.size(), 2u) << run.output;
        const std::string& first = saves[0];
        const std::string& again = saves[1];
        unsigned pass = 0;
        ASSERT_EQ(std::sscanf(again.c_str(), "%*u bytes, pass %u,", &pass), 1) << run.output;
        EXPECT_GT(pass, 1160u) << again;
        EXPECT_NE(again.substr(again.rfind(", digest ")), first.substr(first.rfind(", digest "))) << "the same profile data";
        EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered),
                  "8>10 10>9 9>12 12>11 11>13 13>14 14>15 17>18 18>19 19>22 22>21 21>20 20>42 42>1 ")
            << run.output;
        EXPECT_EQ(HubPart(run.output, "outfit "),
                  "male, theme mixed, dress-up state 1, worn" + worn + "; room theme 0 \"Theme_Penthouse\", loaded 0")
            << run.output;
        EXPECT_NE(ReportLine(run.output, "quorvane: streams: ").find("eKRPTINY slot 0 \"M_Pirate/Brow\" loaded"), std::string::npos)
            << run.output;
        EXPECT_NE(ReportLine(run.output, "quorvane: streams: ").find("eKRPLARGE slot 1 \"M_Pirate/Images\" loaded"), std::string::npos)
            << "the carousel's pictures";
        EXPECT_EQ(HubState(run.output),
                  "e_GAME_POD, pod wall e_SELECTING, set my-stuff, selected pod 3 \"Gamepod_KrpCustomise\", lift e_NONE");
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);

    // Through the presentation camera (2/3 of a pixel a layout unit across, 0.6222 down, the origin at
    // (320, 224); test_disc.h has the layouts). Texts: a font pixel 1.5 units times the text's size, each
    // glyph 6 font pixels on, a space 4.
    // - The main menu's title "Dress up Krumple" (92 font pixels at size 3: 276 pixels) centred, from
    //   column 182 and row 37.3: its D's stem at columns 182-185, the D's inside clear (columns 188-191,
    //   rows 45.7-48.5). "Turn" (24 font pixels at size 2: 48 pixels) centred from column 296, row 410.7:
    //   its T's bar across row 0 (410.7-412.5), its stem at columns 300-302 and beside it clear.
    // - The customise screen's column at x -430 (column 33.3), row n's centre at row 49.8 + 24.9 n: a part's
    //   picture 24 by 22.4 pixels (1.5 by 1.4 a texel), the Pirate tiles red with a white letter at texels
    //   5-9, 4-10. The hat's (row 2, from column 21.3 and row 88.4): its H's left stem at columns 28.8-30.3,
    //   rows 94-103.8, its tile at texel (2, 2) (25, 92). The current button's frame (52 units square, its
    //   border 4.3 pixels) round the brow's (row 3) from column 16, and none round the eyes' (row 4). The
    //   label "Hat" left-aligned at column 53.3 from row 93.3: its H's stem at columns 53.3-55.3, clear at
    //   font pixel (2, 1) (57.3-59.3, 95.2-97.1).
    // - The carousel at row 404.4, its slots 66.7 pixels apart about column 320, each picture 48 by 44.8
    //   pixels (3 by 2.8 a texel): slot 1, the Default theme's blue tile, at texel (2, 8) (237, 406); the
    //   middle slot's Pirate P, its stem at texel column 5 (311-314) over rows 393.2-413; its yellow frame
    //   (88 units, a border of 7.3 pixels) from column 290.7.
    // - The saving indicator in the lower left corner: the card (64 units square, 2.67 by 2.49 pixels a
    //   texel) centred at (46.7, 398.2), from column 25.3 and row 378.3: its white label at texels 5-10,
    //   3-5 (38.7-54.7, 385.8-393.2), its blue body at texel (8, 8) (48, 399.5), its second yellow contact
    //   at texel (7, 11) (45.3, 406.9); its outline ends at column 62.7. "Saving" left-aligned at column
    //   80.3 from row 392: its S's stem (columns 80.3-82.3, rows 393.9-397.6), clear inside its top bowl
    //   (columns 86.3-88.3); between the card and the text the panel's dark.
    Picture menu, customise, saving;
    ASSERT_TRUE(ReadShot(shots.Path(), 1699, menu));
    ASSERT_TRUE(ReadShot(shots.Path(), 2199, customise));
    ASSERT_TRUE(ReadShot(shots.Path(), 2858, saving));
    ExpectInks({
        {menu, 183, 47, Ink::Yellow, "the main menu's title, its D's stem"},
        {menu, 189, 47, Ink::Dark, "inside the D"},
        {menu, 302, 411, Ink::Green, "\"Turn\", its T's bar"},
        {menu, 302, 416, Ink::Dark, "beside the T's stem"},
        {customise, 29, 99, Ink::White, "the hat's Pirate picture, its H's stem"},
        {customise, 25, 92, Ink::Red, "the hat's Pirate tile"},
        {customise, 18, 124, Ink::Yellow, "the current button's frame round the brow"},
        {customise, 18, 149, Ink::Dark, "no frame round the eyes"},
        {customise, 54, 97, Ink::White, "the label \"Hat\", its H's stem"},
        {customise, 58, 96, Ink::Dark, "between the H's stems"},
        {customise, 237, 406, Ink::Blue, "the carousel's Default tile"},
        {customise, 312, 400, Ink::White, "the middle slot's Pirate P, its stem"},
        {customise, 293, 404, Ink::Yellow, "the middle slot's frame"},
        {saving, 46, 389, Ink::White, "the saving card's label"},
        {saving, 48, 399, Ink::Blue, "the saving card's body"},
        {saving, 45, 407, Ink::Yellow, "a contact of the card"},
        {saving, 81, 395, Ink::White, "\"Saving\", its S's stem"},
        {saving, 87, 395, Ink::Dark, "inside the S's top"},
        {saving, 70, 398, Ink::Dark, "the panel between the card and the text"},
    });
    Testing::ExpectGolden("program_dress_up_prompts", 640, 28, menu.Crop(0, 403, 640, 28));
    Testing::ExpectGolden("program_dress_up_parts", 172, 352, customise.Crop(12, 35, 172, 352));
    Testing::ExpectGolden("program_dress_up_carousel", 343, 59, customise.Crop(148, 375, 343, 59));
    Testing::ExpectGolden("program_saving_indicator", 156, 52, saving.Crop(8, 372, 156, 52));
}

// With the test disc's one player the game-show pod is the high-score mode's box, and choosing it
// hands the hub to the mode without the game show's set-up.
TEST(Program, TheGameShowPodOfALonePlayerStartsTheHighScoreMode) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const ProgramRun run = RunHubScript(disc, nand, "pod-wall-high-score.input", 1000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(SelectionsText(run.output), "1@1,1 5@2,1 ");
    EXPECT_NE(run.output.find("GamePod: e_SELECTING -> e_LEAVING_TO_1PGAMES"), std::string::npos) << run.output;
    EXPECT_EQ(HubState(run.output),
              "e_1PGAMES_MANAGER, pod wall e_NONE, set default, selected pod 5 \"Gamepod_VeriVuzadAvuzi\", lift e_NONE")
        << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: high-score mode: ").rfind("hub e_1PGAMES_MANAGER, state MorePlayersForGameShowPrompt", 0), 0u)
        << run.output;
    EXPECT_EQ(run.output.find("GUIScreen: entered cFeGameSelectTemplate"), std::string::npos) << "no set-up for a lone player";
}

// One player from the pod wall into the surgery game (the bottom row's first pod) and out again: the lone
// seat holds the remote the menus follow, so its first turn begins without a get-ready prompt; Select's
// question answered yes leaves play, and the shell's states lead back to the pod wall.
TEST(Program, APlayerPlaysAGameFromThePodWall) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/one-player-game.input");
    ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
    EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")), "Surjo: mode 0, seats L - - -, scores 0 0 0 0, result seat 0 won")
        << game.run.output;
    EXPECT_NE(game.run.output.find("Surjo: state TurnStart, seat 0"), std::string::npos) << game.run.output;
    EXPECT_EQ(game.run.output.find("GUIScreen: entered cFePlayerReady"), std::string::npos) << game.run.output;
    EXPECT_EQ(HubState(game.run.output), "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 3 \"Gamepod_Surjo\", lift e_NONE")
        << game.run.output;
}

// Two players from power-on into a game and back to the pod wall, by the test disc and the input script
// on remotes 0 and 1 (remote 1 connected throughout): the boot path, the title menu signing both remotes
// in as guests, the pod wall's surgery-game pod, its game selection and its set-up screen, the tutorial,
// the intro over the theatre, the first turn's get-ready prompt for seat 0 (answered by remote 1's A:
// any seat's remote may answer it), the card dealt and the cavity pick begun, the pause menu opened with
// PLUS and left with A, Select's question answered yes, and the pod wall again. The report's screens and
// the trace come in that order, and a second run gives the same digest.
TEST(Program, TwoPlayersPlayAGameFromPowerOnBackToThePodWall) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    // In order; each the start of a screen's entry in the report, and of a trace line.
    const std::vector<std::string> screens = {
        "cFeWiiStrap (WiiPrompt.fng)",          "cFePressStart (PressStartTemplate",   "cFeJustPlay (Copy_of_MenuTemplate_wii",
        "cFeGamePod (WiiGamePodButtonOverlay.fng)", "cFeGameSelectTemplate (GameSelectTemplate.fng)",
        "cFeSurjoSetup (GameSettings.fng)",    "cFeGameTutorial (SurjoIntro.fng)",
        "cFeSurjoHud_Base (SurjoHUDMain.fng)", "cFePlayerReady (PlayerReady.fng)",    "cFePaused (MenuTemplate.fng)",
        "cFeAreYouSure (MenuTemplate.fng)",    "cFeGamePod (WiiGamePodButtonOverlay.fng)"};
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeWiiStrap",          "GUIScreen: entered cFePressStart",
        "GUIScreen: entered cFeJustPlay",          "GUIScreen: entered cFeGamePod",
        "GUIScreen: entered cFeGameSelectTemplate", "GUIScreen: entered cFeSurjoSetup",
        "GUIScreen: entered cFeGameTutorial",      "Entering Intro state",
        "Entering GamePlay state",                 "Surjo: state TurnStart, seat 0",
        "GUIScreen: entered cFePlayerReady",       "Surjo: state DealCard, seat 0",
        "Surjo: state CavitySelection, seat 0",    "GUIScreen: entered cFeAreYouSure",
        "Entering HighscoreScreen state",          "Entering LeaveGame state",
        "Entering Outro state",                    "GUIScreen: entered cFeGamePod"};
    const auto inOrder = [](const std::string& text, const std::vector<std::string>& parts) {
        std::size_t at = 0;
        for (const std::string& part : parts) {
            const std::size_t found = text.find(part, at);
            if (found == std::string::npos) {
                return "\"" + part + "\" missing after position " + std::to_string(at);
            }
            at = found + part.size();
        }
        return std::string();
    };
    std::string digests[2];
    Testing::TempDir shots;
    for (std::string& digest : digests) {
        // The first run also shows the set-up screen, the pause menu and the quit question as the player
        // answers them (the passes before the presses).
        std::vector<std::string> pictures;
        if (&digest == &digests[0]) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=1249,2099,2299"};
        }
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/two-player-game.input", pictures);
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Seats 0 and 1 local, the others empty; nothing scored before the quit.
        EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")), "Surjo: mode 0, seats L L - -, scores 0 0 0 0, result draw")
            << run.output;
        const std::string steps = game.game.substr(std::min(game.game.size(), game.game.find(", play steps ") + 13));
        EXPECT_GT(std::atoi(steps.c_str()), 0) << game.game;
        EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "2, 2 of them guests") << run.output;
        EXPECT_EQ(inOrder(ReportLine(run.output, "quorvane: screens entered: "), screens), "") << run.output;
        EXPECT_EQ(inOrder(run.output, traced), "") << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: surjo: "),
                  "turns 0, extracted 0, failed 0, pre-op 0, emergencies 0, specialists 0")
            << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
        EXPECT_EQ(HubState(run.output),
                  "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 3 \"Gamepod_Surjo\", lift e_NONE")
            << run.output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);

    // The screens' texts in the disc's font (test_disc.h): titles three font-pixel widths (3 pixels) a
    // font pixel with their tops at row 37, item labels two (2 pixels across, 1.9 down) centred on the
    // menu's column at x 533, row n's text from row 280 + 24.9 n; the set-up's rows about the middle, the
    // label right-aligned to x 307, the value from x 333.
    Picture setup, paused, quit;
    ASSERT_TRUE(ReadShot(shots.Path(), 1249, setup));
    ASSERT_TRUE(ReadShot(shots.Path(), 2099, paused));
    ASSERT_TRUE(ReadShot(shots.Path(), 2299, quit));
    ExpectInks({
        {setup, 510, 285, Ink::White, "the set-up's \"Play\", its P's stem (row 0)"},
        {setup, 215, 309, Ink::White, "\"Game end\", its G's left side (row 1)"},
        {setup, 334, 309, Ink::Cyan, "its value \"5 minutes\", the 5's stem"},
        {setup, 320, 309, Ink::Dark, "between the label and the value"},
        {paused, 267, 41, Ink::Yellow, "the pause menu's title \"Paused\", its P's stem"},
        {paused, 498, 286, Ink::White, "\"Resume\", its R's stem (row 0)"},
        {paused, 320, 20, Ink::Dark, "above the title"},
        {quit, 192, 42, Ink::Yellow, "the quit question \"Leave the game?\", its L's stem"},
        {quit, 516, 282, Ink::White, "\"Yes\", the Y's first arm (row 0)"},
    });
    Testing::ExpectGolden("program_setup_rows", 360, 40, setup.Crop(200, 278, 360, 40));
    Testing::ExpectGolden("program_pause_menu", 440, 360, paused.Crop(200, 32, 440, 360));
    Testing::ExpectGolden("program_quit_question", 440, 300, quit.Crop(180, 32, 440, 300));
}

// The pointer at the screen's top left leads the selection from the middle pod to the nearest pod on
// screen, the left one of the top row of pods (pod 0, Quadrel), and A chooses it. The pointer is drawn:
// the test disc's arrow (16 texels over 36 layout units: 1.5 pixels a texel across, 1.4 down) has its tip
// where the remote points, (-0.95, -0.95) of the screen, pixel (16, 11); its white body fills texel column 1
// from texel row 2 to 12 (pixels 17.5 to 19 across, 14 to 29 down) and widens a texel a row, to texel 8 at
// row 9 (pixel 29 across, 24 to 25 down), outlined in dark blue; round the arrow the room's black shows.
TEST(ProgramGolden, ThePodWallFollowsThePointer) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const ProgramRun run =
        RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(), "QUORVANE_FRAMES=1100",
                    "QUORVANE_TRACE=1", "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/pod-wall-pointer.input",
                    // Pass 800 alone leaves the arrow out: drawn only with a frame shortly before it drawn too
                    // (as drawing every frame shows it, six times slower).
                    "QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=798,800,1098,1100"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("\"Wii_pointers.fng\" could not be loaded"), std::string::npos) << run.output;
    EXPECT_EQ(HubState(run.output),
              "e_GAME_POD, pod wall e_OPTIONS, set default, selected pod 0 \"Gamepod_Quadrel\", lift e_NONE")
        << run.output;
    std::string cells;
    for (const TracedSelection& s : TracedSelections(run.output)) {
        cells += std::to_string(s.row) + "," + std::to_string(s.column) + " ";
    }
    EXPECT_EQ(cells, "1,1 1,0 ");
    EXPECT_NE(run.output.find("GUIScreen: entered cFeGameSelectTemplate"), std::string::npos);
    // Seen from the middle pod's shot the left column is on the left: the camera ends on the shot of the
    // pod's door 4, (-20, 15, -40), 60 in front of it.
    EXPECT_NE(ReportLine(run.output, "quorvane: camera: ").find("last record at (-20.0000, 15.0000, 20.0000)"), std::string::npos)
        << run.output;

    Picture pointed;
    ASSERT_TRUE(ReadShot(shots.Path(), 800, pointed));
    const auto white = [](const u8* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
    const auto black = [](const u8* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; };
    const struct {
        u32 x, y;
        bool white;
        const char* what;
    } pins[] = {
        {18, 20, true, "the arrow's body below the tip"},
        {24, 23, true, "the arrow's body where it widens"},
        {12, 20, false, "left of the tip"},
        {30, 14, false, "right of the arrow's edge"},
        {16, 6, false, "above the tip"},
    };
    for (const auto& pin : pins) {
        const u8* p = pointed.At(pin.x, pin.y);
        EXPECT_TRUE(pin.white ? white(p) : black(p)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
    }
    Testing::ExpectGolden("program_pointer_arrow", 32, 32, pointed.Crop(4, 4, 32, 32));

    // The pod wall's overlay under the pointer: its prompts along the bottom, centred at x 120, 320 and
    // 520 from row 411 (the disc's prompts, two pixels a font pixel); then the selection screen, its
    // modes centred on the menu's column (x 533) at rows 0, 2 and 4 (from rows 280, 330 and 380).
    Picture selection;
    ASSERT_TRUE(ReadShot(shots.Path(), 1100, selection));
    ExpectInks({
        {pointed, 97, 414, Ink::Green, "\"Move\", its M's left stem"},
        {pointed, 120, 405, Ink::Dark, "above the prompts"},
        {selection, 486, 288, Ink::Orange, "\"Original\", its O's left side"},
        {selection, 490, 288, Ink::Dark, "inside the O"},
    });
    Testing::ExpectGolden("program_pod_overlay_prompts", 480, 26, pointed.Crop(80, 402, 480, 26));
    Testing::ExpectGolden("program_game_select_modes", 130, 125, selection.Crop(470, 276, 130, 125));
}

// The test disc without the global chapter's file: the boot-up flow's chapter load fails, and the
// report says which chapter and which file instead of leaving a silent wait.
TEST(Program, AFailedChapterIsReported) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TestDiscOptions options;
    options.without = {"Global.rpk"};
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), options, &error)) << error;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=600", "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: chapter "), "\"Global\" failed to load: global.str is missing or unreadable")
        << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eLOADING_GLOBAL, movie state 0") << run.output;
}

// A European disc with an unusable packed archive: the PAL mode, the archive file system asked for, no
// archive registered, and the program still runs and ends cleanly.
TEST(Program, EuropeanDiscWithAnUnusableArchive) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::filesystem::create_directories(disc.Path() / "Frontend_Data");
    std::ofstream(disc.Path() / "Frontend_Data" / "data.big") << "not an archive";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=5", "QUORVANE_GAME_CODE=QX4F"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("video mode 640x512 PAL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("packed archives in use: 0 of 9 registered"), std::string::npos) << run.output;
}

// An archive whose header-size field asks for more than the heap holds is refused with a diagnostic;
// the program boots on without it instead of stopping in the heap's failure hook.
TEST(Program, ArchiveWithAHugeHeaderSizeIsRefused) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::filesystem::create_directories(disc.Path() / "Frontend_Data");
    const std::filesystem::path archive = disc.Path() / "Frontend_Data" / "data.big";
    for (const u32 headerSize : {14u << 20, 90u << 20}) {
        std::string bytes = Testing::ArchiveWriter().Add("x", "1234").Build();
        for (int i = 0; i < 4; ++i) {
            bytes[12 + i] = static_cast<char>(headerSize >> (24 - 8 * i));
        }
        std::ofstream(archive, std::ios::binary) << bytes;
        std::filesystem::resize_file(archive, headerSize);  // sparse: no disc space used
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=2"});
        EXPECT_FALSE(run.signalled) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("data.big: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("packed archives in use: 0 of 9 registered"), std::string::npos) << run.output;
    }
}

// A data folder that links out of the disc is refused, whatever case its files are written in: the
// program says so once and boots without packed archives.
TEST(Program, DataFolderLinkedOutsideTheDiscIsRefused) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir outside;
    std::ofstream(outside.Path() / "DATA.BIG", std::ios::binary) << Testing::ArchiveWriter().Add("x.txt", "x").Build();
    std::filesystem::create_directory_symlink(outside.Path(), disc.Path() / "frontend_data");
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    EXPECT_FALSE(run.signalled) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("DVD: refused \"Frontend_Data/data.big\": it leads outside the disc\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("packed archives not used"), std::string::npos) << run.output;
}

// Every archive start-up registers has a place in the archive file system, the last movie archive too.
TEST(Program, EveryArchiveOnTheDiscRegisters) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::filesystem::create_directories(disc.Path() / "Frontend_Data");
    for (const char* name : {"data", "data2", "data3", "data4", "data5", "music", "movies", "movies2", "movies3"}) {
        std::ofstream(disc.Path() / "Frontend_Data" / (std::string(name) + ".big"), std::ios::binary)
            << Testing::ArchiveWriter().Add(std::string(name) + ".txt", name).Build();
    }
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("packed archives in use: 9 of 9 registered"), std::string::npos) << run.output;
}

// A minute of game time in fast-forward: 3,600 passes on the virtual clock finish in seconds, and two runs
// on the same disc with the same input script take the same logic steps and frames on every pass (the
// same digest). The logic runs at 25 steps a second of the virtual clock, which moved exactly one
// retrace interval (1001/60000 s) per pass.
TEST(Program, FastForwardRunsAMinuteQuicklyAndRepeatably) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::filesystem::create_directories(disc.Path() / "Frontend_Data");
    for (const char* name : {"data", "music", "movies"}) {
        std::ofstream(disc.Path() / "Frontend_Data" / (std::string(name) + ".big"), std::ios::binary)
            << Testing::ArchiveWriter().Add(std::string(name) + ".txt", name).Build();
    }
    const std::filesystem::path script = disc.Path() / "input.txt";
    std::ofstream(script) << "0-59 0 buttons=A\n120-179 1 connect=nunchuk buttons=B stick=0,127\n900-960 0 buttons=A\n";
    std::string digests[2];
    for (std::string& digest : digests) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=3600", "QUORVANE_INPUT=" + script.string()});
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_LT(took, std::chrono::seconds(40)) << "a minute of game time took about as long";
        unsigned passes = 0;
        unsigned steps = 0;
        const std::string counts = run.output.substr(run.output.rfind("quorvane: ", run.output.find(" main-loop passes")));
        ASSERT_EQ(std::sscanf(counts.c_str(), "quorvane: %u main-loop passes, %u logic steps", &passes, &steps), 2) << run.output;
        EXPECT_EQ(passes, 3600u);
        EXPECT_GE(steps, 1501u) << run.output;
        EXPECT_LE(steps, 1503u) << run.output;
        EXPECT_NE(ReportLine(run.output, "quorvane: remote 0 pressed ").find("Button1 x2"), std::string::npos) << run.output;
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// Busy threads on every CPU the test may use, for as long as the object lives.
class LoadEveryCpu {
public:
    LoadEveryCpu() {
        for (unsigned i = 0, n = std::max(1u, std::thread::hardware_concurrency()); i < n; ++i) {
            mThreads.emplace_back([this] {
                while (!mStop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~LoadEveryCpu() {
        mStop.store(true);
        for (std::thread& thread : mThreads) {
            thread.join();
        }
    }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// `once` run `runs` times, five at a time (the machine's load decides their interleaving); the outcomes
// in order.
std::vector<std::string> RunInBatches(int runs, const std::function<std::string()>& once) {
    constexpr int kAtOnce = 5;
    std::vector<std::string> outcomes(static_cast<std::size_t>(runs));
    for (int first = 0; first < runs; first += kAtOnce) {
        std::vector<std::thread> batch;
        for (int i = first; i < std::min(runs, first + kAtOnce); ++i) {
            batch.emplace_back([&, i] { outcomes[static_cast<std::size_t>(i)] = once(); });
        }
        for (std::thread& run : batch) {
            run.join();
        }
    }
    return outcomes;
}

// What fast-forward runs of one disc end in: the shell's state line, the streams and the digest of
// each of 30 runs of one input script made while every CPU is busy, and of one run of another script.
struct Replays {
    std::vector<std::string> outcomes;
    std::string other;
    std::string State() const { return outcomes[0].substr(0, outcomes[0].find(" | ")); }
};

// Makes the runs and checks what holds for every replay: each run of the script ends as the first did,
// with a whole digest, and the other script ends otherwise.
Replays ReplayUnderLoad(const Testing::TempDir& disc, const Testing::TempDir& nand, int passes, const std::string& stateLine,
                        const std::string& script, const std::string& otherScript) {
    const std::filesystem::path scriptPath = nand.Path() / "script.txt";
    std::ofstream(scriptPath) << script;
    const std::filesystem::path otherPath = nand.Path() / "other.txt";
    std::ofstream(otherPath) << otherScript;
    const auto runOnce = [&](const std::filesystem::path& input) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=" + std::to_string(passes), "QUORVANE_INPUT=" + input.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReportLine(run.output, stateLine) + " | " + ReportLine(run.output, "quorvane: streams: ") + " | " +
               RunDigest(run.output);
    };
    constexpr int kRuns = 30;
    Replays replays;
    {
        LoadEveryCpu load;
        replays.outcomes = RunInBatches(kRuns, [&] { return runOnce(scriptPath); });
        replays.other = runOnce(otherPath);
    }
    EXPECT_EQ(replays.outcomes[0].substr(replays.outcomes[0].rfind(" | ") + 3).size(), 16u) << replays.outcomes[0];
    for (int i = 1; i < kRuns; ++i) {
        EXPECT_EQ(replays.outcomes[i], replays.outcomes[0]) << "run " << i;
    }
    EXPECT_NE(replays.other, replays.outcomes[0]);
    return replays;
}

// Fast-forward replays exactly, whatever else the machine does: on the test disc, 30 runs of the
// first passes (where the shell waits for its stream to load and the boot-up flow starts) made while
// every CPU is busy end in one state with one digest. The digest follows the game's state, not only
// its counts: a button held on one pass gives another.
TEST(Program, FastForwardReplaysExactlyUnderLoad) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const Replays replays = ReplayUnderLoad(disc, nand, 14, "quorvane: shell state ", "0-13 0 connect\n",
                                            "0-13 0 connect\n2-8 0 buttons=A\n");
    EXPECT_EQ(replays.State(), "eSTART_BOOTUP_FLOW, movie state 0") << replays.outcomes[0];
    // The same shell state and streams (the press changes nothing the shell does yet), another digest.
    const std::string& pressed = replays.other;
    EXPECT_EQ(pressed.substr(0, pressed.rfind(" | ")), replays.outcomes[0].substr(0, replays.outcomes[0].rfind(" | ")));
}

// Screenshots of the shown picture at the chosen passes, of the mode's size, named in the report; the
// run's digest is the same as without them.
TEST(Program, WritesScreenshotsOfTheShownPicture) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    Testing::TempDir palShots;
    const std::vector<std::string> base = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=120"};
    const ProgramRun plain = RunQuickly(base);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    // The text and screen passes are counted; an empty disc has no text to draw and nothing asks for a
    // fade or a bloom.
    const ScreenPasses passes = ReadScreenPasses(plain.output);
    for (unsigned long long drawn :
         {passes.fontQuads, passes.fades, passes.bloomComposites, passes.rayLayers, passes.depthOfField, passes.motionBlur}) {
        EXPECT_EQ(drawn, 0u) << plain.output;
    }
    std::vector<std::string> settings = base;
    settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
    const ProgramRun shot = RunQuickly(settings);
    ASSERT_EQ(shot.exitCode, 0) << shot.output;
    EXPECT_EQ(RunDigest(shot.output), RunDigest(plain.output));
    EXPECT_EQ(RunDigest(plain.output).size(), 16u) << plain.output;
    EXPECT_EQ(ReportLine(shot.output, "quorvane: 2 screenshots written to " + shots.Path().string() + ": "),
              "pass-000060.png, pass-000120.png")
        << shot.output;
    EXPECT_EQ(ReportLine(plain.output, "quorvane: 2 screenshots"), "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shots.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pass-000060.png", "pass-000120.png"}));
    for (const std::string& name : names) {
        u32 width = 0, height = 0;
        std::vector<u8> rgba;
        std::string error;
        ASSERT_TRUE(Platform::ReadPng((shots.Path() / name).string(), width, height, rgba, &error)) << error;
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 448u);
    }

    settings = base;
    settings.push_back("QUORVANE_TV_FORMAT=pal");
    settings.push_back("QUORVANE_SCREENSHOTS=" + palShots.Path().string());
    settings.push_back("QUORVANE_SCREENSHOT_PASSES=30,120");
    const ProgramRun pal = RunQuickly(settings);
    ASSERT_EQ(pal.exitCode, 0) << pal.output;
    EXPECT_EQ(ReportLine(pal.output, "quorvane: 2 screenshots written to " + palShots.Path().string() + ": "),
              "pass-000030.png, pass-000120.png")
        << pal.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(palShots.Path(), 120, picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 512u);
}

// With screenshots on, the rasterizer draws each frame the engine submits into the frame buffer before
// the display copy (the report counts its pixels and triangles: every shown frame is covered, at least by
// the region clear and the resolve of its tiles), and the run goes exactly as without pictures.
TEST(Program, TheRasterizerDrawsEveryShownFrame) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDiscWithItsTool(disc);
    const std::vector<std::string> base = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=120"};
    const ProgramRun plain = RunQuickly(base);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    std::vector<std::string> settings = base;
    settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
    settings.push_back("QUORVANE_SCREENSHOT_PASSES=120");
    const ProgramRun shot = RunQuickly(settings);
    ASSERT_EQ(shot.exitCode, 0) << shot.output;
    EXPECT_EQ(RunDigest(shot.output), RunDigest(plain.output));
    EXPECT_EQ(ReportLine(plain.output, "quorvane: the rasterizer drew "), "");

    unsigned long long pixels = 0, triangles = 0, frames = 0;
    const std::string drew = "quorvane: the rasterizer drew " + ReportLine(shot.output, "quorvane: the rasterizer drew ");
    ASSERT_EQ(std::sscanf(drew.c_str(), "quorvane: the rasterizer drew %llu pixels in %llu triangles", &pixels, &triangles), 2) << shot.output;
    const size_t at = shot.output.find(" frames shown by the GPU");
    ASSERT_NE(at, std::string::npos) << shot.output;
    const size_t begin = shot.output.rfind("quorvane: ", at) + 10;
    frames = std::stoull(shot.output.substr(begin, at - begin));
    ASSERT_GT(frames, 4u) << shot.output;
    // Every shown frame but the first few (drawn before the regions exist) covers the 640 x 448 picture.
    EXPECT_GE(pixels, (frames - 4) * 640u * 448u) << shot.output;
    EXPECT_GE(triangles, (frames - 4) * 2u) << shot.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), 120, picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 448u);
}

// The strap notice's text as the program shows it: the boot-up stream's font loads through the font asset
// handler, the notice's text object asks for it by name, and the font port draws the line of glyphs in
// every frame while the notice is up (11 letters, so the report's font quads come in elevens). The part of
// the picture around the line is compared with a golden, and a few pixels are pinned by hand: the
// presentation camera shows 960 x 720 layout units centred on (0, 0) across the 640 x 448 picture; the
// line is 11 x 6 + 2 x 4 = 74 font pixels wide, each 1.5 x 3 = 4.5 units, so 3 columns and 2.8 rows; centred
// on x 0 it starts at column 320 - 74 x 3 / 2 = 209, its top at row 224 - 270 x 448 / 720 = 56. Font row 3
// covers rows 64.4 to 67.2, so row 65 goes through it.
TEST(ProgramGolden, StrapNoticeTextDrawnByTheFontPort) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=120", "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                                       "QUORVANE_SCREENSHOT_PASSES=120"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: screens entered: "), "cFeWiiStrap (WiiPrompt.fng)") << run.output;
    const unsigned long long quads = ReadScreenPasses(run.output).fontQuads;
    EXPECT_GT(quads, 0u) << run.output;
    EXPECT_EQ(quads % 11, 0u) << quads;

    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), 120, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // Yellow where a letter is (the display path's colour conversion shifts it a little), black elsewhere.
    const auto lit = [&](u32 x, u32 y) {
        const u8* p = picture.At(x, y);
        return p[0] > 190 && p[1] > 160 && p[2] < 64;
    };
    const auto dark = [&](u32 x, u32 y) {
        const u8* p = picture.At(x, y);
        return p[0] < 24 && p[1] < 24 && p[2] < 24;
    };
    const struct {
        u32 x, y;
        bool lit;
        const char* what;
    } pins[] = {
        {210, 65, true, "U's left stroke (font column 0)"},
        {216, 65, false, "inside the U (font column 2)"},
        {252, 65, true, "E's middle bar (font column 14, row 3)"},
        {252, 62, false, "above the E's middle bar (font row 2)"},
        {267, 65, false, "between the words (font column 19)"},
        {282, 65, true, "T's stem (font column 24)"},
        {414, 65, true, "P's stem (font column 68)"},
        {320, 50, false, "above the line"},
        {320, 80, false, "below the line"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(pin.lit ? lit(pin.x, pin.y) : dark(pin.x, pin.y))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << int{picture.At(pin.x, pin.y)[0]} << ", "
            << int{picture.At(pin.x, pin.y)[1]} << ", " << int{picture.At(pin.x, pin.y)[2]};
    }

    // The line and a margin round it.
    constexpr u32 kLeft = 200, kTop = 48, kWidth = 240, kHeight = 36;
    Testing::ExpectGolden("program_strap_notice_text", kWidth, kHeight, picture.Crop(kLeft, kTop, kWidth, kHeight));
}

// Screenshots in fast-forward repeat byte for byte: two runs of the test disc's boot screens with an
// input script (A at the strap notice) write identical PNGs at the same passes, the report names them,
// and the digest is the one of the run without pictures. The strap notice's frame (pass 60) shows the
// disc's panel image drawn by the front end with the notice's sparkle over it (sprites of the panel's
// picture, 12 units across, on a layer of the front end's group above the panel's), and the part of it
// round the panel matches its golden.
TEST(ProgramGolden, FastForwardScreenshotsRepeatByteForByte) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDiscWithItsTool(disc);
    const std::filesystem::path script = nand.Path() / "script.txt";
    std::ofstream(script) << "150-155 0 buttons=A\n";
    const std::vector<std::string> base = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=240", "QUORVANE_INPUT=" + script.string()};
    const ProgramRun plain = RunQuickly(base);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    Testing::TempDir shots[2];
    std::vector<std::string> outputs;
    for (const Testing::TempDir& folder : shots) {
        std::vector<std::string> settings = base;
        settings.push_back("QUORVANE_SCREENSHOTS=" + folder.Path().string());
        settings.push_back("QUORVANE_SCREENSHOT_PASSES=60,150,240");
        const ProgramRun run = RunQuickly(settings);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(RunDigest(run.output), RunDigest(plain.output));
        EXPECT_EQ(ReportLine(run.output, "quorvane: 3 screenshots written to " + folder.Path().string() + ": "),
                  "pass-000060.png, pass-000150.png, pass-000240.png")
            << run.output;
        outputs.push_back(run.output);
    }
    const auto bytes = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const char* name : {"pass-000060.png", "pass-000150.png", "pass-000240.png"}) {
        const std::string first = bytes(shots[0].Path() / name);
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == bytes(shots[1].Path() / name)) << name << " differs between the runs";
    }

    Picture picture;
    ASSERT_TRUE(ReadShot(shots[0].Path(), 60, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // The panel is centred at layout (320, 240), 256 x 128 units, the layout's origin at the picture's
    // centre. The presentation camera shows 720 units high on 448 lines (0.6222 a unit) and 960 wide on
    // 640 pixels (2/3 a unit): the panel spans x 448.0-618.7 and y 333.5-413.2, centred at (533.3, 373.3).
    // Inside: the border (white, texels 0-1, x 448-453), the orange half around layout x 256 (x 490.7) and
    // the teal half around layout x 384 (x 576); the resolve's modulation may shift a channel by a few.
    struct Probe {
        u32 x, y;
        u8 r, g, b;
    };
    const Probe probes[] = {
        {450, 395, 255, 255, 255},  // border: RGB5A3 (31, 31, 31)
        {490, 373, 255, 132, 33},   // orange: (31, 16, 4)
        {490, 350, 255, 132, 33},
        {576, 373, 33, 165, 198},   // teal: (4, 20, 24)
        {576, 395, 33, 165, 198},
        {430, 373, 0, 0, 0},        // left of the panel
        {533, 320, 0, 0, 0},        // above it
        {320, 224, 0, 0, 0},        // the picture's centre: only the clear colour
        {320, 400, 0, 0, 0},
    };
    for (const Probe& probe : probes) {
        const u8* pixel = picture.At(probe.x, probe.y);
        EXPECT_NEAR(pixel[0], probe.r, 4) << "at " << probe.x << ", " << probe.y;
        EXPECT_NEAR(pixel[1], probe.g, 4) << "at " << probe.x << ", " << probe.y;
        EXPECT_NEAR(pixel[2], probe.b, 4) << "at " << probe.x << ", " << probe.y;
    }
    // The sparkle: sprites of the panel's picture, so teal inside the orange half shows one drawn over
    // the panel, and lit pixels away from the panel show sprites of some size.
    u32 tealOverOrange = 0, litAround = 0;
    for (u32 y = 300; y < 448; ++y) {
        for (u32 x = 300; x < 640; ++x) {
            const u8* pixel = picture.At(x, y);
            if (x >= 458 && x < 525 && y >= 340 && y < 408 && pixel[2] > 150 && pixel[0] < 100) ++tealOverOrange;
            if ((x < 440 || y < 325) && pixel[0] + pixel[1] + pixel[2] > 150) ++litAround;
        }
    }
    EXPECT_GT(tealOverOrange, 0u) << "the sparkle is drawn over the panel";
    EXPECT_GT(litAround, 20u) << "the sparkle's sprites have a size";
    // The panel and a margin round it (the rest of the screen belongs to other things the notice shows).
    constexpr u32 kLeft = 400, kTop = 300, kWidth = 240, kHeight = 148;
    Testing::ExpectGoldenIn(std::string(QUORVANE_SOURCE_DIR) + "/game/program/tests", "strap_notice_panel", kWidth, kHeight,
                            picture.Crop(kLeft, kTop, kWidth, kHeight));
}

// The same on the test disc, from power-on past the first two presses of its input script (the strap
// notice and press start, the global data loading, into the lift): 30 runs while every CPU is busy end
// in one state with one digest, and the script without its second press gives another.
TEST(Program, FastForwardReplaysTheTestDiscExactlyUnderLoad) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDiscWithItsTool(disc);
    const Replays replays = ReplayUnderLoad(disc, nand, 330, "quorvane: shell states: ",
                                            "120-125 0 buttons=A\n300-305 0 buttons=A\n", "120-125 0 buttons=A\n");
    EXPECT_EQ(replays.State(), "eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eBOOTUP, eLOADING_GLOBAL, eLIFT")
        << replays.outcomes[0];
}

// Paced, the loop makes one pass per television retrace (NTSC: 60000/1001 a second), including the
// passes whose frame waited for the previous one's display copy. A busy host may hold a retrace up (after
// a long stall the retraces carry on rather than catch up) or run a pass late, so the passes are counted
// against the retraces the loop spanned, not against the host's clock; the host's clock only bounds
// the pace from above.
TEST(Program, PacedRunMakesAPassPerRetrace) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunProgram({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=300"},
                                      [](pid_t, const std::string&) { return true; });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    double seconds = 0;
    double rate = 0;
    unsigned passes = 0;
    unsigned retraces = 0;
    ASSERT_EQ(std::sscanf(ReportLine(run.output, "quorvane: the loop took ").c_str(),
                          "%lf s of host time, %lf passes a second, %u passes over %u retraces", &seconds, &rate, &passes, &retraces),
              4)
        << run.output;
    EXPECT_EQ(passes, 300u);
    // The report rounds the seconds to 0.01 and the rate to 0.1: at 5 s those roundings alone move
    // 300 / seconds against the rate by up to 0.11.
    EXPECT_NEAR(300 / seconds, rate, 0.2);
    // Never ahead of the display: a pass that is not behind waits for a retrace of its own.
    EXPECT_LE(passes, retraces) << run.output;
    EXPECT_LE(rate, 60000.0 / 1001.0 * 1.02) << run.output;
    // A pass that waits a second retrace, as when the loop waits again after its frame waited for the
    // display copy, makes one pass every two retraces; a late pass is made up by the next ones.
    EXPECT_GE(passes, retraces * 0.8) << run.output;
}

// A disc path longer than any line buffer is reported whole, its line ended.
TEST(Program, LongDiscPathIsReportedWhole) {
    Testing::TempDir root;
    Testing::TempDir nand;
    std::filesystem::path disc = root.Path();
    for (int i = 0; i < 12; ++i) {
        disc /= std::string(60, static_cast<char>('a' + i));
    }
    std::filesystem::create_directories(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("quorvane: disc folder \"" + disc.string() + "\", game code none\n"), std::string::npos)
        << run.output;
}

// Disc faults are named as what they are, in the report's own lines and without host addresses: a disc
// folder that cannot be read, an archive that is a folder, cannot be read or is larger than a disc file
// can be, and a stream that came in with nothing (its packed data claims 0xFFFFFFFF bytes). Permission
// bits do not bind root, so under root the program runs as nobody.
TEST(Program, NamesDiscFaultsAsWhatTheyAre) {
    const bool root = geteuid() == 0;
    if (root && !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "running as root without setpriv to drop to a user the permission bits bind";
    }
    std::vector<std::string> command = {QUORVANE_PROGRAM_PATH};
    if (root) {
        command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    using std::filesystem::perms;
    Testing::TempDir folder;
    Testing::TempDir nand;
    std::filesystem::permissions(folder.Path(), perms::owner_all | perms::group_all | perms::others_all);
    std::filesystem::permissions(nand.Path(), perms::owner_all | perms::group_all | perms::others_all);
    const std::filesystem::path disc = folder.Path() / "disc";
    const std::filesystem::path data = disc / "Frontend_Data";
    const std::string archive = Testing::ArchiveWriter().Add("x.txt", "x").Build();
    Testing::AssetFileWriter bootup;
    bootup.Asset("bootup.tst", "TST", std::vector<std::uint8_t>(64, 1));
    std::vector<std::uint8_t> claimsTooMuch = bootup.BuildPacked();
    for (int i = 2; i < 6; ++i) {
        claimsTooMuch[static_cast<std::size_t>(i)] = 0xFF;  // the unpacked size
    }
    const struct {
        const char* fault;
        std::function<void()> make;
        std::vector<std::string> lines;
    } cases[] = {
        {"an unreadable disc folder", [&] { std::filesystem::permissions(disc, perms::none); },
         {"quorvane: disc folder \"" + disc.string() + "\" cannot be read: Permission denied: starting without game data\n",
          "quorvane: disc folder \"" + disc.string() + "\" (cannot be read: Permission denied; no game data), game code none\n",
          "quorvane: packed archives not used: the disc folder cannot be read: Permission denied, files are read loose from the disc\n"}},
        {"a folder named data.big", [&] { std::filesystem::create_directories(data / "data.big"); },
         {"quorvane: packed archives not used: Frontend_Data/data.big is a folder, not a file, files are read loose from the disc\n"}},
        {"an unreadable archive",
         [&] {
             std::ofstream(data / "data.big", std::ios::binary) << archive;
             std::filesystem::permissions(data / "data.big", perms::none);
         },
         {"quorvane: packed archives in use: 0 of 9 registered; Frontend_data/data.big cannot be read: Permission denied\n"}},
        {"an archive larger than a disc file",
         [&] {
             std::ofstream(data / "data.big", std::ios::binary) << archive;
             std::ofstream(data / "music.big", std::ios::binary) << archive;
             std::filesystem::resize_file(data / "music.big", 0x100000000ull);  // sparse: no disc space used
         },
         {"quorvane: packed archives in use: 1 of 9 registered; Frontend_data/music.big is too large for a disc file: "
          "4294967296 bytes\n"}},
        {"a stream that claims 0xFFFFFFFF bytes",
         [&] {
             std::ofstream(disc / "Bootup.rpk", std::ios::binary)
                 .write(reinterpret_cast<const char*>(claimsTooMuch.data()), static_cast<std::streamsize>(claimsTooMuch.size()));
         },
         // Its load fails, which ends the stream: the stream manager keeps none.
         {"quorvane: streams: none\n", "Stream cancelled!!\nActual:4294967295 Budget:"}},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(data);
        c.make();
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=60", "QUORVANE_TRACE=1"},
                                          command);
        EXPECT_EQ(run.exitCode, 0) << c.fault << "\n" << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.output.find(line), std::string::npos) << c.fault << ": " << line << "\n" << run.output;
        }
        EXPECT_EQ(run.output.find("Actual:-"), std::string::npos) << c.fault;
        EXPECT_EQ(run.output.find("0x7f"), std::string::npos) << "a host address in " << c.fault << "\n" << run.output;
        std::filesystem::permissions(disc, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                               perms::others_exec);
        std::error_code ignored;
        std::filesystem::permissions(data / "data.big", perms::owner_read | perms::owner_write, ignored);
        std::filesystem::remove_all(disc);
    }
}

// A missing disc folder is reported and the program still runs its loop.
TEST(Program, ReportsAMissingDiscFolder) {
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + (nand.Path() / "no-such-disc").string(),
                                "QUORVANE_NAND=" + nand.Path().string(), "QUORVANE_FRAMES=5"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("not found: starting without game data"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("5 main-loop passes"), std::string::npos) << run.output;
}

// The power button (SIGTERM) ends an unbounded run through the system's own shut-down.
TEST(Program, PowerButtonEndsTheRun) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string()},
                               [&](pid_t pid, const std::string& output) {
                                   if (output.find("main loop running") == std::string::npos ||
                                       std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500)) {
                                       return false;
                                   }
                                   kill(pid, SIGTERM);
                                   return true;
                               });
    EXPECT_FALSE(run.signalled) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ended by the system: power off"), std::string::npos) << run.output;
}

// True once the process has its power signals (SIGINT and SIGTERM) blocked: the program's first code
// has run.
bool PowerSignalsBlocked(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) {
            const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long power = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (blocked & power) == power;
        }
    }
    return false;
}

// A press of the power button at any moment from the program's first instruction on (while the
// sanitizers start, while the static objects are built, during start-up, in the loop) ends the run
// through the system's own shut-down. The test does not block the signals for the program: the
// program holds them itself from its pre-initialisation on. (Before its first instruction no program
// can take a signal: the kernel ends it at once.)
TEST(Program, EarlyPowerButtonEndsTheRunInOrder) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const struct {
        int delayMs;
        int signal;
    } cases[] = {{0, SIGTERM}, {0, SIGINT}, {1, SIGTERM}, {5, SIGINT}, {20, SIGTERM}, {60, SIGINT},
                 {150, SIGTERM}, {300, SIGINT}, {600, SIGTERM}};
    for (const auto& c : cases) {
        std::chrono::steady_clock::time_point blockedAt{};
        bool sent = false;
        const ProgramRun run = RunProgram(
            {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(), "QUORVANE_FRAMES=1200"},
            [&](pid_t pid, const std::string&) {
                const auto now = std::chrono::steady_clock::now();
                if (blockedAt == std::chrono::steady_clock::time_point{}) {
                    if (!PowerSignalsBlocked(pid)) {
                        return false;
                    }
                    blockedAt = now;
                }
                if (now - blockedAt < std::chrono::milliseconds(c.delayMs)) {
                    return false;
                }
                kill(pid, c.signal);
                sent = true;
                return true;
            },
            {QUORVANE_PROGRAM_PATH}, std::chrono::microseconds(200));
        ASSERT_TRUE(sent) << "the program never blocked its power signals\n" << run.output;
        EXPECT_FALSE(run.signalled) << c.delayMs << " ms, signal " << c.signal << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.delayMs << " ms, signal " << c.signal << "\n" << run.output;
        EXPECT_NE(run.output.find("ended by the system: power off"), std::string::npos)
            << c.delayMs << " ms, signal " << c.signal << "\n" << run.output;
    }
}

// The shell's start-up makes the popup manager in the program; Start pressed while no game is played
// (the boot) opens no pause menu and leaves no pause behind.
TEST(Program, StartOutsidePlayOpensNoPauseMenu) {
    Testing::TempDir disc;
    const std::filesystem::path script = disc.Path() / "input.txt";
    std::ofstream(script) << "10-20 0 buttons=PLUS\n40-45 0 buttons=PLUS\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=90",
                                       "QUORVANE_INPUT=" + script.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: remote 0 pressed ").find("ButtonStart x2"), std::string::npos) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: popup manager "), "present, 0 pauses outstanding, pause menu closed, game running")
        << run.output;
}

// HOME pressed on a remote in the running program: the HOME-button menu cannot open (its library is
// not part of the program), and once the boot-up stream is in the program shows the boot's wrist-strap
// notice, which bans the menu without the blocked icon: the presses, held or repeated, show nothing.
TEST(Program, HomeButtonIsRefusedWithoutItsIconOnTheStrapNotice) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const std::filesystem::path script = disc.Path() / "input.txt";
    std::ofstream(script) << "60-90 0 buttons=HOME\n300-310 0 buttons=HOME\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=600",
                                       "QUORVANE_INPUT=" + script.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eBOOTUP, movie state 0") << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: HOME menu "),
              "state 1, opened 0 times, closed by button 0 0 times, by button 1 0 times, by button 2 0 times, blocked icon "
              "shown 0 times")
        << run.output;
}

// The test disc's way to the hub, then HOME on remote 0 at the hub and the given rules after it.
std::string HubHomeScript(const std::string& after) {
    std::ifstream in(QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input");
    std::stringstream script;
    script << in.rdbuf() << "850-855 0 buttons=HOME\n" << after;
    return script.str();
}

// Where a menu button's centre lies on the remote's pointer square: the menu draws its buttons in a
// space of x -304..304 and y -228..228 upwards, the pointer square runs -1..1 with y downwards.
std::string PointerAt(s32 button) {
    const Platform::HomeMenuBox box = Platform::HomeMenuButtonBox(button);
    return "pointer=" + std::to_string(box.x / 304.0f) + "," + std::to_string(-box.y / 228.0f);
}

ProgramRun RunHubHome(const Testing::TempDir& disc, const std::string& after, u32 frames) {
    const std::filesystem::path script = disc.Path() / "home.input";
    std::ofstream(script) << HubHomeScript(after);
    return RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=" + std::to_string(frames),
                       "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script.string()});
}

// HOME at the hub opens the menu: the screen fades down, the game is held (the game flow's pause, the
// platform pause, the popups' pause) while the menu is up; its first button closes it, the screen fades
// up and play resumes with every pause undone.
TEST(Program, HomeMenuOpensAtTheHubAndItsFirstButtonClosesIt) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const ProgramRun open = RunHubHome(disc, "", 940);
    ASSERT_EQ(open.exitCode, 0) << open.output;
    EXPECT_EQ(ReportLine(open.output, "quorvane: shell state "), "eDPR, movie state 0") << open.output;
    EXPECT_NE(ReportLine(open.output, "quorvane: HOME menu ").find("state 3, opened 1 times"), std::string::npos) << open.output;
    EXPECT_NE(ReportLine(open.output, "quorvane: game flow ").find("GuiControlGamePaused, frame "), std::string::npos) << open.output;
    EXPECT_NE(ReportLine(open.output, "quorvane: game flow ").find("platform pauses 1"), std::string::npos) << open.output;
    EXPECT_EQ(ReportLine(open.output, "quorvane: popup manager "), "present, 1 pauses outstanding, pause menu closed, game paused");

    const std::string pointer = PointerAt(0);
    const ProgramRun closed = RunHubHome(disc, "900-960 0 " + pointer + "\n950-952 0 buttons=A " + pointer + "\n", 1100);
    ASSERT_EQ(closed.exitCode, 0) << closed.output;
    std::size_t at = 0;
    for (const char* step : {"WiiHomeMenuController: fading down", "GameFlowStateController - entering GuiControlGamePaused",
                             "WiiHomeMenuController: active", "WiiHomeMenuController: fading up",
                             "WiiHomeMenuController: inactive", "quorvane: HOME menu "}) {
        const std::size_t next = closed.output.find(step, at);
        ASSERT_NE(next, std::string::npos) << step << "\n" << closed.output;
        at = next;
    }
    EXPECT_EQ(ReportLine(closed.output, "quorvane: HOME menu "),
              "state 1, opened 1 times, closed by button 0 1 times, by button 1 0 times, by button 2 0 times, blocked icon "
              "shown 0 times")
        << closed.output;
    EXPECT_NE(ReportLine(closed.output, "quorvane: game flow ").find("GameRunning, frame "), std::string::npos) << closed.output;
    EXPECT_NE(ReportLine(closed.output, "quorvane: game flow ").find("platform pauses 0"), std::string::npos) << closed.output;
    EXPECT_EQ(ReportLine(closed.output, "quorvane: popup manager "), "present, 0 pauses outstanding, pause menu closed, game running");
    // The screen-pointer task lives, disabled, for the whole run; the only others are the sign-in's
    // storage tasks, which have ended.
    const std::string tasks = ReportLine(closed.output, "quorvane: tasks alive ");
    EXPECT_EQ(tasks.rfind("1 (Presentation::Task_ScreenPointer), ", 0), 0u) << tasks;
    EXPECT_NE(tasks.find(" bytes, screen pointer disabled; ended: Presentation::Task_Create (finished), "
                         "Presentation::Task_Bootup (finished), Presentation::Task_Autosave (finished)"),
              std::string::npos)
        << tasks;
    EXPECT_NE(closed.output.find("ended after the frame budget of 1100 passes"), std::string::npos) << closed.output;
}

// HOME in the first five seconds, before the boot's strap notice, shows the blocked icon once (held for
// five frames it counts once) and opens nothing.
TEST(Program, EarlyHomeShowsOneBlockedIcon) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const std::filesystem::path script = disc.Path() / "input.txt";
    std::ofstream(script) << "2-6 0 buttons=HOME\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=200", "QUORVANE_TRACE=1",
                                       "QUORVANE_INPUT=" + script.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("WiiHomeMenuController: blocked icon\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: HOME menu "),
              "state 1, opened 0 times, closed by button 0 0 times, by button 1 0 times, by button 2 0 times, blocked icon "
              "shown 1 times")
        << run.output;
}

// The menu's reset button ends the run through the system's reset exit, after the report.
TEST(Program, HomeMenuResetEndsTheRunInOrder) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const std::string pointer = PointerAt(2);
    const ProgramRun run = RunHubHome(disc, "900-960 0 " + pointer + "\n950-952 0 buttons=A " + pointer + "\n", 1100);
    EXPECT_FALSE(run.signalled) << run.output;
    EXPECT_EQ(run.exitCode, Platform::kExitCodeReset) << run.output;
    EXPECT_NE(run.output.find("WiiHomeMenuController: reset\n"), std::string::npos) << run.output;
    EXPECT_NE(ReportLine(run.output, "quorvane: HOME menu ").find("by button 2 1 times"), std::string::npos) << run.output;
    const std::size_t report = run.output.find("quorvane: HOME menu ");
    const std::size_t ended = run.output.find("quorvane: ended by the system: restart");
    ASSERT_NE(ended, std::string::npos) << run.output;
    EXPECT_LT(report, ended) << "the report comes before the end";
}

// The open HOME menu as the program shows it, the pointer resting on the reset button: the menu draws in a
// space of x -304..304 and y 228..-228 downwards over the 640 x 448 picture (1.0526 pixels a unit across,
// 0.98246 down). Its title band (y 160..228) covers rows 0-66 in (32, 40, 64); the buttons (y -60..20)
// rows 205-282, the first (x -288..-112) pixels 17-202 and the second (x -88..88) 228-404 in (48, 80, 150),
// the third (x 112..288) pixels 438-623 lit to (96, 160, 240). The band and the three buttons' insides match their goldens.
TEST(ProgramGolden, TheOpenHomeMenu) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const std::filesystem::path script = disc.Path() / "home.input";
    std::ofstream(script) << HubHomeScript("900-960 0 " + PointerAt(2) + "\n");
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=940",
                                       "QUORVANE_INPUT=" + script.string(), "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                                       "QUORVANE_SCREENSHOT_PASSES=940"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(ReportLine(run.output, "quorvane: HOME menu ").find("state 3, opened 1 times"), std::string::npos) << run.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), 940, picture)) << run.output;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    struct Probe {
        u32 x, y;
        u8 r, g, b;
    };
    const Probe probes[] = {
        {20, 20, 32, 40, 64},    {620, 60, 32, 40, 64},    // the band, clear of the title
        {25, 243, 48, 80, 150},  {195, 210, 48, 80, 150},  // the first button, clear of its label
        {230, 276, 48, 80, 150},                           // the second
        {445, 243, 96, 160, 240}, {615, 276, 96, 160, 240},  // the third, under the pointer
    };
    for (const Probe& probe : probes) {
        EXPECT_NEAR(picture.At(probe.x, probe.y)[0], probe.r, 4) << "at " << probe.x << ", " << probe.y;
        EXPECT_NEAR(picture.At(probe.x, probe.y)[1], probe.g, 4) << "at " << probe.x << ", " << probe.y;
        EXPECT_NEAR(picture.At(probe.x, probe.y)[2], probe.b, 4) << "at " << probe.x << ", " << probe.y;
    }
    // Only what the menu draws opaque: the band, and the buttons' insides side by side.
    std::vector<u8> band(picture.At(0, 0), picture.At(0, 64));
    Testing::ExpectGoldenIn(std::string(QUORVANE_SOURCE_DIR) + "/game/program/tests", "home_menu_band", 640, 64, band);
    constexpr u32 kButtonLeft[3] = {24, 230, 444}, kButtonWidth = 172, kTop = 207, kRows = 72;
    std::vector<u8> buttons;
    for (u32 y = kTop; y < kTop + kRows; ++y) {
        for (const u32 left : kButtonLeft) {
            buttons.insert(buttons.end(), picture.At(left, y), picture.At(left + kButtonWidth, y));
        }
    }
    Testing::ExpectGoldenIn(std::string(QUORVANE_SOURCE_DIR) + "/game/program/tests", "home_menu_buttons", 3 * kButtonWidth,
                            kRows, buttons);
}

// Press start and the title menu as the program shows them, with remotes 0 to 2 connected. The press-start
// screen writes its prompt "$BootUpPressStart" ("PRESS START" on the test disc) into its button's text,
// drawn in the header font at 3 x 1.5 layout units a font pixel, centred on x 0 with its top at y 150: the
// presentation camera's 960 x 720 units over 640 x 448 pixels make that 3 pixels a font pixel across and
// 2.8 down, the 64 font pixels of the line columns 224-415 and its seven rows rows 317-336. The title menu's
// buttons stand at x 320 and y 100 + 40 x row (pixels 533.3 and 286.2 + 24.9 x row), each icon 36 units
// square (24 x 22.4 pixels); with three remotes the one-, two- and four-player buttons (rows 0, 1 and 3)
// show one, two and three bars (a bar every 4 texels, 1.5 pixels a texel, from pixel 521.3).
TEST(ProgramGolden, ThePressStartAndTitleMenuScreens) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    // Without the press-start screen's background movie, which still plays at pass 290 behind the text
    // whose font columns the pins read.
    Testing::TestDiscOptions options;
    for (const std::string& language : Testing::TestDisc::GameLanguages()) {
        options.without.insert("Movies/" + language + "/" + Testing::TestDisc::kBootBackgroundMovie + ".vp6");
    }
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), options, &error)) << error;
    const std::filesystem::path script = disc.Path() / "title.input";
    std::ofstream(script) << "0-600 1 connect\n0-600 2 connect\n120-125 0 buttons=A\n300-305 0 buttons=A\n400-405 0 buttons=A\n";
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=600", "QUORVANE_INPUT=" + script.string(),
                                       "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                                       "QUORVANE_SCREENSHOT_PASSES=290,590"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string screens = ReportLine(run.output, "quorvane: screens entered: ");
    ASSERT_NE(screens.find("cFePressStart ("), std::string::npos) << run.output;
    ASSERT_NE(screens.find("cFeJustPlay ("), std::string::npos) << run.output;

    Picture start, menu;
    ASSERT_TRUE(ReadShot(shots.Path(), 290, start));
    ASSERT_TRUE(ReadShot(shots.Path(), 590, menu));
    ASSERT_EQ(menu.width, 640u);
    ASSERT_EQ(menu.height, 448u);
    enum class Shade { Dark, Cyan, White, Blue };
    const auto is = [&](const Picture& picture, u32 x, u32 y, Shade shade) {
        const u8* p = picture.At(x, y);
        switch (shade) {
            case Shade::Dark: return p[0] < 24 && p[1] < 24 && p[2] < 24;
            case Shade::Cyan: return p[0] < 110 && p[1] > 180 && p[2] > 200;
            case Shade::White: return p[0] > 230 && p[1] > 230 && p[2] > 230;
            case Shade::Blue: return p[0] < 40 && p[1] < 60 && p[2] > 70 && p[2] < 130;
        }
        return false;
    };
    const struct {
        const Picture& picture;
        u32 x, y;
        Shade shade;
        const char* what;
    } pins[] = {
        {start, 225, 327, Shade::Cyan, "P's stem (font column 0)"},
        {start, 240, 322, Shade::Dark, "between P and R (font column 5)"},
        {start, 320, 327, Shade::Dark, "the space (font columns 30-33)"},
        {start, 351, 330, Shade::Cyan, "the first T's stem (font column 42)"},
        {start, 320, 310, Shade::Dark, "above the line"},
        {start, 320, 342, Shade::Dark, "below the line"},
        {menu, 524, 286, Shade::White, "the one-player icon's first bar"},
        {menu, 530, 286, Shade::Blue, "the one-player icon without a second bar"},
        {menu, 530, 311, Shade::White, "the two-player icon's second bar"},
        {menu, 536, 311, Shade::Blue, "the two-player icon without a third bar"},
        {menu, 536, 361, Shade::White, "the four-player icon's third bar (three remotes)"},
        {menu, 542, 361, Shade::Blue, "the four-player icon without a fourth bar"},
        {menu, 515, 286, Shade::Dark, "left of the icons"},
        {menu, 533, 336, Shade::Dark, "the unbound third button shows no icon"},
    };
    for (const auto& pin : pins) {
        const u8* p = pin.picture.At(pin.x, pin.y);
        EXPECT_TRUE(is(pin.picture, pin.x, pin.y, pin.shade))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]};
    }

    // The title and the labels: "How many players?" in yellow three pixels a font pixel from row 37, and
    // each labelled button's text right-aligned to x 507, left of its icon, two pixels a font pixel.
    const auto inked = [&](u32 x, u32 y, bool yellow) {
        const u8* p = menu.At(x, y);
        return yellow ? p[0] > 200 && p[1] > 160 && p[2] < 120 : p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    EXPECT_TRUE(inked(174, 45, true)) << "the title's H, its left stem: " << Rgb(menu.At(174, 45));
    EXPECT_TRUE(inked(419, 287, false)) << "\"1 player\", the 1's stem: " << Rgb(menu.At(419, 287));
    EXPECT_TRUE(is(menu, 510, 287, Shade::Dark)) << "between the label and its icon";
    Testing::ExpectGolden("program_press_start", 208, 30, start.Crop(216, 312, 208, 30));
    Testing::ExpectGolden("program_title_menu_icons", 44, 112, menu.Crop(512, 268, 44, 112));
    Testing::ExpectGolden("program_title_menu_labels", 176, 96, menu.Crop(336, 276, 176, 96));
}

// The high-score mode's intro and bank as the program shows them, by the repository's round script: the
// test disc draws the mode's numbers in the hub stream's digits font, centred on x 0, three layout units a
// font pixel (3 pixels across, 2.8 down on the presentation camera's 960 x 720 units over 640 x 448
// pixels), a text's top at y units at row 224 + 0.622 y. The bank of round 1 shows "1/10" (top -200, row
// 99.6), the swab's unbanked 70 (top -100, row 161.8), no multiplier (top 0: "none" has no digit) and the
// banked 0 (top 100, row 286.2); a lone digit's five columns start at x 311 (centred on its advance of
// six), the 70's at 302 and 320 (two advances, 36 pixels, centred), its font pixels smoothed at their
// edges, so the pins stand inside them. The intro's round ("Round 1 of 10") shows its digits alone, top
// -60 (row 186.7).
TEST(ProgramGolden, TheHighScoreModesIntroAndBankScreens) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=3000",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/high-score-mode-round.input",
                                       "QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=440,3000"},
                                      {QUORVANE_PROGRAM_PATH, "-HSM"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(ReportLine(run.output, "quorvane: high-score mode: ").find("state BankScreen"), std::string::npos) << run.output;
    Picture intro, bank;
    ASSERT_TRUE(ReadShot(shots.Path(), 440, intro));
    ASSERT_TRUE(ReadShot(shots.Path(), 3000, bank));
    ASSERT_EQ(bank.width, 640u);
    ASSERT_EQ(bank.height, 448u);
    const struct {
        const Picture& picture;
        u32 x, y;
        bool white;
        const char* what;
    } pins[] = {
        {bank, 321, 168, 1, "the unbanked 70's 0, column 0 (rows 1 to 5)"},
        {bank, 333, 168, 1, "its column 4 (rows 1 to 5)"},
        {bank, 327, 166, 0, "its hollow second row"},
        {bank, 296, 168, 0, "left of the unbanked 70"},
        {bank, 320, 150, 0, "above the unbanked score"},
        {bank, 320, 240, 0, "the multiplier's line, empty"},
        {bank, 312, 293, 1, "the banked 0's column 0 (rows 1 to 5)"},
        {bank, 324, 293, 1, "the banked 0's column 4 (rows 1 to 5)"},
        {bank, 318, 290, 0, "the banked 0's hollow second row"},
        {intro, 320, 180, 0, "above the intro's round"},
        {intro, 320, 215, 0, "below the intro's round"},
    };
    for (const auto& pin : pins) {
        const u8* p = pin.picture.At(pin.x, pin.y);
        const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
        const bool dark = p[0] < 40 && p[1] < 40 && p[2] < 40;
        EXPECT_TRUE(pin.white ? white : dark)
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]};
    }
    Testing::ExpectGolden("program_hsm_intro", 128, 30, intro.Crop(256, 180, 128, 30));
    Testing::ExpectGolden("program_hsm_bank", 128, 215, bank.Crop(256, 95, 128, 215));
}

// The physics manager opens its world at start-up (QUORVANE_TRACE shows it) and steps it on every
// running logic step; the world's state joins the run digest, so two fast-forward runs on one disc end
// with one digest and one state hash.
TEST(Program, PhysicsStepsWithEveryLogicStepAndRunsRepeat) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    std::string digests[2];
    std::string physics[2];
    for (int i = 0; i < 2; ++i) {
        Testing::TempDir nand;
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=240", "QUORVANE_TRACE=1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("KVPhysicsManager: world created, step 0.0400 s, 60 bodies, 1500 contacts\n"),
                  std::string::npos)
            << run.output;
        unsigned passes = 0, steps = 0;
        const std::string counts = run.output.substr(run.output.rfind("quorvane: ", run.output.find(" main-loop passes")));
        ASSERT_EQ(std::sscanf(counts.c_str(), "quorvane: %u main-loop passes, %u logic steps", &passes, &steps), 2) << run.output;
        physics[i] = ReportLine(run.output, "quorvane: physics: ");
        unsigned physicsSteps = 0, heapUsed = 0, heapSize = 0;
        ASSERT_EQ(std::sscanf(physics[i].c_str(), "world \u00B1750, heap %u of %u bytes, %u steps", &heapUsed, &heapSize,
                              &physicsSteps),
                  3)
            << run.output;
        EXPECT_GT(steps, 0u);
        EXPECT_EQ(physicsSteps, steps) << run.output;
        EXPECT_EQ(heapSize, 0x200000u);
        EXPECT_GT(heapUsed, 1900000u) << "the world, its workspace and the ray query live in the heap";
        EXPECT_LT(heapUsed, heapSize);
        EXPECT_NE(physics[i].find(", 0 bodies (0 active, 0 frozen, 0 static), 0 contacts last step, plugins: physics 0 (0 "
                                  "active, 0 frozen), collision meshes 0, state hash "),
                  std::string::npos)
            << physics[i];
        unsigned hash = 0, casts = 0;
        char end = 0;
        EXPECT_EQ(std::sscanf(physics[i].c_str() + physics[i].find("state hash "), "state hash %8x, %u casts%c", &hash, &casts,
                              &end),
                  2)
            << physics[i];
        digests[i] = RunDigest(run.output);
        EXPECT_EQ(digests[i].size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(physics[0], physics[1]);
}

}  // namespace

// The controller notices through the executable: a game launched from the command line with its two
// players' remotes (0 and 1) runs on; when remote 0 is taken away during play the game waits behind the
// message that asks for it (the trace says so), and without that the message never goes up. The
// module list has the motion history and the profile manager in their places.
TEST(Program, ALostRemoteHoldsTheGameBehindTheControllerMessage) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const struct {
        const char* script;
        bool message;
    } cases[] = {
        {"0-999 1 buttons=none\n0-899 0 buttons=none\n900-999 0 disconnect\n", true},
        {"0-999 1 buttons=none\n0-999 0 buttons=none\n", false},
    };
    for (const auto& c : cases) {
        const std::filesystem::path script = disc.Path() / "remotes.txt";
        std::ofstream(script) << c.script;
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=1000", "QUORVANE_TRACE=1",
                                           "QUORVANE_INPUT=" + script.string()},
                                          {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Torrel"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(ReportLine(run.output, "quorvane: shell states: ").find("eUPDATE"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("WiiSystemNotification - a watched remote is lost: the game waits behind the message") !=
                      std::string::npos,
                  c.message)
            << c.script << run.output;
        const std::string modules = ReportLine(run.output, "quorvane: modules: ");
        const std::size_t motion = modules.find(", Motion,");
        const std::size_t profiles = modules.find(", cQuorvaneProfileManager");
        ASSERT_NE(motion, std::string::npos) << modules;
        ASSERT_NE(profiles, std::string::npos) << modules;
        EXPECT_LT(motion, profiles);
    }
}

// The block tower on the test disc: "-game=Torrel" stacks the disc's 54 blocks on its board and watches
// them; after 1500 passes the tower stands (height 18, the alarm stable, nothing fallen) with every block
// asleep or still, and two runs give one digest.
TEST(Program, TheBlockTowerStandsOnTheTestDiscsBoard) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    std::string digests[2];
    for (std::string& digest : digests) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=1500"},
                                          {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Torrel"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: tower: "), "height 18, alarm Stable, fallen 0, still 54") << run.output;
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// The intro stream's cameras on the way to the hub: the game camera makes itself the current shot and
// the registry's camera, then the static camera that starts in shot takes over (a cut the trace names);
// when the hub's stream takes the slot both leave the shot table and the registry, and the camera
// returns to the shell's own shot. Two runs give one digest.
TEST(Program, IntroCamerasTakeTheShotAndLeaveWithTheirStream) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    const std::string game = std::string("cHybridGameCamera: \"") + Testing::TestDisc::kIntroGameCameraShot + "\"";
    const std::string statics = Testing::TestDisc::kIntroStaticCameraShot;
    const std::size_t current = run.output.find(game + " is the game camera and the current shot");
    const std::size_t toStatic = run.output.find("CameraManager: cut from \"quorvanecam\" to \"" + statics + "\"");
    const std::size_t left = run.output.find(game + " leaves the registry and the shot table");
    const std::size_t back = run.output.find("CameraManager: cut from \"" + statics + "\" to \"quorvanecam\"");
    ASSERT_NE(current, std::string::npos) << run.output;
    ASSERT_NE(toStatic, std::string::npos) << run.output;
    ASSERT_NE(left, std::string::npos) << run.output;
    ASSERT_NE(back, std::string::npos) << run.output;
    EXPECT_LT(current, toStatic);
    EXPECT_LT(toStatic, left);
    EXPECT_LT(left, back);
    for (const char* kind : {"HybridGameCameraTrigger \"Intro_GameCameraTrigger\"", "HybridGameCameraTrigger \"Intro_CutVolume\"",
                             "HybridCameraDragReset \"Intro_CameraDragReset\"", "HybridSplineCamera \"Intro_SplineCamera\""}) {
        EXPECT_NE(run.output.find(std::string("HybridManager: created ") + kind), std::string::npos) << kind;
        EXPECT_NE(run.output.find(std::string("HybridManager: destroyed ") + kind), std::string::npos) << kind;
    }
    const std::string camera = ReportLine(run.output, "quorvane: camera: ");
    const std::string hubShots = std::to_string(1 + HubShotCount());
    EXPECT_EQ(camera.rfind(hubShots + " shots registered, current shot \"quorvanecam\", 2 cuts", 0), 0u) << camera;
    EXPECT_EQ(ReportLine(run.output, "quorvane: game camera: "),
              "none, 0 triggers, 0 drag resets; picture search: 0 pictures registered, no game, 0 placeholders");
    const Testing::TempDir emptyNand;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, emptyNand)));
}

// The picture-search game's stream, loaded when the game starts: its pictures register with the game's
// picture list and its placeholders with the running game (five pictures on each tile, before play
// places them), its cards, letters, rail and board camera are made, and the pictures, created switched
// off, are never stepped before play.
TEST(Program, PictureSearchStreamRegistersItsBoard) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=600", "QUORVANE_TRACE=1"},
                                      {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Glimsy"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Either world stream: "Glimsy" or "Glimsy_2" hold the same.
    const std::string streams = ReportLine(run.output, "quorvane: streams: ");
    ASSERT_TRUE(streams.find("eGAME slot 0 \"Glimsy\" loaded") != std::string::npos ||
                streams.find("eGAME slot 0 \"Glimsy_2\" loaded") != std::string::npos)
        << run.output;
    // A deck of each card type; the pictures on every tile, no placeholder filled yet.
    EXPECT_EQ(ReportLine(run.output, "quorvane: picture-search game: ").rfind(
                  "decks by type 1 1 1 1 1 1; tiles 5/0 5/0 5/0 5/0 5/0 5/0 5/0 5/0; mode 0; scores", 0),
              0u)
        << run.output;
    EXPECT_EQ(ReportLine(run.output, "quorvane: game camera: "),
              "none, 0 triggers, 0 drag resets; picture search: " + std::to_string(Testing::TestDisc::kGlimsyPictures) +
                  " pictures registered, game running, " + std::to_string(Testing::TestDisc::kGlimsyPlaceholders) +
                  " placeholders");
    const std::string entities = ReportLine(run.output, "quorvane: entities: ");
    EXPECT_NE(entities.find("HybridGlimsyPicture created " + std::to_string(Testing::TestDisc::kGlimsyPictures) +
                            " destroyed 0 stepped 0"),
              std::string::npos)
        << entities;
    // Twelve cards, and the letters of "CAT" and "DOG".
    for (const char* kind : {"HybridGlimsyCard created 18", "HybridGlimsyPictureRail created 1", "HybridGlimsyCamera created 1"}) {
        EXPECT_NE(entities.find(kind), std::string::npos) << kind << " in " << entities;
    }
}

// Two guests play a whole classic picture-search game to three cards from the pod wall: the intro brings
// up the HUD and the bid screen and hides the hub's room, every tile's pictures go on their placeholders,
// each hand-over prompt is answered by its seat's own remote, the get-ready prompt and the saucer by A,
// and the pointer sweeping the tile in view with A finds the cards: seat 0 takes a find-it-first race, an
// outbid card on its own bid and a personal card, and with its third card the game. The results show,
// "Return" leads back to the pod wall with the room shown again. The board and the cards come from the
// game's stream, which the virtual tick seeds, so two runs give one digest; the first also takes two
// pictures, which leaves its digest as it is.
//
// The pictures are taken where the camera has settled (the game says so in its trace): the find-it-first
// card on the HUD once the race's zoom onto tile 5 has ended (pass kCardPass), and tile 6 after the
// personal card's one find, before the results (pass kClaimedPass): the die gave the card one picture
// to find, and the sweep's A found the tile's second. Worked by hand: the HUD's layout units are 2/3 of a
// pixel across and 0.6222 down from the middle (320, 224), so the card (GlimsyHudWriter), centred at
// (360, -230), spans x 506.7-613.3 and y 18.7-143.1; its picture, 120 units square 10 above the card's
// centre, x 520-600 and y 37.3-112, 5 pixels a texel across and 4.67 down. The texel centres are at x
// 520 + 5 (t + 0.5), y 37.3 + 4.67 (t + 0.5): the frame's texel (1, 7) at (527, 72); the "2" of card C201
// ("Card C201", type 2, card 1) starts at texel (2, 4), its bottom row (row 10) lit across, so texel (4, 10)
// at (542, 86) is ink, as is its left stroke's texel (2, 5) at (532, 63), while texel (2, 4) at (532, 58) is
// the card's back; the "1" starts at texel 8, its top pixel at texel (10, 4), (572, 58), and its foot leaves
// texel (8, 10) at (562, 86) as back (so the digits cannot have swapped). Colours are the texture's times the face's 0xFF3050E0, doubled as
// vertex colours are: blue (48, 80, 224). A tile's shot stands 20 units before it with a 50 degree field
// (cot 25 = 2.1445: 686.2 pixels across and 640.5 down at unit distance); the placeholders 19.5 units
// away, at x -6, -2, 2, 6 about the tile and 1 below the eye, put the pictures' centres at x 108, 249,
// 391, 532, y 257. The accepted colour 0x80166822 (alpha, blue, green, red) doubled is (68, 208, 44); a
// picture not found is white; the tiles are kGlimsyTileColour doubled, (255, 192, 128).
TEST(ProgramGolden, TwoGuestsPlayAWholePictureSearchGameFromThePodWallAndBack) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    constexpr unsigned kCardPass = 1990;
    constexpr unsigned kClaimedPass = 3640;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeGameSelectTemplate",
        "GUIScreen: entered cFeGlimsySetup on GameSettings.fng",
        "Entering Intro state",
        "GUIScreen: entered cFeGlimsyHud_Base on GlimsyHUDMain.fng",
        "GUIScreen: entered cFeGlimsyBidScreen on GlimsyBidScreen.fng",
        "Glimsy: the hub's room hidden\n",
        "Entering GamePlay state",
        "Glimsy: pictures and filled placeholders by tile 5/4 5/4 5/4 5/4 5/4 5/4 5/4 5/4\n",
        "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
        "Glimsy: find-it-first card shown for seat 0, 1 to find, tile 5 in view on the HUD\n",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Glimsy: the camera settled on tile 5, zoomed\n",
        "Glimsy: find-it-first card won by seat 0, 1 of 1 found\n",
        "Glimsy: outbid card shown for seat 1, 4 to find",
        "Glimsy: outbid card won by seat 0, 4 of 4 found\n",
        "Glimsy: personal card shown for seat 0, 1 to find",
        "Glimsy: personal card won by seat 0, 1 of 1 found\n",
        "Glimsy: the camera settled on tile 6\n",
        "Glimsy: the game is over, seat 0 won\n",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeEndGame",
        "Glimsy: the hub's room shown\n",
        "GUIScreen: entered cFeGamePod"};
    std::string digests[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> pictures;
        if (i == 0) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                        "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kCardPass) + "," + std::to_string(kClaimedPass)};
        }
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/glimsy-whole-game.input", pictures);
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The game is named by the world stream it drew; the scores are the cards won.
        const std::string line = game.game.substr(0, game.game.find(", play steps "));
        const std::string played = ": mode 0, seats L L - -, scores 3 0 0 0, result seat 0 won";
        EXPECT_TRUE(line == "Glimsy" + played || line == "Glimsy_2" + played) << line;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = run.output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << run.output;
            at = found + expected.size();
        }
        // The world stream has gone with the game, and its decks with it.
        EXPECT_EQ(ReportLine(run.output, "quorvane: picture-search game: "), "decks by type 0 0 0 0 0 0; no game");
        EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "2, 2 of them guests") << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
        EXPECT_EQ(HubState(run.output),
                  "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 2 \"Gamepod_Glimsy\", lift e_NONE")
            << run.output;
        digests[i] = game.digest;
        EXPECT_EQ(digests[i].size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);

    enum Kind { kSand, kBlue, kWhite, kInk, kBack, kClaimed, kGreenCard, kSky };
    const auto is = [](const Picture& picture, u32 x, u32 y, Kind kind) {
        const u8* p = picture.At(x, y);
        const auto near = [&](int r, int g, int b) {
            return std::abs(p[0] - r) <= 16 && std::abs(p[1] - g) <= 16 && std::abs(p[2] - b) <= 16;
        };
        switch (kind) {
            case kSand: return near(255, 192, 128);
            case kBlue: return near(48, 80, 224);
            case kWhite: return p[0] > 235 && p[1] > 235 && p[2] > 235;
            case kInk: return p[0] > 200 && p[1] > 180 && p[2] < 90;     // (31, 28, 4) of 31, filtered
            case kBack: return p[2] > p[0] + 30 && p[0] < 90 && p[1] < 100;  // (4, 6, 16) of 31, filtered
            case kClaimed: return near(68, 208, 44);
            case kGreenCard: return near(48, 176, 64);  // 0xFF30B040
            case kSky: return p[0] < 16 && p[1] < 16 && p[2] < 16;
        }
        return false;
    };
    struct Pin {
        u32 x, y;
        Kind kind;
        const char* what;
    };
    Picture card;
    ASSERT_TRUE(ReadShot(shots.Path(), kCardPass, card));
    ASSERT_EQ(card.width, 640u);
    ASSERT_EQ(card.height, 448u);
    for (const Pin& pin : {Pin{490, 80, kSand, "the tile left of the card"}, Pin{560, 10, kSand, "above the card"},
                           Pin{620, 80, kSand, "right of the card"}, Pin{560, 130, kBlue, "the blue face below the picture"},
                           Pin{516, 80, kBlue, "the face left of the picture"}, Pin{527, 72, kWhite, "the picture's frame"},
                           Pin{542, 86, kInk, "the 2's bottom row"}, Pin{532, 58, kBack, "the card's back beside the 2's top"},
                           Pin{532, 63, kInk, "the 2's left stroke"}, Pin{572, 58, kInk, "the 1's top"},
                           Pin{562, 86, kBack, "left of the 1's foot"}}) {
        EXPECT_TRUE(is(card, pin.x, pin.y, pin.kind)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(card.At(pin.x, pin.y));
    }
    constexpr u32 kCardLeft = 488, kCardTop = 0, kCardWidth = 144, kCardHeight = 160;
    Testing::ExpectGolden("program_glimsy_card_show", kCardWidth, kCardHeight, card.Crop(kCardLeft, kCardTop, kCardWidth, kCardHeight));

    Picture claimed;
    ASSERT_TRUE(ReadShot(shots.Path(), kClaimedPass, claimed));
    ASSERT_EQ(claimed.width, 640u);
    ASSERT_EQ(claimed.height, 448u);
    for (const Pin& pin : {Pin{108, 257, kWhite, "the first picture, not found"}, Pin{249, 257, kClaimed, "the second, found"},
                           Pin{391, 257, kWhite, "the third, not found"}, Pin{532, 257, kWhite, "the fourth, not found"},
                           Pin{320, 160, kSand, "the tile above the pictures"}, Pin{40, 100, kSky, "left of the tile"},
                           Pin{560, 130, kGreenCard, "the personal card's green face on the HUD, over the tile"}}) {
        EXPECT_TRUE(is(claimed, pin.x, pin.y, pin.kind))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(claimed.At(pin.x, pin.y));
    }
    Testing::ExpectGolden("program_glimsy_claimed_picture", claimed.width, claimed.height, claimed.rgba);
}

// The autosave draws its own saving icon while the sign-in's save is written, and takes it down with the
// save: a plate with a turning globe in the lower right corner. The front end's 800 x 450 units cover the
// 640 x 448 picture (0.8 and 0.99556 pixels a unit); the icon's corner at 85% and 75% of them is pixel
// (544, 336), its 48-unit plate 38.4 pixels wide and 47.8 tall, and the globe's middle the plate's, unit
// (704, 361.5) or pixel (563.2, 359.8). Pixel (550, 345) is unit (688.1, 347.0), on the plate and 21.5 units
// from the middle, off the globe's disc of 15: the plate's texel 0x9114, (33, 66, 165). Pixel (563, 360)
// is 0.7 units from the middle, inside the meridian's band (2 units either side) at any turn: 0x9B86,
// (49, 231, 49). Pixels 540 and 586 of row 360 lie either side of the plate (units 675.6 and 733.1) and
// show the scene, whatever it is; so does the plate's place once the save is written. The golden holds
// the plate's rows and columns alone (the display's vertical filter mixes its first and last row with
// the scene).
TEST(ProgramGolden, TheAutosaveDrawsItsSavingIconWhileTheSaveIsWritten) {
    constexpr unsigned kWriting = 460, kWritten = 488;
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    WriteTestDisc(disc);
    const ProgramRun run = RunToTheHub(disc, nand, {"QUORVANE_FRAMES=" + std::to_string(kWritten),
                                                    "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                                                    "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kWriting) + "," +
                                                        std::to_string(kWritten)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The save ends between the two pictures (the television shows a pass's frame a pass later).
    unsigned saved = 0;
    const std::string saves = ReportLine(run.output, "quorvane: saves: saved ");
    ASSERT_EQ(std::sscanf(saves.c_str(), "TYV20, %*u bytes, pass %u,", &saved), 1) << run.output;
    ASSERT_GT(saved, kWriting);
    ASSERT_LT(saved, kWritten);

    Picture writing, written;
    ASSERT_TRUE(ReadShot(shots.Path(), kWriting, writing));
    ASSERT_TRUE(ReadShot(shots.Path(), kWritten, written));
    ASSERT_EQ(writing.width, 640u);
    ASSERT_EQ(writing.height, 448u);
    const auto near = [](const u8* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 4 && std::abs(p[1] - g) <= 4 && std::abs(p[2] - b) <= 4;
    };
    const struct {
        const Picture& picture;
        u32 x, y;
        bool icon;  // the icon's colour there, or anything but the plate's and the meridian's
        int r, g, b;
        const char* what;
    } pins[] = {
        {writing, 550, 345, true, 33, 66, 165, "the plate"},
        {writing, 563, 360, true, 49, 231, 49, "the globe's meridian at its middle"},
        {writing, 540, 360, false, 0, 0, 0, "left of the plate"},
        {writing, 586, 360, false, 0, 0, 0, "right of the plate"},
        {written, 550, 345, false, 0, 0, 0, "the plate's place once the save is written"},
        {written, 563, 360, false, 0, 0, 0, "the globe's place once the save is written"},
    };
    for (const auto& pin : pins) {
        const u8* p = pin.picture.At(pin.x, pin.y);
        EXPECT_TRUE(pin.icon ? near(p, pin.r, pin.g, pin.b) : !near(p, 33, 66, 165) && !near(p, 49, 231, 49))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
    }
    Testing::ExpectGolden("program_autosave_icon", 38, 46, writing.Crop(544, 337, 38, 46));
}
