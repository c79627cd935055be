// The program itself, started as its own process on an empty disc folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>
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

#include "program_ambience.h"
#include "program_picture.h"
#include "program_run.h"
#include "program_sound.h"

namespace {

using ProgramTests::EnteredScreens;
using ProgramTests::HasKey;
using ProgramTests::HubState;
using ProgramTests::InList;
using ProgramTests::ItemWhere;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::KeysUnder;
using ProgramTests::MaleOutfitIds;
using ProgramTests::Number;
using ProgramTests::Outfit;
using ProgramTests::Picture;
using ProgramTests::GameRun;
using ProgramTests::ProgramRun;
using ProgramTests::ReadScreenPasses;
using ProgramTests::ReadShot;
using ProgramTests::ReportLine;
using ProgramTests::Rgb;
using ProgramTests::RoomTheme;
using ProgramTests::RunGameScript;
using ProgramTests::RunProgram;
using ProgramTests::RunQuickly;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::ScreenPasses;
using ProgramTests::ScreenTexts;
using ProgramTests::Streams;
using ProgramTests::TracedChanges;
using ProgramTests::TracedLines;

// The camera shots the test disc's hub stream places.
int HubShotCount() {
    return static_cast<int>(std::ranges::count_if(Testing::TestDisc::HubEntities(), [](const Testing::HubEntityFile& file) {
        return file.typeName == "HybridQuorvaneRailCamera";
    }));
}

// The pod wall's vignette (the test disc's texture tint ring from 1.25 to 1.6 half screens round the
// middle, the screen's corners at 1.414 inside it): its key's white at alpha 0x20, taken by the effect's
// white tint to 31 and doubled to 62 for the GPU, lays 62/255 of white over the room's black: 62 grey, less
// a step or two for the GPU's 8-bit products.
constexpr double kVignetteGrey = 62.0;
constexpr double kVignetteTolerance = 3.0;
bool VignetteGrey(const u8* p) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - kVignetteGrey) > kVignetteTolerance) return false;
    }
    return true;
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
    EXPECT_TRUE(HasKey(run, "archives.unused_because")) << run.output;
    for (const char* service : {"Wyt::GameServicesCreate::ProfileManager", "Wyt::GameServicesCreate::FadableGeometryManager",
                                "Wyt::GameServicesCreate::RandomNumberManager", "Wyt::LevelServicesOpen::EnvironmentManager"}) {
        EXPECT_TRUE(InList(run, "registered.game_service_list", service)) << service << "\n" << run.output;
    }
    // The game's static modules reach the program's module list.
    for (const char* name : {"PostOffice", "TimeTableManager", "FadeRender"}) {
        EXPECT_TRUE(InList(run, "registered.module_list", name)) << name << " in " << Key(run, "registered.module_list");
    }
    EXPECT_EQ(Key(run, "loop.passes"), "30") << run.output;
    // The entity core reached the program: its modules are registered and its asset handler added.
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "Entity")) << run.output;
    for (const char* module : {"HybridClassManagerInGameProxy", "HybridClassManagerContinuousProxy", "SpatialIndex"}) {
        EXPECT_TRUE(InList(run, "registered.module_list", module)) << module << "\n" << run.output;
    }
    EXPECT_EQ(Key(run, "run.ended_by"), "the frame budget of 30 passes") << run.output;
    EXPECT_FALSE(HasKey(run, "run.fast_forward")) << "real time\n" << run.output;
    EXPECT_TRUE(HasKey(run, "run.digest")) << run.output;
    // The render framework started both registries: the built-in textures and materials, and the main
    // loop's anti-aliasing target.
    for (const char* name : {"InternalNoTexture", "InternalNullTexture", "InternalInvalidTexture", "InternalBadTexture",
                             "InternalNoneTexture", "ChangePSMTexture", "EnvmapTexture", "NrmmapTexture", "msaa"}) {
        EXPECT_TRUE(InList(run, "textures.names", name)) << name << " in " << Key(run, "textures.names");
    }
    EXPECT_GE(Number(run, "textures.registered"), 9u);
    EXPECT_GE(Number(run, "textures.materials"), 2u);  // the invalid and copy-blit materials at least
    // Frames went through the simulated GPU: each shown frame took a draw-done for its frame command list
    // and one for its display copy, and the record the render poll submits every frame (the resolve of
    // the anti-aliased screen region) was drawn from its display list (in all but at most one frame).
    ASSERT_TRUE(HasKey(run, "gpu.frames_shown")) << run.output;
    const unsigned long long shown = Number(run, "gpu.frames_shown");
    const unsigned long long drawDones = Number(run, "gpu.draw_dones");
    const unsigned long long displayLists = Number(run, "gpu.display_lists");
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
    for (const char* name : {"QuorvaneGames", "StreamManager", "cQuorvanePlayerManager"}) {
        EXPECT_TRUE(InList(run, "registered.module_list", name)) << name << " in " << Key(run, "registered.module_list");
    }
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eLOADING_BOOTUP 0 ") << run.output;
    // Its start-up registered the mascot's, its themes' and the picture-search datasets' handlers.
    for (const char* name : {"KrpZeph3", "KrpTheme", "gmds"}) {
        EXPECT_TRUE(InList(run, "registered.asset_handler_list", name)) << name << " in " << run.output;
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
    EXPECT_TRUE(KeysUnder(run, "refused.").empty()) << run.output;
    std::vector<std::string> kinds(std::begin(Testing::TestDisc::kIntroPlainKinds), std::end(Testing::TestDisc::kIntroPlainKinds));
    kinds.insert(kinds.end(), std::begin(Testing::TestDisc::kIntroKinds), std::end(Testing::TestDisc::kIntroKinds));
    for (const std::string& kind : kinds) {
        ASSERT_TRUE(HasKey(run, "entities." + kind + ".created")) << kind << "\n" << run.output;
        const unsigned long long created = Number(run, "entities." + kind + ".created");
        const unsigned long long destroyed = Number(run, "entities." + kind + ".destroyed");
        const unsigned long long stepped = Number(run, "entities." + kind + ".stepped");
        // The hub's stream, which stays, places the room's entities of some of these kinds, its models'
        // render entities and the first trophy's, a groper entity, the world plugins' entities, and its floor and boxes.
        const auto room = std::ranges::count_if(Testing::TestDisc::HubEntities(),
                                                [&kind](const Testing::HubEntityFile& file) { return file.typeName == kind; });
        const unsigned models = kind == "HybridRender"            ? Testing::TestDisc::kHubModelCount + 1  // and the trophy
                                : kind == "HybridTimeTableGroper" ? 1u
                                                                  : 0u;
        // the statue, the shadows' casters, the back wall, the fading flip panel
        const std::map<std::string, unsigned> worldPlugins = {{"HybridModel", 5},
                                                              // the statue's, the room's, the meshes', the shadows', the back wall's
                                                              // and the mascot's lamps
                                                              {"HybridLight", 7},
                                                              {"HybridLightModulator", 2}, {"HybridBloom", 1},
                                                              {"HybridModelFading", 1},
                                                              {"HybridBrisaEffect", 4},  // two sparkles, the ribbon, the meshes
                                                              // the glowing square and its mark, the room's floor,
                                                              // the shadow's wall, the square shadow's floor
                                                              {"HybridRender", 5},
                                                              {"HybridBloomRay", 1},  // its light rays
                                                              {"HybridFogMap", 1}};
        const auto world = worldPlugins.find(kind);
        const unsigned physics = kind == "HybridQuorvanePhysicsObject" ? Testing::TestDisc::kHubBoxes
                                 : kind == "HybridWorld"                  ? 1
                                 : kind == "HybridQuorvaneAnimatedLoopingEntity" ? 2  // the hub's animated prop, its stretcher
                                 : kind == "HybridQuorvaneCharacter"             ? 2  // its character, the mascot
                                 : kind == "HybridLocator"                       ? 1  // the mascot's dress-up place
                                                                                 : 0;
        const unsigned timed = kind == "HybridBrisaEffect" ? 1 : 0;  // the effect the hub's effect timer drives
        const unsigned slid = kind == "HybridQuorvaneSimpleAnim" ? 1 : 0;  // the hub's prop on a curve
        const unsigned scrolled = kind == "HybridQuorvaneRenderGroper" ? 1 : 0;  // the hub's scroll panel
        // The intro's focus squares come and go with its stream.
        const unsigned focus = kind == "HybridRender" ? static_cast<unsigned>(Testing::TestDisc::kIntroFocusSquareCount) : 0u;
        EXPECT_EQ(created, 1u + static_cast<unsigned>(room) + models + (world != worldPlugins.end() ? world->second : 0u) +
                               physics + timed + slid + scrolled + focus)
            << kind;
        EXPECT_EQ(destroyed, 1u + focus) << kind;
        EXPECT_GT(stepped, 0u) << kind;
        const std::string name = "\"Intro_" + kind.substr(6) + "\"\n";
        EXPECT_NE(run.output.find("HybridManager: created " + kind + " " + name), std::string::npos) << kind;
        EXPECT_NE(run.output.find("HybridManager: destroyed " + kind + " " + name), std::string::npos) << kind;
    }
    // The hub's animated prop and its stretcher get their views once their skins and characters are in,
    // and restart their states each time they end; the pose goes to the skins every step. The hub's character gets its view only
    // once its parts are in too, and starts nothing. The mascot gets its view and plays its entry, then
    // restarts its looping idle each time it ends: each of the two has at most one animation running.
    // The hub's seated clone gets its view and starts nothing; the hub's banner gets its view and starts
    // its still state. The intro's face rig gets its view and starts nothing.
    const std::string animation = Keys(run, {"animation.views_made", "animation.started", "animation.completed",
                                             "animation.steps", "animation.culled", "animation.bones_pushed"});
    ASSERT_TRUE(HasKey(run, "animation.views_made")) << run.output;
    const unsigned long long views = Number(run, "animation.views_made"), started = Number(run, "animation.started"),
                             completed = Number(run, "animation.completed"), advanced = Number(run, "animation.steps"),
                             bones = Number(run, "animation.bones_pushed");
    EXPECT_EQ(views, 7u) << "the prop, the stretcher, the character, the mascot, the seated clone, the banner and the face rig: "
                         << animation;
    EXPECT_GE(completed, 2u) << animation;
    EXPECT_GE(started, completed) << "each end restarts the state: " << animation;
    EXPECT_LE(started, completed + 4) << "each end restarts the state: " << animation;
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        const Testing::TempDir disc;
        const Testing::TempDir nand;
        ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
        EXPECT_NE(run.output.find("cPluginColMeshAssetClient::SetupPhysics - a collision mesh of 64 units is in the world"),
                  std::string::npos);
        // The seated clone's physics plugin has no body: counted, neither active nor frozen.
        EXPECT_EQ(Keys(run, {"physics.plugins", "physics.plugins_active", "physics.plugins_frozen", "physics.collision_meshes"}),
                  "4 3 0 1 ")
            << run.output;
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
            std::map<std::string, std::string> plugin = ItemWhere(run, "physics_plugins.", "entity", box);
            ASSERT_FALSE(plugin.empty()) << box << "\n" << run.output;
            EXPECT_EQ(plugin["state"], "active") << box << ": at rest, a body stays awake for its cool-down";
            EXPECT_NEAR(std::stod(plugin["y"]), 0.0, 0.01) << box;
            EXPECT_NEAR(std::stod(plugin["x"]), -2.0 + 2.0 * i, 0.01) << box;
            EXPECT_NEAR(std::stod(plugin["z"]), -3.0, 0.01) << box;
            EXPECT_LT(std::stod(plugin["speed"]), 0.01) << box;
        }
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1], {"physics.", "physics_plugins."}));
}

