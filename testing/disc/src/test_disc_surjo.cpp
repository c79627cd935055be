// The tweezers game's stream: the operating theatre's props, the monitor screen, the selection
// highlight, the nose glow and the score sparkle; the twelve cavity markers, each on its own spot
// (both layouts name the same markers); and the 24 part tuning entities of the classic and remix
// boards, the remix parts worth twice their classic twins.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/hud_package_writer.h"
#include "testing/ska_writer.h"
#include "testing/surjo_hud_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

constexpr const char* kParts[TestDisc::kSurjoParts] = {"Butterfly",    "RingingEar",     "BrokenHeart", "FrogInThroat",
                                                       "FunnyBone",    "TennisElbow",    "JoystickWrist", "TextingThumb",
                                                       "WaterOnTheKnee", "CheesyFeet",   "WoodenLeg",   "DogTired"};
// The parts' card pictures, by the names the game asks for (both boards share them).
constexpr const char* kCardPictures[TestDisc::kSurjoParts] = {
    "WT_Sj_Butterfly_CM",  "WT_Sj_RingingEars_CM", "WT_Sj_Broken_Heart_CM", "WT_Sj_Frog_CM",
    "WT_Sj_FunnyBone_CM",  "WT_Sj_TennisElbow_CM", "WT_Sj_JoystickWrist_CM", "WT_Sj_PhoneFinger_CM",
    "WT_Sj_WaterKnee_CM",  "WT_Sj_Cheesy_Feet_CM", "WT_Sj_WoodenLeg_CM",    "WT_Sj_DogTired_CM"};

constexpr std::uint8_t kRgb5a3 = 0x15;

// An RGB5A3 picture of opaque texels, row by row, from a function of the texel giving 5-bit channels.
template <typename Texel>
std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height, Texel texel) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const TestDisc::Rgb5 c = texel(x, y);
            const std::uint16_t word = static_cast<std::uint16_t>(0x8000u | (c.r << 10) | (c.g << 5) | c.b);
            level.push_back(static_cast<std::uint8_t>(word >> 8));
            level.push_back(static_cast<std::uint8_t>(word));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, false, {level});
    return writer.Build();
}

// The card's face and the parts' pictures: a face of cream inside a one-texel red rim; each picture its
// part's colour inside a two-texel white frame.
std::vector<TestDiscAsset> SurjoCardPictures() {
    std::vector<TestDiscAsset> pictures;
    const auto rim = [](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t t) {
        return x < t || y < t || x >= w - t || y >= h - t;
    };
    pictures.push_back({SurjoHudWriter::kCardFace, "TGA",
                        Picture(TestDisc::kSurjoCardFaceWidth, TestDisc::kSurjoCardFaceHeight, [&](std::uint32_t x, std::uint32_t y) {
                            return rim(x, y, TestDisc::kSurjoCardFaceWidth, TestDisc::kSurjoCardFaceHeight, 1) ? TestDisc::kSurjoCardRim
                                                                                                               : TestDisc::kSurjoCardCream;
                        })});
    for (unsigned part = 0; part < TestDisc::kSurjoParts; ++part) {
        constexpr std::uint32_t n = TestDisc::kSurjoCardPictureTexels;
        pictures.push_back({std::string(kCardPictures[part]) + ".tga", "TGA", Picture(n, n, [&](std::uint32_t x, std::uint32_t y) {
                                return rim(x, y, n, n, 2) ? TestDisc::Rgb5{31, 31, 31} : TestDisc::SurjoCardColour(part);
                            })});
    }
    return pictures;
}


