/*
 * Assembles UI packages for tests. Methods that add an object return its guid, which later calls
 * such as Parent, RunsOn and ButtonReply use to find and change it. Objects therefore wait in
 * mObjects, while resources, message targets and package responses go straight into mFng; Build
 * joins the two. On top of these, the static functions put together whole menus, screens and the
 * small packages they refer to by file name.
 */
#include "testing/screen_package_writer.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Testing {

namespace {

// Response commands of the UI engine.
constexpr std::uint32_t kRunScript = 0;
constexpr std::uint32_t kSendMessage = 1;
constexpr std::uint32_t kMessageToGame = 2;
constexpr std::uint32_t kSetCurrentButton = 256;
constexpr std::uint32_t kEnableInput = 257;
constexpr std::uint32_t kIfNot = 769;
constexpr std::uint32_t kEndIf = 1281;

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

// Colour, pivot, position, rotation and size.
std::vector<std::uint32_t> PlacedData(float x, float y) {
    // 17 words: four colour channels as plain integers, then float bits for pivot (3), position
    // (3), rotation (4, ending in 1) and size (3). Size must stay last, because Model overwrites
    // the final three words.
    return {255, 255, 255, 255, 0, 0, 0, F(x), F(y), F(0), F(0), F(0), F(0), F(1), F(1), F(1), F(1)};
}

std::vector<std::uint32_t> ImageData(float x, float y) {
    std::vector<std::uint32_t> data = PlacedData(x, y);
    // An image carries four more words, the texture corners (0, 0) and (1, 1), which makes 21.
    data.insert(data.end(), {F(0), F(0), F(1), F(1)});
    return data;
}

}  // namespace

// Multiply-by-33 hash that starts from all ones and wraps at 32 bits. "A" gives -33 + 65 = 32, and
// empty text gives the start value. Case matters: "a" gives 64.
std::uint32_t ScreenPackageWriter::Hash(std::string_view text) {
    std::uint32_t hash = 0xFFFFFFFFu;
    for (const char c : text) {
        hash = hash * 33u + static_cast<unsigned char>(c);
    }
    return hash;
}

// Same hash with ASCII lower case raised first, so "a" and "A" both give 32. Names of objects
// mostly go through this one, messages through Hash.
std::uint32_t ScreenPackageWriter::HashUpper(std::string_view text) {
    std::uint32_t hash = 0xFFFFFFFFu;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        // The cast keeps bytes above 0x7F positive where char is signed; otherwise they would be
        // subtracted.
        hash = hash * 33u + static_cast<unsigned char>(c);
    }
    return hash;
}

const std::vector<std::uint32_t>& ScreenPackageWriter::ItemCountMessages() {
    static const std::vector<std::uint32_t> messages = {0x31A2E193, 0x35AD72B4, 0x39B803D5, 0x3DC294F6,
                                                        0x41CD2617, 0x45D7B738, 0x49E24859};
    return messages;
}

ScreenPackageWriter::ScreenPackageWriter(std::string name) : mFng(std::move(name)) {}

// A guid of 0 asks for the next free number; any other value is taken as it is and moves the
// counter past it. With the counter at 5, an explicit 100 makes the next automatic guid 101, while
// an explicit 3 leaves it at 5. An explicit guid is not compared with those in use, so the caller
// must pick a fresh one.
std::uint32_t ScreenPackageWriter::NextGuid(std::uint32_t guid) {
    if (guid == 0) {
        guid = mNextGuid;
    }
    mNextGuid = std::max(mNextGuid, guid + 1);
    return guid;
}

// Images get 21 data words, instances and groups 17, and other types none. Resource 0xFFFF stands
// for no resource, as it does in Instance and Picture.
std::uint32_t ScreenPackageWriter::Object(std::uint32_t type, std::uint32_t nameHash, std::uint32_t flags) {
    const std::uint32_t guid = NextGuid(0);
    FngObject object{type, guid, nameHash, flags, 0xFFFF, 0, {}, {}, {}, {}};
    if (type == kImage) {
        object.data = ImageData(0, 0);
    } else if (type == kInstance || type == kGroup) {
        object.data = PlacedData(0, 0);
    }
    mObjects.push_back(std::move(object));
    return guid;
}

