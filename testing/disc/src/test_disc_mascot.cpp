#include <cmath>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/one_bone_character_writer.h"
#include "testing/test_disc.h"
#include "point_lamp.h"

namespace Testing {

// The mascot of the hub: a character entity wearing the one-bone skin, posed by a character of its own
// whose states are the mascot's animations, each a still pose of its frame count; and the locator the
// dress-up stands it at.
std::vector<TestDiscAsset> TestDisc::Mascot() {
    OneBoneCharacterWriter character(0x4D00u);
    for (const MascotAnimation& animation : kMascotAnimations) {
        std::vector<CctEventDesc> events;
        for (const float frame : animation.callbacks) {
            if (frame >= 0.0f) {
                CctEventDesc callback;
                callback.frame = frame;
                callback.name = "game:callback";
                events.push_back(std::move(callback));
            }
        }
        // The pod wall's own animations stand the mascot before the wall: the wall puts the mascot's
        // entity at the world's origin and its animations place it.
        if (std::string(animation.name).rfind("gs_krp_", 0) == 0) {
            character.StandingState(animation.name, animation.frames, {kMascotPodWallPlace[0], kMascotPodWallPlace[1], kMascotPodWallPlace[2]},
                                    std::move(events));
        } else {
            character.StillState(animation.name, animation.frames, std::move(events));
        }
    }

    EntityFileWriter mascot("HybridQuorvaneCharacter");
    mascot.Name(kMascot);
    // A blob shadow (shadow type 1) laid on the room's floor. It is culled and lit where its root bone
    // stands, which the pod wall's animations move away from the entity.
    mascot.Plugin("PluginRenderSkinned", 0)
        .Words("MeshName", {AssetFileWriter::NameHash(kSkinnedModel), 0, 0, 0})
        .Text("ClipNode", "root")
        .Text("LightNode", "root")
        .U32("Shadow", 1);
    mascot.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kMascotCharacter), 0, 0, 0});

    const float c = std::cos(kMascotStartFacing);
    const float s = std::sin(kMascotStartFacing);
    const float turned[16] = {c,   0.0f, s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -s, 0.0f, c, 0.0f, kMascotPlace[0], kMascotPlace[1],
                              kMascotPlace[2], 1.0f};
    EntityFileWriter start("HybridLocator");
    start.Name(kMascotStartPosition).Matrix(turned);

    // A lamp for people only over the mascot's place before the pod wall, 2 above and 2 before it as the
    // room's ceiling lamp hangs over its dress-up place; it casts no shadows.
    EntityFileWriter lamp = PointLampEntity("Hub_MascotLamp", kMascotPodWallPlace[0], kMascotPodWallPlace[1] + 2.0f,
                                            kMascotPodWallPlace[2] + 2.0f,
                                            {.radius = kThemeLampRadius, .fallOffStart = 50.0f, .lightSet = 2});

    return {{std::string(kMascotCharacter) + ".rcb", "RCB", character.CharacterAsset()},
            {kMascotPodWallLampEntity, "Entity", lamp.Build()},
            {std::string(kMascotCharacter) + ".bnk", "BNK", character.BankAsset()},
            {"hub_mascot.ent", "Entity", mascot.Build()},
            {"hub_mascot_start.ent", "Entity", start.Build()}};
}

}  // namespace Testing
