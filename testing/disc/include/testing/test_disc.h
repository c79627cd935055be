#pragma once
// The test disc: a whole disc of our own that the program boots from power-on to the hub, written with
// the fixture writers. One table (Streams) says what is on it; whatever makes the program read a new
// kind of file adds it there. It holds no original game data: the layouts, texts and names are ours.
//   - Every stream is a packed asset file ("<name>.rpk") with, where the program asks for them, a
//     localised companion per language of the edition ("<name>/localised/<language>.rpk") or a file per
//     console language ("<name>/<language>.rpk").
//   - A stream with an archive lies inside that packed archive (member name: its disc path); the nine
//     archives start-up registers are always written, those holding nothing empty.
//   - The bytes depend on nothing but the table: two writes give identical files.
//   - Of the boot movies only the press-start screen's background is on it (the movie controller skips a
//     missing movie).
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/hub_fixture.h"
#include "testing/yuv_picture.h"

namespace Testing {

class DiscFolder;
class FngWriter;
class GameStreamWriter;
class ScreenPackageWriter;
class TxWriter;

// How a UI package answers the player.
enum class TestDiscScreen {
    Plain,   // shows, answers nothing
    Accept,  // input on once set up; the remote's accept (A) sends "CONTINUE"
    Overlay,  // a button bar over the hub room: as Accept, the remote's back (B) sends "BACK", and
              // told "OUTRO" it takes no more input
    Menu,    // a menu template: seven item buttons one under the other on "MenuButtonMed.fng", the first
             // current; pressing one sends "CONTINUE", B sends "BACK" until the back button is disabled
    Outro,   // told "OUTRO", it has gone and says "CONTINUE"
    MenuButton,  // a menu item button of the generic menu
    Title,       // a title bar of the generic menu
    BackCard,    // a back card of a menu or message box
    Hud,         // the end-of-game or heads-up package of that name from the HUD package writer
    GameSelect,  // a hosted game's selection screen: its three mode buttons, each over its options button
    GameSetup,   // a set-up screen: Play and four option rows; the D-pad's left and right step a row
    OptionRow,   // an option row of the set-up and options screens
    GameSelectButton,  // a mode button with its game picture
    OptionMenu,  // an options screen whose items answer "SELECTED"
    Tutorial,    // a game tutorial: A skips a frame, B leaves
    Credits,     // the credits: input on once set up; A sends the exit message (0xB5AF2461)
    TitleScreen,  // a press-start, title-menu or reward package of test_disc_title_screens.cpp (TitleScreenPackage)
    Krp,          // a dress-up screen of the wardrobe writer (KrpWardrobe::ScreenPackage)
    TrophyHsm,    // a trophy-room or high-score-mode package of test_disc_trophy_hsm.cpp (TrophyHsmPackage)
    GameHud,      // a hosted game's heads-up package, or one it loads, from the game's HUD writer (GameHudPackage)
    GameShow,     // a game-show package of that name from GameShowPackageWriter
    Jukebox,      // a jukebox screen, row or arrow of test_disc_jukebox.cpp (JukeboxPackage)
    Screen,       // a package of test_disc_screens.cpp (ScreenPackage)
};

struct TestDiscPackage {
    std::string name;  // without ".fng"
    TestDiscScreen screen = TestDiscScreen::Plain;
};

enum class TestDiscCompanions {
    None,
    PerGameLanguage,     // "<name>/localised/<language>.rpk" for every language of the edition
    PerConsoleLanguage,  // no main file: "<name>/<language>.rpk" for every console language
};

// Another asset in a stream's main file (TestDisc::StreamAssets).
struct TestDiscAsset {
    std::string fileName;  // "fe_lift_gsw_cam_01.anim"
    std::string typeName;  // the asset type: "ANIM"
    std::vector<std::uint8_t> bytes;
};

struct TestDiscStream {
    std::string name;     // as the program asks for it, without extension: "DPR/games/Torrel"
    std::string archive;  // the packed archive that holds its files; empty: loose on the disc
    TestDiscCompanions companions = TestDiscCompanions::PerGameLanguage;
    std::vector<TestDiscPackage> packages;  // in the main file (or in each console-language file)
    bool sku = false;                       // holds the edition's record (its languages)
};

struct TestDiscOptions {
    std::set<std::string> without;               // disc paths left out ("Global/localised/EN-US.rpk")
    std::map<std::string, std::string> replaced;  // disc paths written with these bytes instead
    bool archives = true;                         // false: every stream loose on the disc
    std::vector<std::string> languages;           // the edition's languages, if not GameLanguages()
    std::set<std::string> withoutAssets;          // asset files left out of their streams ("hub_lamp.ent")
};

// A state of the mascot's character (TestDisc::kMascotAnimations). The game show's animations carry the
// "game:callback" events the show waits on, at these frames (negative: none): the opening's two (the
// announcement, then the stairs) and each introduction's one.
struct TestDiscMascotAnimation {
    const char* name;
    std::int32_t frames;
    float callbacks[2] = {-1.0f, -1.0f};
};

class TestDisc {
public:
    // The identifier of a menu package's first item button; the others follow it.
    static constexpr std::uint32_t kFirstMenuItem = 10;

    // The file that marks a folder as the test disc.
    static constexpr const char* kMarker = "testdisc.txt";

    // The disc's streams, in the order the program first asks for them.
    static const std::vector<TestDiscStream>& Streams();
    // The edition's languages; the first is the one a game falls back to.
    static const std::vector<std::string>& GameLanguages();
    // The console menu's languages, by the console's language setting 0 to 9.
    static const std::vector<std::string>& ConsoleLanguages();
    // The packed archives start-up registers, in its order.
    static const std::vector<std::string>& Archives();

    // Every stream file by disc path (".rpk"), before they are put into archives.
    static std::map<std::string, std::string> StreamFiles(const TestDiscOptions& options = {});
    // Every file written on the disc by disc path: archives, loose streams and the marker.
    static std::map<std::string, std::string> Files(const TestDiscOptions& options = {});

    // Writes the disc into `folder` (made if missing; files of the disc replaced, others left alone).
    // False, with the reason in `error`, when a file cannot be written.
    static bool Write(const std::filesystem::path& folder, const TestDiscOptions& options = {},
                      std::string* error = nullptr);
    static void Write(const DiscFolder& disc, const TestDiscOptions& options = {});

    // The packages a generic menu on a menu template loads into its instances: the three button sizes,
    // the three title widths and the back cards.
    static std::vector<TestDiscPackage> GenericMenuPackages();
    // The boot-up stream's effect files ("BEF"): a small particle effect, a damaged one and a camera
    // shake (kShakeEffect) that nothing on the disc starts.
    static std::vector<TestDiscAsset> BootEffects();
    static constexpr const char* kShakeEffect = "Tremor";
    // A game's own small effect file ("BEF") in place of the boot-up's, for effects round a toy: only
    // sprites, kGameSparkleRate a second of kGameSparkleSize units in the texture `paint` (white sprites
    // on a white paint), each living 1 s, strewn over the box kGameSparkleBox[0] to [1] about the effect's
    // place (world units), in the world: no post-processing, light or picture quad.
    static std::vector<std::uint8_t> GameSparkle(const std::string& paint);
    static constexpr float kGameSparkleRate = 20.0f;
    static constexpr float kGameSparkleSize = 0.25f;
    static constexpr float kGameSparkleBox[2][3] = {{-1.5f, 1.5f, 0.0f}, {1.5f, 2.5f, 0.0f}};
    static constexpr float kShakeLift = 0.5f;  // the shake's upward offset of the camera, in units
    // The boot-up stream's visibility level ("ZDFR"): a damaged one, refused with one line.
    static std::vector<TestDiscAsset> BootLevels();
    // The intro stream's visibility level (kIntroLevel): two box cells, kIntroNearCell round the intro's
    // cameras (z from kIntroLevelPortalZ to the back) and kIntroFarCell before them round its water, joined
    // by one portal, the whole cross-section at z kIntroLevelPortalZ, that every intro shot looks through;
    // one zone holds both. Only the intro carries a level: while one is current every dynamic body that
    // starts waits, frozen, for its zone to stream in, and the hub's and the games' bodies have no zones.
    static constexpr const char* kIntroLevel = "IntroRoom";
    static constexpr const char* kIntroNearCell = "intro_near";
    static constexpr const char* kIntroFarCell = "intro_far";
    static constexpr float kIntroLevelPortalZ = 3.0f;
    static std::vector<TestDiscAsset> IntroLevel();
    // The boot-up stream's animated materials ("GPR", "GBS"): a bind group on kBootGroperTexture whose
    // channel variable "Glow" of the node "Bootup/Panel" shows kBootGroperIdle (0) or kBootGroperLit (1).
    static std::vector<TestDiscAsset> BootGropers();
    static constexpr const char* kBootGroperTexture = "boot_panel_glow";
    static constexpr const char* kBootGroperIdle = "PanelIdle";
    static constexpr const char* kBootGroperLit = "PanelLit";
    // The boot-up stream's model file ("Zeph3"): kBootModel, one lit quad on the notice panel's texture.
    static std::vector<TestDiscAsset> BootModels();
    static constexpr const char* kBootModel = "BootShip";
    // A skinned model file ("Zeph3") of one bone "root" and its texture ("TGA"), for a stream that a skin
    // is bound to: a quad of kSkinnedModelColour placed by the pose's "ROOT".
    static std::vector<TestDiscAsset> SkinnedModels();
    static constexpr const char* kSkinnedModel = "SkinHero";
    static constexpr const char* kSkinnedModelTexture = "skin_hero_paint";
    static constexpr std::uint32_t kSkinnedModelColour = 0x3060C0FFu;

    // The mascot's wardrobe streams (theme records, part models, the dress-up's data) and their assets.
    static std::vector<TestDiscStream> KrpStreams();
    static std::vector<TestDiscAsset> KrpAssets(const std::string& stream);
    // The dress-up's screens drawn legibly (test_disc_dress_up.cpp): the same objects and answers as the
    // wardrobe writer's, with texts and pictures placed. The main menu shows its title and, along the
    // bottom, the prompts' places (kPromptX apart, as the pod wall's): "Change parts" fixed at the
    // customise prompt's (whose own label is empty), "Turn" in the middle, the back prompt's "Back". The
    // customise screen stacks its fourteen buttons (the twelve parts in type order, change-all, undo)
    // down a column at x kDressUpColumnX from y kDressUpRowY, kDressUpRowStep apart, each a picture
    // kDressUpPictureSize square over its shadow, its label fixed in the screen left-aligned at
    // kDressUpLabelX (as the item labels, kItemLabelY from the row); the carousel's five slots stand
    // kCarouselStep apart about x 0 at y kCarouselY, each picture twice kDressUpPictureSize, the middle
    // (current) one framed in yellow, as the current button is (its frame 16 units wider than its
    // picture). The change-all and undo buttons show kActionPicture (a white '>' on teal). The pictures
    // are kDressUpTexels square tiles: a theme's (in the screens' stream, "Theme_M_<theme>.tga") and its
    // parts' (in the theme's picture stream, "FE_<part>.tga") in the theme's colour with a white letter
    // at texels 5 to 9 across and 4 to 10 down, outlined dark. Panels (AddPanel) stand behind the titles
    // (centred at y kDressUpTitlePanelY), the main menu's prompts (a bar across the bottom), the column
    // (kDressUpPanelX, kDressUpPanelY, kDressUpPanelWidth by kDressUpPanelHeight) and the carousel.
    static constexpr std::uint32_t kDressUpTexels = 16;
    static constexpr float kDressUpPictureSize = 36.0f;
    static constexpr float kDressUpColumnX = -430.0f;
    static constexpr float kDressUpLabelX = -400.0f;
    static constexpr float kDressUpRowY = -280.0f;
    static constexpr float kDressUpRowStep = 40.0f;
    static constexpr float kDressUpPanelX = -332.5f;
    static constexpr float kDressUpPanelY = -20.0f;
    static constexpr float kDressUpPanelWidth = 265.0f;
    static constexpr float kDressUpPanelHeight = 572.0f;
    static constexpr float kDressUpTitlePanelY = -284.0f;
    static constexpr float kDressUpTitlePanelHeight = 56.0f;
    static constexpr float kCarouselY = 290.0f;
    static constexpr float kCarouselStep = 100.0f;
    static constexpr const char* kCarouselFrame = "krp_carousel_frame";
    static constexpr const char* kActionPicture = "krp_action";
    static std::vector<std::uint8_t> DressUpPackage(const std::string& name);
    static std::vector<std::uint8_t> DressUpPartPicture(const std::string& theme, std::uint32_t type);
    static std::vector<std::uint8_t> DressUpThemePicture(const std::string& theme);
    static std::vector<TestDiscAsset> DressUpPictures(const std::string& stream);

    // A packed stream file holding these packages, as the disc's streams hold theirs.
    static std::string PackageStream(const std::vector<TestDiscPackage>& packages);
    // A packed stream file holding these assets (in this order) and packages.
    static std::string AssetStream(const std::vector<TestDiscPackage>& packages, const std::vector<TestDiscAsset>& assets);

    // A hosted game's world stream ("Quadrel", "Torrel", "Vimbo", "Surjo", "Glimsy"; "Glimsy_2" holds what
    // "Glimsy" holds), as each game's test_disc_<game>.cpp writes it; an unknown game's stream holds nothing.
    static GameStreamWriter GameStream(const std::string& game);
    static void QuadrelStream(GameStreamWriter& stream);
    static void TorrelStream(GameStreamWriter& stream);
    static void VimboStream(GameStreamWriter& stream);
    static void SurjoStream(GameStreamWriter& stream);
    static void GlimsyStream(GameStreamWriter& stream);

    // The UI engine's hash of a name (messages, objects), as the packages carry it.
    static std::uint32_t UiHash(const std::string& text);