// Adds a string object without text, font or placement data. The "Sj" tag is written for a
// non-zero format only, whereas TextObject writes it in any case.
std::uint32_t ScreenPackageWriter::String(std::uint32_t nameHash, std::uint32_t format) {
    const std::uint32_t guid = NextGuid(0);
    FngObject object{kString, guid, nameHash, 0, 0xFFFF, 0, {}, {}, {}, {}};
    if (format != 0) {
        FngTag tag{"Sj", {}};
        tag.payload.LE32(format);
        object.tags.push_back(std::move(tag));
    }
    mObjects.push_back(std::move(object));
    return guid;
}

// Returns the zero-based index that objects store, adding the name on first use. The lookup
// compares names alone, so a repeated name keeps the type of its first registration.
std::uint32_t ScreenPackageWriter::Resource(const std::string& name, std::uint32_t type) {
    const auto found = std::find(mResources.begin(), mResources.end(), name);
    if (found != mResources.end()) {
        return static_cast<std::uint32_t>(found - mResources.begin());
    }
    mResources.push_back(name);
    // The name is already in the list, so this second field counts from 1: the first resource gets
    // 1 here but index 0 as the return value.
    mFng.Resource(FngResource{name, static_cast<std::uint32_t>(mResources.size()), type, 0, 0, 0});
    return static_cast<std::uint32_t>(mResources.size() - 1);
}

// Builds a complete string object without adding it or touching the writer's state, so the caller
// provides guid and font index. Its data is 27 words: colour, 13 words of placement, effect
// colour, gradient and two trailing zeros.
FngObject ScreenPackageWriter::TextObject(std::uint32_t guid, std::uint32_t nameHash, std::uint32_t fontResource,
                                          const TextObjectSpec& text, std::uint32_t flags) {
    // Word by word: inserting a list into the empty vector trips a false overflow warning at -O3.
    const auto append = [](std::vector<std::uint32_t>& data, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t word : words) data.push_back(word);
    };
    // Colours are stored blue, green, red, alpha.
    const auto colour = [&append](std::vector<std::uint32_t>& data, std::uint32_t argb) {
        // 0xFF102030 becomes the four words 0x30, 0x20, 0x10, 0xFF.
        append(data, {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb >> 24});
    };
    FngObject object{kString, guid, nameHash, flags, fontResource, 0, {}, {}, {}, {}};
    colour(object.data, text.colour);
    append(object.data, {F(0), F(0), F(0), F(text.x), F(text.y), F(0), F(0), F(0), F(0), F(1), F(text.sizeX), F(text.sizeY),
                         F(1)});
    colour(object.data, text.effectColour);
    colour(object.data, text.gradient);
    append(object.data, {F(0), F(0)});
    // The text as little-endian 16-bit characters ending in 0.
    FngTag characters{"St", {}};
    // "Hi" becomes 6 bytes: two characters and the terminating 0.
    for (const char16_t c : text.text) {
        characters.payload.LE16(c);
    }
    characters.payload.LE16(0);
    object.tags.push_back(std::move(characters));
    // These tags follow "St" in this fixed order and are written even when zero. A negative
    // leading keeps its two's complement bits through the cast.
    for (const auto& [id, word] : {std::pair<const char*, std::uint32_t>{"Sj", text.format},
                                   {"Sw", text.maxWidth}, {"Sl", static_cast<std::uint32_t>(text.leading)}}) {
        FngTag tag{id, {}};
        tag.payload.LE32(word);
        object.tags.push_back(std::move(tag));
    }
    return object;
}

// Texts that name the same font share one resource, since Resource returns the existing index.
std::uint32_t ScreenPackageWriter::Text(std::uint32_t nameHash, const TextObjectSpec& text, std::uint32_t flags) {
    const std::uint32_t resource = Resource(text.font, kFontResource);
    const std::uint32_t guid = NextGuid(0);
    mObjects.push_back(TextObject(guid, nameHash, resource, text, flags));
    return guid;
}

