// Writes seed inputs for streaming_bank_header_fuzz: headers of one to three samples, one whose count
// runs past its table, a zero count and a negative one.
#include <string>

#include "corpus_file.h"
#include "testing/sound_runtime_writers.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    int n = 0;
    auto seed = [&](const Testing::StreamingBankHeaderWriter& writer) {
        Fuzz::WriteSeed(folder + "/header" + std::to_string(n++), writer.Build());
    };
    seed(Testing::StreamingBankHeaderWriter{}.Sample({0, 800, 0x4C1E0001u}));
    seed(Testing::StreamingBankHeaderWriter{}.Sample({0, 800, 0x4C1E0001u}).Sample({25696, 800, 0x4C1E0002u}));
    seed(Testing::StreamingBankHeaderWriter{}.Sample({0, 200, 1}).Sample({32, 200, 2}).Sample({64, 200, 3}));
    seed(Testing::StreamingBankHeaderWriter{}.Sample({0, 200, 1}).Count(3));
    seed(Testing::StreamingBankHeaderWriter{}.Count(0));
    seed(Testing::StreamingBankHeaderWriter{}.Sample({0, 200, 1}).Count(-1));
    return 0;
}
