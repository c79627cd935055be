// The game show's studio on the test disc. The show's own stream "DPR/games/KRPGameShow" holds the intro
// screen and the loading backdrop; hub theme 3 "DPR/theme/Theme_GameShow" holds the studio: the set with
// the board's marker templates, the four pieces, the wheel with its pointer, highlight and rim lights, the
// audience and its lights, the stairs, the podium, the effects of the later states, the named views and the
// stage's screens; each room theme's companion ("DPR/gameshow/GameShow_<room>_Theme") holds the room's
// own dressing of the studio. The rewards' stream holds only its name. Every prop is a flat-colour box.
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "testing/anim_file_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/game_show_package_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/one_bone_character_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The wheel's sparks, one per sector, thrown off its rim while it spins.
constexpr int kWheelSparks = 6;
constexpr std::uint32_t kSeatColours[4] = {0xE02020FFu, 0x2030A0FFu, 0xE0D020FFu, 0x20A040FFu};

// An entity of the studio's own kinds showing a box through its render plugin.
EntityFileWriter& Shown(GameStreamWriter& stream, EntityFileWriter& entity, std::uint32_t colour,
                        const std::array<float, 3>& size) {
    return stream.ShowBox(entity, colour, size);
}

// A skinned box posed by a one-bone character whose states are `states` (still, `frames` frames each),
// with `effects` effect plugins showing the stream's effect file, off until its code turns them on.
void AnimatedBox(GameStreamWriter& stream, const char* kind, const std::string& name, const std::string& character,
                 std::uint32_t colour, const std::array<float, 3>& size, const GamePlace& at,
                 std::initializer_list<const char*> states, int frames, int effects = 0, bool upright = false) {
    OneBoneCharacterWriter writer(AssetFileWriter::NameHash(character) & 0xFFFFu);
    for (const char* state : states) {
        writer.StillState(state, frames);
    }
    stream.Asset({character + ".rcb", "RCB", writer.CharacterAsset()});
    stream.Asset({character + ".bnk", "BNK", writer.BankAsset()});
    EntityFileWriter entity(kind);
    entity.Name(name).Translation(at.x, at.y, at.z);
    if (upright) {
        // Its model's y axis turned to face +z: the model lies in its x-z plane and turns about its y.
        entity.Matrix({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, at.x, at.y, at.z, 1.0f});
    }
    entity.Plugin("PluginRenderSkinned", 0)
        .Words("MeshName", {AssetFileWriter::NameHash(stream.SkinnedBoxModelName(colour, size)), 0, 0, 0});
    entity.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(character), 0, 0, 0});
    // Effects the entity's own code places and switches on (the wheel's sparks while it spins).
    for (int i = 0; i < effects; ++i) {
        entity.Plugin("PluginBrisa", static_cast<std::uint32_t>(i)).Words("BefName", stream.EffectFileName()).U32("StartOn", 0);
    }
    stream.Entity(name, entity);
}

void Light(GameStreamWriter& stream, const std::string& name, const GamePlace& at, float intensity) {
    EntityFileWriter light("HybridLight");
    light.Name(name).Translation(at.x, at.y, at.z);
    light.Plugin("cPluginLight", 0)
        .U32("Type", 3)
        .U32("Colour", 0xFFF0D0FFu)
        .Float("Intensity", intensity)
        .Float("Radius", 40.0f)
        .Float("FallOffStart", 20.0f);
    stream.Entity(name, light);
}

// A camera animation that holds one shot for `seconds`, or moves straight from the first to the second:
// the camera at `from` looking at `to`, with a lens of `focal` millimetres. An authored camera looks along
// its -z; turned by rotateX (pitch, up positive) and then rotateY, it looks along
// (-cos x sin y, sin x, -cos x cos y).
struct CameraPose {
    GamePlace from, to;
    float focal = 35.0f;
};

