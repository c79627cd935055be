#pragma once
// Front-end UI packages for screen tests, composed on FngWriter: objects named by text (hashed with
// the UI engine's name hashes, computed here independently of the engine), buttons, instances that
// hold a sub-package by file name, strings with their format bits, and the package's answers: a
// remote button turned into a game message, and the layout messages a menu package lays itself out
// on (each answered by running a script whose id is the message on a marker group, so a test reads
// the last layout message off that group's current script). Menu templates, menu buttons, title bars
// and back cards carry the objects the generic menu and its widgets look for. Text objects carry their
// text, placement, colours and format, and draw in the font a font resource of the package names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fng_writer.h"

namespace Testing {

// A text object: what it says, the font resource it draws in (a font file name such as "Header.ttf"; the
// UI looks the font up by the name before its last '.'), where (its position is the text box's left,
// centre or right edge by the format's justification, and its top), at what size (the font's pixels
// times 1.5 times the size), and in which colours (0xAARRGGBB).
struct TextObjectSpec {
    std::u16string text;
    std::string font;
    float x = 0.0f;
    float y = 0.0f;
    float sizeX = 1.0f;
    float sizeY = 1.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t gradient = 0xFFFFFFFFu;
    std::uint32_t effectColour = 0;
    std::uint32_t format = 0;    // justification and format bits ("Sj")
    std::uint32_t maxWidth = 0;  // "Sw"
    std::int32_t leading = 0;    // "Sl"
};

class ScreenPackageWriter {
public:
    // Object types and flags of the UI engine.
    static constexpr std::uint32_t kImage = 1;
    static constexpr std::uint32_t kString = 2;
    static constexpr std::uint32_t kModel = 3;
    static constexpr std::uint32_t kGroup = 5;
    static constexpr std::uint32_t kInstance = 15;
    // Resource types of the UI engine.
    static constexpr std::uint32_t kImageResource = 1;
    static constexpr std::uint32_t kFontResource = 2;
    static constexpr std::uint32_t kPackageResource = 9;
    // Text format bits.
    static constexpr std::uint32_t kTextCentre = 0x1;
    static constexpr std::uint32_t kTextRight = 0x2;
    static constexpr std::uint32_t kTextMiddle = 0x4;
    static constexpr std::uint32_t kTextWrap = 0x10;
    static constexpr std::uint32_t kTextGradient = 0x20;
    static constexpr std::uint32_t kHidden = 0x1;
    static constexpr std::uint32_t kSkipNavigation = 0x04000000;
    static constexpr std::uint32_t kButton = 0x10000000;
    static constexpr std::uint32_t kFixedText = 0x80;

    // The first item button's identifier in a menu template; item i has kFirstMenuItem + i.
    static constexpr std::uint32_t kFirstMenuItem = 10;
    // Marker groups: "LAYOUT" runs the script of each item-count and button-layout message,
    // "TITLESTATE" that of the hide-title message, "BACKGATE" that of "DisableBackButton" (after
    // which the remote's B no longer sends "BACK").
    static constexpr const char* kLayoutMarker = "LAYOUT";
    static constexpr const char* kTitleMarker = "TITLESTATE";
    static constexpr const char* kBackGate = "BACKGATE";

    // The UI engine's name hashes: from 0xFFFFFFFF, times 33 plus each byte; the upper form folds a-z.
    static std::uint32_t Hash(std::string_view text);
    static std::uint32_t HashUpper(std::string_view text);

    // Item-count messages for 1 to 7 items, the two- and one-button layouts and hiding the title.
    static const std::vector<std::uint32_t>& ItemCountMessages();
    static constexpr std::uint32_t kTwoButtonLayout = 0x41B5D9F0;
    static constexpr std::uint32_t kOneButtonLayout = 0x31AF783E;
    static constexpr std::uint32_t kHideTitle = 0x3740835B;

    explicit ScreenPackageWriter(std::string name);