// Left lying on the hub's floor, each box counts its still steps and is frozen once they reach 65,535:
// 160,000 passes (some 66,700 physics steps, the boxes down within the first 500) end with the three
// bodies frozen on the floor, within a few centimetres of where they were dropped.
TEST(Program, TheHubsBoxesFreezeOnceTheyHaveLainStillForTheirCoolDown) {
    Testing::TempDir disc;
    WriteTestDisc(disc);
    const ProgramTests::OneCpu one;  // the suite's longest run: a third less processor time
    const Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=160000",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
    ASSERT_TRUE(HasKey(run, "physics.steps")) << run.output;
    EXPECT_GT(Number(run, "physics.steps"), 500u + 65535u) << run.output;
    EXPECT_EQ(Keys(run, {"physics.bodies", "physics.active", "physics.frozen", "physics.static"}), "4 0 3 1 ") << run.output;
    EXPECT_EQ(Keys(run, {"physics.plugins", "physics.plugins_active", "physics.plugins_frozen", "physics.collision_meshes"}),
              "4 0 3 1 ")
        << run.output;
    for (int i = 0; i < Testing::TestDisc::kHubBoxes; ++i) {
        const std::string box = "Hub_Box" + std::to_string(i);
        std::map<std::string, std::string> plugin = ItemWhere(run, "physics_plugins.", "entity", box);
        ASSERT_FALSE(plugin.empty()) << box << "\n" << run.output;
        EXPECT_EQ(plugin["state"], "frozen") << box;
        EXPECT_NEAR(std::stod(plugin["y"]), 0.0, 0.01) << box;
        EXPECT_NEAR(std::stod(plugin["x"]), -2.0 + 2.0 * i, 0.03) << box;
        EXPECT_NEAR(std::stod(plugin["z"]), -3.0, 0.03) << box;
        EXPECT_LT(std::stod(plugin["speed"]), 0.01) << box;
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        // Each run on an empty flash folder: the first run's save would change the second's way.
        const Testing::TempDir disc;
        const Testing::TempDir nand;
        ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
        const std::string types = Key(run, "registered.plugin_type_list");
        EXPECT_EQ(Key(run, "plugins.kinds"), std::to_string(std::count(types.begin(), types.end(), ',') + 1)) << run.output;
        // The live plugins by kind, from the live entities of each type (created less destroyed) and the
        // plugins each type names.
        std::map<std::string, std::string> expected;
        std::map<std::string, unsigned long long> counts;
        for (const auto& [type, plugins] : KeysUnder(run, "registered.plugins_of.")) {
            const unsigned long long live = Number(run, "entities." + type + ".created") - Number(run, "entities." + type + ".destroyed");
            std::istringstream names(plugins);
            for (std::string name; names >> name;) {
                counts[name] += live;
            }
        }
        for (const auto& [name, count] : counts) {
            if (count != 0) expected[name] = std::to_string(count);
        }
        EXPECT_EQ(KeysUnder(run, "plugins.live."), expected);
        EXPECT_GE(counts["PluginRender"], 3u);
        EXPECT_GE(counts["PluginGroper"], 1u);

        const std::map<std::string, std::string> nodes = KeysUnder(run, "plugin_nodes.");
        for (int i = 0; i < Testing::TestDisc::kHubModelCount; ++i) {
            const std::string entity = Testing::TestDisc::kHubModelEntities[i];
            char mesh[16];
            std::snprintf(mesh, sizeof mesh, "%08x", ElfHashOf(Testing::TestDisc::kHubModels[i]));
            const std::string prefix = "PluginRender: Init \"" + entity + "\": mesh " + mesh + " as a prop, node ";
            const std::string node = TracedNode(run.output, prefix, "HybridRender");
            ASSERT_FALSE(node.empty()) << entity << "\n" << run.output;
            EXPECT_EQ(nodes.count(node) != 0 ? nodes.at(node) : "none", "hidden position") << node << "\n" << run.output;
        }
        const std::string groper = std::string("PluginGroper: Init \"") + Testing::TestDisc::kHubGroperEntity + "\": \"" +
                                   Testing::TestDisc::kHubGroperVariable + "\" = 0 on ";
        const std::string node = TracedNode(run.output, groper, "HybridTimeTableGroper");
        ASSERT_FALSE(node.empty()) << run.output;
        EXPECT_EQ(nodes.count(node) != 0 ? nodes.at(node) : "none", Testing::TestDisc::kHubGroperVariable) << node << "\n" << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    // The entities lie at the same console addresses.
    EXPECT_TRUE(RunsAlike(runs[0], runs[1], {"plugin_nodes."}));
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
    ASSERT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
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

    // The whole pod wall as the README's script shows it, with the fades on. The vignette lies over the
    // corners only: at a corner (1.41 half screens from the middle, 1.39 at pixel (5, 5)) and past 1.25
    // it lightens the room's black; at 1.21 (column 100 of the top row, 0.69 across and 1 down) the black
    // stays. The projected shadow (worked out in ProgramFramesGolden's test of it) darkens the white wall
    // by half under its caster, 127.5, beside the caster's lit grey of 74.5 and the wall's white. The
    // stretcher, a 2 x 2 quad at (-8, 21, -10), 30 units before the shot, spans columns 320 + 22.87 x (-9
    // to -7) = 114 to 160 and rows 224 + 21.35 x (15 - y) from its foot at y 20 (row 117); its blend shape,
    // weighed 127/127 by its motion, lifts its top from y 22 (row 75) to 23 (row 53), so its unlit colour
    // E0 A0 20, doubled to (255, 255, 64), reaches row 58 and black shows at row 48.
    ASSERT_GT(Number(run, "effects.post_draws"), 0u) << run.output;
    const struct {
        u32 x, y;
        double grey;  // < 0: the vignette's
        const char* what;
    } greys[] = {
        {5, 5, -1, "the top left corner"},         {634, 5, -1, "the top right corner"},
        {634, 442, -1, "the bottom right corner"}, {100, 0, 0.0, "the top row inside the ring"},
        {300, 20, 0.0, "the top middle"},          {512, 361, 127.5, "the shadow right of the square and below it"},
        {500, 362, 127.5, "the shadow below the square"}, {497, 346, 74.5, "the caster's lit square"},
        {530, 355, 255.0, "the wall right of the shadow"},     {137, 48, 0.0, "above the stretcher's lifted top"},
        // The square shadow under its caster on the floor below the statue (worked out in ProgramFramesGolden's
        // test of it): the floor's white halved, and whole beside it.
        {320, 379, 127.5, "the square shadow's middle"},       {344, 379, 255.0, "the floor right of the square shadow"},
    };
    for (const auto& pin : greys) {
        const u8* p = picture.At(pin.x, pin.y);
        if (pin.grey < 0) {
            EXPECT_TRUE(VignetteGrey(p)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], pin.grey, 3.0) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
        }
    }
    ASSERT_GT(Number(run, "render_paths.blend_shape_draws"), 0u) << run.output;
    for (const auto& [x, y, what] : {std::tuple<u32, u32, const char*>{137, 58, "the stretcher's top, lifted by its blend shape"},
                                     {137, 95, "the stretcher's middle"},
                                     {118, 60, "near its lifted top left"}}) {
        const u8* p = picture.At(x, y);
        const double yellow[3] = {255.0, 255.0, 64.0};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], yellow[c], 3.0) << what << " at (" << x << ", " << y << "): " << Rgb(p);
        }
    }
    // The room's back wall, 39.375 units before the shot in the hub's fog (worked out in ProgramFramesGolden's
    // test of it): its lit (254, 192, 128) under the fog's (128, 192, 255) at the fog texel's alpha 120.
    for (const auto& [x, y] : {std::pair<u32, u32>{76, 167}, {56, 148}}) {
        const u8* p = picture.At(x, y);
        const double fogged[3] = {194.7, 192.0, 187.8};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], fogged[c], 5.0) << "the fogged back wall at (" << x << ", " << y << "): " << Rgb(p);
        }
    }
    // The animated-material panels high on the right (worked out in ProgramFramesGolden's test of them):
    // the scroll panel's red and blue stripes stand upright (one colour up each column, red or blue well
    // up, no green), and the flip panel, fading at half level, shows its green or its yellow frame at half,
    // 127.5.
    ASSERT_GT(Number(run, "render_paths.scrolled_passes"), 0u) << run.output;
    for (const u32 x : {408u, 432u, 456u}) {
        EXPECT_EQ(Rgb(picture.At(x, 22)), Rgb(picture.At(x, 52))) << "the scroll panel's column " << x;
        EXPECT_GT(std::max(picture.At(x, 37)[0], picture.At(x, 37)[2]), 200) << "the scroll panel at column " << x;
        EXPECT_LT(picture.At(x, 37)[1], 16) << "the scroll panel at column " << x << ": " << Rgb(picture.At(x, 37));
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{432, 90}, {408, 74}, {456, 106}}) {
        const u8* p = picture.At(x, y);
        EXPECT_NEAR(p[1], 127.5, 3.0) << "the faded flip panel at (" << x << ", " << y << "): " << Rgb(p);
        EXPECT_TRUE(p[0] < 4 || std::abs(p[0] - 127.5) <= 3.0) << "green or yellow at (" << x << ", " << y << "): " << Rgb(p);
        EXPECT_LT(p[2], 4) << "the faded flip panel at (" << x << ", " << y << "): " << Rgb(p);
    }
    // The mascot before the wall, lit by its own lamp (worked out in ProgramFramesGolden's test of it): the
    // body's white at 178.2 and the body part's green over it.
    for (const auto& [x, y, rgb] : {std::tuple<u32, u32, std::array<double, 3>>{410, 270, {178.2, 178.2, 178.2}},
                                    {405, 257, {34.2, 115.3, 34.2}}}) {
        const u8* p = picture.At(x, y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], rgb[c], 7.0) << "the mascot at (" << x << ", " << y << "): " << Rgb(p);
        }
    }
    Testing::ExpectGolden("program_hub_pod_wall", picture.width, picture.height, picture.Crop(0, 0, picture.width, picture.height));
}

