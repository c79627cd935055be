// Writes seed inputs for category_data_fuzz: writer-made category data (events with sounds and
// samples, soundless events, reverbs past 127, localised and slashed bank names) each followed by a
// bank whose first patch holds the name table of some of the samples.
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"

namespace {

// Each seed is one category block and one bank joined behind a length, so the reader can find
// where the first ends and the second starts. The length covers the category alone, most
// significant byte first: 300 bytes give 0, 0, 1, 44. The bank needs no length, as it takes
// whatever is left, and an empty one simply adds nothing. The main function builds one bank and
// pairs it with differing categories.
std::vector<std::uint8_t> Seed(const std::vector<std::uint8_t>& category, const std::vector<std::uint8_t>& bank) {
    std::vector<std::uint8_t> out;
    const auto n = static_cast<std::uint32_t>(category.size());
    out.push_back(static_cast<std::uint8_t>(n >> 24));
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), category.begin(), category.end());
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}

Testing::CategoryEvent Event(std::uint32_t id, std::vector<std::uint32_t> samples, int sounds = 1) {
    Testing::CategoryEvent e;
    e.id = id;
    // The minimum lies above the maximum, and a byte holding 200 reads as -56 if taken as signed.
    e.minReverb = 200;
    e.maxReverb = 40;
    for (int s = 0; s < sounds; ++s) {
        Testing::CategorySound sound;
        for (std::uint32_t h : samples) sound.samples.push_back(Testing::CategorySample{50, 0, h});
        // Sounds 0, 2 and so on carry data, so an event with three sounds mixes both forms.
        sound.withData = s % 2 == 0;
        e.sounds.push_back(sound);
    }
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using namespace Testing;
    const std::vector<std::uint32_t> hashes = {0x100, 0x200, 0x300};
    SoundBankWriter bank;
    // Only this first patch carries the table of hashes. The "many" seed also asks for 0x999,
    // which is not in it, so both a hit and a miss are covered.
    bank.Patch({SoundTimbre{}.UserData(BankNameTable(hashes)).Pcm16({{0, 1, 2, 3}}, 32000)});
    for (int i = 0; i < 3; ++i) bank.Patch({SoundTimbre{}.Pcm16({{1, 2, 3, 4, 5, 6}}, 16000)});
    const std::vector<std::uint8_t> bankBytes = bank.Build();

    Fuzz::WriteSeed(folder + "/one", Seed(CategoryDataWriter{}.BankName("banks/sfx").Event(Event(1, {0x100})).Build(), bankBytes));
    Fuzz::WriteSeed(folder + "/many",
                    Seed(CategoryDataWriter{}
                             .BankName("dir\\voice_Speech")
                             .Event(Event(1, {0x100, 0x200, 0x999}, 3))
                             .Event(Event(2, {}, 0))
                             .Event(Event(3, {0x300}, 2))
                             .Build(),
                         bankBytes));
    Fuzz::WriteSeed(folder + "/nobank", Seed(CategoryDataWriter{}.BankName("banks/none").Event(Event(7, {0x100})).Build(), {}));
    Fuzz::WriteSeed(folder + "/empty", Seed(CategoryDataWriter{}.NoBankName().Build(), bankBytes));
    return 0;
}