    // The hub's curve animations (in the hub's stream): the camera move the hub plays on arrival
    // (kHubCameraMove, curves in test_disc_animations.cpp) and a damaged block the handler refuses.
    static constexpr const char* kHubCameraMove = "fe_lift_gsw_cam_01";
    static constexpr const char* kDamagedHubAnimation = "hub_camera_damaged";
    static std::vector<std::uint8_t> HubCameraMove();
    static std::vector<TestDiscAsset> HubAnimations();
    // The HOME-button menu's files (in the global chapter's stream), of the type kHomeMenuAssetType.
    static constexpr const char* kHomeMenuAssetType = "WiiHomeMenuAsset";
    static constexpr const char* kHomeMenuFiles[6] = {"config.txt",       "home_nosave.csv", "homeBtnIcon.tpl",
                                                      "HomeButtonSe.arc", "SpeakerSe.arc",   "homeBtn.arc"};
    static std::vector<TestDiscAsset> HomeMenuAssets();
    // The global chapter's global script (test_disc_fade_in.cpp): it fades the picture in from black
    // 5 s after the chapter's data has loaded, which first cuts it to black.
    static constexpr const char* kGlobalScript = "Global_Script";
    static std::vector<TestDiscAsset> GlobalScript();
    // The lift's intro stream's entity files ("Entity", test_disc_entities.cpp): one entity of each kind
    // of both lists, named "Intro_" and the type name without "Hybrid"; those of kIntroKinds set fields
    // of their own.
    static constexpr const char* kIntroPlainKinds[] = {
        "HybridQuorvaneQuadrelChip",       "HybridQuorvaneGameShowBonusNode", "HybridQuorvaneGameShowWhirligo",
        "HybridQuorvaneVimboDevice",       "HybridQuorvaneGameShowTheme",     "HybridQuorvaneCharacter",
        "HybridQuorvaneSimpleAnim",        "HybridQuorvaneAnimatedGroper",    "HybridQuorvaneRenderFade",
        "HybridQuorvaneRenderGroper",      "HybridQuorvaneAnimatedEntity",    "HybridBrisaEffect",
        "HybridBrisaEffectFollower",       "HybridBloom",                     "HybridBloomRay",
        "HybridBrisaEffectTargetable",     "HybridFogMap",                    "HybridLight",
        "HybridLightModulator",            "HybridModel",                     "HybridModelFading",
        "HybridRender",                    "HybridAnimModel",                 "HybridBarrier",
        "HybridRenderDebugText_OnlyUseInSandbox", "HybridScriptWanderMusicActions",
    };
    static constexpr const char* kIntroKinds[] = {
        "HybridSurjoPart",        "HybridQuorvaneAnimatedLoopingEntity", "HybridQuorvanePhysicsObject",
        "HybridRotatingEntity",   "HybridTimeTableGroper",               "HybridTimeTableBrisa",
        "HybridVignetteEffect",   "HybridBrisaEffectBlender",            "HybridBrisaTest",
        "HybridBrisaControl",     "HybridGrade",                         "HybridWorld",
        "HybridLocator",          "HybridBlendableBrisa",
    };
    static std::vector<TestDiscAsset> IntroEntities();
    // The intro stream's cameras (test_disc_cameras.cpp): a game camera whose shot is kIntroGameCameraShot,
    // a trigger choosing a static view and a cut volume, a drag reset, the static camera
    // kIntroStaticCameraShot that starts in shot, focused kIntroFocusDistance ahead over kIntroFocusRange
    // (with the disc's focus map its depth of field keeps what stands up to 8 ahead sharp and blurs what
    // stands 10 and more ahead; the water, drawn over the world without a depth of its own, shows the
    // blur of the background behind it at its rim), and a spline camera.
    static constexpr const char* kIntroGameCameraShot = "IntroGameCam";
    static constexpr const char* kIntroStaticCameraShot = "Intro_StaticCamera";
    static constexpr float kIntroStaticCameraAt[3] = {0.0f, 2.0f, 6.0f};  // looking along -z
    static constexpr float kIntroStaticCameraFov = 60.0f;                 // degrees across the 4:3 picture
    static constexpr float kIntroFocusDistance = 6.0f;
    static constexpr float kIntroFocusRange = 2.0f;
    static std::vector<TestDiscAsset> IntroCameras();
    // The intro stream's focus squares (test_disc_intro_focus.cpp), high in the static camera's picture
    // above the water: kIntroFocusSquareCount models kIntroFocusSquareModel + index, each a square in the
    // unlit vertex colour kIntroFocusSquareColour (0xRRGGBBAA, doubled when drawn) on a black plate
    // kIntroFocusPlateBehind units behind it, on the white paint kIntroFocusPaint, drawn by "HybridRender"
    // entities standing kIntroFocusSquareDepths ahead of the camera. Each is placed and sized by the shot's
    // projection so that square i covers the columns kIntroFocusSquareColumns[i] (left, and the first
    // column right of it) and the rows kIntroFocusSquareRows, its plate kIntroFocusPlateMargin pixels more
    // on every side. The camera's focus keeps the first sharp, softens the second by half and blurs the
    // two beyond it whole (the second beyond the far end of the focus map's ramp).
    static constexpr int kIntroFocusSquareCount = 4;
    static constexpr const char* kIntroFocusSquareModel = "intro_focus_square_";
    static constexpr const char* kIntroFocusPaint = "intro_focus_paint";
    static constexpr std::uint32_t kIntroFocusSquareColour = 0x646464FFu;
    static constexpr float kIntroFocusSquareDepths[kIntroFocusSquareCount] = {4.0f, 9.0f, 12.0f, 20.0f};
    static constexpr std::uint32_t kIntroFocusSquareColumns[kIntroFocusSquareCount][2] = {
        {30, 110}, {190, 270}, {350, 430}, {510, 590}};
    static constexpr std::uint32_t kIntroFocusSquareRows[2] = {60, 140};
    static constexpr std::uint32_t kIntroFocusPlateMargin = 30;
    static constexpr float kIntroFocusPlateBehind = 0.005f;
    static std::vector<TestDiscAsset> IntroFocusSquares();
    // The intro stream's water (test_disc_water.cpp): kIntroWater, a "HybridWaterSurface" at (kIntroWaterX,
    // kIntroWaterY, kIntroWaterZ) below the static camera's view, whose render plugin holds kIntroWaterModel,
    // a flat square kIntroWaterExtent units across painted kIntroWaterTexel (RGB5A3, opaque), cut to a disc
    // of kIntroWaterMaskScale x the extent round the entity.
    static constexpr const char* kIntroWater = "Intro_Water";
    static constexpr const char* kIntroWaterModel = "intro_pond";
    static constexpr const char* kIntroWaterPaint = "intro_pond_paint";
    static constexpr std::uint16_t kIntroWaterTexel = 0x8000 | (6 << 10) | (14 << 5) | 24;
    static constexpr float kIntroWaterExtent = 4.0f;
    static constexpr float kIntroWaterMaskScale = 1.0f;
    static constexpr float kIntroWaterX = 0.0f;
    static constexpr float kIntroWaterY = 0.5f;
    static constexpr float kIntroWaterZ = 1.0f;
    static std::vector<TestDiscAsset> IntroWater();
    // One entity of each kind of older level data but the seated clone, in the intro stream: a curve, both
    // path markers, a population area, a splash trigger pooling the intro's effect entity (out of the
    // camera's way), combat tuning, the self-switching object and the time-of-day sky.
    static std::vector<TestDiscAsset> IntroLegacyKinds();
    // The intro stream's face rig (test_disc_face.cpp): kIntroFaceRig, a "HybridFacialAnimation" whose
    // animation plugin holds the character kIntroFaceRigCharacter with the bones below (parents by index,
    // rest places in x and y) and the states "Expressions" (30 frames), "Phonemes" (22), "base" (1) and
    // "generic_talk_09" (60). Below "head" hang jaw_visual, lt_lip_lower (under the jaw), lt_brow, rt_brow
    // and nose: five face bones, three of them mouth bones (jaw_visual, lt_lip_lower, nose).
    struct FaceRigBone {
        const char* name;
        std::int32_t parent;
        float x, y;
    };
    static constexpr FaceRigBone kIntroFaceRigBones[] = {
        {"root", -1, 0.0f, 0.0f},         {"neck", 0, 0.0f, 1.5f},         {"head", 1, 0.0f, 0.2f},
        {"jaw_visual", 2, 0.0f, -0.1f},   {"lt_lip_lower", 3, 0.03f, 0.02f}, {"lt_brow", 2, 0.04f, 0.1f},
        {"rt_brow", 2, -0.04f, 0.1f},     {"nose", 2, 0.0f, 0.05f},        {"spine", 0, 0.0f, 0.8f},
    };
    static constexpr const char* kIntroFaceRig = "Intro_FaceRig";
    static constexpr const char* kIntroFaceRigCharacter = "intro_face";
    static std::vector<TestDiscAsset> IntroFaceRig();
    // The connect game's stream ("DPR/games/Quadrel", test_disc_quadrel.cpp): the twelve chip templates
    // ("Red_Checker", "Red_BackChecker", "Red_Blocker" ... "Green_Blocker") rendering flat quads of
    // kQuadrelChipColours (0xRRGGBBAA; red, blue, yellow, green), "Quadrel_Rack2", the drop positions
    // "DropPosition_ChipCol1Lay1" to "3" at height kQuadrelDropHeight, the eight silo locators
    // ("SiloLocator_RedChip", "SiloLocator_RedBlocker" ...) at x kQuadrelSiloX, "Spin_Chip1" to "4", one
    // layout file of each of kQuadrelLayoutTypes (layout n: a red checker in column n mod 7, row 0, front,
    // under n / 7 blue ones), "SuperSquare_Locator", the super-square effects kQuadrelSquareEffects and
    // "QuadrelEffectScore" (all starting off), the HUD "QuadrelHUDMain.fng" with what it loads, the grid
    // selector's entities ("GridSelector_Blocker", "GridSelector_Large0/1", the backgrounds and the
    // arrows "Quadrel_ArrowFront_1" to "6" and "Quadrel_ArrowBack_1" to "6"), "OrbitCamTarget",
    // the camera shots kQuadrelCameraShots, the shooting mode's "DropPosition_Rain" and
    // "AdvancedMode_SpecialChip", and the mascot's "Quadrel_KrumpleLocator" and "...Start".
    static constexpr const char* kQuadrelColourNames[4] = {"Red", "Blue", "Yellow", "Green"};
    static constexpr std::uint32_t kQuadrelChipColours[4] = {0xD02020FFu, 0x2040D0FFu, 0xE0D020FFu, 0x20B040FFu};
    static constexpr float kQuadrelDropHeight = 25.0f;
    // "DropPosition_Rain" and "AdvancedMode_SpecialChip": the rain's height and side (the back board's).
    static constexpr float kQuadrelRainHeight = kQuadrelDropHeight + 20.0f;
    static constexpr float kQuadrelRainSide = -0.5371195f;
    static constexpr const char* kQuadrelCameraShots[3] = {"QuadrelCameraHigh", "QuadrelCameraRainMode",
                                                           "QuadrelCameraWinLine"};
    static constexpr float kQuadrelSiloX = -6.0f;
    // The chips' squares (2 x 1.3 across), the rack's grey posts and base, and the shots: level with the
    // rack's middle (rows 0 to 5 from 6.626178 by 3.053164, columns 0 to 6 from z 10.2723 by -3.400872),
    // looking along -x from these distances (high, rain, win line) with a 45-degree field.
    static constexpr float kQuadrelChipHalfSide = 1.3f;
    static constexpr std::uint32_t kQuadrelRackColour = 0x40444CFFu;
    static constexpr float kQuadrelColumnDepth0 = 10.2723f;
    static constexpr float kQuadrelColumnStep = 3.400872f;
    static constexpr float kQuadrelShotHeight = 14.25f;
    static constexpr float kQuadrelShotDepth = 0.07f;
    static constexpr float kQuadrelShotDistances[3] = {48.0f, 56.0f, 40.0f};
    static constexpr float kQuadrelShotFov = 45.0f;
    static constexpr const char* kQuadrelLayoutTypes[5] = {"QuadrelLayoutHiddenLintu", "QuadrelLayoutPartialBoard",
                                                           "QuadrelLayoutChainChallenge", "QuadrelLayoutBoardBlaster",
                                                           "QuadrelLayoutBlockerHiddenLintu"};
    static constexpr const char* kQuadrelSquareEffects[] = {
        "QuadrelEffect_SS_5Points_1",          "QuadrelEffect_SS_5Points_2",          "QuadrelEffect_SS_5Points_3",
        "QuadrelEffect_SS_5Points_4",          "QuadrelEffect_SS_10Points_1",         "QuadrelEffect_SS_10Points_2",
        "QuadrelEffect_SS_10Points_3",         "QuadrelEffect_SS_15Points_1",         "QuadrelEffect_SS_BonusTurn_1",
        "QuadrelEffect_SS_BonusTurn_2",        "QuadrelEffect_SS_BonusTurn_3",        "QuadrelEffect_SS_BonusTurn_4",
        "QuadrelEffect_SS_BonusTurnStars_1",   "QuadrelEffect_SS_BonusTurnStars_2",   "QuadrelEffect_SS_BonusTurnStars_3",
        "QuadrelEffect_SS_BonusTurnStars_4",   "QuadrelEffect_SS_Teleport_1",         "QuadrelEffect_SS_Teleport_2",
        "QuadrelEffect_SS_Teleport_3",         "QuadrelEffect_SS_Teleport_4",         "QuadrelEffect_SS_TeleportDisintegrate_1",
        "QuadrelEffect_SS_TeleportDisintegrate_2", "QuadrelEffect_SS_Detonate_1",     "QuadrelEffect_SS_Detonate_2",
        "QuadrelEffect_SS_Detonate_3",         "QuadrelEffect_SS_Detonate_Explode_1", "QuadrelEffect_SS_Detonate_Explode_2",
        "QuadrelEffect_SS_Detonate_Explode_3", "QuadrelEffect_SS_Hover_1",            "QuadrelEffect_SS_HoverWhizz",
        "QuadrelEffect_SS_Fireworks_1",        "QuadrelEffect_SS_FireworkBloomShake", "QuadrelEffect_SS_FireworkStream",
    };
    static std::vector<TestDiscAsset> QuadrelAssets(GameStreamWriter& stream);
    // The picture-search game's world ("DPR/games/Glimsy", test_disc_glimsy.cpp; "DPR/games/Glimsy_2", the
    // game's second world stream, holds the same entities and decks). The eight tiles stand in a row along
    // x, tile t (0-7) centred on x = kGlimsyTileSpacing t, z = kGlimsyTileZ: its backdrop "GlimsyTile_0<t+1>"
    // and game-show screen "GlimsyScreen_0<t+1>" (flat-colour boxes), its shot "GlimsyCamera_Tile0<t+1>"
    // kGlimsyShotDistance in front of it looking along -z, and its zoom shots "GlimsyCamera_Zoom0<t+1>" and
    // "GlimsyCamera_Zoom0<t+1>_169" at half that distance. On each tile kGlimsyPicturesPerTile pictures:
    // one moving picture of each of the four sizes and one static one; and one placeholder of each size.
    // Picture ids run from kGlimsyFirstPictureId, tile by tile. Also the tiles' "Floor", the intro effect
    // "GlimsyIntro", the seats' "SelectionEffect1" to "4" (all off), the screen shake "CameraShakeEffect", a
    // picture rail, the board camera holding tile 1's placeholders as its locators, a card entity on a tile
    // for each deck card, named by the card's text (GlimsyCardText), and the letter pictures
    // "WP_PIC_<letter>1.Card" of the word cards' words.
    static constexpr int kGlimsyTiles = 8;
    static constexpr int kGlimsyPicturesPerTile = 5;
    static constexpr int kGlimsyPlaceholdersPerTile = 4;
    static constexpr int kGlimsyPictures = kGlimsyTiles * kGlimsyPicturesPerTile;
    static constexpr int kGlimsyPlaceholders = kGlimsyTiles * kGlimsyPlaceholdersPerTile;
    static constexpr float kGlimsyTileSpacing = 40.0f;
    static constexpr float kGlimsyTileZ = -20.0f;
    static constexpr float kGlimsyShotDistance = 20.0f;
    // The tiles' backdrop colour (0xRRGGBBAA): a sand far from every colour the game tints its pictures.
    static constexpr std::uint32_t kGlimsyTileColour = 0x806040FFu;
    // The reaction toy's stream ("DPR/games/Vimbo", test_disc_vimbo.cpp): the score sparkle effect
    // kVimboScoreEffect, off, and the players' panel locators kVimboLocatorPrefix1 to 4 at
    // (kVimboLocatorX[i], kVimboLocatorY, kVimboLocatorZ).
    static constexpr const char* kVimboScoreEffect = "VimboEffectScore";
    static constexpr const char* kVimboLocatorPrefix = "VimboVFXTargetLocatorP";
    static constexpr int kVimboPlayers = 4;
    static constexpr float kVimboLocatorX[kVimboPlayers] = {-6.0f, -2.0f, 2.0f, 6.0f};
    static constexpr float kVimboLocatorY = 4.0f;
    static constexpr float kVimboLocatorZ = -8.0f;
    // The toy: devices kVimboDevicePrefix0 to 3 and the advanced components' models, all
    // "HybridQuorvaneVimboDevice" at (kVimboDeviceX, Y, Z) wearing kVimboToySkin (an unlit 2 x 2 quad
    // in kVimboToyColour on the stream's white paint, centred on the bone "root", facing the camera), posed
    // by kVimboDeviceCharacter (".rcb", ".bnk": "root" with the children kVimboDeviceBones, unturned at
    // their places in the model) with still states kVimboDeviceStates of kVimboDeviceStateFrames
    // frames, gropers "SOME_VAR" (0) and "SOME_VAR2" (1); the effects, off; the
    // device locator there; the remote model, a white box kVimboRemoteSize 2 units right of the toy; and
    // "VimboHUDMain.fng" with what it loads (VimboHudWriter), its player panels showing the white paint.
    static constexpr const char* kVimboToySkin = "vimbo_toy";
    static constexpr std::uint32_t kVimboToyColour = 0x78401CFFu;
    static constexpr float kVimboRemoteSize[3] = {0.3f, 0.3f, 1.2f};
    static constexpr const char* kVimboDevicePrefix = "VimboDevice";
    static constexpr const char* kVimboDeviceCharacter = "vimbo_device";
    static constexpr const char* kVimboDeviceStates[] = {"Dance_Default", "Dud", "Intro", "win", "lose"};
    // Where the components sit: the advanced components' joint, the front (the Vimbo button, the call-out
    // and the music effect), the twist handle and the pull ring. The joint stays at the root, the front
    // half a unit above it, at the top of the toy's face.
    struct VimboBone {
        const char* name;
        float x, y, z;
    };
    static constexpr VimboBone kVimboDeviceBones[] = {
        {"joint1", 0.0f, 0.0f, 0.0f}, {"VimboFront", 0.0f, 0.5f, 0.0f}, {"Twist_It", -0.75f, 0.25f, 0.5f}, {"PullIt", 0.5f, -1.0f, 0.25f}};
    static constexpr int kVimboDeviceStateFrames = 30;
    static constexpr const char* kVimboComponentModels[] = {"VimboFlickIt", "VimboSpinIt", "VimboShakeIt", "VimboWindIt"};
    static constexpr const char* kVimboEffects[] = {
        "VimboEffectVimbo",       "VimboEffectPullIt", "VimboEffectTwistIt",        "VimboEffectSpin",
        "VimboEffectScreenShake", "VimboEffectMusic",  "VimboEffectBeatVimbo",      "VimboEffectFreezeMist",
        "VimboEffectNegativeEffect", "VimboEffectFreezeItShatter"};
    static constexpr const char* kVimboDeviceLocator = "VimboDeviceSinglePlayerLocator";
    static constexpr const char* kVimboRemote = "VimboWiimote";
    // The game's rail camera shot and the mascot's locator.
    static constexpr const char* kVimboCamera = "VimboCamera";
    static constexpr const char* kVimboKrumpleLocator = "KrumpleLocator";
    static constexpr float kVimboDeviceX = 0.0f;
    static constexpr float kVimboDeviceY = 2.0f;
    static constexpr float kVimboDeviceZ = -12.0f;
    static std::vector<TestDiscAsset> GlimsyEntities();
    // The block-tower game's stream ("DPR/games/Torrel", test_disc_torrel.cpp): "Block1" to "Block54" as
    // physics boxes of 6.39 x 1.1 x 2.13, "BoardCollision", "FloorCollision" and the game show's table
    // "GameshowBoardCollision" (started off) as static boxes, the siege shot "TorrelArrow" of a block's
    // size, and the "TorrelLayout" file whose 30 layouts are the standard tower of 18 full levels.
    // "Block<k>" shows kTorrelBlockColours[k % 3], the board kTorrelBoardColour, the show's table
    // kTorrelShowBoardColour and the shot kTorrelArrowColour (0xRRGGBBAA, unlit; tops full, the +-x
    // sides three quarters and the +-z sides half of each channel).
    static constexpr int kTorrelBlocks = 54;
    static constexpr std::uint32_t kTorrelBlockColours[3] = {0xE0B070FFu, 0xB07840FFu, 0xF0E0C0FFu};
    static constexpr std::uint32_t kTorrelBoardColour = 0x207030FFu;
    static constexpr std::uint32_t kTorrelShowBoardColour = 0x3050B0FFu;
    static constexpr std::uint32_t kTorrelArrowColour = 0xC02020FFu;
    static std::vector<TestDiscAsset> TorrelAssets();
    // The card decks ("gmds"): one deck of each of the kGlimsyDeckTypes card types with kGlimsyDeckCards
    // cards ("C<type>0<card>"), each card accepting every picture of the world once and one of them as
    // debateable.
    static constexpr int kGlimsyDeckTypes = 6;
    static constexpr int kGlimsyDeckCards = 2;
    static constexpr int kGlimsyFirstPictureId = 100;
    static std::vector<TestDiscAsset> GlimsyDecks();
    // A colour of 5-bit channels, as the RGB5A3 pictures below hold them.
    struct Rgb5 {
        std::uint32_t r, g, b;
    };
    // The images the HUD shows a card with (RGB5A3 ".tga" files in the game's stream). A card entity's
    // picture "glimsy_card_<id>": kGlimsyCardTexels square, a two-texel white frame round kGlimsyCardBack,
    // the digits of its type and card (the id's second and fourth characters) drawn from the header font
    // at a texel a font pixel in kGlimsyCardInk, the first glyph's top left at kGlimsyCardGlyphX/Y, the
    // second kGlimsyCardGlyphStep further right. A letter picture "glimsy_letter_<letter>":
    // kGlimsyLetterTexels square, white, the letter in black at two texels a font pixel from (3, 1). The
    // HUD's card faces "glimsy_face": kGlimsyFaceTexels square, white inside a one-texel grey rim
    // (the package tints it by the card's colour).
    static constexpr std::uint32_t kGlimsyCardTexels = 16;
    static constexpr std::uint32_t kGlimsyCardGlyphX = 2;
    static constexpr std::uint32_t kGlimsyCardGlyphY = 4;
    static constexpr std::uint32_t kGlimsyCardGlyphStep = 6;
    static constexpr Rgb5 kGlimsyCardBack{4, 6, 16};
    static constexpr Rgb5 kGlimsyCardInk{31, 28, 4};
    static constexpr std::uint32_t kGlimsyLetterTexels = 16;
    static constexpr std::uint32_t kGlimsyFaceTexels = 16;
    static constexpr Rgb5 kGlimsyFaceRim{16, 16, 16};
    static std::vector<TestDiscAsset> GlimsyCardImages();
    // The tweezers game's stream ("DPR/games/Surjo", test_disc_surjo.cpp): the theatre's six props
    // (coloured boxes on characters whose animations last kSurjoPropFrames frames; the pump, kSurjoPump,
    // stands at the origin and its root at kSurjoPumpAt, its "joint2" bone kSurjoPumpJointHeight above
    // the root), the monitor screen, the selection highlight, nose glow and score sparkle effects, the
    // kSurjoParts cavity markers and the classic and remix parts' tuning entities, scored by
    // SurjoPartScore.
    static constexpr unsigned kSurjoParts = 12;
    static constexpr int kSurjoPropFrames = 4;
    static constexpr float kSurjoPumpJointHeight = 1.5f;
    static constexpr const char* kSurjoPump = "Prop_OxygenPump";
    static constexpr float kSurjoPumpAt[3] = {-12.0f, 4.0f, -1.0f};
    static constexpr unsigned SurjoPartScore(unsigned part, bool remix) { return (remix ? 2u : 1u) * (100u + 50u * part); }
    static std::vector<TestDiscAsset> SurjoEntities();
    // The tweezers game's HUD ("SurjoHUDMain" and every package it loads) and its instructions card
    // ("SurjoInstructions"), all GameHud packages of its stream.
    static std::vector<TestDiscPackage> SurjoPackages();
    // The dealt card's pictures in the stream (SurjoHudWriter draws the card, its points in the header
    // font): the face, kSurjoCardFaceWidth x kSurjoCardFaceHeight texels of kSurjoCardCream inside a
    // one-texel rim of kSurjoCardRim; each part's picture, kSurjoCardPictureTexels square, of
    // SurjoCardColour(part) inside a two-texel white frame (RGB5A3, opaque, 5-bit channels).
    static constexpr std::uint32_t kSurjoCardFaceWidth = 16;
    static constexpr std::uint32_t kSurjoCardFaceHeight = 32;
    static constexpr std::uint32_t kSurjoCardPictureTexels = 16;
    static constexpr Rgb5 kSurjoCardCream{31, 29, 22};
    static constexpr Rgb5 kSurjoCardRim{24, 2, 2};
    static constexpr Rgb5 SurjoCardColour(unsigned part) {
        constexpr Rgb5 colours[kSurjoParts] = {{4, 10, 28}, {28, 8, 20}, {28, 4, 4},  {4, 22, 6},   {26, 20, 4}, {20, 6, 28},
                                               {4, 24, 24}, {30, 14, 2}, {8, 8, 16},  {22, 26, 10}, {16, 10, 4}, {12, 12, 12}};
        return colours[part % kSurjoParts];
    }
    static std::vector<std::uint8_t> GameHudPackage(const std::string& name);
    // A card's text in every language's string table, under "GlimsyCard_<id>" ("GlimsyWord_<id>" for the
    // word cards of type 3, whose texts are the words kGlimsyWords): "Card <id>" for the others.
    static constexpr const char* kGlimsyWords[kGlimsyDeckCards] = {"CAT", "DOG"};
    static std::string GlimsyCardText(int type, int card);
    static void AddGlimsyTexts(TxWriter& table);
    // The picture-search stream's camera plugins (test_disc_camera_plugins.cpp): kGenericCamera, a
    // "HybridGenericCamera" showing its "Generic" shot for kGenericCameraShotSeconds from its first step,
    // its lens kGenericCameraFov degrees focused at kGenericCameraFocusDistance over kGenericCameraFocusRange.
    static constexpr const char* kGenericCamera = "Glimsy_GenericCamera";
    static constexpr float kGenericCameraShotSeconds = 0.4f;
    static constexpr float kGenericCameraFov = 35.0f;
    static constexpr float kGenericCameraFocusDistance = 2.5f;
    static constexpr float kGenericCameraFocusRange = 1.5f;
    static std::vector<TestDiscAsset> CameraPluginEntities();
    // The hub room's entity files in the hub's stream ("Entity", test_disc_hub.cpp): the fixture's room
    // (Testing::HubFixture) without the lift's doors and the mascot (Mascot() places its own): without
    // animations the doors would never end opening, so the lift keeps its own doors.
    static std::vector<HubEntityFile> HubEntities();
    // The dress-up's corner of the room, where the dress-up stands the mascot: well aside from where the
    // games and the pod wall look, so the room's floor there shows in the dress-up's own shots only.
    static constexpr float kMascotPlace[3] = {200.0f, 0.0f, -10.0f};
    // The dress-up's shots (in HubEntities): its main menu's, and the customise screen's of a 4:3 and a
    // wide picture, all at kDressUpShotAt looking down along (0, -sine, -cosine) of kDressUpShotPitchSine
    // with a kDressUpShotFov-degree field, so the mascot's place kMascotPlace on the floor is the picture's
    // centre.
    static constexpr const char* kDressUpMainMenuShot = "Camera_KRPCustomiseMainMenu";
    static constexpr const char* kDressUpCustomiseShot = "Camera_KRPCustomise4_3";
    static constexpr const char* kDressUpCustomiseWideShot = "Camera_KRPCustomise";
    static constexpr float kDressUpShotAt[3] = {kMascotPlace[0], kMascotPlace[1] + 3.0f, kMascotPlace[2] + 4.0f};
    static constexpr float kDressUpShotPitchSine = 0.6f;
    static constexpr float kDressUpShotFov = 50.0f;
    // The room theme streams' root entity kThemeRoom (test_disc_hub_room.cpp), which games that hide the
    // hub's room switch off: a "HybridRender" drawing the floor kHubFloor, a square of 2 x kHubFloorHalf a
    // side centred at kHubFloorCentre, level, unlit, in kHubFloorColour (0xRRGGBBAA) on the white
    // kHubFloorPaint, taking the ground shadows cast onto it.
    static constexpr const char* kThemeRoom = "Theme";
    static constexpr const char* kHubFloor = "hub_floor";
    static constexpr const char* kHubFloorPaint = "hub_floor_paint";
    static constexpr std::uint32_t kHubFloorColour = 0x80604CFFu;
    static constexpr float kHubFloorCentre[3] = {kMascotPlace[0], kMascotPlace[1], kMascotPlace[2]};
    static constexpr float kHubFloorHalf = 12.0f;
    // Its lamp kThemeLamp: a white point light at kThemeLampAt reaching kThemeLampRadius, lighting people
    // only and casting their shadows at full level. It hangs before the mascot's place and above it, so
    // it lights the mascot's front.
    static constexpr const char* kThemeLamp = "Theme_Lamp";
    static constexpr float kThemeLampAt[3] = {kMascotPlace[0], kMascotPlace[1] + 2.0f, kMascotPlace[2] + 2.0f};
    static constexpr float kThemeLampRadius = 6.0f;
    static std::vector<TestDiscAsset> ThemeRoom();
    // The ground shadows' images in the global chapter, "shadow_blob" and "shadow_square" (RGB5A3, black,
    // kShadowImageSide texels a side): the blob's alpha falls from 7/7 at the centre to 0 one texel inside
    // the rim, the square's is 7/7 inside a clear one-texel border.
    static constexpr std::uint16_t kShadowImageSide = 16;
    static std::vector<TestDiscAsset> ShadowImages();
    // The game show's streams (test_disc_game_show.cpp): the show's own kGameShowStream (the intro screen,
    // the loading backdrop "GameShowBackground"), hub theme 3 kGameShowTheme (the studio: the set
    // kThemeRoom at height kGameShowThemeY, so the board's centre lies kGameShowBoardDrop below it, the
    // marker templates, pieces, the wheel at height kGameShowWheelY and depth kGameShowWheelZ with its
    // kGameShowRimLights rim lights, audience, stairs, podium, the later states' props, the named view
    // "WhirligoCamera" and the stage's screens), each room theme's companion and the rewards' stream.
    static constexpr const char* kGameShowStream = "DPR/games/KRPGameShow";
    static constexpr const char* kGameShowTheme = "DPR/theme/Theme_GameShow";
    static constexpr const char* kGameShowRewardsStream = "DPR/games/GameShowRewards";
    static constexpr float kGameShowThemeY = 10.4f;
    static constexpr float kGameShowBoardDrop = 10.4f;
    static constexpr float kGameShowWheelY = 20.0f;
    static constexpr float kGameShowWheelZ = -30.0f;
    static constexpr int kGameShowRimLights = 22;
    // The studio's camera animations, each holding one shot for its seconds: the camera at `from` looking
    // at `to` through a lens of `focal` mm (35 mm film: a field of 2 atan(0.7085 / (0.03937 focal))
    // degrees across the picture). The outro, "game_show_outro_cam", pulls back from the end game's shot
    // to (0, 22, -34) over 2 s. The stage waits for a shot to end in several places: the shots up to the
    // first round outlast nothing it waits for besides (the intro the mascot's opening, 0.8 s; the end
    // game the mascot's entrance), while the shots after each round add to the show's pace, which the
    // whole-show and siege scripts' courses depend on.
    struct GameShowShot {
        const char* name;
        float from[3], to[3];
        float focal, seconds;
    };
    static constexpr GameShowShot kGameShowShots[] = {
        // The whole studio: board, pieces and wheel.
        {"game_show_intro_cam", {0.0f, 70.0f, 120.0f}, {0.0f, 0.0f, -15.0f}, 24.0f, 0.75f},
        // The mascot at the board's centre, the wheel behind it.
        {"game_show_krp_closeup_01_cam", {0.0f, 14.0f, 40.0f}, {0.0f, 10.0f, 0.0f}, 35.0f, 1.0f},
        {"game_show_krp_closeup_02_cam", {0.0f, 14.0f, 42.0f}, {0.0f, 16.0f, -30.0f}, 35.0f, 1.0f},
        // The players on their first nodes, from the audience's side.
        {"game_show_2_avatar_intro_cam", {-48.9f, 20.0f, 45.0f}, {-48.9f, 4.0f, -5.5f}, 35.0f, 6.5f},
        {"game_show_3_avatar_intro_cam", {-53.7f, 24.0f, 55.0f}, {-53.7f, 4.0f, -6.0f}, 35.0f, 9.5f},
        {"game_show_4_avatar_intro_cam", {-58.1f, 28.0f, 65.0f}, {-58.1f, 4.0f, -6.5f}, 35.0f, 12.5f},
        // The wheel square on.
        {"game_show_wheel_intro_cam", {0.0f, 20.0f, 35.0f}, {0.0f, 20.0f, -30.0f}, 35.0f, 2.0f},
        // The podium behind the wheel.
        {"game_show_end_game_cam", {0.0f, 14.0f, -38.0f}, {0.0f, 6.0f, -70.0f}, 35.0f, 0.4f},
        // After a round: the scores on the studio's screen above the wheel, the board from high above
        // it, and the wheel and the screen from the audience's seats, near and far.
        {"game_show_game_to_info_screen_cam", {0.0f, 36.0f, 0.0f}, {0.0f, 30.0f, -40.0f}, 35.0f, 1.0f},
        {"game_show_board_position_cam", {0.0f, 130.0f, 30.0f}, {0.0f, 0.0f, -5.0f}, 24.0f, 1.0f},
        {"game_show_audience_wheel_cam", {0.0f, 25.0f, 85.0f}, {0.0f, 20.0f, -30.0f}, 35.0f, 1.0f},
        {"game_show_audience_wheel_long_cam", {40.0f, 45.0f, 110.0f}, {0.0f, 20.0f, -30.0f}, 28.0f, 2.0f},
        {"game_show_audience_info_screen_cam", {0.0f, 36.0f, 80.0f}, {0.0f, 30.0f, -40.0f}, 35.0f, 1.0f},
        {"game_show_audience_info_screen_long_cam", {-40.0f, 45.0f, 110.0f}, {0.0f, 30.0f, -40.0f}, 28.0f, 2.0f},
        // The information board: the studio's screen above the wheel from the board's near side.
        {"game_show_info_screen_cam", {0.0f, 34.0f, 20.0f}, {0.0f, 30.0f, -40.0f}, 35.0f, 0.5f},
        // The tutorial's screen before the first spin; "game_show_tutorial_info_screen_to_wheel_cam" moves
        // from this shot back to the whole studio's (the intro's), where the wheel waits for the first spin,
        // over kGameShowTutorialToWheelSeconds.
        {"game_show_tutorial_info_cam", {0.0f, 32.0f, 10.0f}, {0.0f, 30.0f, -40.0f}, 35.0f, 0.5f},
    };
    static constexpr int kGameShowTutorialShot = 15;
    static constexpr float kGameShowTutorialToWheelSeconds = 0.5f;
    static constexpr int kGameShowEndGameShot = 7;
    // The shots from kGameShowFirstShotAfterARound on are those of the states after a round.
    static constexpr int kGameShowFirstShotAfterARound = 8;
    // The hub's flights between the pod wall and the show (in the hub's stream, test_disc_game_show.cpp):
    // "fe_gsw_gs_cam_11" in from the pod wall's middle shot at (0, 15, 20) to (0, 15, 8), looking along -z,
    // over kGameShowHubFlightSeconds as the studio loads, and "fe_gs_gsw_cam_12" back out.
    static constexpr float kGameShowHubFlightSeconds = 0.5f;
    static std::vector<TestDiscAsset> GameShowHubCameras();
    static std::vector<TestDiscStream> GameShowStreams();
    static bool IsGameShowStream(const std::string& stream);
    static std::vector<TestDiscAsset> GameShowAssets(const std::string& stream);
    // The hub's models and their entities (in the hub's stream, test_disc_hub_models.cpp): kHubModels,
    // each a flat quad of 2 x 2 units in one colour of kHubModelColours (0xRRGGBBAA) on the white paint
    // kHubModelPaint; a "HybridRender" entity per model, kHubModelEntities, standing at (kHubModelX[i],
    // kHubModelY, kHubModelZ), 30 units in front of the pod wall's middle shot (at (0, 15, 20), looking along
    // -z, where the to-the-hub input script leaves the camera), with the model as its render plugin's
    // "MeshName" and no lighting; and kHubGroperEntity, a
    // time-table groper whose groper plugin publishes kHubGroperVariable = kHubGroperValue on its node.
    static constexpr int kHubModelCount = 3;
    static constexpr const char* kHubModels[kHubModelCount] = {"hub_quad_red", "hub_quad_green", "hub_quad_blue"};
    static constexpr std::uint32_t kHubModelColours[kHubModelCount] = {0xE02020FFu, 0x20E020FFu, 0x2020E0FFu};
    static constexpr const char* kHubModelPaint = "hub_quad_paint";
    static constexpr const char* kHubModelEntities[kHubModelCount] = {"Hub_Model1", "Hub_Model2", "Hub_Model3"};
    static constexpr float kHubModelX[kHubModelCount] = {-4.0f, 0.0f, 4.0f};
    static constexpr float kHubModelY = 18.0f;
    static constexpr float kHubModelZ = -10.0f;
    static constexpr std::uint32_t kHubModelLightType = 0;  // none: the quads show their own vertex colours
    static constexpr const char* kHubGroperEntity = "Hub_Groper";
    static constexpr const char* kHubGroperVariable = "Glow";
    static constexpr std::uint32_t kHubGroperValue = 2;
    static std::vector<TestDiscAsset> HubModels();
    // The block tower's first trophy (the original rules' win earns it): the entity kTrophyEntity in the
    // hub's stream, a "HybridRender" whose render plugin names kTrophyModel, an unlit 2 x 2 quad in
    // kTrophyColour (0xRRGGBBAA) on kHubModelPaint; it stands far below the room, out of every shot. The
    // reward screen's model package (kRewardModelPackage, under the reward page's instance
    // kRewardModelInstance) holds the "MODEL" object that shows it, at (kRewardModelX, kRewardModelY) of
    // the page, the quad's units scaled kRewardModelScale times. The quad faces the page's view and draws
    // whatever the depth (test_disc_reward_trophy.cpp). RewardTrophy gives its model and entity files.
    static std::vector<TestDiscAsset> RewardTrophy();
    static constexpr const char* kTrophyEntity = "TorrelTrophy1";
    static constexpr const char* kTrophyModel = "trophy_torrel_1";
    static constexpr std::uint32_t kTrophyColour = 0xE0A830FFu;
    static constexpr const char* kRewardModelPackage = "RewardModel";
    static constexpr std::uint32_t kRewardModelInstance = 0x7CFD5F95u;
    static constexpr float kRewardModelX = 0.0f;
    static constexpr float kRewardModelY = 0.0f;
    static constexpr float kRewardModelScale = 40.0f;
    // The hub's world plugins (in the hub's stream, test_disc_world_plugins.cpp): a lit model kHubStatue at
    // (kHubStatueX, kHubStatueY, kHubStatueZ), below the hub's models in the same shot, lit by an orange point
    // light (the entity file kHubLampEntity), a
    // light-modulation map and one cut short (kHubShortLightMap, refused), a bloom, a fading copy of the
    // model that starts faded out, an effect started on, and an effect that a trigger round the game
    // camera switches on.
    static constexpr const char* kHubStatue = "hub_statue";
    static constexpr const char* kHubStatueTexture = "hub_statue_white";
    static constexpr const char* kHubLightMap = "hub_lightmap";
    static constexpr const char* kHubShortLightMap = "hub_lightmap_short";
    static constexpr const char* kHubEffect = "HubSparkle";
    static constexpr const char* kHubLampEntity = "hub_lamp.ent";
    static constexpr float kHubStatueX = 0.0f;
    static constexpr float kHubStatueY = 12.0f;
    static constexpr float kHubStatueZ = -10.0f;
    // The lamp: a point light, not local, 10 units from the statue's centre towards the shot and above it
    // (6 up, 8 nearer: the quad's normal meets its direction at a cosine of 0.8), its colour 0xRRGGBBAA at
    // the intensity, reaching the radius and falling off from the given percentage of it.
    static constexpr float kHubLampOffset[3] = {0.0f, 6.0f, 8.0f};
    static constexpr std::uint32_t kHubLampColour = 0xFF924AFFu;
    static constexpr float kHubLampIntensity = 2.0f;
    static constexpr float kHubLampRadius = 12.5f;
    static constexpr float kHubLampFallOffStart = 20.0f;
    // The glowing square, lower left in the shot: a 2 x 2 quad scaled by kHubGlowScale, centred at
    // (kHubGlowX, kHubGlowY, kHubStatueZ), drawn in kHubGlowColour (0xRRGGBBAA) by kHubGlow and marked for
    // the bloom (the entity file kHubBloomEntity) by kHubGlowMark, a quad of its own drawn in the bloom
    // group.
    static constexpr const char* kHubGlow = "hub_glow";
    static constexpr const char* kHubGlowMark = "hub_glow_mark";
    static constexpr std::uint32_t kHubGlowColour = 0x18100CFFu;
    static constexpr float kHubGlowScale = 3.0f;
    static constexpr float kHubGlowX = -9.0f;
    static constexpr float kHubGlowY = 9.0f;
    static constexpr const char* kHubBloomEntity = "hub_bloom.ent";
    // Light rays from the glowing square (test_disc_hub_rays.cpp): a "HybridBloomRay" at the square's centre
    // whose kHubRayLayers layers run from kHubRayColours[0] to [1] (0xRRGGBBAA) and zoom by kHubRayScales[0]
    // stepping towards [1], at full strength up to kHubRayRadii[0] from the camera, faded out at [1].
    static constexpr const char* kHubRayEntity = "hub_rays.ent";
    static constexpr std::uint32_t kHubRayColours[2] = {0xFF8040FFu, 0x4080FFFFu};
    static constexpr float kHubRayScales[2] = {0.9f, 0.1f};
    static constexpr std::uint32_t kHubRayLayers = 2;
    static constexpr float kHubRayRadii[2] = {30.0f, 40.0f};
    static std::vector<TestDiscAsset> HubRays();
    // The motion blur's painted mask (test_disc_hub_blur.cpp, in the hub's stream), by the name the blur
    // pass registers: the top half of the screen shows the blur, the bottom half does not.
    static constexpr const char* kBlurMask = "ET_mask_01";
    static constexpr std::uint16_t kBlurMaskSide = 8;
    static std::vector<TestDiscAsset> HubBlurMask();
    // The hub's effects stand this far to either side of the statue: their sprites, strewn 300 units round
    // each, stay out of the pod wall's shot.
    static constexpr float kHubEffectSide = 400.0f;
    // The hub's fog map (the entity file kHubFogEntity, round the pod wall's shot): its texture kHubFog
    // (kHubFogTexels texels, alpha 16 i + 8) spans the depths kHubFogNear to kHubFogFar in kHubFogColour.
    static constexpr const char* kHubFog = "hub_fog";
    static constexpr const char* kHubFogEntity = "hub_fog.ent";
    static constexpr std::uint32_t kHubFogTexels = 16;
    static constexpr float kHubFogNear = 30.0f;
    static constexpr float kHubFogFar = 50.0f;
    static constexpr std::uint32_t kHubFogColour = 0x4060A0FFu;
    static std::vector<TestDiscAsset> HubWorldPlugins();
    // The hub's trail (test_disc_hub_trails.cpp, in the hub's stream): the effect kHubTrails on a
    // "HybridBrisaEffect" (the entity file kHubTrailsEntity) at kHubTrailsAt, high on the left of the pod
    // wall's shot where nothing else is drawn. Its ribbon: kHubRibbonRate particles a second of
    // kHubRibbonLife seconds, kHubRibbonWidth wide along x (centred, its points half a unit above the
    // particles), rising at kHubRibbonVelocity from the effect, in kHubRibbonColour (0xRRGGBBAA) on
    // kHubModelPaint.
    static constexpr const char* kHubTrails = "hub_trails";
    static constexpr const char* kHubTrailsEntity = "hub_trails.ent";
    static constexpr float kHubTrailsAt[3] = {-10.0f, 21.0f, -10.0f};
    static constexpr float kHubRibbonRate = 10.0f;
    static constexpr float kHubRibbonLife = 2.0f;
    static constexpr float kHubRibbonWidth = 0.6f;
    static constexpr float kHubRibbonVelocity[3] = {0.0f, 1.5f, 0.0f};
    static constexpr std::uint32_t kHubRibbonColour = 0x80808080u;
    static std::vector<TestDiscAsset> HubTrails();
    // The hub's mesh emitter (test_disc_hub_render.cpp, in the hub's stream): the effect kHubMeshEffect on a
    // "HybridBrisaEffect" (the entity file kHubMeshEntity) at kHubMeshAt, high on the right of the pod wall's
    // shot where nothing else is drawn, whose still particles (kHubMeshRate a second, kHubMeshLife seconds
    // each, in kHubMeshParticleColour, 0xAABBGGRR as particles keep it) are each the lit model kHubMesh, a
    // 2 x 2 quad on white paint facing the shot, scaled kHubMeshSize and turned kHubMeshTurn radians about
    // the line of sight. Its own lamp (the entity file kHubMeshLampEntity), a point light kHubMeshLampDistance
    // in front of it towards the shot, in kHubMeshLampColour (0xRRGGBBAA) at kHubMeshLampIntensity, reaching
    // kHubMeshLampRadius and falling off from kHubMeshLampFallOffStart percent of it, reaches nothing else.
    static constexpr const char* kHubMesh = "hub_mesh_chip";
    static constexpr const char* kHubMeshEffect = "hub_meshes";
    static constexpr const char* kHubMeshEntity = "hub_meshes.ent";
    static constexpr const char* kHubMeshLampEntity = "hub_mesh_lamp.ent";
    static constexpr float kHubMeshAt[3] = {9.5f, 22.5f, -10.0f};
    static constexpr float kHubMeshRate = 2.0f;
    static constexpr float kHubMeshLife = 1.5f;
    static constexpr float kHubMeshSize = 1.5f;
    static constexpr float kHubMeshTurn = 0.78539816f;  // an eighth of a turn: the quad stands on a corner
    static constexpr std::uint32_t kHubMeshParticleColour = 0x80808080u;
    static constexpr float kHubMeshLampDistance = 6.0f;
    static constexpr std::uint32_t kHubMeshLampColour = 0x40C0FFFFu;
    static constexpr float kHubMeshLampIntensity = 2.0f;
    static constexpr float kHubMeshLampRadius = 10.0f;
    static constexpr float kHubMeshLampFallOffStart = 20.0f;
    static std::vector<TestDiscAsset> HubMeshEmitter();
    // The hub's vignette (test_disc_hub_lens.cpp, in the hub's stream): the post-processing effect
    // kHubVignette, a texture tint ring in kHubVignetteColour (0xAABBGGRR, white at a quarter) on
    // kHubModelPaint from kHubVignetteRadii[0] to [1] of the half screen round its middle, in
    // 4 x (kHubVignetteDivisions + 1) steps (a corner of the screen, at the square root of 2, lies on a
    // step), drawn by the effect object kHubVignetteGuid of the pod wall's overlay kHubVignettePackage.
    static constexpr const char* kHubVignette = "hub_vignette";
    static constexpr const char* kHubVignettePackage = "WiiGamePodButtonOverlay";
    static constexpr std::uint32_t kHubVignetteGuid = 0x56474E01u;
    static constexpr std::uint32_t kHubVignetteColour = 0x20FFFFFFu;
    static constexpr std::uint32_t kHubVignetteDivisions = 7;
    static constexpr float kHubVignetteRadii[2] = {1.25f, 1.6f};
    static std::vector<TestDiscAsset> HubVignette();
    // The depth of field's painted focus map (test_disc_hub_lens.cpp, in the global chapter), by the name
    // the pass registers: kFocusMapWidth texels of linear RGBA8 in four rows alike, its alpha the share of
    // the sharp picture from near to far: whole (255) up to texel kFocusMapSharp - 1, then kFocusMapFarAlpha
    // to the end.
    static constexpr const char* kFocusMap = "ET_FocusMap_01";
    static constexpr std::uint16_t kFocusMapWidth = 8;
    static constexpr std::uint32_t kFocusMapSharp = 6;
    static constexpr std::uint8_t kFocusMapFarAlpha = 0;
    static std::vector<TestDiscAsset> FocusMap();
    // The hub's projected shadow (test_disc_hub_render.cpp, in the hub's stream), low on the right of the
    // pod wall's shot: the wall kHubShadowWall (an unlit quad of 2 x kHubShadowWallHalf facing the shot, in
    // kHubShadowWallColour, 0xRRGGBBAA, on white paint) that takes shadows, drawn by the entity file
    // kHubShadowWallEntity at kHubShadowWallAt; before it the caster kHubShadowCaster, a lit white square
    // of 2 x kHubShadowCasterHalf a side facing the shot (kHubShadowCasterEntity at kHubShadowCasterAt),
    // which casts a projected shadow; and the lamp kHubShadowLampEntity at kHubShadowLampAt, white,
    // reaching kHubShadowLampRadius, casting shadows at kHubShadowLevel.
    static constexpr const char* kHubShadowWall = "hub_shadow_wall";
    static constexpr const char* kHubShadowCaster = "hub_shadow_caster";
    static constexpr const char* kHubShadowWallEntity = "hub_shadow_wall.ent";
    static constexpr const char* kHubShadowCasterEntity = "hub_shadow_caster.ent";
    static constexpr const char* kHubShadowLampEntity = "hub_shadow_lamp.ent";
    static constexpr float kHubShadowWallHalf[2] = {3.0f, 2.0f};
    static constexpr float kHubShadowWallAt[3] = {8.5f, 9.0f, -10.5f};
    static constexpr std::uint32_t kHubShadowWallColour = 0x808080FFu;
    static constexpr float kHubShadowCasterHalf = 0.5f;
    static constexpr float kHubShadowCasterAt[3] = {7.5f, 9.5f, -9.0f};
    static constexpr float kHubShadowLampAt[3] = {5.5f, 11.5f, -5.0f};
    static constexpr float kHubShadowLampRadius = 6.0f;
    static constexpr float kHubShadowLevel = 0.5f;
    static std::vector<TestDiscAsset> HubProjectedShadow();
    // The hub room's back wall (test_disc_hub_room.cpp, in the hub's stream), on the left of the pod wall's
    // shot where nothing else is drawn: a lit white square kHubBackWall of 2 x kHubBackWallHalf a side facing
    // the shot (the entity file kHubBackWallEntity at kHubBackWallAt, kHubBackWallDepth before the shot, in
    // the hub's fog), whose primitive takes fog; its lamp kHubBackWallLampEntity, a point light
    // kHubBackWallLampDistance straight before the wall's middle in kHubBackWallLampColour (0xRRGGBBAA),
    // reaching kHubBackWallLampRadius at full strength up to kHubBackWallLampFallOffStart percent of it,
    // reaches nothing else.
    static constexpr const char* kHubBackWall = "hub_back_wall";
    static constexpr const char* kHubBackWallEntity = "hub_back_wall.ent";
    static constexpr const char* kHubBackWallLampEntity = "hub_back_wall_lamp.ent";
    static constexpr float kHubBackWallHalf = 1.5f;
    // The middle of the fog texture's eighth texel (alpha 120): 30 + 20 x 7.5 / 16 units before the shot at z 20.
    static constexpr float kHubBackWallDepth = 39.375f;
    static constexpr float kHubBackWallAt[3] = {-14.0f, 18.5f, 20.0f - kHubBackWallDepth};
    static constexpr float kHubBackWallLampDistance = 4.0f;
    static constexpr std::uint32_t kHubBackWallLampColour = 0xFFC181FFu;
    static constexpr float kHubBackWallLampRadius = 6.0f;
    static constexpr float kHubBackWallLampFallOffStart = 90.0f;
    static std::vector<TestDiscAsset> HubBackWall();
    // The hub room's square shadow (test_disc_hub_room.cpp, in the hub's stream), low in the middle of the
    // pod wall's shot below the statue: a level floor kHubShadowFloor (an unlit rectangle of 2 x
    // kHubShadowFloorHalf, x then z, in kHubShadowWallColour on white paint, facing up) that takes ground
    // shadows, drawn by kHubShadowFloorEntity at kHubShadowFloorAt; above it the caster kHubSquareCaster, a
    // lit white quad facing the shot from kHubSquareCasterQuad[0] to [1] (x, then y, about its entity) whose
    // bound spans kHubSquareCasterHalf about its entity (its x and z give the shadow's square), cast by
    // kHubSquareCasterEntity at kHubSquareCasterAt with a square shadow; and its lamp
    // kHubSquareLampEntity at kHubSquareLampAt, white, reaching kHubSquareLampRadius, casting shadows at
    // kHubShadowLevel, which reaches nothing else.
    static constexpr const char* kHubShadowFloor = "hub_shadow_floor";
    static constexpr const char* kHubSquareCaster = "hub_square_caster";
    static constexpr const char* kHubShadowFloorEntity = "hub_shadow_floor.ent";
    static constexpr const char* kHubSquareCasterEntity = "hub_square_caster.ent";
    static constexpr const char* kHubSquareLampEntity = "hub_square_lamp.ent";
    static constexpr float kHubShadowFloorHalf[2] = {1.5f, 4.0f};  // x, z
    static constexpr float kHubShadowFloorAt[3] = {0.0f, 7.0f, -13.0f};
    static constexpr float kHubSquareCasterAt[3] = {0.0f, 8.0f, -13.0f};
    static constexpr float kHubSquareCasterHalf[3] = {1.0f, 1.5f, 1.0f};
    static constexpr float kHubSquareCasterQuad[2][2] = {{-1.0f, 0.5f}, {1.0f, 1.5f}};
    static constexpr float kHubSquareLampAt[3] = {0.0f, 6.0f, -9.0f};
    static constexpr float kHubSquareLampRadius = 5.0f;
    static std::vector<TestDiscAsset> HubSquareShadow();
    // The hub's animated materials (test_disc_hub_gropers.cpp, in the hub's stream), high on the right of
    // the pod wall's shot, one above the other, right of what the jukebox's list covers: two panels of 2 x kHubAnimatedPanelHalf (x, y) facing the shot, white and
    // unlit, textured upright (u from left to right). The scroll panel kHubScrollPanel on the base texture
    // kHubScrollBase, drawn by the "HybridQuorvaneRenderGroper" kHubScrollPanelEntity at kHubScrollPanelAt
    // whose groper plugin publishes kHubAnimatedVariable = 0 on its node; its bind group picks the groper
    // kHubScrollGroper, one pass on kHubScrollStripes (8 x 8 texels, the left four columns red, the right
    // four blue, wrapping) scrolled along u by kHubScrollSpeed a second. The flip panel kHubFlipPanel on
    // kHubFlipBase, drawn by the "HybridModel" kHubFlipPanelEntity at kHubFlipPanelAt fading at
    // kHubFlipPanelFade; its bind group picks kHubFlipGroper, one pass flipping kHubFlipSpeed frames a
    // second between the green kHubFlipFrames[0] and the yellow kHubFlipFrames[1].
    static constexpr const char* kHubAnimatedVariable = "HubPanel";
    static constexpr float kHubAnimatedPanelHalf[2] = {1.3f, 1.0f};
    static constexpr const char* kHubScrollPanel = "hub_scroll_panel";
    static constexpr const char* kHubScrollBase = "hub_scroll_base";
    static constexpr const char* kHubScrollStripes = "hub_scroll_stripes";
    static constexpr const char* kHubScrollGroper = "HubScroll";
    static constexpr const char* kHubScrollPanelEntity = "hub_scroll_panel.ent";
    static constexpr float kHubScrollPanelAt[3] = {4.9f, 23.75f, -10.0f};
    static constexpr float kHubScrollSpeed = 0.25f;
    static constexpr const char* kHubFlipPanel = "hub_flip_panel";
    static constexpr const char* kHubFlipBase = "hub_flip_base";
    static constexpr const char* kHubFlipFrames[2] = {"hub_flip_green", "hub_flip_yellow"};
    static constexpr const char* kHubFlipGroper = "HubFlip";
    static constexpr const char* kHubFlipPanelEntity = "hub_flip_panel.ent";
    static constexpr float kHubFlipPanelAt[3] = {4.9f, 21.25f, -10.0f};
    static constexpr float kHubFlipPanelFade = 0.5f;
    static constexpr float kHubFlipSpeed = 1.0f;
    static std::vector<TestDiscAsset> HubAnimatedMaterials();
    // The hub stream's physics (test_disc_hub_physics.cpp): the collision mesh asset kHubFloorMesh of a
    // 20 x 20 floor at height 0 under a "HybridWorld" named "Hub_Floor", and kHubBoxes
    // "HybridQuorvanePhysicsObject" boxes ("Hub_Box0" up, 0.5 on a side, 5 kg) started on 3, 4 and 5 above it.
    // "Hub_Box1" sinks: its linear damping kHubSinkingBoxDamping (per second) holds its fall to about half
    // a metre a second, so it reaches the floor some 7 s after it wakes, not in its first second.
    static constexpr const char* kHubFloorMesh = "hub_floor_collision";
    static constexpr int kHubBoxes = 3;
    static constexpr float kHubSinkingBoxDamping = 14.0f;
    static std::vector<TestDiscAsset> HubPhysics();
    // The hub stream's animated character (test_disc_hub_character.cpp): a "HybridQuorvaneAnimatedLoopingEntity"
    // named kHubLooper standing at (kHubLooperX, kHubLooperY, kHubLooperZ), 20 units in front of the pod
    // wall's middle shot, wearing kHubLooperSkin: an unlit quad of 2 x 2 units in kHubLooperColour on
    // kHubModelPaint, centred on the bone "root". Its character kHubLooperCharacter (".rcb", with its ".bnk")
    // has that one bone and the state kHubLooperState: kHubLooperFrames frames in which the root rises by
    // 0.25 a frame.
    // The hub's blend-shape prop (test_disc_hub_character.cpp): a "HybridQuorvaneAnimatedLoopingEntity"
    // kHubStretcher at kHubStretcherAt, high on the left of the pod wall's shot, left of what the hosted
    // games' views over the room show, wearing kHubStretcherSkin, an unlit 2 x 2 quad in
    // kHubStretcherColour on kHubModelPaint whose one morph target kHubStretcherShape lifts its top edge by
    // kHubStretcherLift; its character kHubStretcherCharacter (one bone, that blend shape) plays the state
    // kHubStretcherState, whose track weighs the shape kHubStretcherWeights[f] / 127 in frame f.
    static constexpr const char* kHubStretcher = "Hub_Stretcher";
    static constexpr const char* kHubStretcherSkin = "hub_stretcher_skin";
    static constexpr const char* kHubStretcherCharacter = "hub_stretcher";
    static constexpr const char* kHubStretcherState = "Stretch";
    static constexpr const char* kHubStretcherShape = "stretch";
    static constexpr float kHubStretcherAt[3] = {-8.0f, 21.0f, -10.0f};
    static constexpr float kHubStretcherLift = 1.0f;
    static constexpr std::uint32_t kHubStretcherColour = 0xE0A020FFu;
    static constexpr std::uint8_t kHubStretcherWeights[6] = {127, 127, 127, 127, 127, 127};
    static std::vector<TestDiscAsset> HubStretcher();
    static constexpr const char* kHubLooper = "Hub_Looper";
    static constexpr const char* kHubLooperSkin = "hub_looper_skin";
    static constexpr std::uint32_t kHubLooperColour = 0x20E0E0FFu;
    static constexpr float kHubLooperX = 6.0f;
    static constexpr float kHubLooperY = 13.0f;
    static constexpr float kHubLooperZ = 0.0f;
    static constexpr const char* kHubLooperCharacter = "hub_looper";
    static constexpr const char* kHubLooperState = "Spin";
    static constexpr int kHubLooperFrames = 6;
    // As it passes frame kHubLooperStepFrame its state asks for a footstep, the "vorsk:audio" event of the
    // category kHubFootstepCategory and the event kHubFootstepEvent, which the hub's stream carries
    // (HubFootsteps, test_disc_footsteps.cpp: kHubFootstepCategoryAsset over the memory bank
    // kHubFootstepBankAsset, "DPR/footsteps"): two-dimensional and centred, HubFootstep, kHubFootstepMs of
    // kHubFootstepHz at kHubFootstepRate falling linearly from kHubFootstepPeak to silence.
    static constexpr float kHubLooperStepFrame = 2.0f;
    static constexpr const char* kHubFootstepCategory = "footsteps_stone";
    static constexpr const char* kHubFootstepEvent = "step";
    static constexpr const char* kHubFootstepCategoryAsset = "Revolution\\Audio\\DPR\\footsteps_stone.cat";
    static constexpr const char* kHubFootstepBankAsset = "Revolution\\Audio\\DPR\\footsteps.sdt";
    static constexpr int kHubFootstepRate = 32000;
    static constexpr int kHubFootstepMs = 30;
    static constexpr double kHubFootstepHz = 4800.0;
    static constexpr double kHubFootstepPeak = 3000.0;
    static std::vector<TestDiscAsset> HubFootsteps();
    static std::vector<std::int16_t> HubFootstep();
    // Beside it a "HybridQuorvaneCharacter" named kHubCharacter wearing kSkinnedModel with the parts
    // kHubCharacterParts (one-bone skinned models of their own colours, bound to "root") in its first
    // subordinates, posed by the same character; nothing starts an animation on it.
    static constexpr const char* kHubCharacter = "Hub_Character";
    static constexpr int kHubCharacterPartCount = 2;
    static constexpr const char* kHubCharacterParts[kHubCharacterPartCount] = {"hub_character_head", "hub_character_hat"};
    static constexpr std::uint32_t kHubCharacterPartColours[kHubCharacterPartCount] = {0xE0A020FFu, 0x8020E0FFu};
    static std::vector<TestDiscAsset> HubCharacter();
    // The hub stream's mascot (test_disc_mascot.cpp): the "HybridQuorvaneCharacter" kMascot wearing
    // kSkinnedModel, posed by kMascotCharacter (".rcb", with its ".bnk"), whose one bone is "root" and
    // whose states are kMascotAnimations, each a still pose of its frame count (a whole-outfit change waits
    // for frame 40 of "cs_krp_select_theme_01"), the root at the origin but in the pod wall's own states
    // ("gs_krp_..."), which stand it at kMascotPodWallPlace (the wall puts the mascot's entity at the world's
    // origin), low on the right of the pod wall's shot; the skin is culled and lit where its root stands.
    // kMascotPodWallLampEntity, a white lamp for people only 2 above and 2 before that place, reaching
    // kThemeLampRadius, lights it there. And the "HybridLocator" kMascotStartPosition at kMascotPlace,
    // turned by kMascotStartFacing radians about the y axis, where the dress-up stands the mascot.
    using MascotAnimation = TestDiscMascotAnimation;
    static constexpr float kMascotPodWallPlace[3] = {4.5f, 13.0f, -14.0f};
    static constexpr const char* kMascotPodWallLampEntity = "hub_mascot_lamp.ent";
    static constexpr const char* kMascot = "Krumple";
    static constexpr const char* kMascotCharacter = "hub_mascot";
    static constexpr MascotAnimation kMascotAnimations[] = {
        {"gs_krp_enter_01", 12}, {"gs_krp_enter_02", 12}, {"gs_krp_exit_01", 12},          {"gs_krp_idle_01", 24},
        {"cs_krp_enter_01", 12}, {"cs_krp_exit_01", 12},  {"cs_krp_select_theme_01", 48},
        // The show's outfit is put on at frame 134 of its title intro.
        {"game_show_krp_title_intro_01", 140}, {"game_show_krp_intro_01", 48, {12.0f, 24.0f}},
        {"game_show_krp_avatar_intro_01", 24, {12.0f}}, {"game_show_krp_avatar_intro_02", 24, {12.0f}},
        {"game_show_krp_avatar_intro_03", 24, {12.0f}}, {"game_show_krp_avatar_react_01", 24},
        {"game_show_krp_avatar_react_02", 24}, {"game_show_krp_avatar_react_03", 24}, {"game_show_krp_avatar_react_04", 24},
        {"game_show_krp_start_game_01", 24}, {"game_show_krp_wheel_enter_01", 24}, {"game_show_krp_wheel_react_01", 24},
        {"game_show_krp_wheel_info_screen_01", 24}, {"game_show_krp_end_game_enter", 24}, {"game_show_krp_outro", 24},
        // The studio's idles: through the show, at the wheel, at its end.
        {"game_show_krp_idle_01", 24}, {"game_show_krp_wheel_idle_01", 24}, {"game_show_krp_end_game_idle_01", 24},
    };
    static constexpr const char* kMascotStartPosition = "KRPCustomiseStartPosition";
    static constexpr float kMascotStartFacing = 0.3f;
    static std::vector<TestDiscAsset> Mascot();
    // The hub stream's agent (test_disc_agents.cpp): a "HybridSittingClone" named kHubClone at
    // kHubClonePosition wearing kSkinnedModel, without a body, player-controllable, whose character
    // kHubCloneCharacter (".rcb", with its ".bnk") has the one bone "root" and the states kHubCloneSitState
    // (4 still frames) and kHubCloneWalkState (kHubCloneWalkFrames frames stepping 0.5 along z).
    static constexpr const char* kHubClone = "Hub_Clone";
    static constexpr const char* kHubCloneCharacter = "hub_clone";
    static constexpr const char* kHubCloneSitState = "Sit";
    static constexpr const char* kHubCloneWalkState = "Walk";
    static constexpr int kHubCloneWalkFrames = 24;
    static constexpr float kHubClonePosition[3] = {0.0f, 0.0f, 6.0f};
    // The clone shows character kHubCloneCharacterId (a generic pupil in uniform), keeps head tracking
    // and speaks through a lip-sync plugin in blend-shape mode (no face rig named).
    static constexpr std::uint32_t kHubCloneCharacterId = 77;
    static std::vector<TestDiscAsset> HubAgents();
    // The hub's level script (test_disc_hub_script.cpp, the entity file kHubScriptEntity): the
    // "HybridScriptHub" kHubScript, which kHubScriptDelaySeconds after its first step has kHubClone play
    // kHubCloneSitState once; the state's "babble" event asks for the greeting, whose take is drawn from
    // the game's cosmetic random numbers (which the picture-search game draws its cards from too).
    static constexpr const char* kHubScript = "Hub_Script";
    static constexpr const char* kHubScriptEntity = "hub_script.ent";
    static constexpr float kHubScriptDelaySeconds = 8.0f;
    static std::vector<TestDiscAsset> HubScript();
    // The clone's dialogue in the hub's stream (test_disc_dialogue.cpp): the data set kHubDialogueSet
    // (".bab", "BAB") whose speech bank is kHubSpeechBank ("<bank>/<language>_S.sdt"), with the clone's
    // greeting kHubGreetingLine (two takes, flag 0x0400, resting 10 s once heard) and its emote
    // kHubWaveLine, each named "CHARACTER_077-<line>" (HubDialogueId). And the effect carrousel "hub_fx" (".car",
    // "CARROUSEL") of the zone kHubDialogueZone, three slots of one stream each.
    static constexpr const char* kHubDialogueSet = "hub";
    static constexpr const char* kHubSpeechBank = "DPR\\Speech";
    static constexpr const char* kHubGreetingLine = "Greeting";
    static constexpr const char* kHubWaveLine = "Wave";
    static constexpr const char* kHubDialogueZone = "boot";
    static std::uint32_t HubDialogueId(const char* line);
    static std::vector<TestDiscAsset> HubDialogue();
    // Entities moved by a curve and by cloth in the hub's stream (test_disc_hub_cloth.cpp): the
    // "HybridQuorvaneSimpleAnim" kHubSlider, started, on the curve animation kHubSlideAnimation ("ANIM"),
    // whose x runs from kHubSlideStartX by kHubSlidePerSecond a second for 1000 s at kHubSlideY and
    // kHubSlideZ without turning; and the start-furled "HybridHangingCloth" kHubBanner wearing
    // kSkinnedModel, posed by the character kHubBannerCharacter (bones "root", "joint05", "joint06",
    // "joint11" and the state "_A_Static"), its body cloth the verlet bank kHubBannerBank ("VLT") of one
    // particle on each of the three joints.
    static constexpr const char* kHubSlider = "Hub_Slider";
    static constexpr const char* kHubSlideAnimation = "hub_slide";
    static constexpr float kHubSlideStartX = -20.0f;
    static constexpr float kHubSlidePerSecond = 0.5f;
    static constexpr float kHubSlideY = 2.0f;
    static constexpr float kHubSlideZ = 40.0f;
    static constexpr const char* kHubBanner = "Hub_Banner";
    static constexpr const char* kHubBannerCharacter = "hub_banner";
    static constexpr const char* kHubBannerBank = "hub_banner_cloth";
    static std::vector<TestDiscAsset> HubAnimatedObjects();
    // Sound and triggers placed in the hub's stream (test_disc_level_audio.cpp): kHubAudioTrigger, a box of 400
    // units round the hub that sees the game camera enter and mails kHubChimeLine; the sound-effect player
    // kHubChimePlayer and one player of each other kind, each of which plays on that line; the effect timer kHubEffectTimer switching kHubTimedEffect on
    // every 1 to 1.5 s for 0.4 to 0.6 s; and one entity of each other kind of the location, game start and
    // preload entities.
    static constexpr const char* kHubAudioTrigger = "Hub_AudioTrigger";
    static constexpr const char* kHubChimeLine = "hub_door_chime";
    static constexpr const char* kHubChimePlayer = "Hub_ChimePlayer";
    static constexpr const char* kHubEffectTimer = "Hub_EffectTimer";
    static constexpr const char* kHubTimedEffect = "Hub_TimedEffect";
    static std::vector<TestDiscAsset> HubLevelAudio();
    // The hub stream's loose props (test_disc_hub_clutter.cpp): kHubClutter, a "HybridAmbientClutter" with
    // collision audio standing kHubClutterHeight above the spot where "Hub_Box0" falls onto the floor, over
    // the top of the box as it bounces, so that its ground test finds the box beneath it and it rides it.
    // kHubLateClutter, a second saucer, stands kHubLateClutterHeight over "Hub_Box1", which sinks: its
    // ground test finds the box a second after it starts, it rides the box down and lands once the box
    // is on the floor, after the collision sound's first 6 s, so that landing is heard.
    static constexpr const char* kHubClutter = "Hub_Saucer";
    static constexpr float kHubClutterHeight = 0.7f;
    static constexpr const char* kHubLateClutter = "Hub_LateSaucer";
    static constexpr float kHubLateClutterHeight = 4.2f;
    static std::vector<TestDiscAsset> HubClutter();
    // The high-score mode's target file ("singlePlayerScoreGrid.csv" in the hub's stream): every game's
    // first row of targets is 100, 200, ... 1000.
    static std::vector<std::uint8_t> HighScoreTargets();
    // The strap reminder's two event streams for an English 4:3 console, each with
    // its picture: a texture file named as the reminder asks for it, 16 x 16 of one colour (A orange,
    // B teal).
    static constexpr const char* kStrapStreamA = "Events/wii_Strap_Reminder_A/English";
    static constexpr const char* kStrapStreamB = "Events/wii_Strap_Reminder_B/English";
    static constexpr const char* kStrapPictureA = "strapA_640x480_English";
    static constexpr const char* kStrapPictureB = "strapB_640x480_English";
    static std::vector<TestDiscAsset> StrapPictures(const std::string& stream);
    // Assets of a stream's main file besides its packages and records (the hub's animations).
    static std::vector<TestDiscAsset> StreamAssets(const std::string& stream);