// The lift's intro stream places a light, a bloom, a bloom ray and a fog map: each takes its record from
// its manager when the stream loads and gives it back when the hub's stream takes the slot, so at the
// end the plugins hold what the managers have in use.
TEST(Program, WorldPluginsTakeAndGiveBackTheirRecordsWithTheIntroStream) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    const std::vector<std::string> kinds = {"lights", "modulators", "blooms", "bloom_rays", "fog_maps"};
    for (const std::string& kind : kinds) {
        ASSERT_TRUE(HasKey(run, "world_plugins.held." + kind)) << kind << "\n" << run.output;
        EXPECT_EQ(Key(run, "world_plugins.held." + kind), Key(run, "world_plugins.in_use." + kind)) << kind << "\n" << run.output;
    }
    for (std::size_t k : {0u, 2u, 3u, 4u}) {
        EXPECT_GE(Number(run, "world_plugins.made." + kinds[k]), Number(run, "world_plugins.held." + kinds[k]) + 1)
            << kinds[k] << " of the intro stream\n" << run.output;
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
    const std::string line = run.output;
    // The hub room's own entities may hold lights and fades too: the lamp is told apart by its absence below.
    ASSERT_TRUE(HasKey(run, "world_plugins.held.lights")) << line;
    const unsigned long long heldLights = Number(run, "world_plugins.held.lights");
    EXPECT_GE(heldLights, 1u) << line;
    EXPECT_EQ(Key(run, "world_plugins.held.modulators"), "1") << "the short map made none: " << line;
    EXPECT_EQ(Key(run, "world_plugins.held.blooms"), "1") << line;
    const unsigned long long effects = Number(run, "world_plugins.effects"), on = Number(run, "world_plugins.effects_on"),
                             fades = Number(run, "world_plugins.fades"), fadedOut = Number(run, "world_plugins.fades.faded_out"),
                             enter = Number(run, "world_plugins.mails.enter"), inside = Number(run, "world_plugins.mails.inside");
    const std::string exit = Key(run, "world_plugins.mails.exit");
    EXPECT_EQ(effects, 5u) << "both effects live, the ribbon's, the meshes', and the one the effect timer drives: " << line;
    EXPECT_GE(on, 4u) << "all four on, the second switched on by the camera trigger: " << line;
    EXPECT_LE(on, 5u) << line;
    EXPECT_GE(fades, 1u) << line;
    EXPECT_EQ(fadedOut, 1u) << "the fade that starts faded out: " << line;
    EXPECT_EQ(enter, 2u) << "the camera entered once, seen by this trigger and the audio trigger: " << line;
    EXPECT_GT(inside, 100u) << "and stayed every step since: " << line;
    EXPECT_EQ(exit, "0") << line;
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
    EXPECT_EQ(Key(unlit, "world_plugins.held.lights"), std::to_string(heldLights - 1)) << unlit.output;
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
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eBOOTUP 0 ") << run.output;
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
    for (const char* name : {"QuorvaneGames", "StreamManager", "cQuorvanePlayerManager", "AutoTestModule"}) {
        EXPECT_TRUE(InList(run, "registered.module_list", name)) << name << " in " << Key(run, "registered.module_list");
    }
    EXPECT_EQ(Key(run, "hints"), "26") << run.output;
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eBOOTUP 0 ") << run.output;
    EXPECT_EQ(Streams(run), "eDPR slot 0 \"Bootup\" loaded") << run.output;
    EXPECT_EQ(Key(run, "run.ended_by"), "the frame budget of 120 passes") << run.output;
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
    EXPECT_EQ(Key(run, "shell.states"), "eLOADING_BOOTUP") << run.output;
    EXPECT_EQ(Streams(run), "none") << run.output;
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
    EXPECT_EQ(Key(run, "options"), "-nobootupflow") << run.output;
    EXPECT_EQ(Key(run, "shell.states").rfind("eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eLOADING_GLOBAL", 0), 0u)
        << run.output;
    EXPECT_NE(Streams(run).find("eWII slot 0 \"Wii\" loaded"), std::string::npos) << run.output;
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
    for (const char* name : {"HybridBrisaEffect", "HybridRender"}) {
        EXPECT_TRUE(InList(run, "registered.entity_type_list", name)) << name << " in " << run.output;
    }
    constexpr u32 kRecords = 1 + 1 + 7 * 104 + 2 + 1 + 1;
    constexpr u32 kBytes = 158 + 256 + 6'864 + 416 + 6'552 + 5'616 + 7'488 + 85'384 + 6'552 + 2 + 1 + 44'436 + 16;
    EXPECT_EQ(Keys(run, {"profile_data.records", "profile_data.bytes"}), std::to_string(kRecords) + " " + std::to_string(kBytes) + " ")
        << run.output;
    EXPECT_EQ(Keys(run, {"high_score_record.tables", "high_score_record.bytes"}), "21 44436 ") << run.output;
}

// The hint table is built at start-up: all 26 hints, so the saved played counts find their hints.
TEST(Program, BuildsTheHintTable) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Key(run, "hints"), "26") << run.output;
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
    EXPECT_TRUE(InList(run, "registered.module_list", "TheAnimManager")) << run.output;
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "ANIM")) << run.output;
    EXPECT_TRUE(InList(run, "registered.plugin_type_list", "PluginQuorvaneRailCamera")) << run.output;
}

// Animated materials reach the program: the animated-material module and its "GPR" and "GBS" handlers;
// and the storage module's "ICO" handler of the save banner's pictures.
TEST(Program, RegistersTheAnimatedMaterialModuleAndItsHandlers) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(InList(run, "registered.module_list", "GroperModule")) << run.output;
    const std::string handlers = Key(run, "registered.asset_handler_list");
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "GPR")) << handlers;
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "GBS")) << handlers;
    // The storage module's save banner pictures.
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "ICO")) << handlers;
}

// Models reach the program: the model asset and instance modules, and the model, texture and shader handlers.
TEST(Program, RegistersTheModelModulesAndTheirHandlers) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string modules = Key(run, "registered.module_list");
    EXPECT_TRUE(InList(run, "registered.module_list", "ModelAssetManager")) << modules;
    EXPECT_TRUE(InList(run, "registered.module_list", "ModelInstanceManager")) << modules;
    const std::string handlers = Key(run, "registered.asset_handler_list");
    for (const char* type : {"Zeph3", "TGA", "PSH", "VSH"}) {
        EXPECT_TRUE(InList(run, "registered.asset_handler_list", type)) << type << " in " << handlers;
    }
}

// The cloth banks reach the program: the verlet data module, its "VLT" handler and the verlet plugin type.
TEST(Program, RegistersTheVerletDataManagerAndItsHandler) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(InList(run, "registered.module_list", "VerletDataManager")) << run.output;
    EXPECT_TRUE(InList(run, "registered.asset_handler_list", "VLT")) << run.output;
    EXPECT_TRUE(InList(run, "registered.plugin_type_list", "PluginVerlet")) << run.output;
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
    const auto listed = [&](const char* key) {
        const std::string list = Key(full, key);
        return list.empty() ? 0 : std::count(list.begin(), list.end(), ',') + 1;
    };
    const std::string expected = Key(full, "registered.game_services") + " " + std::to_string(listed("registered.module_list")) + " " +
                                 std::to_string(listed("registered.asset_handler_list")) + " " +
                                 std::to_string(listed("registered.entity_type_list")) + " " +
                                 std::to_string(listed("registered.plugin_type_list")) + " ";
    EXPECT_EQ(Keys(normal, {"registered.game_services", "registered.modules", "registered.asset_handlers", "registered.entity_types",
                            "registered.plugin_types"}),
              expected)
        << normal.output;
    EXPECT_GT(listed("registered.module_list"), 10);
    for (const char* list : {"registered.game_service_list", "registered.module_list", "registered.asset_handler_list",
                             "registered.entity_type_list", "registered.plugin_type_list"}) {
        EXPECT_FALSE(HasKey(normal, list)) << list << " in a normal report";
        EXPECT_TRUE(HasKey(full, list)) << list << " missing from a full report";
        EXPECT_TRUE(HasKey(traced, list)) << list << " missing from a traced report";
    }
    EXPECT_TRUE(KeysUnder(normal, "registered.plugins_of.").empty()) << "what each type's table names, in a normal report";
    EXPECT_FALSE(KeysUnder(full, "registered.plugins_of.").empty()) << "missing from a full report";
    EXPECT_FALSE(KeysUnder(traced, "registered.plugins_of.").empty()) << "missing from a traced report";
    EXPECT_FALSE(HasKey(full, "registered.modules"));
    for (const ProgramRun* each : {&normal, &full}) {
        EXPECT_TRUE(KeysUnder(*each, "refused.").empty()) << each->output;
    }
}

TEST(Program, ReportsEveryBuiltModuleInCallOrder) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(HasKey(run, "registered.module_list")) << run.output;
    std::vector<std::string> reported;
    const std::string line = Key(run, "registered.module_list");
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
    ASSERT_TRUE(HasKey(run, "render.frames_run")) << run.output;
    const unsigned long long framesRun = Number(run, "render.frames_run"), sinceGame = Number(run, "render.frames_since_game"),
                             views = Number(run, "render.views_built"), slots = Number(run, "render.camera_slots"),
                             groups = Number(run, "render.layer_groups"), shadowFrames = Number(run, "render.shadow_frames");
    const int layers = std::stoi(Key(run, "render.engine_layers"));
    const std::string lights = Key(run, "render.lights"), fogMaps = Key(run, "render.fog_maps"),
                      visibleCells = Key(run, "render.visible_cells");
    ASSERT_EQ(Key(run, "loop.passes"), "120") << run.output;
    const unsigned long long submitted = Number(run, "loop.frames_submitted");
    EXPECT_GT(framesRun, 30u);
    EXPECT_EQ(framesRun, sinceGame);
    EXPECT_LE(submitted - sinceGame, 4u) << "only the loop's opening frames come before game start";
    EXPECT_EQ(views, 2 * framesRun) << "two views a frame: the main viewport and the presentation viewport";
    EXPECT_EQ(slots, 4u);
    EXPECT_GE(groups, 24u);
    EXPECT_GE(layers, 1) << "the render poll's own material";
    EXPECT_EQ(lights, "0") << "no level placed any";
    EXPECT_EQ(fogMaps, "0");
    EXPECT_EQ(shadowFrames, framesRun) << "the shadow module begins every frame";
    EXPECT_EQ(visibleCells, "0") << "no level is current";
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
        unsigned long long definitions = 0, instances = 0, emitters = 0, live = 0, batches = 0, particles = 0, framesDrawn = 0,
                           firstDrawn = 0, lastDrawn = 0, updates = 0, renders = 0, postPro = 0, postProDrawn = 0;
    };
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                          "QUORVANE_FRAMES=150", "QUORVANE_TRACE=1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("BrisaEffectFile::Decode - WARNING damaged effect block"), std::string::npos) << run.output;
        // The boot-up stream's damaged level is refused with its one line, and the run goes on.
        EXPECT_EQ(TracedLines(run.output, "Visibility::Level::Load - WARNING").size(), 1u) << run.output;
        ASSERT_EQ(Key(run, "effects.runtime"), "on") << run.output;
        Effects e;
        e.definitions = Number(run, "effects.definitions");
        e.instances = Number(run, "effects.instances");
        e.emitters = Number(run, "effects.emitters");
        e.live = Number(run, "effects.live_particles");
        e.batches = Number(run, "effects.batches");
        e.particles = Number(run, "effects.particles_drawn");
        e.framesDrawn = Number(run, "effects.frames");
        e.firstDrawn = Number(run, "effects.first_frame");
        e.lastDrawn = Number(run, "effects.last_frame");
        e.updates = Number(run, "effects.update_passes");
        e.renders = Number(run, "effects.render_passes");
        e.postPro = Number(run, "effects.post_renders");
        e.postProDrawn = Number(run, "effects.post_draws");
        ASSERT_TRUE(HasKey(run, "render.views_built")) << run.output;
        const unsigned long long framesRun = Number(run, "render.frames_run"), views = Number(run, "render.views_built");
        EXPECT_EQ(e.definitions, 2u) << "the boot-up stream's good effect files: the sparkle and the camera shake";
        EXPECT_GT(views, 30u);
        EXPECT_EQ(e.updates, 2 * views) << "one update pass per view and timeline";
        EXPECT_EQ(e.renders, 2 * views) << "one render pass per view and timeline";
        EXPECT_EQ(e.instances, 1u) << "the notice's effect object";
        EXPECT_EQ(e.emitters, 1u);
        // 30 a second living 1.5 s, the notice up for longer than that.
        EXPECT_NEAR(static_cast<double>(e.live), 45.0, 1.0);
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
        ASSERT_TRUE(HasKey(run, "effects_drawing.shape.sprite")) << run.output;
        const unsigned long long sprites = Number(run, "effects_drawing.shape.sprite"),
                                 lists = Number(run, "effects_drawing.display_lists"),
                                 lightUpdates = Number(run, "effects_drawing.light_updates");
        const std::string drawing = run.output;
        EXPECT_EQ(sprites, e.batches) << "the notice's sparkle is a sprite emitter";
        EXPECT_EQ(lists, sprites) << "one display list a batch";
        EXPECT_GE(lightUpdates, e.framesDrawn) << "the point light is updated in every frame the effect is drawn";
        // Its quad reaches the geometry renderer in every frame the effect is drawn, one display list each.
        const unsigned long long quads = Number(run, "effects_drawing.geometry_descriptors"),
                                 quadLists = Number(run, "effects_drawing.geometry_display_lists");
        EXPECT_GE(quads, e.framesDrawn);
        EXPECT_EQ(quadLists, quads);
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1],
                          {"effects.live_particles", "effects.particles_drawn", "effects.batches", "effects.first_frame"}));
}

