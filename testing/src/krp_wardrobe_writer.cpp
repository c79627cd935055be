#include "testing/krp_wardrobe_writer.h"

#include "testing/krp_theme_writer.h"
#include "testing/model_file_writer.h"

namespace Testing {

namespace {

struct ThemeDesc {
    const char* name;
    bool male;
    std::uint32_t flags;
    std::uint16_t lockGroup;  // of the hat; 0: none
};

constexpr ThemeDesc kThemes[] = {
    {"Default", true, KrpThemeWriter::kDefault, 0}, {"Default", false, KrpThemeWriter::kDefault, 0},
    {"Pirate", true, 0, 61},                         {"Pirate", false, 0, 61},
    {"GameShow", true, KrpThemeWriter::kHidden, 0},
};

constexpr std::uint32_t kHat = 2;

}  // namespace

const std::vector<std::string>& KrpWardrobe::PartNames() {
    static const std::vector<std::string> names = {"Mouth", "Nose", "Hat",  "Brow", "Eyes",  "LEar",
                                                   "REar",  "Body", "LArm", "RArm", "LFoot", "RFoot"};
    return names;
}

std::string KrpWardrobe::ModelName(const std::string& theme, bool male, std::uint32_t type) {
    std::string name = std::string(male ? "m_" : "f_") + theme + "_" + PartNames()[type];
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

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
            writer.Part({static_cast<std::uint8_t>(type),
                         gender | (desc.flags & KrpThemeWriter::kDefault) | (locked ? KrpThemeWriter::kHasLockGroup : 0),
                         KrpThemeWriter::ModelHash(ModelName(theme, male, type)), 10, 0, locked ? desc.lockGroup : std::uint16_t{0}});
        }
        return writer.Build();
    }
    return {};
}

std::vector<KrpWardrobeStream> KrpWardrobe::Streams() {
    const std::vector<std::uint8_t> model = ModelFileWriter::Build(OneQuadModel("krp_part", 0xFFFFFFFFu));
    const auto part = [&model](const std::string& theme, bool male, std::uint32_t type) {
        return KrpWardrobeAsset{ModelName(theme, male, type) + ".rpm", "KrpZeph3", model};
    };
    std::vector<KrpWardrobeStream> streams;
    KrpWardrobeStream records{"DPR/KrpParts/KRPThemes", false, {}};
    for (const ThemeDesc& desc : kThemes) {
        records.assets.push_back({std::string(desc.male ? "M_" : "F_") + desc.name + ".krt", "KrpTheme", ThemeRecord(desc.name, desc.male)});
    }
    streams.push_back(std::move(records));
    // One stream per part of the male default outfit: the saved outfit the hub installs part by part.
    for (std::uint32_t type = 0; type < PartNames().size(); ++type) {
        streams.push_back({"DPR/KrpParts/M_Default/" + PartNames()[type], false, {part("Default", true, type)}});
    }
    KrpWardrobeStream bulk{"DPR/games/KRPCustomise_M", true, {}};
    for (const ThemeDesc& desc : kThemes) {
        if (desc.male) {
            for (std::uint32_t type = 0; type < PartNames().size(); ++type) {
                bulk.assets.push_back(part(desc.name, true, type));
            }
        }
    }
    streams.push_back(std::move(bulk));
    const std::string note = "Quorvane test disc: the dress-up's data\n";
    streams.push_back({"DPR/GameShow/KRPCustomise", true, {{"krp_customise.txt", "TXT", std::vector<std::uint8_t>(note.begin(), note.end())}}});
    return streams;
}

std::vector<std::uint8_t> KrpWardrobe::Packed(const KrpWardrobeStream& stream) {
    AssetFileWriter writer;
    std::string group;
    for (const KrpWardrobeAsset& asset : stream.assets) {
        if (asset.typeName != group) {
            group = asset.typeName;
            writer.Group(group);
        }
        writer.Asset(asset.fileName, asset.typeName, asset.bytes);
    }
    return writer.BuildPacked();
}

}  // namespace Testing