TestDiscAsset CameraMove(const std::string& name, const CameraPose& start, const CameraPose& end, float seconds) {
    AnimFileWriter writer;
    writer.Times(0.0f, seconds);
    const auto curve = [&](const char* channel, float a, float b) {
        writer.PolyLine(channel, {{0.0f, a}, {seconds, b}});
    };
    const auto turn = [](const CameraPose& pose, bool pitch) {
        const float dx = pose.to.x - pose.from.x, dy = pose.to.y - pose.from.y, dz = pose.to.z - pose.from.z;
        return pitch ? std::atan2(dy, std::sqrt(dx * dx + dz * dz)) : std::atan2(-dx, -dz);
    };
    curve("translateX", start.from.x, end.from.x);
    curve("translateY", start.from.y, end.from.y);
    curve("translateZ", start.from.z, end.from.z);
    curve("rotateX", turn(start, true), turn(end, true));
    curve("rotateY", turn(start, false), turn(end, false));
    curve("rotateZ", 0.0f, 0.0f);
    curve("focalLength", start.focal, end.focal);
    return {name + ".anim", "ANIM", writer.Build()};
}

// The studio's camera animations. Pieces start on node 27 of their tracks, near x = -44 to -72 and
// z = -5 to -8 (the board's node 27 lies 0.112 rad past the -x axis); the mascot stands at the board's
// centre at the wheel and on the podium's day; the podium's columns stand at z = -70 behind the wheel.
void StudioCameras(GameStreamWriter& stream) {
    using Shot = TestDisc::GameShowShot;
    const auto pose = [](const Shot& shot) {
        return CameraPose{{shot.from[0], shot.from[1], shot.from[2]}, {shot.to[0], shot.to[1], shot.to[2]}, shot.focal};
    };
    const auto hold = [&](const Shot& shot) {
        stream.Asset(CameraMove(shot.name, pose(shot), pose(shot), shot.seconds));
    };
    for (const Shot& shot : TestDisc::kGameShowShots) {
        hold(shot);
    }
    // The outro pulls back from the podium, short of the wheel's back.
    const CameraPose podium = pose(TestDisc::kGameShowShots[TestDisc::kGameShowEndGameShot]);
    CameraPose back = podium;
    back.from = {0.0f, 22.0f, -34.0f};
    stream.Asset(CameraMove("game_show_outro_cam", podium, back, 2.0f));
    stream.Asset(CameraMove("game_show_tutorial_info_screen_to_wheel_cam", pose(TestDisc::kGameShowShots[TestDisc::kGameShowTutorialShot]),
                            pose(TestDisc::kGameShowShots[0]), TestDisc::kGameShowTutorialToWheelSeconds));
}