// The minigames' scenes. The tunnel runs down from its locator; section, end piece, tweezers, part and
// outline models are sized boxes whose templates stand out of sight below the theatre (the minigames
// place their copies). The pulse monitor, the needle, and the swab and germ pictures have their own
// spots; every effect starts off.
void SurjoMinigameScenes(GameStreamWriter& stream) {
    const GamePlace hidden{0.0f, -500.0f, 0.0f};
    // The tunnel runs along the locator's -y: turned so that it runs away from the zoomed monitor
    // camera, which looks along -z, so the pointer's rays meet the part's cross-sections.
    EntityFileWriter tunnel("HybridLocator");
    const float along[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 40.0f, -60.0f, 1.0f};
    tunnel.Name("Extraction_Locator").Matrix(along);
    stream.Entity("Extraction_Locator", tunnel);
    for (const char* section : {"Tunnel_Section_Start", "Tunnel_Section_1", "Tunnel_Section_2", "Tunnel_Section_3"}) {
        stream.Box(section, 0x803020FFu, {12.0f, 50.0f, 12.0f}, hidden);
    }
    stream.Box("Tunnel_Section_End", 0x602010FFu, {12.0f, 20.0f, 12.0f}, hidden);
    stream.Box("Tweezers_Model", 0xC0C0C0FFu, {0.3f, 0.3f, 4.0f}, hidden);
    for (const char* part : kParts) {
        stream.Box(std::string(part) + "_Model", 0xE0A040FFu, {1.5f, 1.0f, 1.5f}, hidden);
        stream.Box(std::string(part) + "_Outline", 0x40E040FFu, {1.8f, 0.2f, 1.8f}, hidden);
    }
    stream.Box("Pulse_Screen", 0x103010FFu, {6.9f, 4.0f, 0.1f}, {0.0f, 20.0f, -29.0f});
    stream.Box("Anaesthetic_Needle", 0xFF2020FFu, {0.1f, 2.0f, 0.1f}, {6.0f, 20.0f, -29.0f});
    // Below the zoomed monitor camera, so that the pointer's rays reach its surface.
    stream.Locator("Swab_Locator", {0.0f, 12.0f, -30.0f});
    stream.Locator("Germ_Locator", {0.0f, 20.0f, -28.0f});
    for (const char* layer : {"Germ_Background_Layer0", "Germ_Background_Layer1"}) {
        stream.Box(layer, 0x202060FFu, {10.0f, 0.1f, 8.0f}, hidden);
    }
    for (const char* model : {"Swab_Model", "Swab_Model_Dangerous", "Swab_Cursor", "Germ_Cursor", "Germ1_Model",
                              "Germ2_Model", "Germ3_Model"}) {
        stream.Box(model, 0x40C040FFu, {1.0f, 1.0f, 1.0f}, hidden);
    }
    for (const char* effect : {"Part_Highlight", "Outline_Failure", "Part_Ping_Trail", "Tunnel_Background", "Outline_Success",
                               "Pulse_Trail", "Pump_Bubbles_Red", "Pump_Bubbles_Orange", "Pump_Bubbles_Yellow",
                               "Pump_Bubbles_Green", "Pump_Bubbles_Blue", "Pipe_Steam", "Swab_SwabbingEffect", "Germ_Miss",
                               "Germ_Explode", "Germ1_Trail", "Germ2_Trail", "Germ3_Trail", "Germ1_Burst", "Germ2_Burst",
                               "Germ3_Burst", "Germ1_Shot", "Germ2_Shot", "Germ3_Shot"}) {
        stream.Effect(effect, hidden, false);
    }
    for (const char* shot : {"MonitorZoomedCamera", "PulseCamera", "PumpCamera", "AnaestheticCamera"}) {
        stream.CameraShot(shot, {0.0f, 20.0f, 0.0f});
    }
}

// A character of the theatre: "root", standing at `root`, and "joint2" kSurjoPumpJointHeight above
// it, held still in every state for kSurjoPropFrames frames; its character ("<name>.rcb") and bank.
void SurjoPropCharacter(GameStreamWriter& stream, const std::string& name, std::uint32_t id, const std::array<float, 3>& root,
                        std::initializer_list<const char*> states) {
    constexpr std::int32_t kFilter = 9;
    CharacterDesc character;
    character.nameId = id;
    CharacterDesc::Skeleton skeleton;
    skeleton.bones.push_back({"root", -1, 0, 0, 1});
    skeleton.bones.push_back({"joint2", 0, 0, 0, 1});
    character.skeletons.push_back(skeleton);
    character.filters = {{kFilter, 2, {}}};
    SkaWriter ska(SkaWriter::Generation::Newer, TestDisc::kSurjoPropFrames);
    for (const std::array<float, 3>& at : {root, std::array<float, 3>{0.0f, TestDisc::kSurjoPumpJointHeight, 0.0f}}) {
        SkaBone bone;
        bone.rotation = SkaBone::Rotation::Identity;
        bone.translation = SkaBone::Translation::Static;
        bone.translationBase = at;
        ska.Bone(bone);
    }
    CctMotionDesc motion;
    motion.numFrames = TestDisc::kSurjoPropFrames;
    motion.skeletonFilterId = kFilter;
    motion.compression = 0;
    motion.data = ska.Build();
    MotionBankDesc bank;
    bank.owner = id;
    bank.maxInstVars = 8;
    for (const char* state : states) {
        AddRateOneState(bank, state, motion);
    }
    stream.Asset({name + ".rcb", "RCB", CharacterWriter(character).Asset()});
    stream.Asset({name + ".bnk", "BNK", MotionBankWriter(bank).Asset()});
}