// Places another package inside this one by file name. An empty name gives an instance without a
// resource, which Menu uses for its header.
std::uint32_t ScreenPackageWriter::Instance(std::uint32_t nameHash, const std::string& subPackage, std::uint32_t flags, float x,
                                            float y) {
    const std::uint32_t guid = NextGuid(0);
    const std::uint32_t resource = subPackage.empty() ? 0xFFFF : Resource(subPackage);
    mObjects.push_back(FngObject{kInstance, guid, nameHash, flags, resource, 0, PlacedData(x, y), {}, {}, {}});
    return guid;
}

std::uint32_t ScreenPackageWriter::Model(std::uint32_t nameHash, float x, float y, float scale) {
    const std::uint32_t guid = NextGuid(0);
    std::vector<std::uint32_t> data = PlacedData(x, y);
    // Replaces the three size words at the end of the placement data, so the model is scaled
    // evenly on all axes.
    std::fill(data.end() - 3, data.end(), F(scale));
    mObjects.push_back(FngObject{kModel, guid, nameHash, 0, 0xFFFF, 0, std::move(data), {}, {}, {}});
    return guid;
}

std::uint32_t ScreenPackageWriter::Picture(std::uint32_t nameHash, const std::string& texture, float x, float y, float width,
                                           float height, std::uint32_t argb, std::uint32_t flags) {
    const std::uint32_t guid = NextGuid(0);
    // Colours are stored blue, green, red, alpha; then pivot, position, rotation, size and texture corners.
    std::vector<std::uint32_t> data = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb >> 24};
    // With the four colour words this makes 21, the same layout as ImageData but with its own
    // colour and size.
    for (const float v : {0.0f, 0.0f, 0.0f, x, y, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, width, height, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f}) {
        data.push_back(F(v));
    }
    const std::uint32_t resource = texture.empty() ? 0xFFFFu : Resource(texture, kImageResource);
    mObjects.push_back(FngObject{kImage, guid, nameHash, flags, resource, 0, std::move(data), {}, {}, {}});
    return guid;
}

// Adds a menu button at x 320, with rows 40 apart from y 100, so row 2 is at 180. Without a
// sub-package it is a bare image, otherwise an instance. It answers BUTTON_PRESSED by sending
// CONTINUE to the game until ButtonReply changes that.
std::uint32_t ScreenPackageWriter::Button(std::uint32_t nameHash, std::uint32_t row, const std::string& subPackage,
                                          std::uint32_t guid) {
    guid = NextGuid(guid);
    const float y = 100.0f + 40.0f * static_cast<float>(row);
    FngObject button = subPackage.empty()
                           ? FngObject{kImage, guid, nameHash, kButton, 0xFFFF, 0, ImageData(320, y), {}, {}, {}}
                           : FngObject{kInstance, guid, nameHash, kButton, Resource(subPackage), 0, PlacedData(320, y),
                                       {}, {}, {}};
    button.responses.push_back({Hash("BUTTON_PRESSED"), {{kMessageToGame, Hash("CONTINUE"), "", 0}}});
    mObjects.push_back(std::move(button));
    // Build reports this count to the package, so a function that adds a button must raise it.
    ++mButtons;
    return guid;
}

// Behaves like Button, with the same rows and reply, but the object is a group and needs no
// resource.
std::uint32_t ScreenPackageWriter::GroupButton(std::uint32_t nameHash, std::uint32_t row, std::uint32_t guid) {
    guid = NextGuid(guid);
    const float y = 100.0f + 40.0f * static_cast<float>(row);
    FngObject button{kGroup, guid, nameHash, kButton, 0xFFFF, 0, PlacedData(320, y), {}, {}, {}};
    button.responses.push_back({Hash("BUTTON_PRESSED"), {{kMessageToGame, Hash("CONTINUE"), "", 0}}});
    mObjects.push_back(std::move(button));
    ++mButtons;
    return guid;
}