// The entity types of the program's type list are registered in the running program (walked from the
// explicit list at start-up, whatever the linker keeps).
TEST(Program, RegistersTheListedEntityTypes) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_REPORT=full", "QUORVANE_FRAMES=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* type : {"HybridGenericHeads", "HybridGenericClothing"}) {
        EXPECT_TRUE(InList(run, "registered.entity_type_list", type)) << type << " missing: " << run.output;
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
    const std::vector<std::string> registered = split(Key(run, "registered.plugin_type_list"));
    ASSERT_FALSE(registered.empty()) << run.output;
    std::vector<std::string> typeNames;
    for (const auto& [type, names] : KeysUnder(run, "registered.plugins_of.")) {
        typeNames.push_back(type);
        const std::string plugins = names + " ";
        for (std::size_t start = 0, space = 0; (space = plugins.find(' ', start)) != std::string::npos; start = space + 1) {
            const std::string plugin = plugins.substr(start, space - start);
            const bool isRegistered = std::find(registered.begin(), registered.end(), plugin) != registered.end();
            const bool typeRefused = Key(run, "refused." + type) == plugin;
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
    EXPECT_TRUE(InList(run, "registered.entity_type_list", "HybridScriptGlobal")) << run.output;
    const std::string stepped = Key(run, "script_manager.last_step_ms");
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
        EXPECT_NE(Key(run, "remote.0.pressed").find(c.pressed), std::string::npos) << c.script << run.output;
        EXPECT_NE(Key(run, "remote.0.released").find(c.released), std::string::npos) << c.script << run.output;
        EXPECT_EQ(Keys(run, {"remote.1.pressed", "remote.1.released"}), "nothing nothing ") << c.script;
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
    ASSERT_EQ(Keys(run, {"high_score_mode.hub", "high_score_mode.state", "high_score_mode.round"}), "e_1PGAMES_MANAGER PlayingMiniGame 1 ")
        << run.output;
    const std::string mode = Key(run, "high_score_mode.games");
    EXPECT_EQ(Key(run, "high_score_mode.target"), "100") << run.output;
    std::map<std::string, int> perGame;
    std::set<std::string> games;
    std::istringstream list(mode);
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
        return Keys(run, {"high_score_mode.hub", "high_score_mode.state", "high_score_mode.round"}) + "| " + ScreenTexts(run);
    };
    // Each text object and its shadow.
    const auto both = [](const std::string& text) { return "\"" + text + "\", \"" + text + "\""; };
    const std::string introRound1 = runTo(440);
    EXPECT_EQ(introRound1.rfind("e_1PGAMES_MANAGER GameIntro 1 | " + both("Round 1 of 10") + ", ", 0), 0u)
        << introRound1;
    const std::string bankHeadings[3] = {both("Score"), both("Multiplier"), both("Banked")};
    const auto bank = [&](const char* unbanked, const char* banked) {
        return "e_1PGAMES_MANAGER BankScreen 2 | " + both("Bank 1/10") + ", " + both(unbanked) + ", " +
               bankHeadings[0] + ", " + both("none") + ", " + bankHeadings[1] + ", " + bankHeadings[2] + ", " + both(banked);
    };
    const std::string scores = runTo(2800);
    EXPECT_EQ(scores.rfind("e_1PGAMES_MANAGER ShowingMiniGameResults 2 | \"Score\", \"70\", ",
                           0),
              0u)
        << scores;
    EXPECT_NE(scores.find(both("Missed")), std::string::npos) << scores;
    EXPECT_EQ(runTo(3000), bank("70", "0"));
    const std::string introRound2 = runTo(3200);
    EXPECT_EQ(introRound2.rfind("e_1PGAMES_MANAGER GameIntro 2 | " + both("Round 2 of 10") + ", ", 0), 0u)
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
    EXPECT_EQ(Key(run, "run.ended_by"), "the frame budget of 5 passes") << run.output;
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
    // Said at start-up, before anything reads the flash, and kept by the report.
    EXPECT_NE(run.output.find("quorvane: flash folder \"" + nand.Path().string() + "\", home directory /title/00010000/51564E45/data\n"),
              std::string::npos)
        << run.output;
    EXPECT_LT(run.output.find("quorvane: flash: removed the leftover of an interrupted write: "
                              "title/00010000/51564E45/data/TYV20.nand-staged\n"),
              run.output.find("main loop running"))
        << run.output;
    EXPECT_EQ(Keys(run, {"saves.flash_folder", "saves.home", "saves.leftovers_removed"}),
              nand.Path().string() + " /title/00010000/51564E45/data title/00010000/51564E45/data/TYV20.nand-staged ");
    EXPECT_FALSE(std::filesystem::exists(home / "TYV20.nand-staged"));
    std::ifstream kept(home / "TYV20");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old save");
    // A second start has nothing to remove.
    const ProgramRun again = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                         "QUORVANE_FRAMES=2"});
    EXPECT_EQ(again.output.find("quorvane: flash: "), std::string::npos) << again.output;
    EXPECT_FALSE(HasKey(again, "saves.leftovers_removed")) << again.output;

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