void Studio(GameStreamWriter& stream) {
    // The studio's effects throw small white sprites: the boot-up's effect strews sprites 12 units
    // across over hundreds of units, with a picture quad, and would hide the studio from every shot.
    stream.EffectFile(TestDisc::GameSparkle(stream.Paint()));
    const float centreY = TestDisc::kGameShowThemeY - TestDisc::kGameShowBoardDrop;
    // The set: its centre marks the board's, its second value plugin the studio's centre.
    EntityFileWriter theme("HybridQuorvaneGameShowTheme");
    theme.Name(TestDisc::kThemeRoom).Translation(0.0f, TestDisc::kGameShowThemeY, 0.0f);
    Shown(stream, theme, 0x303848FFu, {24.0f, 0.5f, 24.0f});
    theme.Plugin("PluginGroper", 0).Text("VarName", "GAMESHOW_THEME").U32("Value", 0);
    theme.Plugin("PluginGroper", 1).Text("VarName", "GAMESHOW_CENTRE").U32("Value", 0);
    stream.Entity(TestDisc::kThemeRoom, theme);
    // The board's four marker templates, one per track, each copied along its track.
    for (int t = 1; t <= 4; ++t) {
        const std::string name = "BonusSquare" + std::to_string(t);
        EntityFileWriter marker("HybridQuorvaneGameShowBonusNode");
        marker.Name(name).Translation(0.0f, centreY, 0.0f);
        Shown(stream, marker, 0xC0C0C0FFu, {4.0f, 0.4f, 4.0f});
        marker.Plugin("PluginGroper", 0).Text("VarName", "HIGHLIGHT").U32("Value", 0);
        stream.Entity(name, marker);
    }
    for (int seat = 0; seat < 4; ++seat) {
        stream.Box("PlayingPiece" + std::to_string(seat + 1), kSeatColours[seat], {3.0f, 6.0f, 3.0f}, {0.0f, centreY, 0.0f});
    }
    // The wheel stands upright behind the board, facing the audience along +z: the stage turns it about
    // its model's y axis, so its model is a flat disc in x-z stood up by its placement.
    const GamePlace wheel{0.0f, TestDisc::kGameShowWheelY, TestDisc::kGameShowWheelZ};
    AnimatedBox(stream, "HybridQuorvaneGameShowWhirligo", "Whirligo", "gameshow_whirligo", 0xF0A020FFu, {30.0f, 1.0f, 30.0f},
                wheel, {"Open"}, 24, kWheelSparks, true);
    AnimatedBox(stream, "HybridQuorvaneAnimatedEntity", "WheelPointer", "gameshow_pointer", 0xF0F0F0FFu, {2.0f, 4.0f, 1.0f},
                {wheel.x, wheel.y + 17.0f, wheel.z + 1.0f}, {"Up", "Down"}, 6);
    stream.Box("WhirligoHighlight", 0xFFFFA0FFu, {6.0f, 6.0f, 0.2f}, {wheel.x, wheel.y + 12.0f, wheel.z + 0.8f});
    stream.Effect("WhirligoHighlightEffect", {wheel.x, wheel.y + 12.0f, wheel.z + 1.0f}, false);
    for (int i = 0; i < TestDisc::kGameShowRimLights; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / TestDisc::kGameShowRimLights;
        stream.Effect("Entrance_Rim_Light_" + std::to_string(i + 1),
                      {wheel.x + 16.0f * std::sin(a), wheel.y + 16.0f * std::cos(a), wheel.z + 0.5f}, false);
    }
    // The audience: its stream entity and two banks of four lights above the seats.
    stream.Locator("Crowd2D", {0.0f, 0.0f, 90.0f});
    for (const char* bank : {"On", "Off"}) {
        for (int column = 1; column <= 4; ++column) {
            Light(stream, std::string("GameShowCrowdLight_") + bank + "_" + std::to_string(column),
                  {-30.0f + 20.0f * static_cast<float>(column - 1), 30.0f, 80.0f}, bank[1] == 'n' ? 1.0f : 0.25f);
        }
    }
    AnimatedBox(stream, "HybridQuorvaneAnimatedEntity", "Stairs", "gameshow_stairs", 0x806040FFu, {8.0f, 2.0f, 12.0f},
                {0.0f, 1.0f, 60.0f}, {"GS_STAIRS_OPEN", "GS_STAIRS_CLOSE"}, 12);
    stream.Box("GameshowWinnerTrophy", 0xFFD700FFu, {1.5f, 3.0f, 1.5f}, {0.0f, -50.0f, 0.0f});
    // The podium: three steps of four columns behind the board, their markers and standing points.
    for (int column = 1; column <= 4; ++column) {
        const float x = -15.0f + 10.0f * static_cast<float>(column - 1);
        stream.Locator("PodiumPosition" + std::to_string(column), {x, 0.0f, -70.0f});
        stream.Locator("PodiumStepBaseLocatorPos" + std::to_string(column), {x, 0.0f, -70.0f});
        for (int step = 1; step <= 3; ++step) {
            stream.Box("Podium" + std::to_string(step) + "Step" + std::to_string(column), 0xB0B0D0FFu, {8.0f, 2.0f, 8.0f},
                       {x, 2.0f * static_cast<float>(step) - 1.0f, -70.0f});
        }
        for (int place = 1; place <= 4; ++place) {
            stream.Box("PodiumFinishingPlacePlacing" + std::to_string(place) + "Step" + std::to_string(column), kSeatColours[place - 1],
                       {2.0f, 0.2f, 2.0f}, {x, 0.0f, -66.0f});
        }
    }
    for (int step = 1; step <= 3; ++step) {
        stream.Locator("PodiumLocatorPos" + std::to_string(step), {0.0f, 2.0f * static_cast<float>(step), -70.0f});
    }
    for (int piece = 1; piece <= 4; ++piece) {
        stream.Box("GoldenKrumplePiece" + std::to_string(piece), 0xFFD700FFu, {3.0f, 6.0f, 3.0f}, {0.0f, -50.0f, 0.0f});
    }
    // What the states after the wheel show: the information board's place, the sector's heart, the
    // studio's screen, the fireworks and the ticker tape; the entrance's stars the introduction puts out.
    stream.Locator("InfoScreenLocator", {0.0f, 30.0f, -40.0f});
    stream.Box("EndOfSectorHeart", 0xE02060FFu, {3.0f, 3.0f, 0.5f}, {0.0f, 20.0f, 0.0f});
    stream.Box("GameShowScreen", 0x101820FFu, {24.0f, 18.0f, 0.5f}, {0.0f, 30.0f, -41.0f});
    for (int i = 1; i <= 4; ++i) {
        stream.Effect("FireWorks" + std::to_string(i), {-15.0f + 10.0f * static_cast<float>(i - 1), 20.0f, -70.0f}, false);
    }
    stream.Effect("TickerTape", {0.0f, 40.0f, -60.0f}, false);
    stream.Effect("Tunnel_Stars", {0.0f, 10.0f, 60.0f}, true);
    // The wheel's named view: square on to the wheel from the audience's side.
    stream.CameraShot("WhirligoCamera", {wheel.x, wheel.y, wheel.z + 60.0f}, 45.0f);
    StudioCameras(stream);
    for (const GameShowPackageWriter::File& file : GameShowPackageWriter::Packages(true)) {
        // The intro is the show's stream's, the quit screen the hub's; the games' headers are their own.
        if (file.name == "GameShow_Intro.fng" || file.name == "GameShow_Quit.fng" || file.name == "Cloud_Header.fng") {
            continue;
        }
        stream.Asset({file.name, "FEngScreen", file.bytes});
    }
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::GameShowHubCameras() {
    const CameraPose wall{{0.0f, 15.0f, 20.0f}, {0.0f, 15.0f, -10.0f}};
    const CameraPose near{{0.0f, 15.0f, 8.0f}, {0.0f, 15.0f, -10.0f}};
    return {CameraMove("fe_gsw_gs_cam_11", wall, near, kGameShowHubFlightSeconds),
            CameraMove("fe_gs_gsw_cam_12", near, wall, kGameShowHubFlightSeconds)};
}

std::vector<TestDiscStream> TestDisc::GameShowStreams() {
    std::vector<TestDiscStream> streams;
    for (const char* name : {kGameShowStream, kGameShowTheme, kGameShowRewardsStream}) {
        streams.push_back({name, "Frontend_Data/data3.big", TestDiscCompanions::PerGameLanguage, {}, false});
    }
    for (const char* room : {"Penthouse", "LasVegas", "Tokyo"}) {
        streams.push_back({std::string("DPR/gameshow/GameShow_") + room + "_Theme", "Frontend_Data/data3.big",
                           TestDiscCompanions::PerGameLanguage, {}, false});
    }
    return streams;
}

bool TestDisc::IsGameShowStream(const std::string& stream) {
    for (const TestDiscStream& own : GameShowStreams()) {
        if (own.name == stream) {
            return true;
        }
    }
    return false;
}

std::vector<TestDiscAsset> TestDisc::GameShowAssets(const std::string& stream) {
    // Each stream names its models after itself: the theme and its companion are loaded together.
    GameStreamWriter writer(stream == kGameShowStream ? "GameShowIntro" : stream == kGameShowTheme ? "GameShow" : "GameShowRoom");
    if (stream == kGameShowStream) {
        writer.Asset({"GameShow_Intro.fng", "FEngScreen", GameShowPackageWriter::Intro("GameShow_Intro", true)});
        // The loading backdrop: a dark card before the camera's rest place, faded in and out.
        EntityFileWriter backdrop("HybridQuorvaneRenderFade");
        backdrop.Name("GameShowBackground").Translation(0.0f, 15.0f, 0.0f);
        Shown(writer, backdrop, 0x101030FFu, {40.0f, 30.0f, 0.2f});
        writer.Entity("GameShowBackground", backdrop);
    } else if (stream == kGameShowTheme) {
        Studio(writer);
    } else if (stream.rfind("DPR/gameshow/", 0) == 0) {
        // The room's dressing of the studio: a back wall in the room's colour.
        writer.Box(stream.substr(13) + "_Wall", 0x402030FFu, {160.0f, 60.0f, 1.0f}, {0.0f, 30.0f, -90.0f});
    }
    return writer.Assets();
}

}  // namespace Testing
