// Seeds for level_file_fuzz: small valid visibility levels with portals, a teleportal, an occluder,
// empty zone slots and load orders, one file each.
#include <cstdio>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/level_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: level_make_corpus <folder>\n");
        return 2;
    }
    using Testing::LevelWriter;
    const std::string folder = argv[1];
    // Four corners around the z axis at depth z, with h as half the side: square(10, 2) spans -2
    // to 2 in x and y.
    const auto square = [](float z, float h) {
        return std::vector<LevelWriter::Point>{{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    };
    {
        LevelWriter w;
        const int cell = w.AddCell("only", 0, 0, 0, 1, 1, 1);
        // A cell index of -1 leaves that zone slot empty.
        w.AddZone("zone", {cell, -1}, {{0, {0}}}, 2);
        Fuzz::WriteSeed(folder + "/one_cell.zdf", w.Build("one"));
    }
    {
        LevelWriter w;
        // The three cells are stacked along z and share faces at z = 10 and z = 30, which is where
        // the portals between them lie.
        const int a = w.AddCell("A", -10, -10, -10, 10, 10, 10);
        const int b = w.AddCell("B", -10, -10, 10, 10, 10, 30);
        const int c = w.AddCell("C", -10, -10, 30, 10, 10, 50);
        const int ab = w.AddPortal(a, b, square(10, 2));
        const int ba = w.AddPortal(b, a, square(10, 2));
        // Ties the two directions of one opening together; the portal from B to C has no such
        // partner.
        w.SetSister(ab, ba);
        w.AddPortal(b, c, square(30, 1), 0x10000);
        // No rotation, only a move of 100 along x, held in the last row.
        const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
        w.AddTeleportal(a, c, square(-10, 3), move);
        w.AddOccluder(a, {0, 0, -1}, {0, 0, 5}, 2, {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}});
        w.AddZone("first", {a, b}, {{1, {0, 1}}}, 3);
        w.AddZone("second", {-1, c});
        Fuzz::WriteSeed(folder + "/walk.zdf", w.Build("walk"));
    }
    return 0;
}