// The digest of the run's first save of TYV20.
std::string SavedDigest(const ProgramRun& run) { return ItemWhere(run, "saves.saved.", "entry", "TYV20")["digest"]; }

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
    EXPECT_EQ(Key(first, "saves.flash_folder"), nand.Path().string());
    EXPECT_EQ(Key(first, "saves.home"), "/title/00010000/51564E45/data");
    EXPECT_EQ(Key(first, "saves.boot.none"), "1") << first.output;
    EXPECT_FALSE(HasKey(first, "saves.boot.detail")) << first.output;
    const std::string digest = SavedDigest(first);
    ASSERT_EQ(digest.size(), 16u) << first.output;
    EXPECT_EQ(Keys(first, {"shell.state", "shell.movie_state"}), "eDPR 0 ");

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
    EXPECT_EQ(Key(second, "saves.boot.loaded"), "TYV20") << second.output;
    EXPECT_EQ(Keys(second, {"saves.boot.digest", "saves.boot.records_digest"}), digest + " " + digest + " ") << second.output;
    EXPECT_TRUE(KeysUnder(second, "saves.saved.").empty()) << "nothing new to save";
    EXPECT_EQ(Keys(second, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << second.output;
    EXPECT_EQ(Keys(second, {"players.signed_in", "players.guests"}), "1 1 ");
    EXPECT_EQ(FileBytes(home / "TYV20"), save);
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
    EXPECT_EQ(summary[4], "saves: the boot found no save; 1 save written (TYV20, " + Key(first, "saves.saved.1.bytes") + " bytes)");
    EXPECT_EQ(summary[5], "problems: none");
    EXPECT_EQ(summary[6], "run digest " + Key(first, "digest"));

    std::map<std::string, std::string> keys = ProgramTests::ReadReportKeys(file.string());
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
    EXPECT_EQ(keys["last_saved"], "TYV20");
    EXPECT_EQ(keys["last_saved_bytes"], Key(first, "saves.saved.1.bytes"));
    EXPECT_EQ(keys["problems"], "0");
    EXPECT_EQ(keys["digest"], Key(first, "run.digest")) << "the summary's digest is the detail's";
    // Every fact of the detail is printed where its line tells of it: the report and the file come from
    // one source. (A fact the line's words carry is keyed as 1; numbers of one digit are everywhere.)
    for (const auto& [key, value] : first.keys) {
        if (value.size() > 1 && key.find('.') != std::string::npos) {
            EXPECT_NE(first.output.find(value), std::string::npos) << key << "=" << value << " is not in the printed report";
        }
    }
    EXPECT_EQ(first.keys, keys) << "the run's keys are the file's";

    const ProgramRun second = RunToTheHubWithASave(disc, nand, {"QUORVANE_REPORT_FILE=" + file.string()});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(ReportLine(second.output, "quorvane: summary: saves: "), "the boot loaded TYV20; 0 saves written") << second.output;
    keys = ProgramTests::ReadReportKeys(file.string());
    EXPECT_EQ(keys["boot_save"], "loaded TYV20");
    EXPECT_EQ(keys["saves_written"], "0");
    EXPECT_EQ(keys.count("last_saved"), 0u) << "nothing saved, nothing named";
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
    EXPECT_EQ(Key(second, "saves.boot.corrupt"), "TYV20") << second.output;
    EXPECT_FALSE(Key(second, "saves.boot.detail").empty()) << "why it is corrupt\n" << second.output;
    EXPECT_FALSE(HasKey(second, "saves.boot.loaded"));
    EXPECT_TRUE(KeysUnder(second, "saves.saved.").empty());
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
    EXPECT_EQ(Key(next, "saves.leftovers_removed"), "title/00010000/51564E45/data/TYV20.nand-staged") << next.output;
    EXPECT_EQ(Key(next, "saves.boot.none"), "1") << next.output;
    EXPECT_FALSE(HasKey(next, "saves.boot.detail")) << next.output;
    const std::string digest = SavedDigest(next);
    ASSERT_EQ(digest.size(), 16u) << next.output;
    EXPECT_EQ(FileNames(home), (std::set<std::string>{"TYV20", "banner.bin"}));

    const ProgramRun after = RunToTheHubWithASave(disc, nand);
    ASSERT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(Keys(after, {"saves.boot.digest", "saves.boot.records_digest"}), digest + " " + digest + " ") << after.output;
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
        {"QUORVANE_SETTLE_MS=0", "QUORVANE_SETTLE_MS=0: expected a number of milliseconds from 1 to 600000"},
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
    EXPECT_EQ(Key(run, "loop.passes"), "3") << run.output;
}

// scripts/run takes program options with or without a leading pass count.
TEST(Program, RunScriptTakesOptionsWithoutACount) {
    Testing::TempDir disc;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_PROGRAM=" QUORVANE_PROGRAM_PATH},
                                      {"/bin/bash", QUORVANE_SOURCE_DIR "/scripts/run", "-nofmv"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Key(run, "options"), "-nofmv") << run.output;
    EXPECT_EQ(Key(run, "loop.passes"), "300") << run.output;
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
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
    EXPECT_EQ(Keys(run, {"game_flow.state", "game_flow.stack_depth", "game_flow.platform_pauses", "game_flow.last_load"}),
              "GameRunning 0 0 Global ")
        << run.output;
    EXPECT_TRUE(HasKey(run, "game_flow.frame")) << run.output;
    const std::string steps = " " + Key(run, "game_flow.last_load_steps");
    EXPECT_EQ(steps.rfind(" 1 2 3 ", 0), 0u) << run.output;
    EXPECT_NE(steps.find(" 9 10 11 12 13 "), std::string::npos) << run.output;
    EXPECT_EQ(steps.substr(steps.size() - 3), " 19") << run.output;
    // The presentation manager's start queued the screen-pointer task, which stays.
    EXPECT_EQ(Keys(run, {"tasks.alive", "tasks.alive_list"}), "1 Presentation::Task_ScreenPointer ") << run.output;
    // The legacy 2D layer's one screen is current with no flow (its pause screen does not exist); its
    // layers hold the four overlays and, on layer 1, the HOME host then the controller notices; the
    // developer menu is not part of the program. The boot movies ran to their end through the screen,
    // which pumped the movie controller in its steps and frames.
    const std::string& legacy = run.output;
    EXPECT_EQ(Keys(run, {"legacy_2d.screen", "legacy_2d.flows", "legacy_2d.fade_alpha", "legacy_2d.prompts"}), "9.0_Game 0 0.00 0 ")
        << legacy;
    EXPECT_EQ(Key(run, "legacy_2d.layer_0"), "DebugObject CLIMenuObject MissionStatus InGamePrompts") << legacy;
    EXPECT_EQ(Key(run, "legacy_2d.layer_1"), "WiiHomeMenuController WiiSystemNotification") << legacy;
    EXPECT_EQ(Key(run, "legacy_2d.developer_menu"), "not compiled in") << legacy;
    ASSERT_TRUE(HasKey(run, "legacy_2d.movie_steps")) << legacy;
    EXPECT_GT(Number(run, "legacy_2d.movie_steps"), 100u) << legacy;
    EXPECT_GT(Number(run, "legacy_2d.movie_frames"), 100u) << legacy;
}

// Each path of the render road that the test disc's hub room exists to exercise has drawn at least once
// by the end of a run to the hub, read from the report's counters: a path left at 0 is one the disc
// never reaches, whatever its unit tests say.
void ExpectEveryRenderPathDrawn(const ProgramRun& run) {
    const struct {
        const char* path;
        const char* key;  // its count
        unsigned long long least = 1;
    } paths[] = {
        {"the screen fade", "screen_passes.fades"},
        {"sprite particles", "effects_drawing.shape.sprite"},
        {"ribbon particles", "effects_drawing.shape.ribbon_quad"},
        {"mesh particles", "effects_drawing.shape.mesh"},
        {"fog maps", "render.fog_maps"},
        {"blob shadows (the mascot's)", "render_paths.blob"},
        {"projected shadows", "render_paths.projected_texture"},
        {"square shadows (the hub's floor caster)", "render_paths.square"},
        {"post-processing (the hub's vignette)", "effects.post_draws"},
        // The camera's default record, focused, draws it in the frame or two before the first shot; the
        // intro's focused shot draws it for as long as the intro shows, more than a second.
        {"depth of field (the intro's shot)", "screen_passes.depth_of_field", 60},
        {"blend shapes (the hub's stretcher)", "render_paths.blend_shape_draws"},
        // The hub's animated-material panels' own passes, not the mesh particles' draws through the fade path.
        {"scrolled animated-material passes (the hub's scroll panel)", "render_paths.scrolled_passes"},
        {"flip-book animated-material passes (the hub's flip panel)", "render_paths.flip_book_passes"},
        {"animated-material passes of a fading model (the hub's flip panel)", "render_paths.faded_passes"},
        // The intro's level: its shots stand in the near cell and see the far one through the portal,
        // in every intro frame, more than a second of them.
        {"portal walks into a second cell (the intro's level)", "render_paths.through_portal", 60},
    };
    for (const auto& path : paths) {
        ASSERT_TRUE(HasKey(run, path.key)) << path.path << ": no count\n" << run.output;
        EXPECT_GE(Number(run, path.key), path.least) << path.path << " not drawn: " << path.key << "=" << Key(run, path.key);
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        // Each run on an empty flash folder: the first run's save would change the second's way.
        const Testing::TempDir nand;
        run = RunToTheHub(disc, nand);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Keys(run, {"disc.folder", "disc.test", "disc.game_code"}), disc.Path().string() + " 1 none ") << run.output;
        EXPECT_FALSE(HasKey(run, "disc.problem")) << run.output;
        EXPECT_EQ(Keys(run, {"archives.used", "archives.registered"}), "1 9 ") << run.output;
        EXPECT_TRUE(KeysUnder(run, "archives.refused.").empty() && !HasKey(run, "archives.problem")) << run.output;
        EXPECT_EQ(Key(run, "shell.states"),
                  "eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eBOOTUP, eLOADING_GLOBAL, eLIFT, eDPR")
            << run.output;
        // The hub opens once the wardrobe is read and the saved outfit is in, part by part (the body's
        // stream takes the very large class's one slot from the theme records).
        EXPECT_EQ(Streams(run),
                  "eWII slot 0 \"Wii\" loaded, eDPR slot 0 \"DPR\" loaded, eTHEME slot 0 \"Theme_Penthouse\" loaded, "
                  "eKRPSMALL slot 0 \"M_Default/Mouth\" loaded, eKRPSMALL slot 1 \"M_Default/Nose\" loaded, "
                  "eKRPLARGE slot 0 \"M_Default/Hat\" loaded, eKRPTINY slot 0 \"M_Default/Brow\" loaded, "
                  "eKRPSMALL slot 2 \"M_Default/Eyes\" loaded, eKRPMEDIUM slot 0 \"M_Default/LEar\" loaded, "
                  "eKRPMEDIUM slot 1 \"M_Default/REar\" loaded, eKRPVLARGE slot 0 \"M_Default/Body\" loaded, "
                  "eKRPMEDIUM slot 2 \"M_Default/LArm\" loaded, eKRPMEDIUM slot 3 \"M_Default/RArm\" loaded, "
                  "eKRPSMALL slot 3 \"M_Default/LFoot\" loaded, eKRPSMALL slot 4 \"M_Default/RFoot\" loaded")
            << run.output;
        EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "1 1 ") << run.output;
        // The guest's saved outfit of zeros is the male default theme, each part the disc's model.
        EXPECT_EQ(Outfit(run) + " | " + RoomTheme(run),
                  "male M_Default 1" + MaleOutfitIds() + " | 0 Theme_Penthouse 0 ")
            << run.output;
        EXPECT_NE(Key(run, "remote.0.pressed").find("Button1 x4"), std::string::npos) << run.output;
        // The GUI layer traces each screen it enters, and the report lists them in order: the strap
        // notice first, the sign-in's title menu on the way to the hub.
        EXPECT_NE(run.output.find("GUIScreen: entered cFeWiiStrap on WiiPrompt.fng\n"), std::string::npos) << run.output;
        const std::string screens = Key(run, "screens.entered");
        EXPECT_EQ(screens.rfind("cFeWiiStrap (WiiPrompt.fng), ", 0), 0u) << run.output;
        EXPECT_NE(screens.find("cFeJustPlay ("), std::string::npos) << run.output;
        // Diagnostics about a file that is not there (the boot movies may be absent).
        for (const std::string& line : TracedLines(run.output, "")) {
            const bool missing = line.find("could not be opened") != std::string::npos ||
                                 line.find("missing") != std::string::npos || line.find("not found") != std::string::npos;
            EXPECT_FALSE(missing && line.find("Movies/") == std::string::npos) << line;
        }
        ExpectEveryRenderPathDrawn(run);
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1]));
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
    const std::string screens = Key(run, "screens.entered");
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
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
    EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "1 1 ") << run.output;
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
    // The sliding prop's curves (six channels) come with the move, and the game show's two flights from
    // the pod wall and back (seven channels each: place, turn and lens).
    EXPECT_EQ(Keys(run, {"animations.loaded", "animations.channels", "animations.weighted_curves", "animations.refused"}), "4 27 1 1 ")
        << run.output;
    std::size_t diagnostics = 0;
    for (const std::string& line : TracedLines(run.output, "")) {
        if (line.find(Testing::TestDisc::kDamagedHubAnimation) != std::string::npos) {
            EXPECT_NE(line.find("refused"), std::string::npos) << line;
            ++diagnostics;
        }
    }
    EXPECT_EQ(diagnostics, 1u) << run.output;

    const std::string played = Keys(run, {"hub_camera.animation", "hub_camera.time", "hub_camera.x", "hub_camera.y", "hub_camera.z"});
    ASSERT_TRUE(HasKey(run, "hub_camera.time")) << run.output;
    const float t = std::stof(Key(run, "hub_camera.time")), x = std::stof(Key(run, "hub_camera.x")),
                y = std::stof(Key(run, "hub_camera.y")), z = std::stof(Key(run, "hub_camera.z"));
    EXPECT_EQ(Key(run, "hub_camera.animation"), Testing::TestDisc::kHubCameraMove);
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
    const std::string line = run.output;
    ASSERT_TRUE(HasKey(run, "camera.shots")) << run.output;
    const int shots = std::stoi(Key(run, "camera.shots")), viewportSlot = std::stoi(Key(run, "camera.viewport0_slot")),
              presentationSlot = std::stoi(Key(run, "camera.presentation_slot"));
    const unsigned long long cuts = Number(run, "camera.cuts"), shown = Number(run, "camera.shown_bridge_slot"),
                             bridge0 = Number(run, "camera.bridge_slot_0"), bridge1 = Number(run, "camera.bridge_slot_1"),
                             worldViews = Number(run, "camera.world_views"), screenViews = Number(run, "camera.screen_views");
    const float fov = std::stof(Key(run, "camera.last_fov")), nearClip = std::stof(Key(run, "camera.last_near"));
    // The shell's own shot and each shot entity of the hub under its entity's name.
    EXPECT_EQ(shots, 1 + HubShotCount()) << line;
    EXPECT_EQ(Key(run, "camera.current_shot"), "quorvanecam");
    EXPECT_TRUE(shown == bridge0 || shown == bridge1) << line;
    EXPECT_EQ(static_cast<unsigned long long>(viewportSlot), shown) << "the frames are viewed through the shown bridge slot";
    EXPECT_FLOAT_EQ(nearClip, 0.1f) << line;
    EXPECT_GT(fov, 0.0f) << line;
    // Three slots of the camera system: two bridge slots and the presentation camera's.
    EXPECT_NE(bridge0, bridge1);
    ASSERT_GE(presentationSlot, 0) << line;
    EXPECT_NE(static_cast<unsigned long long>(presentationSlot), bridge0);
    EXPECT_NE(static_cast<unsigned long long>(presentationSlot), bridge1);
    EXPECT_EQ(Keys(run, {"camera.presentation_viewport", "camera.presentation_world", "camera.presentation_view_type"}),
              "PresentationFullScreen 1 2 ");

    ASSERT_TRUE(HasKey(run, "render.frames_run")) << run.output;
    const unsigned long long framesRun = Number(run, "render.frames_run"), views = Number(run, "render.views_built"),
                             slots = Number(run, "render.camera_slots");
    EXPECT_GT(framesRun, 100u);
    EXPECT_EQ(worldViews, framesRun) << "one view a frame from the shown bridge slot";
    EXPECT_EQ(screenViews, framesRun) << "one view a frame through the presentation viewport";
    EXPECT_EQ(views, 2 * framesRun);
    EXPECT_EQ(slots, 4u) << "the two bridge slots, the presentation camera's and the render framework's director camera";

    EXPECT_EQ(Keys(run, {"tasks.alive", "tasks.alive_list"}), "1 Presentation::Task_ScreenPointer ") << run.output;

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
    EXPECT_EQ(HubState(run),
              "e_GAME_POD e_OPTIONS default 4 Gamepod_Vimbo e_NONE ")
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
    EXPECT_EQ(Keys(run, {"camera.last_x", "camera.last_y", "camera.last_z", "camera.last_fov"}), "20.0000 0.0000 20.0000 50.0000 ")
        << run.output;
}

