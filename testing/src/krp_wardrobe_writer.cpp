/*
 * Generates the test data of a character dress-up: theme records, a model and a paint for each
 * body part, and six screen packages. The part type, 0 to 11, ties it together by indexing the
 * names, places, button ids and chosen messages, so those tables must keep one order. ModelName
 * yields the name behind the model hash in a record and the file names of model and paint. Streams
 * gathers the assets by path and Packed turns one stream into bytes, while ScreenPackage builds
 * the screens by name.
 */
#include "testing/krp_wardrobe_writer.h"

#include "testing/krp_theme_writer.h"
#include "testing/model_file_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// Name and sex together pick out a theme. The flags leave out kMale, which ThemeRecord adds from
// the male field.
struct ThemeDesc {
    const char* name;
    bool male;
    std::uint32_t flags;
    std::uint16_t lockGroup;  // of the hat; 0: none
};

// GameShow exists for the male alone and is hidden, which keeps it from getting an Images stream.
// Pirate's lock group of 61 is the same for both sexes.
constexpr ThemeDesc kThemes[] = {
    {"Default", true, KrpThemeWriter::kDefault, 0}, {"Default", false, KrpThemeWriter::kDefault, 0},
    {"Pirate", true, 0, 61},                         {"Pirate", false, 0, 61},
    {"GameShow", true, KrpThemeWriter::kHidden, 0},
};

// Position of the hat in each table indexed by part type. Customise starts input on its button and
// ThemeRecord puts the lock group on it.
constexpr std::uint32_t kHat = 2;
constexpr std::uint32_t kPartCount = 12;

// Where each part type sits on the wearer's 2 x 2 body (its bone's space, the front +z; the root stands
// on the floor, so all of it is in the body's upper half or above), and its colour (0xRRGGBBAA) in the
// default theme.
struct PartPlace {
    float x0, y0, x1, y1;
    std::uint32_t rgba;
};
// Indexed by part type, in the order of PartNames.
constexpr PartPlace kPartPlaces[kPartCount] = {
    {-0.3f, 0.44f, 0.3f, 0.52f, 0xA01010FFu},   // mouth
    {-0.1f, 0.56f, 0.1f, 0.68f, 0xF08020FFu},   // nose
    {-0.6f, 1.0f, 0.6f, 1.35f, 0x6020C0FFu},    // hat
    {-0.5f, 0.86f, 0.5f, 0.92f, 0x603010FFu},   // brow
    {-0.45f, 0.72f, 0.45f, 0.82f, 0x20C0E0FFu}, // eyes
    {-1.3f, 0.6f, -1.0f, 0.9f, 0xF080B0FFu},    // left ear
    {1.0f, 0.6f, 1.3f, 0.9f, 0xF080B0FFu},      // right ear
    {-0.7f, 0.1f, 0.7f, 0.38f, 0x30A030FFu},    // body
    {-1.35f, 0.1f, -1.0f, 0.45f, 0xE0D020FFu},  // left arm
    {1.0f, 0.1f, 1.35f, 0.45f, 0xE0D020FFu},    // right arm
    {-0.8f, 0.0f, -0.3f, 0.07f, 0x2040E0FFu},   // left foot
    {0.3f, 0.0f, 0.8f, 0.07f, 0x2040E0FFu},     // right foot
};
// A part's paint is its model's name with this after it, in the part's stream beside the model.
constexpr const char* kPaintSuffix = "_paint";
constexpr std::uint8_t kRgb5a3 = 0x15;
// Depth of every part's quad, and the middle of the z range of its bounds.
constexpr float kPartFront = 0.05f;

using Screen = ScreenPackageWriter;

// The screens' object and message names, as the dress-up's code finds and sends them.
constexpr std::uint32_t kPartButtons[12] = {0xE4095289, 0xE409528A, 0xE409528B, 0xE409528C, 0xE409528D, 0xE409528E,
                                            0xE409528F, 0xE4095290, 0xE4095291, 0x6533A3D9, 0x6533A3DA, 0x6533A3DB};