// The theatre's props: coloured boxes skinned to a character whose states are the props' animations
// (the curtains unboxed both ways, the X-ray screen up and down, the head's moods), each a few frames
// held still. The pump stands at the world's origin as the game's props do, its root carrying it to its
// spot, so that its bubbles, placed by the "joint2" bone's matrix, rise from it. The props stand around
// the patient, below what the monitor cameras see; the monitor's screen is a dark panel behind the
// pulse screen.
void SurjoTheatreProps(GameStreamWriter& stream) {
    SurjoPropCharacter(stream, "surjo_props", 0x4E80u, {0.0f, 0.0f, 0.0f},
                       {"SJ_Unbox", "Sj_Unbox_Reverse", "SJ_ScreenUp", "SJ_ScreenDown", "SJ_CS_Fast", "SJ_CS_Idle", "SJ_CS_Anxious",
                        "SJ_CS_LookDown", "SJ_CS_Win", "SJ_CS_Fail"});
    SurjoPropCharacter(stream, "surjo_pump", 0x4E81u, {TestDisc::kSurjoPumpAt[0], TestDisc::kSurjoPumpAt[1], TestDisc::kSurjoPumpAt[2]},
                       {"SJ_Oxy_Pump_loop"});
    const struct {
        const char* name;
        const char* character;
        std::uint32_t colour;
        std::array<float, 3> size;
        GamePlace at;
    } props[] = {
        {"Prop_Background", "surjo_props", 0x304860FFu, {30.0f, 16.0f, 0.5f}, {0.0f, 8.0f, -7.0f}},
        {"Prop_Bed", "surjo_props", 0xE0E0E0FFu, {14.0f, 2.0f, 4.0f}, {0.0f, 7.0f, -1.0f}},
        {"Prop_XrayScreen", "surjo_props", 0x80A0C0FFu, {12.0f, 0.3f, 4.0f}, {0.0f, 13.5f, -2.0f}},
        {"Prop_Monitor", "surjo_props", 0x303030FFu, {3.0f, 4.0f, 1.0f}, {9.0f, 10.0f, -2.0f}},
        {"Prop_Head", "surjo_props", 0xF0C090FFu, {3.0f, 3.0f, 3.0f}, {-9.0f, 9.0f, -1.0f}},
        {TestDisc::kSurjoPump, "surjo_pump", 0x4080C0FFu, {2.0f, 5.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& prop : props) {
        EntityFileWriter entity("HybridQuorvaneAnimatedGroper");
        entity.Name(prop.name).Translation(prop.at.x, prop.at.y, prop.at.z);
        entity.Plugin("PluginRenderSkinned", 0)
            .Words("MeshName", {AssetFileWriter::NameHash(stream.SkinnedBoxModelName(prop.colour, prop.size)), 0, 0, 0});
        entity.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(prop.character), 0, 0, 0});
        stream.Entity(prop.name, entity);
    }
    EntityFileWriter screen("HybridQuorvaneRenderFade");
    screen.Name("MonitorScreen").Translation(0.0f, 20.0f, -30.0f);
    screen.Plugin("PluginRender", 0)
        .Words("MeshName", {AssetFileWriter::NameHash(stream.BoxModelName(0x102010FFu, {7.0f, 4.0f, 0.1f}, false)), 0, 0, 0})
        .U32("LightType", 0);
    stream.Entity("MonitorScreen", screen);
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::SurjoEntities() {
    std::vector<EntityFileWriter> entities;
    const auto add = [&entities](const char* type, const std::string& name) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(name);
    };
    for (const char* effect : {"Selection_Highlight", "Nose_Glow", "SurjoEffectScore"}) {
        add("HybridBrisaEffect", effect).Translation(0.0f, 25.5f, 0.0f);
    }
    for (unsigned i = 0; i < kSurjoParts; ++i) {
        const std::string part = kParts[i];
        // Two rows of six across the patient, in the cavity camera's view and 2 units apart.
        const float column = static_cast<float>(i % 6);
        const float row = static_cast<float>(i / 6);
        add("HybridQuorvaneRenderFade", part + "_Selection").Translation(-5.0f + 2.0f * column, 10.5f - 2.0f * row, 0.0f);
        for (const bool remix : {false, true}) {
            // Tuned generously, so that a scripted remote plays an extraction: the part is grasped
            // anywhere in its cross-section (it rests within 6 of the middle), outlines pass at any
            // turn within the steering radius, and the tunnel is short: 20 x 4 = 80 units, the end
            // piece at 120. The outlines are drawn at the part's size.
            add("HybridSurjoPart", "Part_" + part + (remix ? "_Remix" : ""))
                .U32("Score", SurjoPartScore(i, remix))
                .Float("PartScale", 1.0f)
                .Float("OutlineScale", 1.0f)
                .Float("RotationTolerance", 180.0f)
                .Float("PositionTolerance", 8.0f)
                .Float("GraspTolerance", 16.0f)
                .Float("JumpDelay", 5.0f)
                .U32("OutlineCount", 2)
                .Float("ExtractionSpeed", 20.0f)
                .Float("ExtractionDuration", 4.0f);
        }
    }
    std::vector<TestDiscAsset> assets;
    for (EntityFileWriter& entity : entities) {
        assets.push_back({"surjo_" + std::to_string(assets.size()) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}


std::vector<TestDiscPackage> TestDisc::SurjoPackages() {
    std::vector<TestDiscPackage> packages{{"SurjoInstructions", TestDiscScreen::GameHud}};
    for (const GameHudWriter::File& file : SurjoHudWriter::Files(kHeaderFont)) {
        const std::string name = file.name.substr(0, file.name.rfind('.'));
        // The global chapter holds these already.
        if (name != "SmallPrompt" && name != "Hearts") {
            packages.push_back({name, TestDiscScreen::GameHud});
        }
    }
    return packages;
}

std::vector<std::uint8_t> TestDisc::GameHudPackage(const std::string& name) {
    if (name == "SurjoInstructions") {
        return SurjoHudWriter::Instructions();
    }
    for (const GameHudWriter::File& file : SurjoHudWriter::Files(kHeaderFont)) {
        if (file.name == name + ".fng") {
            return file.bytes;
        }
    }
    return {};
}


void TestDisc::SurjoStream(GameStreamWriter& stream) {
    stream.Package({"Surjo_Header", TestDiscScreen::Plain});
    for (const TestDiscPackage& package : SurjoPackages()) stream.Package(package);
    // The get-ready prompt of each turn and of a duel.
    stream.Asset({"PlayerReady.fng", "FEngScreen", HudPackageWriter::PlayerReady("PlayerReady")});
    for (TestDiscAsset& asset : SurjoEntities()) stream.Asset(std::move(asset));
    for (TestDiscAsset& picture : SurjoCardPictures()) stream.Asset(std::move(picture));
    SurjoTheatreProps(stream);
    SurjoMinigameScenes(stream);
    // The theatre's cameras: the intro's, the room's, a turn's, the cavity pick's and the snap's, each
    // looking down the room at the patient.
    stream.CameraShot("SurjoIntroCam", {0.0f, 30.0f, 40.0f});
    stream.CameraShot("SurjoMainCamera", {0.0f, 20.0f, 30.0f});
    stream.CameraShot("SurjoTurnCamera", {0.0f, 18.0f, 25.0f});
    stream.CameraShot("CavitySelectionCamera", {0.0f, 12.0f, 16.0f});
    stream.CameraShot("CavitySnapCamera", {0.0f, 12.0f, 16.0f});
}

}  // namespace Testing