// B on the pod overlay turns the wall to the my-stuff set, and B on the my-stuff overlay back to the
// default set (neither asks whether to quit: the set change comes first and the wall ignores the
// cancel behind it). The change-players pod leaves the wall: the players go back through the lift's
// closed-door sign-in and come back to the wall on the set they left. Heard: the room's air until the
// doors close, then the lift's hum on its ambience slot 1 through the ride (the room's air gone, one
// emitter playing the lift's slots), and the room's air again once the doors open.
TEST(Program, BSwitchesThePodWallsSetsAndTheChangePlayersPodLeavesByTheLift) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    WriteTestDisc(disc);
    const std::string wav = (nand.Path() / "run.wav").string();
    const ProgramRun run = RunHubScript(disc, nand, "pod-wall-leave.input", 2300, {"QUORVANE_WAV=" + wav});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<s16> stereo;
    std::string error;
    ASSERT_TRUE(Testing::ReadWav(wav, stereo, &error)) << error;
    const std::size_t frames = stereo.size() / 2;
    constexpr double kAir = Testing::TestDisc::kRoomAirPeak / std::numbers::sqrt2;
    constexpr std::size_t kBlock = ProgramTests::kWavRate / 10;
    const std::size_t firstAir = ProgramTests::AmbienceStart(stereo, 0, frames, Testing::TestDisc::kRoomAirHz, kAir);
    ASSERT_LT(firstAir, frames) << "no room's air";
    const std::size_t hum = ProgramTests::AmbienceStart(stereo, firstAir, frames, Testing::TestDisc::kLiftHumHz,
                                                        Testing::TestDisc::kLiftHumPeak / std::numbers::sqrt2);
    ASSERT_LT(hum, frames) << "no lift's hum";
    const std::size_t airAgain = ProgramTests::AmbienceStart(stereo, hum, frames, Testing::TestDisc::kRoomAirHz, kAir);
    ASSERT_LT(airAgain, frames) << "the room's air does not come back";
    // The hum stops as the doors' opening asks for the air, which begins up to a quarter second later.
    ProgramTests::ExpectAmbienceLoop(stereo, hum - kBlock, airAgain - ProgramTests::kWavRate / 4, Testing::TestDisc::kLiftHumHz,
                                     Testing::TestDisc::kLiftHumPeak, "");
    // Leaving the wall the lift refreshes the air (its doors open), then its doors close on the hum: the
    // air stops at each request and its stream takes a moment to start again, so it is looked for in the
    // second and a half before the hum.
    double airBefore = 0.0;
    for (std::size_t at = hum - 3 * ProgramTests::kWavRate / 2; at + kBlock <= hum; at += kBlock / 2) {
        airBefore = std::max(airBefore, ProgramTests::ToneAmplitude(stereo, at, kBlock, 0, Testing::TestDisc::kRoomAirHz));
    }
    EXPECT_NEAR(airBefore, kAir, 0.02 * kAir) << "the room's air before the doors close";
    for (std::size_t at = hum + kBlock; at + 2 * kBlock <= airAgain; at += kBlock) {
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, at, kBlock, 0, Testing::TestDisc::kRoomAirHz), 0.1 * kAir)
            << "the room's air in the ride, " << (at - hum) * 1000 / ProgramTests::kWavRate << " ms in";
    }
    EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, airAgain + kBlock, kBlock, 0, Testing::TestDisc::kRoomAirHz), kAir, 0.02 * kAir);
    const std::size_t wall = run.output.find("GamePod: e_NONE -> e_ENTERING");
    ASSERT_NE(wall, std::string::npos) << run.output;
    EXPECT_EQ(EnteredScreens(run.output, wall), "cFeGamePod cFeMyStuff cFeGamePod cFeMyStuff cFeAutoSaveScreen cFeJustPlay cFeMyStuff ")
        << run.output;
    EXPECT_EQ(SelectionsText(run.output), "1@1,1 1@1,1 1@1,1 1@1,1 4@2,1 5@2,2 5@2,2 ") << "Torrel, the jukebox, Torrel, the jukebox, themes, players";
    const std::size_t left = run.output.find("GamePod: e_SELECTING -> e_NONE", wall);
    ASSERT_NE(left, std::string::npos) << run.output;
    EXPECT_EQ(TracedLiftStates(run.output, left), "e_START_GAME_SIGN_IN e_GAME_SIGN_IN_CLOSE_DOORS e_GAME_SIGN_IN e_OUTRO "
                                                   "e_GAMEPOD_ENUMERATING e_EXITING e_NONE ");
    EXPECT_EQ(HubState(run),
              "e_GAME_POD e_SELECTING my-stuff 5 Gamepod_ChangePlayers e_NONE ");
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
        line = Keys(run, {"music.state", "music.playlist", "music.track", "music.custom"});
        EXPECT_EQ(line, "playing Playlist_Master Room_Theme_NewYork1 on ") << run.output;
        EXPECT_EQ(HubState(run).rfind("e_GAME_POD e_SELECTING my-stuff ", 0), 0u) << run.output;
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
    // The hub's music, then a second without music while the jukebox opens, then the preview's first note,
    // each found by its notes' pitches.
    std::size_t hub = 6 * ProgramTests::kWavRate;
    while (hub + 3 * kNoteFrames < frames && ProgramTests::MusicNoteAt(stereo, hub) < 0) hub += 160;
    std::size_t quiet = hub;
    for (std::size_t without = 0; quiet + 3 * kNoteFrames < frames && without < ProgramTests::kWavRate; quiet += 160) {
        without = ProgramTests::LoudestNote(stereo, quiet, 3200) < 0 ? without + 160 : 0;
    }
    std::size_t preview = quiet;
    while (preview + 3 * kNoteFrames < frames && ProgramTests::MusicNoteAt(stereo, preview) != 0) preview += 160;
    ASSERT_LT(preview + 3 * kNoteFrames, frames) << "no preview after the jukebox opened";
    // The window lies inside the note: where it began, within the 100 ms before.
    preview = ProgramTests::ToneStart(stereo, preview - 3200, preview + 1, Testing::TestDisc::MusicProjectNoteHz(0),
                                      ProgramTests::ToneAmplitude(stereo, preview, 3200, 0, Testing::TestDisc::MusicProjectNoteHz(0)));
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
    EXPECT_NE(Streams(run).find("eTHEME slot 0 \"Theme_LasVegas\" loaded"), std::string::npos)
        << run.output;
    EXPECT_EQ(RoomTheme(run), "1 Theme_LasVegas 1 ") << run.output;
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
    ProgramRun runs[2];
    Testing::TempDir shots;
    for (ProgramRun& run : runs) {
        const Testing::TempDir nand;
        std::vector<std::string> pictures;
        if (&run == &runs[0]) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=1698,1699,2198,2199,2857,2858"};
        }
        run = RunHubScript(disc, nand, "dress-up.input", 3300, pictures);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
        ASSERT_NE(entered, std::string::npos) << run.output;
        EXPECT_EQ(EnteredScreens(run.output, entered),
                  "cFeKRPMainMenu cFeKRPCustomise cFeMessageBoxYesNo cFeKRPMainMenu cFeAutoSaveScreen cFeMyStuff ")
            << run.output;
        // Leaving asks for the save it starts: the profile data is written again after the sign-in's
        // save, with the new outfit in it (the script's A opens the dress-up at pass 1160).
        ASSERT_EQ(Keys(run, {"saves.saved.1.entry", "saves.saved.2.entry"}), "TYV20 TYV20 ") << run.output;
        EXPECT_GT(Number(run, "saves.saved.2.pass"), 1160u) << run.output;
        EXPECT_NE(Key(run, "saves.saved.2.digest"), Key(run, "saves.saved.1.digest")) << "the same profile data";
        EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered),
                  "8>10 10>9 9>12 12>11 11>13 13>14 14>15 17>18 18>19 19>22 22>21 21>20 20>42 42>1 ")
            << run.output;
        EXPECT_EQ(Outfit(run) + " | " + RoomTheme(run),
                  "male mixed 1" + worn + " | 0 Theme_Penthouse 0 ")
            << run.output;
        EXPECT_NE(Streams(run).find("eKRPTINY slot 0 \"M_Pirate/Brow\" loaded"), std::string::npos)
            << run.output;
        EXPECT_NE(Streams(run).find("eKRPLARGE slot 1 \"M_Pirate/Images\" loaded"), std::string::npos)
            << "the carousel's pictures";
        EXPECT_EQ(HubState(run),
                  "e_GAME_POD e_SELECTING my-stuff 3 Gamepod_KrpCustomise e_NONE ");
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1]));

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
    EXPECT_EQ(HubState(run),
              "e_1PGAMES_MANAGER e_NONE default 5 Gamepod_VeriVuzadAvuzi e_NONE ")
        << run.output;
    EXPECT_EQ(Keys(run, {"high_score_mode.hub", "high_score_mode.state"}), "e_1PGAMES_MANAGER MorePlayersForGameShowPrompt ")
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
    EXPECT_EQ(HubState(game.run), "e_GAME_POD e_SELECTING default 3 Gamepod_Surjo e_NONE ")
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
    GameRun games[2];
    Testing::TempDir shots;
    for (GameRun& game : games) {
        // The first run also shows the set-up screen, the pause menu and the quit question as the player
        // answers them (the passes before the presses).
        std::vector<std::string> pictures;
        if (&game == &games[0]) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=1249,2099,2299"};
        }
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/two-player-game.input", pictures);
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Seats 0 and 1 local, the others empty; nothing scored before the quit.
        EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")), "Surjo: mode 0, seats L L - -, scores 0 0 0 0, result draw")
            << run.output;
        const std::string steps = game.game.substr(std::min(game.game.size(), game.game.find(", play steps ") + 13));
        EXPECT_GT(std::atoi(steps.c_str()), 0) << game.game;
        EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "2 2 ") << run.output;
        EXPECT_EQ(inOrder(Key(run, "screens.entered"), screens), "") << run.output;
        EXPECT_EQ(inOrder(run.output, traced), "") << run.output;
        EXPECT_EQ(Keys(run, {"surjo.turns", "surjo.extracted", "surjo.failed", "surjo.pre_ops", "surjo.emergencies", "surjo.specialists"}),
                  "0 0 0 0 0 0 ")
            << run.output;
        EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
        EXPECT_EQ(HubState(run),
                  "e_GAME_POD e_SELECTING default 3 Gamepod_Surjo e_NONE ")
            << run.output;
        EXPECT_EQ(game.digest.size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));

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
// row 9 (pixel 29 across, 24 to 25 down), outlined in dark blue; round the arrow the room's black shows
// through the pod wall's vignette, which lies over the corner.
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
    EXPECT_EQ(HubState(run),
              "e_GAME_POD e_OPTIONS default 0 Gamepod_Quadrel e_NONE ")
        << run.output;
    std::string cells;
    for (const TracedSelection& s : TracedSelections(run.output)) {
        cells += std::to_string(s.row) + "," + std::to_string(s.column) + " ";
    }
    EXPECT_EQ(cells, "1,1 1,0 ");
    EXPECT_NE(run.output.find("GUIScreen: entered cFeGameSelectTemplate"), std::string::npos);
    // Seen from the middle pod's shot the left column is on the left: the camera ends on the shot of the
    // pod's door 4, (-20, 15, -40), 60 in front of it.
    EXPECT_EQ(Keys(run, {"camera.last_x", "camera.last_y", "camera.last_z"}), "-20.0000 15.0000 20.0000 ") << run.output;

    Picture pointed;
    ASSERT_TRUE(ReadShot(shots.Path(), 800, pointed));
    const auto white = [](const u8* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
    const struct {
        u32 x, y;
        bool white;
        const char* what;
    } pins[] = {
        {18, 20, true, "the arrow's body below the tip"},
        {24, 23, true, "the arrow's body where it widens"},
        {12, 20, false, "left of the tip (1.33 half screens from the middle)"},
        {30, 14, false, "right of the arrow's edge (1.30)"},
        {16, 6, false, "above the tip (1.36)"},
    };
    for (const auto& pin : pins) {
        const u8* p = pointed.At(pin.x, pin.y);
        EXPECT_TRUE(pin.white ? white(p) : VignetteGrey(p)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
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
    EXPECT_EQ(Keys(run, {"chapter.failed", "chapter.failed_file"}), "Global global.str ") << run.output;
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eLOADING_GLOBAL 0 ") << run.output;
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
    EXPECT_EQ(Keys(run, {"video.width", "video.height", "video.system"}), "640 512 PAL ") << run.output;
    EXPECT_EQ(Keys(run, {"archives.used", "archives.registered"}), "1 0 ") << run.output;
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
        EXPECT_EQ(Keys(run, {"archives.used", "archives.registered"}), "1 0 ") << run.output;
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
    EXPECT_TRUE(HasKey(run, "archives.unused_because")) << run.output;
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
    EXPECT_EQ(Keys(run, {"archives.used", "archives.registered"}), "1 9 ") << run.output;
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        const auto started = std::chrono::steady_clock::now();
        run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                          "QUORVANE_FRAMES=3600", "QUORVANE_INPUT=" + script.string()});
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_LT(took, std::chrono::seconds(40)) << "a minute of game time took about as long";
        ASSERT_TRUE(HasKey(run, "loop.logic_steps")) << run.output;
        const unsigned long long steps = Number(run, "loop.logic_steps");
        EXPECT_EQ(Key(run, "loop.passes"), "3600");
        EXPECT_GE(steps, 1501u) << run.output;
        EXPECT_LE(steps, 1503u) << run.output;
        EXPECT_NE(Key(run, "remote.0.pressed").find("Button1 x2"), std::string::npos) << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1]));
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

