// Writes seed inputs for anim_file_fuzz: curve-animation assets made by the fixture writer, with
// Hermite, weighted, step and static curves and every infinity kind.
#include <fstream>
#include <string>
#include <vector>

#include "testing/anim_file_writer.h"
#include "corpus_file.h"

// Builds six curve-animation files in memory and writes each to the folder given as the only
// argument. The first holds six plain curves over 0 to 4. The other five, mix0 to mix4, carry the
// same four curves each and differ only in the infinity kinds, which the loop counter sets.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using namespace Testing;
    AnimFileWriter move;
    move.Times(0.0f, 4.0f)
        .PolyLine("translateX", {{0.0f, 0.0f}, {2.0f, 10.0f}, {4.0f, 30.0f}})
        .PolyLine("translateY", {{0.0f, 5.0f}, {4.0f, 5.0f}})
        .PolyLine("translateZ", {{0.0f, 0.0f}, {4.0f, 1.0f}})
        .PolyLine("rotateX", {{0.0f, 0.0f}, {4.0f, 0.0f}})
        .PolyLine("rotateY", {{0.0f, 0.0f}, {4.0f, 1.5707964f}})
        .PolyLine("rotateZ", {{0.0f, 0.0f}, {4.0f, 0.0f}});
    Fuzz::WriteSeed(folder + "/hermite", move.Build());

    for (std::uint8_t kind = 0; kind <= 4; ++kind) {
        AnimCurveDesc weighted = AnimCurveDesc::Weighted(
            "w", {{0.0f, 0.0f, 1, 0, 1.5f, 3.0f}, {1.0f, 1.0f, 1.5f, 0.0f, 6.0f, 6.0f}, {2.0f, 0.0f, 3, 0, 3, 0}});
        weighted.preInfinity = kind;
        // The kind after the last key runs opposite to the one before the first: kind 1 gives 1
        // before and 3 after, and only kind 2 gives the same on both sides.
        weighted.postInfinity = static_cast<std::uint8_t>(4 - kind);
        AnimCurveDesc steps{"s", {AnimKeyDesc::Step(0.0f, 1.0f), {1.0f, 2.0f, 1, 1, 1, 1}, AnimKeyDesc::Step(3.0f, 0.0f)}};
        steps.preInfinity = kind;
        steps.postInfinity = kind;
        AnimCurveDesc still{"c", {{0.5f, 7.0f, 1, 0, 1, 0}, {1.5f, 9.0f, 1, 0, 1, 0}}};
        still.isStatic = 1;
        AnimFileWriter mix;
        mix.Times(0.0f, 3.0f).Curve(weighted).Curve(steps).Curve(still).Curve({"R", {{0.0f, 1.0f}}});
        Fuzz::WriteSeed(folder + "/mix" + std::to_string(kind), mix.Build());
    }
    return 0;
}
