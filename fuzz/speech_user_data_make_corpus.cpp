// Writes seed inputs for speech_user_data_fuzz: user-data blocks made by the fixture writers.
#include <string>

#include "corpus_file.h"
#include "testing/lip_sync_writer.h"
#include "testing/speech_user_data_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::LipSyncWriter;
    using Testing::SpeechUserDataWriter;
    // Built once and used as the payload of three seeds, so those differ only in the block around
    // it.
    const auto line = LipSyncWriter(3).Entry(100, 8, 22).Entry(60, 13, 46).Bytes();
    Fuzz::WriteSeed(folder + "/empty", SpeechUserDataWriter().Bytes());
    // The SUB3 entry comes first, so the walk has to step over another tag to reach LIP1.
    Fuzz::WriteSeed(folder + "/line", SpeechUserDataWriter().Entry("SUB3", {1, 2, 3}).Entry("LIP1", line).Bytes());
    Fuzz::WriteSeed(folder + "/long", SpeechUserDataWriter().Entry("LIP1", line).Length(400).Bytes());
    // Claims three entries where one was added.
    Fuzz::WriteSeed(folder + "/overcount", SpeechUserDataWriter().Entry("LIP1", line).Count(3).Bytes());
    return 0;
}