    // The save banner's pictures ("ICO", in the global chapter's stream, which stays loaded): "banner.ico"
    // of kSaveBannerPixel and "icon1.ico".."icon8.ico" of SaveIconPixel(1..8), full size.
    static std::vector<TestDiscAsset> SaveBannerPictures();
    static constexpr std::uint16_t kSaveBannerPixel = 0xB5AD;
    static std::uint16_t SaveIconPixel(int frame) { return static_cast<std::uint16_t>(0x8000 | (frame * 0x0C63)); }

    // The autosave task's saving icon, two textures in the global chapter's stream (linear RGB5A3): the
    // plate "tf_autosave_base", 16 x 16 of kAutosavePlatePixel, and the globe "tf_autosave_globe", 32 x 32:
    // a disc of kAutosaveSeaPixel of radius 15 about the middle (texel centres nearer than 15), crossed by a
    // band of kAutosaveMeridianPixel four texels wide (columns 14 to 17), transparent outside the disc.
    static std::vector<TestDiscAsset> AutosaveIconPictures();
    static constexpr std::uint16_t kAutosavePlatePixel = 0x9114;     // (33, 66, 165)
    static constexpr std::uint16_t kAutosaveSeaPixel = 0xB31F;       // (99, 198, 255)
    static constexpr std::uint16_t kAutosaveMeridianPixel = 0x9B86;  // (49, 231, 49)