// Runs parallel to kPartButtons: the button named by entry i replies with entry i here.
constexpr std::uint32_t kPartChosen[12] = {0x33C6C20D, 0x33C6C20E, 0x33C6C20F, 0x33C6C210, 0x33C6C211, 0x33C6C212,
                                           0x33C6C213, 0x33C6C214, 0x33C6C215, 0xAC9F03DD, 0xAC9F03DE, 0xAC9F03DF};
constexpr std::uint32_t kButtonIcon = 0x4023E2F2;
constexpr std::uint32_t kButtonIconShadow = 0x036AB158;

// BodyItemButton, ActionButton and ThemeSelector all carry these two images under the same names.
void Icon(Screen& w) {
    w.Object(Screen::kImage, kButtonIcon);
    w.Object(Screen::kImage, kButtonIconShadow);
}

// Has no objects at all; it just turns six pad buttons into messages.
std::vector<std::uint8_t> MainMenu() {
    Screen w("KRPMainMenu");
    w.RemoteButton(Screen::Hash("PAD_ACCEPT"), Screen::Hash("CONTINUE"));
    w.RemoteButton(Screen::Hash("PAD_BACK"), Screen::Hash("BACK"));
    w.RemoteButton(Screen::Hash("PAD_LEFT"), 0x928CB8B9);
    w.RemoteButton(Screen::Hash("PAD_RIGHT"), 0xE492976C);
    w.RemoteButton(Screen::Hash("PAD_UP"), 0xBA524943);
    w.RemoteButton(Screen::Hash("PAD_DOWN"), 0x87FE710E);
    w.InputOn();
    return w.Build();
}

// Part buttons take places 0 to 11 and the two action buttons 12 and 13. Pad left and right are
// not mapped here but in the nested ScrollingMenu.
std::vector<std::uint8_t> Customise() {
    Screen w("KRPCustomise3");
    std::uint32_t hat = 0;
    for (std::uint32_t type = 0; type < 12; ++type) {
        const std::uint32_t guid = w.Button(kPartButtons[type], type, "KRPBodyItemButton.fng");
        w.ButtonReply(guid, kPartChosen[type]);
        // Remembers the hat's button, since the id is known just inside the loop and InputOn needs
        // it at the end.
        hat = type == kHat ? guid : hat;
    }
    w.ButtonReply(w.Button(0x0A610DB4, 12, "KRPButton.fng"), 0x8422B10E);
    w.ButtonReply(w.Button(0x72EB5051, 13, "KRPButton.fng"), 0xFDF5474B);
    w.Instance(Screen::HashUpper("MENU"), "KRPScrollingMenu.fng");
    w.RemoteButton(Screen::Hash("PAD_BACK"), Screen::Hash("BACK"));
    // Hiding and showing the buttons end at once here.
    w.Reply(0xBBD90008, 0x22CB9FBA).Reply(0x10C40B8F, 0x47A6145D).Reply(0xEB2F1B47, 0xEB2F1B47);
    // The marker's two answers are the same ids that the first two replies above respond to, so a
    // change to one belongs in both places.
    w.AnswerLayout(KrpWardrobe::kButtonsMarker, {0xBBD90008, 0x10C40B8F});
    w.InputOn(hat);
    return w.Build();
}

// One package serves all twelve part buttons. Its four markers have two layout answers each.
std::vector<std::uint8_t> BodyItemButton() {
    Screen w("KRPBodyItemButton");
    w.Object(Screen::kImage, 0x88C3413F);
    w.Object(Screen::kImage, 0x76564914);
    w.String("AssetName");
    w.String("AssetTypeName");
    Icon(w);
    w.AnswerLayout(KrpWardrobe::kLockMarker, {0x6A096871, 0x28A165B4});
    w.AnswerLayout(KrpWardrobe::kGhostMarker, {0x02D87984, 0x5DF45A67});
    w.AnswerLayout(KrpWardrobe::kAttachMarker, {0x7C461A73, 0x3ADE17B6});
    w.AnswerLayout(KrpWardrobe::kExcludeMarker, {0xA55E0BA9, 0x36F5B14C});
    return w.Build();
}

