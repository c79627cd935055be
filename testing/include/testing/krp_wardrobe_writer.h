#pragma once
// The mascot's wardrobe as a disc carries it: the theme records ("KRPThemes"), the part models of each
// part one stream each ("M_Default/Mouth"), the bulk stream of one gender's part models
// ("KRPCustomise_M"), and the dress-up's data stream ("KRPCustomise"). Streams are named as the program
// asks for them, under the hub's data root; every part model is the same small quad model.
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
    static std::vector<KrpWardrobeStream> Streams();
    // A stream's assets as its packed file.
    static std::vector<std::uint8_t> Packed(const KrpWardrobeStream& stream);
};

}  // namespace Testing