    // The wrist-strap notice's panel, an image of our own (test_disc_images.cpp): a texture file in the
    // boot-up stream that the notice's package shows with one image object, centred at (kNoticePanelX,
    // kNoticePanelY) of the screen's layout units at four times its size.
    static constexpr const char* kNoticePanel = "notice_panel";
    static constexpr std::uint32_t kNoticePanelWidth = 64;
    static constexpr std::uint32_t kNoticePanelHeight = 32;
    static constexpr float kNoticePanelX = 320.0f;
    static constexpr float kNoticePanelY = 240.0f;
    static std::vector<std::uint8_t> NoticePanel();
    // The texture files of a stream's main file, and the image objects a package shows them with.
    static std::vector<TestDiscAsset> StreamImages(const std::string& stream);
    static void AddScreenImages(FngWriter& fng, const std::string& package);

    // The boot-up stream's font (test_disc_fonts.cpp): "Header.ttf", printable ASCII of five by seven
    // pixels in a 1024 x 8 image of 4-bit texels with a palette, each glyph at u = 8 x its place in kHeaderGlyphs, six
    // pixels of advance (a space four), line height 9. The strap notice's package draws kNoticeText in it,
    // centred on x 0 with its top at kNoticeTextY, at kNoticeTextSize times the UI's text scale, in
    // kNoticeTextColour (0xAARRGGBB).
    static constexpr const char* kHeaderFont = "Header.ttf";
    static constexpr const char* kHeaderGlyphs =
        "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    static constexpr const char16_t* kNoticeText = u"USE THE STRAP";
    static constexpr float kNoticeTextY = -270.0f;
    static constexpr float kNoticeTextSize = 3.0f;
    static constexpr std::uint32_t kNoticeTextColour = 0xFFFFE000u;
    static std::vector<std::uint8_t> HeaderFont();
    // The seven rows of five ('X' drawn, '.' not) of a glyph of kHeaderGlyphs; null for any other character.
    static const char* const* HeaderGlyph(char c);
    // The font files of a stream's main file, and the text objects a package draws in them.
    static std::vector<TestDiscAsset> StreamFonts(const std::string& stream);
    static void AddScreenText(FngWriter& fng, const std::string& package);
    // The notice's effect object ("NoticeSparkle"), showing the boot-up stream's good effect file.
    static constexpr const char* kNoticeEffect = "Sparkle";
    static void AddScreenEffects(FngWriter& fng, const std::string& package);

