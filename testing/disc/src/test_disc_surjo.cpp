// The tweezers game's stream: the operating theatre's props, the monitor screen, the selection
// highlight, the nose glow and the score sparkle; the twelve cavity markers, each on its own spot
// (both layouts name the same markers); and the 24 part tuning entities of the classic and remix
// boards, the remix parts worth twice their classic twins.
#include <string>

#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/surjo_hud_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

constexpr const char* kParts[TestDisc::kSurjoParts] = {"Butterfly",    "RingingEar",     "BrokenHeart", "FrogInThroat",
                                                       "FunnyBone",    "TennisElbow",    "JoystickWrist", "TextingThumb",
                                                       "WaterOnTheKnee", "CheesyFeet",   "WoodenLeg",   "DogTired"};

}  // namespace

std::vector<TestDiscAsset> TestDisc::SurjoEntities() {
    std::vector<EntityFileWriter> entities;
    const auto add = [&entities](const char* type, const std::string& name) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(name);
    };
    for (const char* prop : {"Prop_Background", "Prop_Bed", "Prop_XrayScreen", "Prop_Monitor", "Prop_Head", "Prop_OxygenPump"}) {
        add("HybridQuorvaneAnimatedGroper", prop).Translation(0.0f, 0.0f, 0.0f);
    }
    add("HybridQuorvaneRenderFade", "MonitorScreen").Translation(0.0f, 20.0f, -30.0f);
    for (const char* effect : {"Selection_Highlight", "Nose_Glow", "SurjoEffectScore"}) {
        add("HybridBrisaEffect", effect).Translation(0.0f, 25.5f, 0.0f);
    }
    for (unsigned i = 0; i < kSurjoParts; ++i) {
        const std::string part = kParts[i];
        add("HybridQuorvaneRenderFade", part + "_Selection").Translation(-11.0f + 2.0f * static_cast<float>(i), 5.0f, 0.0f);
        add("HybridSurjoPart", "Part_" + part).U32("Score", SurjoPartScore(i, false)).Float("PartScale", 1.0f);
        add("HybridSurjoPart", "Part_" + part + "_Remix").U32("Score", SurjoPartScore(i, true)).Float("PartScale", 1.0f);
    }
    std::vector<TestDiscAsset> assets;
    for (EntityFileWriter& entity : entities) {
        assets.push_back({"surjo_" + std::to_string(assets.size()) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}


std::vector<TestDiscPackage> TestDisc::SurjoPackages() {
    std::vector<TestDiscPackage> packages{{"SurjoInstructions", TestDiscScreen::GameHud}};
    for (const GameHudWriter::File& file : SurjoHudWriter::Files()) {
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
    for (const GameHudWriter::File& file : SurjoHudWriter::Files()) {
        if (file.name == name + ".fng") {
            return file.bytes;
        }
    }
    return {};
}


void TestDisc::SurjoStream(GameStreamWriter& stream) {
    stream.Package({"Surjo_Header", TestDiscScreen::Plain});
    for (const TestDiscPackage& package : SurjoPackages()) stream.Package(package);
    for (TestDiscAsset& asset : SurjoEntities()) stream.Asset(std::move(asset));
}

}  // namespace Testing
