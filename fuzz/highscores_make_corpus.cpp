// Writes seed inputs for highscores_record_fuzz: records made by the fixture writer, an empty one, one
// with rows in several tables, one with counts and names no game stores, and a short one.
#include <string>

#include "corpus_file.h"
#include "testing/highscores_record_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::HighscoresRecordWriter;
    Fuzz::WriteSeed(folder + "/empty", HighscoresRecordWriter().Bytes());
    HighscoresRecordWriter rows;
    for (std::uint32_t t = 0; t < HighscoresRecordWriter::kTables; t += 3) {
        for (std::uint32_t e = 0; e < 5; ++e) {
            rows.Row(t, e, u"Player", static_cast<std::int32_t>(1000 - 10 * e));
        }
        rows.Count(t, 5);
    }
    Fuzz::WriteSeed(folder + "/rows", rows.Bytes());
    HighscoresRecordWriter damaged;
    damaged.Row(0, 0, std::u16string(32, u'Z'), 7).Count(0, 16).Count(1, -1).Count(2, 17).Filler(3, 0, 0xFF).Count(20, 0x7FFFFFFF);
    Fuzz::WriteSeed(folder + "/damaged", damaged.Bytes());
    Fuzz::WriteSeed(folder + "/short", rows.Bytes(2116 * 3 + 17));
    return 0;
}