    // The pointer and the screens' texts (test_disc_screens.cpp). "Wii_pointers.fng" in the global
    // chapter: the group "WII_POINTER" the pointer moves holds the rotation group, which holds the eight
    // cursor instances on "Cursor.fng"; the cursor is the arrow kCursorPicture (kCursorTexels square: white,
    // outlined in dark blue, clear round it) kCursorLayoutSize layout units square, its tip on the
    // cursor's origin.
    static constexpr const char* kCursorPicture = "pointer_arrow";
    static constexpr std::uint32_t kCursorTexels = 16;
    static constexpr float kCursorLayoutSize = 36.0f;
    static std::vector<std::uint8_t> CursorPicture();
    // The saving indicator ("InGameAutoSave"), in the lower left corner (the autosave's own icon has the
    // lower right): the icon instance shows kSavingIcon's package, centred at (kSavingIconX,
    // kSavingIconY), whose picture (kSavingIconTexels square, kSavingIconSize layout units) is a memory
    // card: blue, a white label at texels 5 to 10 across and 3 to 5 down, yellow contacts at the odd
    // texels 5 to 11 of rows 11 and 12, outlined in dark blue. On loading, its saving animation says
    // "STARTED", bobs the card 8 units up and back over a second and says "Finished". "Saving" stands
    // left-aligned at kSavingTextX right of it, in kSavingTextColour at the item labels' size, both on a
    // panel centred at (kSavingPanelX, kSavingIconY).
    static constexpr const char* kSavingIcon = "InGameAutoSaveIcon";
    static constexpr std::uint32_t kSavingIconTexels = 16;
    static constexpr float kSavingIconSize = 64.0f;
    static constexpr float kSavingIconX = -410.0f;
    static constexpr float kSavingIconY = 280.0f;
    static constexpr float kSavingTextX = -359.5f;
    static constexpr float kSavingPanelX = -350.0f;
    static constexpr float kSavingPanelWidth = 240.0f;
    static constexpr float kSavingPanelHeight = 90.0f;
    static constexpr std::uint32_t kSavingTextColour = 0xFFFFFFFFu;
    static std::vector<std::uint8_t> SavingIconPicture();
    // An opaque panel (kPanelPicture, in the global chapter's stream: one dark blue, kPanelTexel) behind
    // a screen's texts and pictures, so they read the same over whatever the room shows: AddPanel puts
    // one centred at (x, y), `width` by `height` layout units, into the package; added after the
    // objects it stands behind, as the UI draws a package's images from its last.
    static constexpr const char* kPanelPicture = "screen_panel";
    static constexpr std::uint16_t kPanelTexel = 0x8866;  // opaque (2, 3, 6) of 31
    static std::vector<std::uint8_t> PanelPicture();
    static void AddPanel(ScreenPackageWriter& w, float x, float y, float width, float height);
    static std::vector<TestDiscAsset> ScreenImages(const std::string& stream);
    // Every screen's texts draw in the header font (kHeaderFont, in the global chapter): the menus' title
    // bars and screen titles across the top (text top at y kTitleTextY, kTitleTextColour, three times the
    // UI's text scale), the item buttons' labels centred on the button's place (x kItemLabelX, y kItemLabelY
    // from it, twice the scale: a menu's column stands at x 320, right of the middle), an option row's label
    // right-aligned 20 units left of the screen's middle (kOptionRowX from the row's place) and its value
    // (kValueTextColour) left-aligned 20 units right of it, the selection screen's modes in
    // kModeTextColour, a message box's message wrapped at kMessageTextWidth times its size from y
    // kMessageTextY, and the small prompts along the bottom (centred on (kPromptX, kPromptY) from their
    // instance, kPromptTextColour); the pod wall's overlays put their three prompts side by side and the
    // tutorials their two. The string table carries the screens' English texts (AddScreenTexts). A
    // package these draw legibly comes from LegiblePackage, empty for any other.
    static constexpr std::uint32_t kShadowColour = 0xFF101010u;
    static constexpr float kTitleTextY = -300.0f;
    static constexpr std::uint32_t kTitleTextColour = 0xFFFFD040u;
    static constexpr float kItemLabelX = 0.0f;
    static constexpr float kOptionRowX = -320.0f;
    static constexpr float kItemLabelY = -10.0f;
    static constexpr std::uint32_t kValueTextColour = 0xFF40E0FFu;
    static constexpr std::uint32_t kModeTextColour = 0xFFFFA040u;
    static constexpr float kMessageTextY = -160.0f;
    static constexpr std::uint32_t kMessageTextWidth = 420;
    static constexpr std::uint32_t kMessageTextColour = 0xFFE0E0E0u;
    static constexpr float kPromptX = 300.0f;
    static constexpr float kPromptY = 300.0f;
    static constexpr std::uint32_t kPromptTextColour = 0xFF80FF80u;
    // The end-of-game screens: the ranked list's rows from y kScoreRowY, kScoreRowStep apart, each
    // name left-aligned at -kScoreRowHalfWidth (kScoreNameColour) and value right-aligned at
    // +kScoreRowHalfWidth (kScoreValueColour); the winner's screen's first player slot's name centred at
    // y kWinnerSlotY, the other three's at kOtherSlotY, kOtherSlotStep apart about the middle.
    static constexpr float kScoreRowY = -160.0f;
    static constexpr float kScoreRowStep = 60.0f;
    static constexpr float kScoreRowHalfWidth = 240.0f;
    static constexpr std::uint32_t kScoreNameColour = 0xFFFF80FFu;
    static constexpr std::uint32_t kScoreValueColour = 0xFF40E0FFu;
    static constexpr float kWinnerSlotY = -120.0f;
    static constexpr float kOtherSlotY = 60.0f;
    static constexpr float kOtherSlotStep = 240.0f;
    static std::vector<std::uint8_t> LegiblePackage(const TestDiscPackage& package);
    static void AddScreenTexts(TxWriter& table);
    static std::vector<TestDiscPackage> ScreenPackages(const std::string& stream);
    static std::vector<std::uint8_t> ScreenPackage(const std::string& name);