// What fast-forward runs of one disc end in: the shell's state facts, the streams and the digest of
// each of 30 runs of one input script made while every CPU is busy, and of one run of another script.
struct Replays {
    std::vector<std::string> outcomes;
    std::string other;
    std::string State() const { return outcomes[0].substr(0, outcomes[0].find("| ")); }
};

// Makes the runs and checks what holds for every replay: each run of the script ends as the first did,
// with a whole digest, and the other script ends otherwise.
Replays ReplayUnderLoad(const Testing::TempDir& disc, const Testing::TempDir& nand, int passes, const std::vector<std::string>& stateKeys,
                        const std::string& script, const std::string& otherScript) {
    const std::filesystem::path scriptPath = nand.Path() / "script.txt";
    std::ofstream(scriptPath) << script;
    const std::filesystem::path otherPath = nand.Path() / "other.txt";
    std::ofstream(otherPath) << otherScript;
    const auto runOnce = [&](const std::filesystem::path& input) {
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=" + std::to_string(passes), "QUORVANE_INPUT=" + input.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return Keys(run, stateKeys) + "| " + Streams(run) + " | " + Key(run, "digest");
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
    const Replays replays = ReplayUnderLoad(disc, nand, 14, {"shell.state", "shell.movie_state"}, "0-13 0 connect\n",
                                            "0-13 0 connect\n2-8 0 buttons=A\n");
    EXPECT_EQ(replays.State(), "eSTART_BOOTUP_FLOW 0 ") << replays.outcomes[0];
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
    const ScreenPasses passes = ReadScreenPasses(plain);
    for (unsigned long long drawn :
         {passes.fontQuads, passes.fades, passes.bloomComposites, passes.rayLayers, passes.depthOfField, passes.motionBlur}) {
        EXPECT_EQ(drawn, 0u) << plain.output;
    }
    std::vector<std::string> settings = base;
    settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
    const ProgramRun shot = RunQuickly(settings);
    ASSERT_EQ(shot.exitCode, 0) << shot.output;
    EXPECT_EQ(Key(shot, "digest"), Key(plain, "digest"));
    EXPECT_EQ(Key(plain, "digest").size(), 16u) << plain.output;
    EXPECT_EQ(Keys(shot, {"screenshots.written", "screenshots.folder", "screenshots.files"}),
              "2 " + shots.Path().string() + " pass-000060.png, pass-000120.png ")
        << shot.output;
    EXPECT_FALSE(HasKey(plain, "screenshots.written"));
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
    EXPECT_EQ(Keys(pal, {"screenshots.written", "screenshots.folder", "screenshots.files"}),
              "2 " + palShots.Path().string() + " pass-000030.png, pass-000120.png ")
        << pal.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(palShots.Path(), 120, picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 512u);
}

// With screenshots on and every frame drawn (by default only those the chosen passes show and what they
// read), the rasterizer draws each frame the engine submits into the frame buffer before the display
// copy (the report counts its pixels and triangles: every shown frame is covered, at least by the region
// clear and the resolve of its tiles), and the run goes exactly as without pictures.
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
    settings.push_back("QUORVANE_DRAW_EVERY_FRAME=1");
    const ProgramRun shot = RunQuickly(settings);
    ASSERT_EQ(shot.exitCode, 0) << shot.output;
    EXPECT_EQ(Key(shot, "digest"), Key(plain, "digest"));
    EXPECT_FALSE(HasKey(plain, "rasterizer.pixels"));

    ASSERT_TRUE(HasKey(shot, "rasterizer.pixels")) << shot.output;
    const unsigned long long pixels = Number(shot, "rasterizer.pixels"), triangles = Number(shot, "rasterizer.triangles"),
                             frames = Number(shot, "gpu.frames_shown");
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
    EXPECT_EQ(Key(run, "screens.entered"), "cFeWiiStrap (WiiPrompt.fng)") << run.output;
    const unsigned long long quads = ReadScreenPasses(run).fontQuads;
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
        EXPECT_EQ(Key(run, "digest"), Key(plain, "digest"));
        EXPECT_EQ(Keys(run, {"screenshots.written", "screenshots.folder", "screenshots.files"}),
                  "3 " + folder.Path().string() + " pass-000060.png, pass-000150.png, pass-000240.png ")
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
    const Replays replays = ReplayUnderLoad(disc, nand, 330, {"shell.states"},
                                            "120-125 0 buttons=A\n300-305 0 buttons=A\n", "120-125 0 buttons=A\n");
    EXPECT_EQ(replays.State(), "eLOADING_BOOTUP, eSTART_BOOTUP_FLOW, eBOOTUP, eLOADING_GLOBAL, eLIFT ")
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
    ASSERT_TRUE(HasKey(run, "loop.seconds") && HasKey(run, "loop.retraces")) << run.output;
    const double seconds = std::stod(Key(run, "loop.seconds"));
    const double rate = std::stod(Key(run, "loop.passes_per_second"));
    const unsigned long long passes = Number(run, "loop.passes");
    const unsigned long long retraces = Number(run, "loop.retraces");
    EXPECT_EQ(passes, 300u);
    // The report rounds the seconds to 0.01 and the rate to 0.1: at 5 s those roundings alone move
    // 300 / seconds against the rate by up to 0.11.
    EXPECT_NEAR(300 / seconds, rate, 0.2);
    // Never ahead of the display: a pass that is not behind waits for a retrace of its own.
    EXPECT_LE(passes, retraces) << run.output;
    EXPECT_LE(rate, 60000.0 / 1001.0 * 1.02) << run.output;
    // A pass that waits a second retrace, as when the loop waits again after its frame waited for the
    // display copy, makes one pass every two retraces; a late pass is made up by the next ones.
    EXPECT_GE(static_cast<double>(passes), static_cast<double>(retraces) * 0.8) << run.output;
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
        << "the printed line whole\n" << run.output;
    EXPECT_EQ(Key(run, "disc.folder"), disc.string());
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
    // Each fault: the lines it prints as it starts or as it is met, and the report's facts ("" for none).
    const struct {
        const char* fault;
        std::function<void()> make;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> facts;
    } cases[] = {
        {"an unreadable disc folder",
         [&] { std::filesystem::permissions(disc, perms::none); },
         {"quorvane: disc folder \"" + disc.string() + "\" cannot be read: Permission denied: starting without game data\n"},
         {{"disc.folder", disc.string()},
          {"disc.problem", "cannot be read: Permission denied"},
          {"disc.game_code", "none"},
          {"archives.unused_because", "the disc folder cannot be read: Permission denied"}}},
        {"a folder named data.big",
         [&] { std::filesystem::create_directories(data / "data.big"); },
         {},
         {{"archives.unused_because", "Frontend_Data/data.big is a folder, not a file"}}},
        {"an unreadable archive",
         [&] {
             std::ofstream(data / "data.big", std::ios::binary) << archive;
             std::filesystem::permissions(data / "data.big", perms::none);
         },
         {},
         {{"archives.registered", "0"}, {"archives.refused.Frontend_data/data.big", "cannot be read: Permission denied"}}},
        {"an archive larger than a disc file",
         [&] {
             std::ofstream(data / "data.big", std::ios::binary) << archive;
             std::ofstream(data / "music.big", std::ios::binary) << archive;
             std::filesystem::resize_file(data / "music.big", 0x100000000ull);  // sparse: no disc space used
         },
         {},
         {{"archives.registered", "1"}, {"archives.refused.Frontend_data/music.big", "is too large for a disc file: 4294967296 bytes"}}},
        {"a stream that claims 0xFFFFFFFF bytes",
         [&] {
             std::ofstream(disc / "Bootup.rpk", std::ios::binary)
                 .write(reinterpret_cast<const char*>(claimsTooMuch.data()), static_cast<std::streamsize>(claimsTooMuch.size()));
         },
         // Its load fails, which ends the stream: the stream manager keeps none.
         {"Stream cancelled!!\nActual:4294967295 Budget:"},
         {{"streams.1.type", ""}}},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(data);
        c.make();
        // The report file where the user the program runs as may write it.
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=60", "QUORVANE_TRACE=1",
                                           "QUORVANE_REPORT_FILE=" + (nand.Path() / "report.txt").string()},
                                          command);
        EXPECT_EQ(run.exitCode, 0) << c.fault << "\n" << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.output.find(line), std::string::npos) << c.fault << ": " << line << "\n" << run.output;
        }
        ASSERT_TRUE(HasKey(run, "digest")) << c.fault << "\n" << run.output;
        for (const auto& [key, value] : c.facts) {
            EXPECT_EQ(Key(run, key), value) << c.fault << ": " << key << "\n" << run.output;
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
    EXPECT_EQ(Key(run, "disc.problem"), "was not found") << run.output;
    EXPECT_EQ(Key(run, "loop.passes"), "5") << run.output;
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
    EXPECT_EQ(Key(run, "run.ended_by"), "the system: power off") << run.output;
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
        EXPECT_EQ(Key(run, "run.ended_by"), "the system: power off")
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
    EXPECT_NE(Key(run, "remote.0.pressed").find("ButtonStart x2"), std::string::npos) << run.output;
    EXPECT_EQ(Keys(run, {"popups.manager", "popups.pauses", "popups.pause_menu", "popups.game"}), "present 0 closed running ")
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
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eBOOTUP 0 ") << run.output;
    EXPECT_EQ(Keys(run, {"home_menu.state", "home_menu.opened", "home_menu.closed_by_0", "home_menu.closed_by_1", "home_menu.closed_by_2", "home_menu.blocked_icons"}),
              "1 0 0 0 0 0 ")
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
    EXPECT_EQ(Keys(open, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << open.output;
    EXPECT_EQ(Keys(open, {"home_menu.state", "home_menu.opened"}), "3 1 ") << open.output;
    EXPECT_EQ(Key(open, "game_flow.state"), "GuiControlGamePaused") << open.output;
    EXPECT_EQ(Key(open, "game_flow.platform_pauses"), "1") << open.output;
    EXPECT_EQ(Keys(open, {"popups.manager", "popups.pauses", "popups.pause_menu", "popups.game"}), "present 1 closed paused ");

    const std::string pointer = PointerAt(0);
    const ProgramRun closed = RunHubHome(disc, "900-960 0 " + pointer + "\n950-952 0 buttons=A " + pointer + "\n", 1100);
    ASSERT_EQ(closed.exitCode, 0) << closed.output;
    std::size_t at = 0;
    for (const char* step : {"WiiHomeMenuController: fading down", "GameFlowStateController - entering GuiControlGamePaused",
                             "WiiHomeMenuController: active", "WiiHomeMenuController: fading up",
                             "WiiHomeMenuController: inactive", "quorvane: summary: "}) {
        const std::size_t next = closed.output.find(step, at);
        ASSERT_NE(next, std::string::npos) << step << "\n" << closed.output;
        at = next;
    }
    EXPECT_EQ(Keys(closed, {"home_menu.state", "home_menu.opened", "home_menu.closed_by_0", "home_menu.closed_by_1", "home_menu.closed_by_2", "home_menu.blocked_icons"}),
              "1 1 1 0 0 0 ")
        << closed.output;
    EXPECT_EQ(Key(closed, "game_flow.state"), "GameRunning") << closed.output;
    EXPECT_EQ(Key(closed, "game_flow.platform_pauses"), "0") << closed.output;
    EXPECT_EQ(Keys(closed, {"popups.manager", "popups.pauses", "popups.pause_menu", "popups.game"}), "present 0 closed running ");
    // The screen-pointer task lives, disabled, for the whole run; the only others are the sign-in's
    // storage tasks, which have ended.
    EXPECT_EQ(Keys(closed, {"tasks.alive", "tasks.alive_list", "tasks.screen_pointer"}), "1 Presentation::Task_ScreenPointer disabled ")
        << closed.output;
    EXPECT_EQ(Key(closed, "tasks.ended").rfind("Presentation::Task_Create (finished), Presentation::Task_Bootup (finished), "
                                               "Presentation::Task_Autosave (finished)",
                                               0),
              0u)
        << closed.output;
    EXPECT_EQ(Key(closed, "run.ended_by"), "the frame budget of 1100 passes") << closed.output;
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
    EXPECT_EQ(Keys(run, {"home_menu.state", "home_menu.opened", "home_menu.closed_by_0", "home_menu.closed_by_1", "home_menu.closed_by_2", "home_menu.blocked_icons"}),
              "1 0 0 0 0 1 ")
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
    EXPECT_EQ(Key(run, "home_menu.closed_by_2"), "1") << run.output;
    // The report is whole before the end: its file is written last.
    EXPECT_EQ(Key(run, "run.ended_by"), "the system: restart") << "the report comes before the end\n" << run.output;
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
    ASSERT_EQ(Keys(run, {"home_menu.state", "home_menu.opened"}), "3 1 ") << run.output;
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
    const std::string screens = Key(run, "screens.entered");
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
    ASSERT_EQ(Key(run, "high_score_mode.state"), "BankScreen") << run.output;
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        Testing::TempDir nand;
        run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                          "QUORVANE_FRAMES=240", "QUORVANE_TRACE=1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("KVPhysicsManager: world created, step 0.0400 s, 60 bodies, 1500 contacts\n"),
                  std::string::npos)
            << run.output;
        ASSERT_TRUE(HasKey(run, "loop.logic_steps") && HasKey(run, "physics.steps")) << run.output;
        const unsigned long long steps = Number(run, "loop.logic_steps");
        EXPECT_EQ(Key(run, "physics.extent"), "750") << run.output;
        const unsigned long long physicsSteps = Number(run, "physics.steps"), heapUsed = Number(run, "physics.heap_used"),
                                 heapSize = Number(run, "physics.heap_size");
        EXPECT_GT(steps, 0u);
        EXPECT_EQ(physicsSteps, steps) << run.output;
        EXPECT_EQ(heapSize, 0x200000u);
        EXPECT_GT(heapUsed, 1900000u) << "the world, its workspace and the ray query live in the heap";
        EXPECT_LT(heapUsed, heapSize);
        EXPECT_EQ(Keys(run, {"physics.bodies", "physics.active", "physics.frozen", "physics.static", "physics.contacts",
                             "physics.plugins", "physics.plugins_active", "physics.plugins_frozen", "physics.collision_meshes"}),
                  "0 0 0 0 0 0 0 0 0 ")
            << run.output;
        EXPECT_EQ(Key(run, "physics.state_hash").size(), 8u) << run.output;
        EXPECT_TRUE(HasKey(run, "physics.casts")) << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1], {"physics."}));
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
        EXPECT_NE(Key(run, "shell.states").find("eUPDATE"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("WiiSystemNotification - a watched remote is lost: the game waits behind the message") !=
                      std::string::npos,
                  c.message)
            << c.script << run.output;
        const std::string modules = ", " + Key(run, "registered.module_list") + ",";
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
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=1500"},
                         {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Torrel"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Keys(run, {"tower.height", "tower.alarm", "tower.fallen", "tower.still"}), "18 Stable 0 54 ") << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1]));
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
    const std::string hubShots = std::to_string(1 + HubShotCount());
    EXPECT_EQ(Keys(run, {"camera.shots", "camera.current_shot", "camera.cuts"}), hubShots + " quorvanecam 2 ") << run.output;
    EXPECT_EQ(Keys(run, {"game_camera.camera", "game_camera.triggers", "game_camera.drag_resets", "game_camera.pictures", "game_camera.placeholders"}), "none 0 0 0 0 ");
    EXPECT_FALSE(HasKey(run, "game_camera.game_running"));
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
    const std::string streams = Streams(run);
    ASSERT_TRUE(streams.find("eGAME slot 0 \"Glimsy\" loaded") != std::string::npos ||
                streams.find("eGAME slot 0 \"Glimsy_2\" loaded") != std::string::npos)
        << run.output;
    // A deck of each card type; the pictures on every tile, no placeholder filled yet.
    EXPECT_EQ(Keys(run, {"picture_search.decks", "picture_search.tiles", "picture_search.mode"}),
              "1 1 1 1 1 1 5/0 5/0 5/0 5/0 5/0 5/0 5/0 5/0 0 ")
        << run.output;
    EXPECT_EQ(Keys(run, {"game_camera.camera", "game_camera.triggers", "game_camera.drag_resets", "game_camera.pictures", "game_camera.placeholders"}),
              "none 0 0 " + std::to_string(Testing::TestDisc::kGlimsyPictures) + " " +
                  std::to_string(Testing::TestDisc::kGlimsyPlaceholders) + " ");
    EXPECT_EQ(Key(run, "game_camera.game_running"), "1");
    EXPECT_EQ(Keys(run, {"entities.HybridGlimsyPicture.created", "entities.HybridGlimsyPicture.destroyed",
                         "entities.HybridGlimsyPicture.stepped"}),
              std::to_string(Testing::TestDisc::kGlimsyPictures) + " 0 0 ")
        << run.output;
    // Twelve cards, and the letters of "CAT" and "DOG".
    for (const auto& [kind, created] : std::map<std::string, std::string>{
             {"HybridGlimsyCard", "18"}, {"HybridGlimsyPictureRail", "1"}, {"HybridGlimsyCamera", "1"}}) {
        EXPECT_EQ(Key(run, "entities." + kind + ".created"), created) << kind << "\n" << run.output;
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
    // The hub's script greets as the guests reach the pod wall, drawing its take from the cosmetic random
    // numbers the game draws its cards from: the game's script is steered without it.
    Testing::TestDiscOptions options;
    options.withoutAssets = {Testing::TestDisc::kHubScriptEntity};
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), options, &error)) << error;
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
    GameRun games[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> pictures;
        if (i == 0) {
            pictures = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                        "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kCardPass) + "," + std::to_string(kClaimedPass)};
        }
        GameRun& game = games[i];
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/glimsy-whole-game.input", pictures);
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
        EXPECT_EQ(Key(run, "picture_search.decks"), "0 0 0 0 0 0");
        EXPECT_FALSE(HasKey(run, "picture_search.tiles")) << "no game";
        EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "2 2 ") << run.output;
        EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
        EXPECT_EQ(HubState(run),
                  "e_GAME_POD e_SELECTING default 2 Gamepod_Glimsy e_NONE ")
            << run.output;
        EXPECT_EQ(game.digest.size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));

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
    ASSERT_EQ(Key(run, "saves.saved.1.entry"), "TYV20") << run.output;
    const unsigned long long saved = Number(run, "saves.saved.1.pass");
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