    // Objects; each returns the GUID it got (GUIDs count up from 1, or from the given one).
    std::uint32_t Object(std::uint32_t type, std::uint32_t nameHash, std::uint32_t flags = 0);
    std::uint32_t Object(std::uint32_t type, std::string_view name, std::uint32_t flags = 0) {
        return Object(type, HashUpper(name), flags);
    }
    // A string with its format word (kFixedText keeps the package's text).
    std::uint32_t String(std::uint32_t nameHash, std::uint32_t format = 0);
    std::uint32_t String(std::string_view name, std::uint32_t format = 0) { return String(HashUpper(name), format); }
    // A text object drawn in the font its spec names (the package requests that font once).
    std::uint32_t Text(std::uint32_t nameHash, const TextObjectSpec& text, std::uint32_t flags = 0);
    std::uint32_t Text(std::string_view name, const TextObjectSpec& text, std::uint32_t flags = 0) {
        return Text(HashUpper(name), text, flags);
    }
    // The text object itself, for packages written on FngWriter directly: `fontResource` is the index of
    // the package's font resource.
    static FngObject TextObject(std::uint32_t guid, std::uint32_t nameHash, std::uint32_t fontResource,
                                const TextObjectSpec& text, std::uint32_t flags = 0);
    // An instance object showing the named package (empty: none) when this package loads, its origin at
    // (x, y) of this package's layout.
    std::uint32_t Instance(std::uint32_t nameHash, const std::string& subPackage, std::uint32_t flags = 0, float x = 0.0f,
                           float y = 0.0f);
    // An image of the texture file `texture` (such as "paint.tga"; empty: none, for an image the game
    // gives its picture), centred at (x, y), `width` x `height` layout units, in the colour 0xAARRGGBB
    // (the texture's texels times it).
    std::uint32_t Picture(std::uint32_t nameHash, const std::string& texture, float x, float y, float width, float height,
                          std::uint32_t argb, std::uint32_t flags = 0);
    // A model object with no model of its own (the game gives it one), its origin at (x, y) and its
    // model's units scaled by `scale`, unturned.
    std::uint32_t Model(std::uint32_t nameHash, float x, float y, float scale);
    // A button (an image, or an instance showing `subPackage`) at row `row` of a column; pressing
    // it with the remote's A sends "CONTINUE" to the game.
    std::uint32_t Button(std::uint32_t nameHash, std::uint32_t row, const std::string& subPackage = {},
                         std::uint32_t guid = 0);
    // A button that is a group (its children drawn inside it).
    std::uint32_t GroupButton(std::uint32_t nameHash, std::uint32_t row, std::uint32_t guid = 0);
    // An image drawing the named package inside this one (a package reference).
    std::uint32_t PackageImage(std::uint32_t nameHash, const std::string& subPackage);
    // The remote's A sends "CONTINUE", the B "BACK" unless "DisableBackButton" came first.
    ScreenPackageWriter& AcceptAndBack();
    // Input on when the package loads, `guid` the current button (0: none).
    ScreenPackageWriter& InputOn(std::uint32_t currentButton = 0);
    // The package answers the pad message by sending `gameMessage` to the game.
    ScreenPackageWriter& RemoteButton(std::uint32_t padMessage, std::uint32_t gameMessage);
    // The marker group answers each of the messages by running the script whose id is the message.
    ScreenPackageWriter& AnswerLayout(const char* marker, const std::vector<std::uint32_t>& messages);
    // The package answers the message by sending `gameMessage` to the game.
    ScreenPackageWriter& Reply(std::uint32_t message, std::uint32_t gameMessage);
    // The object (by GUID) goes inside the group `parent` (by GUID): it moves with the group and is
    // hidden with it.
    ScreenPackageWriter& Parent(std::uint32_t guid, std::uint32_t parent);
    // The object (by GUID) answers the message by running `script`, which it gains.
    ScreenPackageWriter& RunsOn(std::uint32_t guid, std::uint32_t message, FngScript script);

    // Chunks and answers beyond these.
    FngWriter& Fng() { return mFng; }
    std::vector<std::uint8_t> Build() const;