    // The boot and title screens (test_disc_title_screens.cpp). Press start ("PressStartTemplate" and its
    // "_no_TM" twin) shows its button kPressStartButton, whose text draws in the header font centred on
    // x 0 with its top at kPressStartTextY, at kNoticeTextSize, in kPressStartTextColour; A carries on.
    // The title menu ("Copy_of_MenuTemplate_wii" and its twin) is a menu template whose seven buttons
    // show kTitleMenuButton: each holds the controller-count icon (kControllerIconObject), a square of
    // kControllerIconLayoutSize units on the button's centre. The icons' pictures "ControllerCount1" to
    // "ControllerCount4" (in the global chapter's stream, kControllerIconTexels square) show n white bars
    // on dark blue. "Reward" pages through the rewards: A says "ACCEPT", the next-page message asks for
    // the page's data, and told "CONTINUE" it says "CONTINUE".
    static constexpr const char* kPressStartButton = "PressStartButton";
    static constexpr float kPressStartTextY = 150.0f;
    static constexpr std::uint32_t kPressStartTextColour = 0xFF40E0FFu;
    static constexpr const char* kTitleMenuButton = "JustPlayButton";
    // The title menu's first, second and fourth buttons ("JustPlayButton1", "2" and "4") carry these
    // labels, fixed in their packages, as item labels but right-aligned kTitleMenuLabelX from the button's
    // place, left of its icon.
    static constexpr float kTitleMenuLabelX = -40.0f;
    static constexpr const char16_t* kTitleMenuLabels[3] = {u"1 player", u"2 players", u"3 or 4 players"};
    static constexpr std::uint32_t kControllerIconObject = 0xEBF516ECu;
    static constexpr float kControllerIconLayoutSize = 36.0f;
    static constexpr std::uint32_t kControllerIconTexels = 16;
    static std::vector<std::uint8_t> ControllerCountPicture(std::uint32_t count);
    static std::vector<TestDiscAsset> TitleScreenImages(const std::string& stream);
    static std::vector<std::uint8_t> TitleScreenPackage(const std::string& name);