// The image's resource is the package file name with ".ext" added, so "MenuItem.fng" is registered
// as "MenuItem.fng.ext" with the image type.
std::uint32_t ScreenPackageWriter::PackageImage(std::uint32_t nameHash, const std::string& subPackage) {
    const std::uint32_t guid = NextGuid(0);
    const std::uint32_t resource = Resource(subPackage + ".ext", kImageResource);
    mObjects.push_back(FngObject{kImage, guid, nameHash, 0, resource, 0, ImageData(0, 0), {}, {}, {}});
    return guid;
}

// Enables input when the package is initialised and then, unless currentButton is 0, selects that
// button. The value is a button's guid, not its row.
ScreenPackageWriter& ScreenPackageWriter::InputOn(std::uint32_t currentButton) {
    FngResponse init{HashUpper("InitPackage"), {{kEnableInput, 1, "", 0}}};
    if (currentButton != 0) {
        init.commands.push_back({kSetCurrentButton, currentButton, "", 0});
    }
    mFng.PackageResponse(std::move(init));
    return *this;
}

// The response belongs to the package, so the message reaches the game without an object taking
// part.
ScreenPackageWriter& ScreenPackageWriter::RemoteButton(std::uint32_t padMessage, std::uint32_t gameMessage) {
    mFng.PackageResponse({padMessage, {{kMessageToGame, gameMessage, "", 0}}});
    return *this;
}

ScreenPackageWriter& ScreenPackageWriter::Reply(std::uint32_t message, std::uint32_t gameMessage) {
    return RemoteButton(message, gameMessage);
}

// Finds or creates the group with this name, so repeated calls return the same guid and later
// scripts gather on one object. mMarkers and mMarkerGuids run in parallel and must grow together.
std::uint32_t ScreenPackageWriter::Marker(const char* name) {
    for (std::size_t i = 0; i < mMarkers.size(); ++i) {
        if (mMarkers[i] == name) {
            return mMarkerGuids[i];
        }
    }
    const std::uint32_t guid = Object(kGroup, HashUpper(name));
    mMarkers.emplace_back(name);
    mMarkerGuids.push_back(guid);
    return guid;
}

// Links by guid and changes nothing if no object has it. The parent's guid is stored without a
// check.
ScreenPackageWriter& ScreenPackageWriter::Parent(std::uint32_t guid, std::uint32_t parent) {
    for (FngObject& object : mObjects) {
        if (object.guid == guid) {
            object.parent = parent;
        }
    }
    return *this;
}

// Gives an object a script and makes the message start it. The guid must belong to an object that
// was already added.
ScreenPackageWriter& ScreenPackageWriter::RunsOn(std::uint32_t guid, std::uint32_t message, FngScript script) {
    FngObject& object = *std::find_if(mObjects.begin(), mObjects.end(), [&](const FngObject& o) { return o.guid == guid; });
    // Read before the script is moved into the object, because the response below needs the id.
    const std::uint32_t id = script.id;
    object.scripts.push_back(std::move(script));
    object.responses.push_back({message, {{kRunScript, id, "", 0}}});
    mFng.Targets(message, {guid});
    return *this;
}

// For each message the marker gets an empty script whose id is the message itself, plus a response
// that runs it. A test or another response can then tell from the running script which message
// came last.
ScreenPackageWriter& ScreenPackageWriter::AnswerLayout(const char* marker, const std::vector<std::uint32_t>& messages) {
    const std::uint32_t guid = Marker(marker);
    // Looked up after Marker, which may add an object and move the others in memory.
    FngObject& object = *std::find_if(mObjects.begin(), mObjects.end(), [&](const FngObject& o) { return o.guid == guid; });
    for (const std::uint32_t message : messages) {
        object.scripts.push_back(FngScript{message, {}, 0, 0, 0, {}, {}});
        object.responses.push_back({message, {{kRunScript, message, "", 0}}});
        mFng.Targets(message, {guid});
    }
    return *this;
}

