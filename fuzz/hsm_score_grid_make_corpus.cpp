// Writes seed inputs for hsm_score_grid_fuzz: a file with a section per game, one with sections that run
// into each other and a repeated section, rows short and long, and one whose last line has no line end.
#include <string>

#include "corpus_file.h"
#include "testing/csv_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::CsvWriter;
    CsvWriter all;
    for (const char* game : {"Quadrel", "Torrel", "Surjo", "Vimbo", "Glimsy"}) {
        all.Line(std::string(game) + " targets,,,").Line("Multiplier, 100,200,300,400,500,600,700,800,900,1000").Line("");
    }
    Fuzz::WriteSeed(folder + "/all", all.Build());
    Fuzz::WriteSeed(folder + "/joined", CsvWriter()
                                            .Line("Quadrel")
                                            .Line("A,1234,-5,x,,7")
                                            .Line("Torrel,x")
                                            .Line("note")
                                            .Line("B, 99999999999,-1")
                                            .Line("")
                                            .Line("Quadrel again")
                                            .Line("C,")
                                            .Build());
    Fuzz::WriteSeed(folder + "/open", CsvWriter().Line("Vimbo Glimsy").Line("R, 1,2,3,4,5,6,7,8,9,10,11,12").Build(false));
    return 0;
}