std::vector<std::uint8_t> ActionButton() {
    Screen w("KRPButton");
    w.Object(Screen::kImage, 0x7DE36991);
    w.String("PromptText");
    w.String(0xBA1A79EC);
    Icon(w);
    w.AnswerLayout(KrpWardrobe::kGhostingMarker, {0xB4F6D473, 0xCE01BB36});
    return w.Build();
}

std::vector<std::uint8_t> ScrollingMenu() {
    Screen w("KRPScrollingMenu");
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        // The five slot ids are consecutive, 0xF2FF0954 to 0xF2FF0958, so each is computed from
        // its slot.
        w.Instance(0xF2FF0954 + slot, "KRPThemeSelector.fng");
    }
    w.RemoteButton(Screen::Hash("PAD_RIGHT"), 0x81AE704E);
    w.RemoteButton(Screen::Hash("PAD_LEFT"), 0xC7C04247);
    w.InputOn();
    return w.Build();
}

std::vector<std::uint8_t> ThemeSelector() {
    Screen w("KRPThemeSelector");
    w.Object(Screen::kImage, 0x7DE36991);
    w.Object(Screen::kImage, 0x7DE36992);
    w.String("ThemeName");
    Icon(w);
    return w.Build();
}

}  // namespace

// The list is built on the first call and kept, so the reference stays valid. Loops take their
// part count from it, so a new name needs a row in kPartPlaces too: the place lookup wraps at
// kPartCount, and a thirteenth part would get the mouth's place and colour.
const std::vector<std::string>& KrpWardrobe::PartNames() {
    static const std::vector<std::string> names = {"Mouth", "Nose", "Hat",  "Brow", "Eyes",  "LEar",
                                                   "REar",  "Body", "LArm", "RArm", "LFoot", "RFoot"};
    return names;
}

