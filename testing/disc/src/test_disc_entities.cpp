/*
 * Builds a fixed set of entity files in memory and returns them as assets ready to go into a
 * stream. Each entity is added to one list by a small helper that gives it a type and a name, and
 * the fields are chained onto the writer the helper returns. A last pass turns the list into
 * numbered files, so the order of the add calls decides the file names.
 */
#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The lift's intro stream, loaded on the way to the hub and unloaded when the hub takes its slot: one
// placed entity of each plain kind, each with a field or two of its own where it has any.
std::vector<TestDiscAsset> TestDisc::IntroEntities() {
    std::vector<EntityFileWriter> entities;
    // The returned reference points into the vector, so finish with it in the same statement: the
    // next add may move the storage. Skipping six characters drops the "Hybrid" prefix, so
    // "HybridWorld" is named "Intro_World"; a type without that prefix would lose real letters.
    const auto add = [&entities](const char* type) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(std::string("Intro_") + (type + 6));
    };
    for (const char* type : kIntroPlainKinds) {
        add(type).Translation(0.0f, 1.0f, -4.0f);
    }
    add("HybridSurjoPart").U32("Score", 250).Float("PartScale", 1.5f);
    add("HybridQuorvaneAnimatedLoopingEntity").Text("AnimationState", "idle_loop");
    add("HybridQuorvanePhysicsObject").U32("Start On", 1).Translation(1.0f, 3.0f, -4.0f);
    add("HybridRotatingEntity").Floats("RotationSpeed", {0.0f, 0.05f, 0.0f, 0.0f}).Translation(-1.0f, 2.0f, -4.0f);
    add("HybridTimeTableGroper")
        .FloatArray("Normalised time input array", {0.0f, 0.5f, 1.0f})
        .WordArray("Groper state output array", {1, 2, 3});
    add("HybridTimeTableBrisa")
        .FloatArray("Normalised time input array", {0.0f, 0.5f, 1.0f})
        .WordArray("Brisa state output array", {10, 20, 30});
    add("HybridVignetteEffect").U32("DefaultColour", 0x20406080u).Float("DefaultBlendWeight", 0.25f);
    add("HybridBrisaEffectBlender").U32("Type", 6).Float("Freq", 0.5f);
    add("HybridBrisaTest").Float("CircleRadius", 2.0f).Float("CircleSpeed", 0.25f).Float("BrisaBlend", 0.5f);
    add("HybridBrisaControl").Float("LOD0", 1000.0f).Float("LOD1", 900.0f).Float("LOD2", 800.0f).Float("LOD3", 700.0f)
        .Float("LOD4", 600.0f).Float("LOD5", 500.0f).Float("LOD6", 400.0f).Float("LOD7", 300.0f);
    add("HybridGrade").U32("TintRGBA", 0x80706050u);
    add("HybridWorld").U32("LoadingScreenDisable", 1);
    add("HybridLocator").U32("Combat Node", 1).Float("Combat Node Radius", 3.0f);
    add("HybridBlendableBrisa").Float("BlendOneValue", 1.0f);
    std::vector<TestDiscAsset> assets;
    for (EntityFileWriter& entity : entities) {
        // The size is read before the push, so numbering starts at entity_0.ent.
        assets.push_back({"entity_" + std::to_string(assets.size()) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}

}  // namespace Testing