// Wires the two pad buttons. Accept goes straight to the game as CONTINUE; back is first sent to a
// gate object, which can be switched off by DisableBackButton.
ScreenPackageWriter& ScreenPackageWriter::AcceptAndBack() {
    const std::uint32_t disable = HashUpper("DisableBackButton");
    const std::uint32_t knock = Hash("BACKGATE_KNOCK");
    // Creates the gate along with its disabled script, so the Marker call below finds the same
    // object.
    AnswerLayout(kBackGate, {disable});
    const std::uint32_t gate = Marker(kBackGate);
    FngObject& object = *std::find_if(mObjects.begin(), mObjects.end(), [&](const FngObject& o) { return o.guid == gate; });
    // The gate passes B on as "BACK" only while it is not running its disabled script.
    object.responses.push_back({knock, {{kIfNot, disable, "", 0}, {kMessageToGame, Hash("BACK"), "", 0}, {kEndIf, 0, "", 0}}});
    // The last field directs the knock to the gate, whose response above decides whether BACK goes
    // out.
    mFng.PackageResponse({Hash("PAD_BACK"), {{kSendMessage, knock, "", gate}}});
    mFng.PackageResponse({Hash("PAD_ACCEPT"), {{kMessageToGame, Hash("CONTINUE"), "", 0}}});
    return *this;
}

std::vector<std::uint8_t> ScreenPackageWriter::Build() const {
    // Works on a copy, so Build can be called again and more objects can be added between calls.
    FngWriter fng = mFng;
    if (mButtons != 0) {
        fng.Buttons(mButtons);
    }
    for (const FngObject& object : mObjects) {
        fng.Object(object);
    }
    return fng.Build();
}

std::vector<std::uint8_t> ScreenPackageWriter::MenuTemplate(const std::string& name, std::uint32_t items,
                                                            const std::string& button, const std::string& title,
                                                            const std::string& backCard) {
    return Menu(name, items, button, title, backCard).Build();
}

// Creates a menu with title, back card, header and up to seven buttons, whose guids run up from
// kFirstMenuItem so callers can address item i directly. The layout and title markers then answer
// the messages that arrange the menu.
ScreenPackageWriter ScreenPackageWriter::Menu(const std::string& name, std::uint32_t items, const std::string& button,
                                              const std::string& title, const std::string& backCard) {
    ScreenPackageWriter w(name);
    w.Instance(0x9230E788, title);
    w.Instance(HashUpper("BackCard"), backCard);
    w.Instance(HashUpper("Header"), {});
    // Asking for 9 items gives MENUBUTTONMED1 to MENUBUTTONMED7, as many as ItemCountMessages has
    // entries.
    items = std::min<std::uint32_t>(items, 7);
    for (std::uint32_t i = 0; i < items; ++i) {
        w.Button(HashUpper("MENUBUTTONMED" + std::to_string(i + 1)), i, button, kFirstMenuItem + i);
    }
    // A copy, because the list is shared and the two extra layouts belong to this menu alone.
    std::vector<std::uint32_t> layouts = ItemCountMessages();
    layouts.insert(layouts.end(), {kTwoButtonLayout, kOneButtonLayout});
    w.AnswerLayout(kLayoutMarker, layouts).AnswerLayout(kTitleMarker, {kHideTitle}).AcceptAndBack();
    // An empty menu has no button to select, so input is enabled without a current one.
    w.InputOn(items != 0 ? kFirstMenuItem : 0);
    return w;
}

// Builds a screen with a fixed title image and six item images. The group buttons come from the
// caller's name hashes, and their number is independent of the six images.
ScreenPackageWriter ScreenPackageWriter::Preset(const std::string& name, const std::vector<std::uint32_t>& buttons) {
    ScreenPackageWriter w(name);
    w.PackageImage(HashUpper("MENUTITLE"), "MenuTitle.fng");
    for (std::uint32_t i = 1; i <= 6; ++i) {
        w.PackageImage(HashUpper("MENUITEM" + std::to_string(i)), "MenuItem.fng");
    }
    for (std::uint32_t i = 0; i < buttons.size(); ++i) {
        w.GroupButton(buttons[i], i, kFirstMenuItem + i);
    }
    w.AcceptAndBack();
    w.InputOn(buttons.empty() ? 0 : kFirstMenuItem);
    return w;
}

