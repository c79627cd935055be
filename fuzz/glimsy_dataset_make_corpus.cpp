// Writes seed inputs for glimsy_dataset_fuzz: decks made by the fixture writer, of several types and
// sizes, with repeated pictures, a deck without cards and one without its reserved tail.
#include <string>

#include "corpus_file.h"
#include "testing/gmds_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::GmdsWriter;
    Fuzz::WriteSeed(folder + "/blue", GmdsWriter(2)
                                          .Card({"B001", {}, {{1, 1}, {2, 3}, {1, 2}}, {{5, 1}}})
                                          .Card({"B002", {}, {{4, 1}}, {}})
                                          .Card({"B003", {}, {{9, 2}}, {{9, 1}}})
                                          .Build());
    Fuzz::WriteSeed(folder + "/word", GmdsWriter(3).Card({"CATS", {}, {}, {}}).Build());
    Fuzz::WriteSeed(folder + "/empty", GmdsWriter(0).Build());
    Fuzz::WriteSeed(folder + "/short", GmdsWriter(5).Card({"S001", {}, {{3, 1}}, {}}).WithoutTail().Build());
    return 0;
}