    // The trophy room's and the high-score mode's screens in the hub's stream (test_disc_trophy_hsm.cpp):
    // the trophy room's button overlay with its statistics ticker and the trophy's back card; the mode's
    // intro, score to beat, bank, instructions, round scores and final score, whose menu buttons answer
    // the remote's A. Their texts join every language's string table: the round "Round %1 of %2", the
    // target "Beat %1", the bank's round "Bank %1/%2", the multiplier "x%1" ("none" for none).
    // The mode's numbers draw in the hub stream's digits font: "0" to "9" and "/" (kDigitsGlyphs), five by
    // seven font pixels each at u = 8 x its place, six across; any other character draws nothing.
    static std::vector<TestDiscPackage> TrophyHsmPackages();
    static constexpr const char* kDigitsFont = "Digits.ttf";
    static constexpr const char* kDigitsGlyphs = "0123456789/";
    static std::vector<std::uint8_t> DigitsFont();
    static std::vector<std::uint8_t> TrophyHsmPackage(const std::string& name);
    static void AddTrophyHsmTexts(TxWriter& table);

    // The jukebox's screens in the hub's stream (test_disc_jukebox.cpp, from JukeboxPackageWriter): the
    // menu, the track list, the preview, their row and arrows, their texts in kHeaderFont (the layout
    // JukeboxPackageWriter's constants give). Their labels join every language's string
    // table: the menu's and prompts' texts, each playlist's title ("JukeBox<playlist>": its name after
    // "Playlist_") and each catalogue track's name ("JukeBoxMusicTrack<title>": the title itself).
    static std::vector<TestDiscPackage> JukeboxPackages();
    static std::vector<std::uint8_t> JukeboxPackage(const std::string& name);
    static void AddJukeboxTexts(TxWriter& table);
    // The remotes' speaker sample in the global chapter: kRemoteSpeakerSample, a "WiiWAV" asset (a one-shot
    // DSP-ADPCM file of a 1 kHz tone at 6 kHz).
    static std::vector<TestDiscAsset> RemoteSpeakerSamples();
    static constexpr const char* kRemoteSpeakerSample = "Remote_Ping";
    // The music catalogue's 55 titles in the jukebox's order, and its twelve playlists.
    static std::vector<std::string> JukeboxTitles();
    static constexpr const char* kJukeboxPlaylists[] = {
        "Playlist_New_York", "Playlist_Las_Vegas", "Playlist_Tokyo", "Playlist_Krumple_Theme_Horror",
        "Playlist_Krumple_Theme_Pirates", "Playlist_Krumple_Theme_Police", "Playlist_Krumple_Theme_Glamvox",
        "Playlist_Krumple_Theme_Super", "Playlist_Krumple_Theme_Tokyo", "Playlist_Krumple_Theme_WildWest",
        "Playlist_Gameshow", "Playlist_Master"};

    // The sound-bank runtime's files (test_disc_sound_runtime.cpp). Loose: the effects' category data
    // (bank "audio/runtime/sfx": kRuntimeEffects events, each sample's hash in the bank's name table), that
    // bank, the speech category (bank "audio/runtime/speech", streamed) and the speech bank's header table.
    // In kRuntimeLoadArchive, in this order (so at rising positions): kRuntimeLoadBanks, one short sample
    // each, for loads in disc order.
    struct RuntimeFile {
        std::string path;
        std::string archive;  // empty: loose
        std::vector<std::uint8_t> bytes;
    };
    static std::vector<RuntimeFile> SoundRuntimeFiles();