// The type indexes PartNames unchecked, so it must be below 12.
std::string KrpWardrobe::ModelName(const std::string& theme, bool male, std::uint32_t type) {
    std::string name = std::string(male ? "m_" : "f_") + theme + "_" + PartNames()[type];
    // Lowers the ASCII capitals and leaves other characters alone: GameShow, male, type 4 gives
    // m_gameshow_eyes.
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// The theme name must match exactly, capitals included, and so must the sex. With no match, as for
// a female GameShow, the result is empty.
std::vector<std::uint8_t> KrpWardrobe::ThemeRecord(const std::string& theme, bool male) {
    for (const ThemeDesc& desc : kThemes) {
        if (theme != desc.name || male != desc.male) {
            continue;
        }
        const std::uint32_t gender = male ? KrpThemeWriter::kMale : 0;
        KrpThemeWriter writer(theme, gender | desc.flags);
        writer.Music("Playlist_Krumple_Theme_" + theme, theme + "_sting")
            .Animations(theme + "_win", theme + "_idle", theme + "_win_idle");
        for (std::uint32_t type = 0; type < PartNames().size(); ++type) {
            const bool locked = desc.lockGroup != 0 && type == kHat;
            // kDefault is handed down to the parts, while kHidden stays on the theme. No part sets
            // kHasExcludeMask, so no exclude field is written, and a lock group follows just the
            // hat of a theme that has one, such as Pirate.
            writer.Part({static_cast<std::uint8_t>(type),
                         gender | (desc.flags & KrpThemeWriter::kDefault) | (locked ? KrpThemeWriter::kHasLockGroup : 0),
                         KrpThemeWriter::ModelHash(ModelName(theme, male, type)), 10, 0, locked ? desc.lockGroup : std::uint16_t{0}});
        }
        return writer.Build();
    }
    return {};
}

std::uint32_t KrpWardrobe::PartColour(const std::string& theme, std::uint32_t type) {
    const std::uint32_t rgba = kPartPlaces[type % kPartCount].rgba;
    // The XOR inverts red, green and blue and keeps alpha: the hat's 0x6020C0FF becomes
    // 0x9FDF3FFF. Pirate and GameShow therefore share their colours.
    return theme == "Default" ? rgba : rgba ^ 0xFFFFFF00u;
}

std::vector<std::uint8_t> KrpWardrobe::PartModel(const std::string& theme, bool male, std::uint32_t type) {
    const PartPlace& place = kPartPlaces[type % kPartCount];
    // Skinned to the wearer's "root", so it goes wherever the wearer's pose puts it, a little before the
    // body's front (+z). Subordinate skins are drawn lit, so the part carries normals out of its front and
    // its colour is its paint's.
    const std::uint32_t rgba = PartColour(theme, type);
    // The paint's name given here has to equal the file name Streams gives the paint, less its
    // .tga ending.
    ModelFileDesc desc = OneBoneSkinQuad(ModelName(theme, male, type) + kPaintSuffix, rgba);
    desc.flags = 1;  // lit
    desc.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(place.x0, place.y0, place.x1, place.y1, kPartFront, rgba);
    // The quad is flat, so its box gets half a unit of depth on either side of kPartFront: z runs
    // from -0.45 to 0.55.
    const ModelBoundDesc bound = {place.x0, place.y0, kPartFront - 0.5f, place.x1, place.y1, kPartFront + 0.5f};
    // File, group, level of detail and primitive each carry bounds of their own. All four get the
    // same box, since one left out would still describe the quad that was replaced.
    desc.bounds = bound;
    desc.groups[0].bounds = bound;
    desc.groups[0].lods[0].bounds = bound;
    desc.groups[0].lods[0].prims[0].bounds = bound;
    return ModelFileWriter::Build(desc);
}

std::vector<std::uint8_t> KrpWardrobe::PartPaint(const std::string& theme, std::uint32_t type) {
    const std::uint32_t rgba = PartColour(theme, type);
    // Keeps the top five bits of one 8-bit channel; shifts of 24, 16 and 8 pick red, green and
    // blue.
    const auto five = [rgba](int shift) { return static_cast<std::uint16_t>(((rgba >> shift) & 0xFFu) >> 3); };
    // In RGB5A3 a set top bit means an opaque colour with five bits per channel, so the alpha byte
    // is dropped. The hat's 0x6020C0FF gives 0x0C, 0x04 and 0x18, which pack to 0xB098.
    const std::uint16_t texel = static_cast<std::uint16_t>(0x8000u | five(24) << 10 | five(16) << 5 | five(8));
    std::vector<std::uint8_t> level;
    // Sixteen texels of two bytes, high byte first, fill a 4 x 4 image. They are all equal, so
    // their order does not matter.
    for (int i = 0; i < 16; ++i) {
        level.push_back(static_cast<std::uint8_t>(texel >> 8));
        level.push_back(static_cast<std::uint8_t>(texel));
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, 4, 4, 0, false, {level});
    return writer.Build();
}

// Returns 41 streams: the theme records, 36 single parts, two Images streams, the bulk stream and
// the screens' stream.
std::vector<KrpWardrobeStream> KrpWardrobe::Streams() {
    const auto part = [](const std::string& theme, bool male, std::uint32_t type) {
        const std::string name = ModelName(theme, male, type);
        // The paint before the model, as a model's images come before it in a stream.
        return std::vector<KrpWardrobeAsset>{{name + kPaintSuffix + ".tga", "TGA", PartPaint(theme, type)},
                                             {name + ".rpm", "KrpZeph3", PartModel(theme, male, type)}};
    };
    std::vector<KrpWardrobeStream> streams;
    KrpWardrobeStream records{"DPR/KrpParts/KRPThemes", false, {}};
    for (const ThemeDesc& desc : kThemes) {
        // The file name follows the same M_ or F_ pattern as KrpThemeWriter::AddTo.
        records.assets.push_back({std::string(desc.male ? "M_" : "F_") + desc.name + ".krt", "KrpTheme", ThemeRecord(desc.name, desc.male)});
    }
    streams.push_back(std::move(records));
    // One stream per part of the male default, pirate and game-show outfits: a saved outfit is installed
    // part by part, and so is the one the mascot wears through the game show.
    for (const char* theme : {"Default", "Pirate", "GameShow"}) {
        for (std::uint32_t type = 0; type < PartNames().size(); ++type) {
            // Each of these streams holds two assets, the paint and then the model.
            streams.push_back({std::string("DPR/KrpParts/M_") + theme + "/" + PartNames()[type], false, part(theme, true, type)});
        }
    }
    for (const ThemeDesc& desc : kThemes) {
        if (desc.male && (desc.flags & KrpThemeWriter::kHidden) == 0) {
            // Default and Pirate each get this stream with no assets in it, so the path exists
            // though it holds nothing.
            streams.push_back({std::string("DPR/KrpParts/M_") + desc.name + "/Images", false, {}});
        }
    }
    KrpWardrobeStream bulk{"DPR/games/KRPCustomise_M", true, {}};
    for (const ThemeDesc& desc : kThemes) {
        if (desc.male) {
            for (std::uint32_t type = 0; type < PartNames().size(); ++type) {
                // The vector that part returns lives as long as the loop, so its assets can be
                // moved out of it. Three male themes with twelve parts of two assets each make 72.
                for (KrpWardrobeAsset& asset : part(desc.name, true, type)) {
                    bulk.assets.push_back(std::move(asset));
                }
            }
        }
    }
    streams.push_back(std::move(bulk));
    const std::string note = "Quorvane test disc: the dress-up's data\n";
    streams.push_back({kScreensStream, true, {{"krp_customise.txt", "TXT", std::vector<std::uint8_t>(note.begin(), note.end())}}});
    return streams;
}

// Must list the same six names that ScreenPackage compares against; for a name it does not know,
// that method returns an empty vector.
const std::vector<std::string>& KrpWardrobe::ScreenPackageNames() {
    static const std::vector<std::string> names = {"KRPMainMenu",  "KRPCustomise3",    "KRPBodyItemButton",
                                                   "KRPButton",    "KRPScrollingMenu", "KRPThemeSelector"};
    return names;
}

std::vector<std::uint8_t> KrpWardrobe::ScreenPackage(const std::string& name) {
    if (name == "KRPMainMenu") return MainMenu();
    if (name == "KRPCustomise3") return Customise();
    if (name == "KRPBodyItemButton") return BodyItemButton();
    if (name == "KRPButton") return ActionButton();
    if (name == "KRPScrollingMenu") return ScrollingMenu();
    if (name == "KRPThemeSelector") return ThemeSelector();
    return {};
}

std::vector<std::uint8_t> KrpWardrobe::Packed(const KrpWardrobeStream& stream) {
    AssetFileWriter writer;
    std::string group;
    for (const KrpWardrobeAsset& asset : stream.assets) {
        // A new group opens whenever the type differs from the asset before, and nothing is
        // sorted. The theme records share one group, while the bulk stream alternates paint and
        // model and so opens a group for every asset. A stream without assets opens none.
        if (asset.typeName != group) {
            group = asset.typeName;
            writer.Group(group, group == "KrpZeph3" ? 32 : 16);  // model files are relocated on 32 bytes
        }
        writer.Asset(asset.fileName, asset.typeName, asset.bytes);
    }
    return writer.BuildPacked();
}

}  // namespace Testing