    // [Front-end packages]
    // A menu template: the title instance 0x9230E788 (showing `title`), the back-card instance
    // "BackCard" (showing `backCard`), the header instance "Header", `items` item buttons
    // MENUBUTTONMED1.. showing `button` (the first current), the layout markers and the back gate.
    static ScreenPackageWriter Menu(const std::string& name, std::uint32_t items = 7,
                                    const std::string& button = "MenuButtonMed.fng",
                                    const std::string& title = "Cloud_Header.fng", const std::string& backCard = {});
    static std::vector<std::uint8_t> MenuTemplate(const std::string& name, std::uint32_t items = 7,
                                                  const std::string& button = "MenuButtonMed.fng",
                                                  const std::string& title = "Cloud_Header.fng",
                                                  const std::string& backCard = {});
    // A preset screen: the title reference "MENUTITLE" (showing "MenuTitle.fng"), the item references
    // "MENUITEM1" to "MENUITEM6" (showing "MenuItem.fng") and the six item buttons, groups named by
    // `buttons` (the first current).
    static ScreenPackageWriter Preset(const std::string& name, const std::vector<std::uint32_t>& buttons);
    // A menu item: its text, the two arrow groups and "ButtonIcon".
    static std::vector<std::uint8_t> MenuItem(const std::string& name);
    // A screen title: "MENUHEADER", its shadow, the logo reference and the logo group.
    static std::vector<std::uint8_t> MenuTitle(const std::string& name);
    // A menu button: its text and shadow, the icon and its shadow, the tick box group, "Tick" and the
    // box behind it.
    static std::vector<std::uint8_t> MenuButton(const std::string& name);
    // A title bar: "headerText" and its shadow.
    static std::vector<std::uint8_t> Title(const std::string& name);
    // A back card: "TextString" and its shadow, and the two part pictures of the mascot's card.
    static std::vector<std::uint8_t> BackCard(const std::string& name);

    // [Set-up, selection and tutorial packages]
    // The answer of a button (by GUID) to the remote's A becomes `gameMessage` instead of "CONTINUE".
    ScreenPackageWriter& ButtonReply(std::uint32_t guid, std::uint32_t gameMessage);
    // A game set-up screen: a menu template of five items (the Play button, then four rows on
    // "MenuOptionMed.fng"); A on Play sends "PLAY", A on a row "CONTINUE", the D-pad's left and right
    // "OPTIONDECREMENT" and "OPTIONINCREMENT".
    static ScreenPackageWriter GameSetup(const std::string& name);
    // An options screen: a menu template whose items' A sends "SELECTED"; told "BACK", it says "BACK".
    static ScreenPackageWriter OptionMenu(const std::string& name, std::uint32_t items = 3);
    // An option row: label, value and their shadows, the two arrow groups and the button icon.
    static std::vector<std::uint8_t> MenuOption(const std::string& name);
    // A mode button of the selection screen: a menu button with the game picture.
    static std::vector<std::uint8_t> GameSelectButton(const std::string& name);
    // The selection screen: title, back card, and a column of mode 1, its options, mode 2, its options,
    // mode 3, its options (the last two unselectable); the show-third-mode message is answered on the
    // layout marker.
    static ScreenPackageWriter GameSelect(const std::string& name);
    // A game tutorial: the two prompts on "SmallPrompt.fng"; A sends "ACCEPT" and B "BACK"; "SKIPFRAME"
    // runs a script on the layout marker.
    static ScreenPackageWriter GameTutorial(const std::string& name);

    // Every package a generic menu, message box and the menus on them load, by file name: the
    // templates given, the three button sizes, the three title widths and the back cards.
    struct File {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    static std::vector<File> GenericMenuPackages(const std::vector<std::string>& templates = {"MenuTemplate"});

private:
    std::uint32_t NextGuid(std::uint32_t guid);
    std::uint32_t Marker(const char* name);
    // The resource index of a package shown by instances, added once.
    std::uint32_t Resource(const std::string& subPackage) { return Resource(subPackage, kPackageResource); }
    // The index of a resource of the type, added once.
    std::uint32_t Resource(const std::string& name, std::uint32_t type);

    FngWriter mFng;
    std::vector<FngObject> mObjects;
    std::vector<std::string> mResources;
    std::uint32_t mButtons = 0;
    std::uint32_t mNextGuid = 1;
    std::vector<std::string> mMarkers;
    std::vector<std::uint32_t> mMarkerGuids;
};

}  // namespace Testing
