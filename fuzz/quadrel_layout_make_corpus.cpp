// Writes seed inputs for quadrel_layout_fuzz: layout files made by the fixture writer.
#include <string>

#include "corpus_file.h"
#include "testing/quadrel_layout_writer.h"

// Writes three layout seeds into the given folder: one with no entries added, one board filled by
// loops, and one whose Bytes call is passed 100.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::QuadrelLayoutWriter;
    Fuzz::WriteSeed(folder + "/empty", QuadrelLayoutWriter("QuadrelLayoutPartialBoard").Bytes());
    QuadrelLayoutWriter board("QuadrelLayoutChainChallenge");
    for (int column = 0; column < 7; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Alternates the fourth argument by row and cycles the fifth through 0 to 3: column 3,
            // row 2 gives 0 and 1.
            board.Checker(static_cast<std::size_t>(column), column, row, row % 2, (column + row) % 4);
        }
        board.Blocker(29, column, 5, column % 4).Entry(28, column, 1, 1, 1, 2);
    }
    Fuzz::WriteSeed(folder + "/board", board.Bytes());
    Fuzz::WriteSeed(folder + "/short", QuadrelLayoutWriter("QuadrelLayoutHiddenLintu").Bytes(100));
    return 0;
}