std::vector<std::uint8_t> ScreenPackageWriter::MenuItem(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String(0xD2F668EF);
    w.Object(kGroup, 0xC41F2940);
    w.Object(kGroup, 0xC236FD93);
    w.Object(kImage, "ButtonIcon");
    return w.Build();
}

std::vector<std::uint8_t> ScreenPackageWriter::MenuTitle(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String("MENUHEADER");
    w.String(0x4E6C8163);
    w.Object(kGroup, 0x63D2F632);
    return w.Build();
}

// The two strings and the first two images have the same name hashes as in GameSelectButton, so
// code that looks them up by name works with either package.
std::vector<std::uint8_t> ScreenPackageWriter::MenuButton(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String(0x16E6BB99);
    w.String(0xBE2D2B3F);
    w.Object(kImage, 0x4023E2F2);
    w.Object(kImage, 0x036AB158);
    w.Object(kGroup, 0x6D342337);
    w.Object(kImage, "Tick");
    w.Object(kImage, 0x3BD3330C);
    return w.Build();
}

std::vector<std::uint8_t> ScreenPackageWriter::Title(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String("headerText");
    w.String(0xE0C7CE13);
    return w.Build();
}

std::vector<std::uint8_t> ScreenPackageWriter::BackCard(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String("TextString");
    w.String(0x1A991B21);
    w.Object(kImage, 0xD0FCEAD9);
    w.Object(kImage, 0x6079CA7F);
    return w.Build();
}

// Replaces what a button sends when pressed. Other responses stay as they are, and an object
// without a BUTTON_PRESSED response does not gain one.
ScreenPackageWriter& ScreenPackageWriter::ButtonReply(std::uint32_t guid, std::uint32_t gameMessage) {
    for (FngObject& object : mObjects) {
        if (object.guid != guid) {
            continue;
        }
        for (auto& response : object.responses) {
            if (response.message == Hash("BUTTON_PRESSED")) {
                response.commands = {{kMessageToGame, gameMessage, "", 0}};
            }
        }
    }
    return *this;
}

// A five-item menu whose first button sends PLAY while the other four keep CONTINUE. Pad left and
// right are passed to the game as option changes.
ScreenPackageWriter ScreenPackageWriter::GameSetup(const std::string& name) {
    ScreenPackageWriter w = Menu(name, 5, "MenuOptionMed.fng");
    w.ButtonReply(kFirstMenuItem, Hash("PLAY"));
    w.RemoteButton(Hash("PAD_LEFT"), Hash("OPTIONDECREMENT"));
    w.RemoteButton(Hash("PAD_RIGHT"), Hash("OPTIONINCREMENT"));
    return w;
}

ScreenPackageWriter ScreenPackageWriter::OptionMenu(const std::string& name, std::uint32_t items) {
    ScreenPackageWriter w = Menu(name, items);
    // Menu stops at seven buttons, so for a larger count the extra passes find no button and
    // change nothing.
    for (std::uint32_t i = 0; i < items; ++i) {
        w.ButtonReply(kFirstMenuItem + i, Hash("SELECTED"));
    }
    // The screen's back item asks the package for the controller's back.
    w.Reply(Hash("BACK"), Hash("BACK"));
    return w;
}

std::vector<std::uint8_t> ScreenPackageWriter::MenuOption(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String("MENUTEXT");
    w.String("MENUTEXTSHADOW");
    w.String("OPTIONTEXT");
    w.String("OPTIONTEXTSHADOW");
    w.Object(kGroup, "ARROW_LEFT_GROUP");
    w.Object(kGroup, "ARROW_RIGHT_GROUP");
    w.Object(kImage, 0x4023E2F2);
    w.Object(kImage, 0x036AB158);
    return w.Build();
}

std::vector<std::uint8_t> ScreenPackageWriter::GameSelectButton(const std::string& name) {
    ScreenPackageWriter w(name);
    w.String(0x16E6BB99);
    w.String(0xBE2D2B3F);
    w.Object(kImage, 0x4023E2F2);
    w.Object(kImage, 0x036AB158);
    w.Object(kImage, 0x91146277);
    return w.Build();
}

