#pragma once
// The mascot's wardrobe as a disc carries it: the theme records ("KRPThemes"), the part models of each
// part one stream each ("M_Default/Mouth"), the bulk stream of one gender's part models
// ("KRPCustomise_M"), and the dress-up's data stream ("KRPCustomise"). Streams are named as the program
// asks for them, under the hub's data root; every part model is the same small quad model. The dress-up's
// screen packages travel in its data stream.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"

namespace Testing {

struct KrpWardrobeAsset {
    std::string fileName;  // "m_default_mouth.rpm"
    std::string typeName;  // "KrpZeph3"
    std::vector<std::uint8_t> bytes;
};

struct KrpWardrobeStream {
    std::string name;  // "DPR/KrpParts/KRPThemes"
    bool localised;    // the program also asks for a language companion
    std::vector<KrpWardrobeAsset> assets;
};

class KrpWardrobe {
public:
    // The body part names by type, as the part streams are named.
    static const std::vector<std::string>& PartNames();
    // The model file name of a theme's part: "m_default_mouth".
    static std::string ModelName(const std::string& theme, bool male, std::uint32_t type);
    // Themes: "Default" of both genders (the defaults), "Pirate" of both (its hat in lock group 61)
    // and the hidden "GameShow" of the male gender. Every theme has one part per type.
    static std::vector<std::uint8_t> ThemeRecord(const std::string& theme, bool male);
    // A theme's part model of a type: a lit one-bone skin quad bound to "root", sized and placed on the
    // wearer's body by its type, painted with PartPaint (its model name and "_paint", an image in the
    // part's stream): one colour, PartColour (0xRRGGBBAA), its type's, or for other themes than "Default"
    // that colour's complement, so a change of theme shows.
    static std::vector<std::uint8_t> PartModel(const std::string& theme, bool male, std::uint32_t type);
    static std::vector<std::uint8_t> PartPaint(const std::string& theme, std::uint32_t type);
    static std::uint32_t PartColour(const std::string& theme, std::uint32_t type);
    // The records, the male default, pirate and game-show outfits part by part, the male themes' picture streams
    // ("M_Pirate/Images", whose pictures are not drawn), the male bulk stream and the data stream.
    static std::vector<KrpWardrobeStream> Streams();
    // The stream that carries the dress-up's screens.
    static constexpr const char* kScreensStream = "DPR/GameShow/KRPCustomise";
    // A stream's assets as its packed file.
    static std::vector<std::uint8_t> Packed(const KrpWardrobeStream& stream);

    // The dress-up's screens by package name (without ".fng"), and the packages their instances show.
    // The main menu: A goes on ("CONTINUE"), B goes back ("BACK"), the D-pad's left and right turn the
    // mascot, up and down choose male and female. The customise screen: the twelve part buttons in one
    // column (the hat's current), then change-all and undo, each pressed by A; B goes back; told to
    // hide or show its buttons it says they are hidden or shown, and it passes the unlock information
    // request back. The carousel under "MENU" takes the D-pad's right and left as one theme on or back.
    // Markers record the last state message of each pair (read by the tests): the part button's
    // kLockMarker, kGhostMarker, kAttachMarker and kExcludeMarker, the action button's kGhostingMarker,
    // the customise screen's kButtonsMarker.
    static const std::vector<std::string>& ScreenPackageNames();
    static std::vector<std::uint8_t> ScreenPackage(const std::string& name);
    static constexpr const char* kLockMarker = "LOCKSTATE";
    static constexpr const char* kGhostMarker = "GHOSTSTATE";
    static constexpr const char* kAttachMarker = "ATTACHSTATE";
    static constexpr const char* kExcludeMarker = "EXCLUDESTATE";
    static constexpr const char* kGhostingMarker = "GHOSTINGSTATE";
    static constexpr const char* kButtonsMarker = "BUTTONSSTATE";
};

}  // namespace Testing
