// Writes seed inputs for fng_reader_fuzz: small packages in both file forms made by the fixture writer.
#include <fstream>
#include <string>
#include <vector>

#include "testing/fng_writer.h"
#include "corpus_file.h"

// Describes one small package with three objects, a script, responses and a target list, and
// writes it twice, as "tags" and "ready". The description is rebuilt on each pass of the loop, and
// only the flag given to Build differs.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using namespace Testing;
    FngScript init;
    init.id = 0x001744B3;  // "INIT"
    init.length = 100;
    init.events = {{0x1B3909AA, 2, 50}, {7, 0xFFFFFFFF, 100}};
    FngTrack colour{6, 16, 1, 1, 100, {{0xFFFFFFFF, {255, 255, 255, 255}}, {0, {0, 0, 0, 0}}, {50, {0, 0, 0, 0xFFFFFF00}}}};
    FngTrack pos{4, 12, 3, 0, 100, {{0xFFFFFFFF, {0, 0, 0}}, {0, {0, 0, 0}}, {100, {0x42C80000, 0, 0}}}};
    pos.offset = 7;
    // The vector copies both tracks, so pos.offset has to be set before this line.
    init.tracks = {colour, pos};
    for (bool ready : {false, true}) {
        FngWriter w("Seed");
        w.Resource({"a.tga"}).Buttons(1);
        w.Object({5, 1, 11, 0, 0xFFFF, 0, {}, {}, {init}, {}});
        FngObject button{1, 2, 12, 0x10020000, 0, 1, {}, {}, {init}, {{0x0C407210, {{513, 0, "Other", 0}, {2, 9, "", 0}}}}};
        w.Object(button);
        ByteWriter list;
        // Eight bytes, two little-endian words of 2, which the box carries as its "Ld" data.
        list.LE32(2).LE32(2);
        FngObject box{4, 3, 13, 0, 0xFFFF, 0, {}, {{"Ld", list}}, {}, {}};
        w.Object(box);
        w.PackageResponse({5, {{768, 0x001744B3, "", 0}, {2, 1, "", 0}, {1281, 0, "", 0}}});
        // Uses the same message number as the button's response above.
        w.Targets(0x0C407210, {2});
        Fuzz::WriteSeed(folder + (ready ? "/ready" : "/tags"), w.Build(ready));
    }
    return 0;
}