// Builds three pairs of buttons, each a mode followed by its option. The pair i takes rows 2i and
// 2i + 1 with matching guids, so i = 1 gives y 180 and 220 and guids kFirstMenuItem + 2 and + 3.
ScreenPackageWriter ScreenPackageWriter::GameSelect(const std::string& name) {
    ScreenPackageWriter w(name);
    w.Instance(0x9230E788, "Cloud_Header.fng");
    w.Instance(HashUpper("BackCard"), "BackCard.fng");
    const std::uint32_t modes[] = {0x7424C2DE, 0x7424C2DF, 0x7424C2E0};
    const std::uint32_t options[] = {0x4E141158, 0x4E141159, 0x4E14115A};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t mode = w.Button(modes[i], 2 * i, "GameSelectButton.fng", kFirstMenuItem + 2 * i);
        const std::uint32_t option = w.Button(options[i], 2 * i + 1, "MenuButtonMed.fng", kFirstMenuItem + 2 * i + 1);
        // The third pair stays in the package but is marked to be skipped by navigation. Button
        // takes no flags, so they are added to the stored objects afterwards, on top of kButton.
        if (i == 2) {
            for (FngObject& object : w.mObjects) {
                if (object.guid == mode || object.guid == option) {
                    object.flags |= kSkipNavigation;
                }
            }
        }
    }
    w.AnswerLayout(kLayoutMarker, {0x8155AE9A}).AcceptAndBack();
    w.InputOn(kFirstMenuItem);
    return w;
}

// A screen without menu buttons: two prompts and direct replies to the pad. Back is not routed
// through the gate of AcceptAndBack, so DisableBackButton has no effect on it here.
ScreenPackageWriter ScreenPackageWriter::GameTutorial(const std::string& name) {
    ScreenPackageWriter w(name);
    w.Instance(0x9766B34B, "SmallPrompt.fng");
    w.Instance(0x3517FB51, "SmallPrompt.fng");
    w.AnswerLayout(kLayoutMarker, {Hash("SKIPFRAME")});
    w.RemoteButton(Hash("PAD_ACCEPT"), Hash("ACCEPT"));
    w.RemoteButton(Hash("PAD_BACK"), Hash("BACK"));
    w.InputOn();
    return w;
}

// Returns the caller's menu templates first, then the shared packages they build on. The file name
// is the package name plus ".fng", which has to match the names given to Instance, Button and
// PackageImage.
std::vector<ScreenPackageWriter::File> ScreenPackageWriter::GenericMenuPackages(const std::vector<std::string>& templates) {
    std::vector<File> files;
    for (const std::string& name : templates) {
        files.push_back({name + ".fng", MenuTemplate(name)});
    }
    for (const char* name : {"MenuButtonMed", "MenuButtonExtraLarge", "MenuButtonExtraExtraLarge"}) {
        files.push_back({std::string(name) + ".fng", MenuButton(name)});
    }
    files.push_back({"MenuItem.fng", MenuItem("MenuItem")});
    files.push_back({"MenuOptionMed.fng", MenuOption("MenuOptionMed")});
    files.push_back({"GameSelectButton.fng", GameSelectButton("GameSelectButton")});
    files.push_back({"MenuTitle.fng", MenuTitle("MenuTitle")});
    for (const char* name : {"Cloud_Header", "Cloud_Header_Med", "Cloud_Header_Large"}) {
        files.push_back({std::string(name) + ".fng", Title(name)});
    }
    // These packages have identical objects and differ in name only.
    for (const char* name : {"BackCard", "BackCard_MessageBox", "BackCard_KrpInformation", "BackCard_QUADREL",
                             "BackCard_Torrel", "BackCard_glimsy", "BackCard_surjo", "BackCard_Vimbo",
                             "BackCard_Gameshow"}) {
        files.push_back({std::string(name) + ".fng", BackCard(name)});
    }
    return files;
}

}  // namespace Testing