    // Music (test_disc_music.cpp). Two music assets: the game's music project in the global chapter
    // (project 0, channel 0; below) and the reaction toy's in its game stream (project 1, channel 1, where
    // its sequencer plays): for each song (pop, rock, latin, disco) an event per cue "vimbo_<song>_<cue>"
    // (fill_1..5 of kVimboFillBeats, level_1..5 of kVimboLevelBeats, pass_1..5 of kVimboPassBeats,
    // tutorial of kVimboLevelBeats, end of kVimboEndBeats beats at kMusicBeatMs) that sets the named value
    // "numbeats" and goes to the cue's part: a part head and a one-bar node per bar, looping back to the
    // head. Loose beside them: each asset's stream (music/<name>_str.mus, one bar of tone) and the reaction
    // toy's static bank (music/vimbo_bank.mus's first sub-bank, music/vimbo_bank0.mus).
    static std::vector<TestDiscAsset> MusicAssets(const std::string& stream);
    static std::vector<RuntimeFile> MusicFiles();
    // Mixer data (test_disc_mixer.cpp), in the global chapter: "master" over "music", "sfx" and "speech",
    // all at 1.0; a decision tree that puts the music project's channel ("track" "htyv2") under "music"
    // and the effects categories under "sfx"; and the snapshots the game
    // names: "default", "mute-game" (effects and speech to 0), "Room", "Lift" (all at 1.0),
    // "conversationcam-in" and "-out", "fmv-in" (music and effects 0) and "-out", "trinity-in", and the
    // dress-up's kThemeStingSnapshot (music to kThemeStingMusic).
    static constexpr const char* kThemeStingSnapshot = "krumple_sting";
    static constexpr float kThemeStingMusic = 0.25f;
    static std::vector<TestDiscAsset> MixerAssets(const std::string& stream);
    // Sound data as the audio asset handlers take it (test_disc_sound_assets.cpp). In the global chapter:
    // the hub's effects category (kHubSoundCategoryAsset, "hub_sfx": the event kHubSoundEvent, a 150 ms
    // fading chime, two-dimensional) over its memory bank (kHubSoundBankAsset, registered as
    // "Global/hub_sfx"), the hub's reverb setting (kHubReverbAsset, "hub_room": an echo) and the speech
    // category of the current language (kSpeechCategoryAsset, bank "Global/Speech/<language>_S", the
    // streamed bank of each language of the edition: LocalisedSoundAssets). In the hub's stream: a
    // streamed bank's header (kHubStreamHeaderAsset, one sample, silent) whose samples lie in the loose
    // kHubStreamFile, and the categories of the hub's ambience ("hub_amb": "lobby_air", looping) and crowd
    // ("hub_crowd": "cheer", played once), both streamed from it.
    static std::vector<TestDiscAsset> SoundAssets(const std::string& stream);
    static std::vector<RuntimeFile> SoundAssetFiles();
    static constexpr const char* kHubSoundCategoryAsset = "Revolution\\Audio\\Global\\hub_sfx.cat";
    static constexpr const char* kHubSoundBankAsset = "Revolution\\Audio\\Global\\hub_sfx.sdt";
    static constexpr const char* kHubSoundEvent = "door_chime";
    static constexpr const char* kHubReverbAsset = "Revolution\\Audio\\Global\\hub_room.fx";
    static constexpr const char* kSpeechCategoryAsset = "Revolution\\Audio\\Global\\speech.spc";
    // The speech's streamed bank of each language of the edition: its header in the global chapter's
    // localised file of that language, its samples loose.
    static std::vector<TestDiscAsset> LocalisedSoundAssets(const std::string& stream, const std::string& language);
    static std::string SpeechBankHeaderAsset(const std::string& language);
    static std::string SpeechStreamFile(const std::string& language);
    // The clone's speech in the hub (kHubSpeechBank): for each language of the edition a streamed bank's
    // header in the hub's localised file (HubSpeechHeaderAsset, registered as "DPR/Speech/<language>_S"),
    // its samples loose in HubSpeechStreamFile. Each take of the greeting (HubGreetingTake 0 and 1, the
    // lines kHubGreetingLine and "Greeting_2") is kHubGreetingMs of one tone of kHubGreetingHz[take] at
    // kHubGreetingPeak, 32 kHz mono, with 5 ms ramps at each end, after user data ("ADAT" version 2) of
    // one "LIP1" entry: kHubGreetingVisemes version-3 entries of 100 ms each, the even ones phoneme code 8
    // at intensity 100 (the jaw half open), the odd ones code 40 at 0 (neutral, closed).
    static constexpr int kHubGreetingMs = 800;
    static constexpr double kHubGreetingHz[2] = {520.0, 680.0};
    static constexpr int kHubGreetingPeak = 6000;
    static constexpr int kHubGreetingVisemes = 8;
    static std::vector<std::int16_t> HubGreetingTake(int take);
    static std::string HubSpeechHeaderAsset(const std::string& language);
    static std::string HubSpeechStreamFile(const std::string& language);
    static constexpr const char* kHubStreamHeaderAsset = "Revolution\\Audio\\DPR\\hub_stream.sdh";
    static constexpr const char* kHubStreamFile = "DPR/hub_stream.sdt";
    static constexpr const char* kHubAmbienceCategoryAsset = "Revolution\\Audio\\DPR\\hub_amb.cat";
    static constexpr const char* kHubCrowdCategoryAsset = "Revolution\\Audio\\DPR\\hub_crowd.cat";
    // The fanfares in the global chapter, which every game's results play: the category "fanfares"
    // (kFanfareCategoryAsset, bank "Global/fanfares", streamed: header kFanfareHeaderAsset, samples in
    // kFanfareStreamFile) with the one event kWinSting, two-dimensional and centred: WinSting, 32 kHz
    // mono, kWinStingMs of two equal notes (kWinStingHz) at kWinStingPeak with 5 ms ramps at each end.
    static constexpr const char* kFanfareCategoryAsset = "Revolution\\Audio\\Global\\fanfares.cat";
    static constexpr const char* kFanfareHeaderAsset = "Revolution\\Audio\\Global\\fanfares.sdh";
    static constexpr const char* kFanfareStreamFile = "Global/fanfares.sdt";
    // The mascot's theme stings, streamed beside the fanfares: the category kThemeStingCategory
    // (kThemeStingCategoryAsset, bank "Global/krumple_stings", header kThemeStingHeaderAsset, samples in
    // kThemeStingStreamFile) with an event "<theme>_sting" for each dress-up theme, each playing one
    // sample: kThemeStingMs of kThemeStingHz at kThemeStingPeak with 5 ms ramps, 32 kHz mono.
    static constexpr const char* kThemeStingCategory = "krumple_stings";
    static constexpr const char* kThemeStingCategoryAsset = "Revolution\\Audio\\Global\\krumple_stings.cat";
    static constexpr const char* kThemeStingHeaderAsset = "Revolution\\Audio\\Global\\krumple_stings.sdh";
    static constexpr const char* kThemeStingStreamFile = "Global/krumple_stings.sdt";
    static constexpr int kThemeStingMs = 1000;
    static constexpr double kThemeStingHz = 2700.0;
    static constexpr int kThemeStingPeak = 5000;
    static std::vector<std::int16_t> ThemeSting();
    static constexpr const char* kWinSting = "win_screen_sting";
    static constexpr int kWinStingMs = 400;
    static constexpr double kWinStingHz[2] = {2400.0, 3200.0};
    static constexpr int kWinStingPeak = 5000;
    static std::vector<std::int16_t> WinSting();
    // The hub's effects category "DPR" (kHubEffectsCategoryAsset, in the hub's stream, over the memory bank
    // kHubEffectsBankAsset, "DPR/dpr_sfx"): "lift_open" and kClutterLandEvent, each two-dimensional, a tone
    // of kLiftOpenHz at kHubEffectRate or of kClutterLandHz at kClutterLandRate (the output's own rate, and
    // whole periods in 10 ms), for kHubEffectMs, falling linearly from kHubEffectPeak to silence; the
    // lift's comes after kLiftOpenDelayMs of silence (the doors move, then clunk). Beside it the collision database kHubCollisionAsset ("CAD"): kClutterLandEvent of "DPR" for
    // an impact of the china saucer (by material, size and type, then by material alone), whatever it hits.
    static constexpr const char* kHubEffectsCategoryAsset = "Revolution\\Audio\\DPR\\DPR.cat";
    static constexpr const char* kHubEffectsBankAsset = "Revolution\\Audio\\DPR\\dpr_sfx.sdt";
    static constexpr const char* kHubCollisionAsset = "Revolution\\Audio\\DPR\\hub_clutter.cad";
    static constexpr const char* kClutterLandEvent = "china_land";
    static constexpr int kHubEffectRate = 16000;
    static constexpr int kHubEffectMs = 100;
    static constexpr double kHubEffectPeak = 6000.0;
    static constexpr int kLiftOpenDelayMs = 300;
    static constexpr double kLiftOpenHz = 1250.0;
    static constexpr double kClutterLandHz = 1500.0;
    static constexpr int kClutterLandRate = 32000;
    // The facade's common menu sounds (test_disc_frontend_sounds.cpp), in the global chapter: the category
    // "FRONTEND" (kFrontEndCategoryAsset, over the memory bank kFrontEndBankAsset, "Global/frontend_sfx"),
    // two-dimensional and centred. Its events play one of three samples by what they do, each
    // FrontEndTone: kFrontEndMs of a sine falling linearly from kFrontEndPeak to silence at kFrontEndRate, a
    // confirmation ("accept", "start", ...) at kFrontEndAcceptHz, a step back ("back", ...) at
    // kFrontEndBackHz, a move among choices ("selection_move", "box_highlight", ...) at kFrontEndMoveHz.
    static std::vector<TestDiscAsset> FrontEndSounds();
    static std::vector<std::int16_t> FrontEndTone(double hz);
    static constexpr const char* kFrontEndCategoryAsset = "Revolution\\Audio\\Global\\FRONTEND.cat";
    static constexpr const char* kFrontEndBankAsset = "Revolution\\Audio\\Global\\frontend_sfx.sdt";
    static constexpr int kFrontEndRate = 32000;
    static constexpr int kFrontEndMs = 40;
    static constexpr int kFrontEndPeak = 6000;
    static constexpr double kFrontEndAcceptHz = 2200.0;
    static constexpr double kFrontEndBackHz = 2950.0;
    static constexpr double kFrontEndMoveHz = 3600.0;
    // The lift's hum and the room's air, the ambience the lift plays on its streamed emitter
    // (test_disc_lift_audio.cpp): the category "lift" (kLiftHumCategoryAsset in the global chapter, bank
    // "Global/lift" streamed: header kLiftHumHeaderAsset, samples in kLiftHumStreamFile) with the event
    // "lift", and the category "ambience" (kRoomAirCategoryAsset in the hub's stream, bank "DPR/ambience":
    // kRoomAirHeaderAsset, kRoomAirStreamFile) with the event "ambience". Each is two-dimensional, centred
    // and continuous: AmbienceLoop, kAmbienceLoopMs of a sine of kLiftHumHz or kRoomAirHz at kLiftHumPeak
    // or kRoomAirPeak (whole periods), at kAmbienceRate, mono, streamed again from its start at its end.
    static std::vector<TestDiscAsset> LiftAudioAssets(const std::string& stream);
    static std::vector<RuntimeFile> LiftAudioFiles();
    static std::vector<std::int16_t> AmbienceLoop(double hz, double peak);
    static constexpr const char* kLiftHumCategoryAsset = "Revolution\\Audio\\Global\\lift.cat";
    static constexpr const char* kLiftHumHeaderAsset = "Revolution\\Audio\\Global\\lift.sdh";
    static constexpr const char* kLiftHumStreamFile = "Global/lift.sdt";
    static constexpr const char* kRoomAirCategoryAsset = "Revolution\\Audio\\DPR\\ambience.cat";
    static constexpr const char* kRoomAirHeaderAsset = "Revolution\\Audio\\DPR\\ambience.sdh";
    static constexpr const char* kRoomAirStreamFile = "DPR/ambience.sdt";
    static constexpr int kAmbienceRate = 32000;
    static constexpr int kAmbienceLoopMs = 200;
    static constexpr double kLiftHumHz = 200.0;
    static constexpr double kLiftHumPeak = 3000.0;
    static constexpr double kRoomAirHz = 100.0;
    static constexpr double kRoomAirPeak = 2000.0;
    static std::vector<std::uint8_t> MixerData();
    static constexpr const char* kMixerAsset = "Revolution\\Audio\\mixer.mxr";
    static constexpr const char* kVimboMusicAsset = "Revolution\\Music\\vimbo.mvk";
    // The hosted games' effects (test_disc_game_sounds.cpp), in each game's stream ("Quadrel", "Torrel",
    // "Surjo", "Glimsy"): a category for each category its sample list names (file "<category>.cat"),
    // holding every event the list names, each playing the category's one sample, a tone of GameSoundHz
    // for kGameSoundMs falling from kGameSoundPeak to silence, from the memory bank "<category>_sfx.sdt".
    static std::vector<TestDiscAsset> GameSounds(const std::string& game);
    static constexpr int kGameSoundRate = 8000;
    static constexpr int kGameSoundMs = 80;
    static constexpr int kGameSoundPeak = 6000;
    static constexpr double GameSoundHz(const std::string_view game) {
        return game == "Quadrel" ? 1450.0 : game == "Torrel" ? 1650.0 : game == "Surjo" ? 1850.0 : 2050.0;
    }
    // The music project "htyv2" (test_disc_music_project.cpp), which the music player, the lift and the
    // games cue by name: an event per cue of MusicProjectCues (the catalogue's 55 titles in the jukebox's
    // order, then kMusicProjectStings), event i + 1 for cue i, which stops what plays and starts the
    // cue's pattern of notes (MusicProjectPattern), each note kMusicProjectNoteMs of a sine of
    // MusicProjectNoteHz at kMusicProjectPeak, then a rest of kMusicProjectNoteMs (the cue's tail, which
    // the next cue may cut into); the track stops when the rest ends. Cue i's pattern is note i / 9 then
    // note i % 9, four times for a title, twice for a sting. The stream track's file is
    // kMusicProjectStream (the nine notes and the rest at kMusicProjectRate).
    static constexpr const char* kMusicProjectAsset = "Revolution\\Music\\htyv2.mvk";
    static constexpr const char* kMusicProjectStream = "music/htyv2_str.mus";
    static constexpr const char* kMusicProjectStings[] = {
        "Lift_music", "Surjo_Start", "Glimsy_Start", "vimbo_tutorial_music", "Gameshow_Player_stop",
        "VeriVuzadAvuzi_Start", "VeriVuzadAvuzi_Stop", "Gameshow_Intro", "Gameshow_Player_Intro",
        "Gameshow_Slice_Start", "Gameshow_GotoWheel", "Gameshow_Information_start", "Gameshow_Information_stop",
        "Gameshow_End_of_round", "Gameshow_End_of_round_Stop"};
    static constexpr int kMusicProjectTracks = 55;
    static constexpr int kMusicProjectNotes = 9;
    static constexpr int kMusicProjectNoteMs = 250;
    static constexpr int kMusicProjectRate = 16000;
    static constexpr int kMusicProjectPeak = 6000;
    static constexpr int MusicProjectNoteHz(int note) { return 300 + 100 * note; }
    static std::vector<std::string> MusicProjectCues();
    static std::vector<int> MusicProjectPattern(int cue);
    static TestDiscAsset MusicProjectAsset();
    static RuntimeFile MusicProjectStream();
    static constexpr int kMusicBeatMs = 500;
    static constexpr int kVimboFillBeats = 4;
    static constexpr int kVimboLevelBeats = 16;
    static constexpr int kVimboPassBeats = 8;
    static constexpr int kVimboEndBeats = 8;
    static constexpr const char* kRuntimeEffectsCategory = "audio/runtime/sfx.cat";
    static constexpr const char* kRuntimeEffectsBank = "audio/runtime/sfx.sdt";
    static constexpr const char* kRuntimeSpeechCategory = "audio/runtime/speech.cat";
    static constexpr const char* kRuntimeSpeechHeader = "audio/runtime/speech.hdr";
    static constexpr const char* kRuntimeLoadArchive = "Frontend_Data/data5.big";
    static constexpr const char* kRuntimeLoadBanks[3] = {"audio/runtime/load_a.sdt", "audio/runtime/load_b.sdt",
                                                         "audio/runtime/load_c.sdt"};
    static constexpr std::uint32_t kRuntimeEffectsEvents[2] = {0x5EF0E001u, 0x5EF0E002u};
    static constexpr std::uint32_t kRuntimeEffectsSamples[3] = {0x5A3B1001u, 0x5A3B1002u, 0x5A3B1003u};
    static constexpr std::uint32_t kRuntimeSpeechEvent = 0x5EEC0001u;
    static constexpr std::uint32_t kRuntimeSpeechSamples[2] = {0x5BEE0001u, 0x5BEE0002u};
    // Played by the runtime: a category of kRuntimePlayEvents (bank "audio/runtime/play"): a 2-D one-shot
    // tone, a looping 3-D tone, a multi (start sound, one sound, stop sound, in table order) and a
    // stitched sequence of three XA square waves played from main memory; and a streamed category of
    // kRuntimeStreamEvents (bank "audio/runtime/stream", its stream file kRuntimeStreamFile): a sample
    // whose block opens with "ADAT" user data (kRuntimeStreamUserData), and a looping sample without.
    static constexpr const char* kRuntimePlayCategory = "audio/runtime/play.cat";
    static constexpr const char* kRuntimePlayBank = "audio/runtime/play.sdt";
    static constexpr const char* kRuntimeStreamCategory = "audio/runtime/stream.cat";
    static constexpr const char* kRuntimeStreamHeader = "audio/runtime/stream.hdr";
    static constexpr const char* kRuntimeStreamFile = "audio/runtime/stream.sdt";
    static constexpr std::uint32_t kRuntimePlayEvents[4] = {0x5EF1A001u, 0x5EF1A002u, 0x5EF1A003u, 0x5EF1A004u};
    static constexpr std::uint32_t kRuntimePlaySamples[8] = {0x5A3C2001u, 0x5A3C2002u, 0x5A3C2003u, 0x5A3C2004u,
                                                             0x5A3C2005u, 0x5A3C2006u, 0x5A3C2007u, 0x5A3C2008u};
    static constexpr std::uint32_t kRuntimeStreamEvents[2] = {0x5EF1B001u, 0x5EF1B002u};
    static constexpr std::uint32_t kRuntimeStreamSamples[2] = {0x5BEF0001u, 0x5BEF0002u};
    static constexpr const char* kRuntimeStreamUserData = "LIP1 mouth shapes ..";  // 20 bytes
    // The press-start screen's background movie (test_disc_movies.cpp), "Movies/<language>/BG_01.vp6" for
    // each language of the edition: 2 s of a kMovieWidth x kMovieHeight test card at 25 pictures a
    // second, every picture a key picture ("MV0K" every kMovieKeyInterval pictures, "MV0F" between),
    // with 32 kHz stereo XA sound (format kMovieSoundFormat), one data chunk after each picture reaching
    // the first whole 28-frame block at or past the picture's last frame (1,288 or 1,260 frames).
    // The card: the eight 75 % colour bars (kMovieBars, kMovieBarWidth pixels each) over the top
    // kMovieBarRows rows; below them a dark band (Y kMovieBandY) crossed by a white bar (Y kMovieMarkY)
    // kMovieMarkWidth pixels wide whose left edge is at kMovieMarkStep x the picture's index, so a shown
    // picture tells which it is. The sound: a kMovieLeftHz sine on the left, a kMovieRightHz sine on the
    // right, both of peak kMovieToneAmplitude.
    static constexpr const char* kBootBackgroundMovie = "BG_01";
    static constexpr int kMovieWidth = 320;
    static constexpr int kMovieHeight = 224;
    static constexpr int kMoviePictures = 50;
    static constexpr int kMovieKeyInterval = 25;
    static constexpr int kMovieSoundRate = 32000;
    static constexpr int kMovieFramesPerPicture = kMovieSoundRate / 25;
    static constexpr int kMovieSoundFormat = 10;  // XA
    struct MovieBar {
        std::uint8_t y, u, v;
    };
    static constexpr MovieBar kMovieBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                               {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    static constexpr int kMovieBarWidth = 40;
    static constexpr int kMovieBarRows = 168;
    static constexpr std::uint8_t kMovieBandY = 40;
    static constexpr std::uint8_t kMovieMarkY = 235;
    static constexpr int kMovieMarkWidth = 16;
    static constexpr int kMovieMarkStep = 6;
    static constexpr int kMovieLeftHz = 500;
    static constexpr int kMovieRightHz = 1000;
    static constexpr int kMovieToneAmplitude = 8000;
    // The card's picture `index`, and the whole movie file (the same bytes for every language).
    static YuvPicture MovieCard(int index);
    static const std::string& BootBackgroundMovieFile();
    // A movie of the card's first `pictures` pictures with their sound, as the background movie's file is
    // made: for tests that put the boot's other movies on a disc.
    static std::string MovieFile(int pictures);
};

}  // namespace Testing
