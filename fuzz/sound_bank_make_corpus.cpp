// Writes seed inputs for sound_bank_fuzz: banks made by the fixture writer with PCM16 and ADPCM
// timbres, layers split by velocity and key, envelopes, LFOs, curves, user data, an address slot, a
// generic patch and an empty slot.
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/sound_bank_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using namespace Testing;
    std::vector<std::int16_t> wave(300);
    // A ramp from -10000 up to 9600 in steps of 400, starting again every 50 samples. The
    // subtraction is done in std::size_t and wraps for the first 25 steps of each ramp; the cast
    // to 16 bits turns that back into the negative sample.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::int16_t>((i % 50) * 400 - 10000);
    std::vector<std::int8_t> curve(128);
    // Runs against its index, from 127 at 0 down to 0 at 127, so every entry fits a signed byte.
    for (int i = 0; i < 128; ++i) curve[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(127 - i);

    Fuzz::WriteSeed(folder + "/pcm", SoundBankWriter{}.Patch({SoundTimbre{}.Pcm16({wave}, 32000).Pan(20)}).Build());
    // The fuzz target plays key 60 at velocity 127, which falls in the second timbre's ranges, and
    // key 100 at velocity 20, which falls in the first's. The third timbre is given no range here.
    Fuzz::WriteSeed(folder + "/layers",
                    SoundBankWriter{}
                        .Patch({SoundTimbre{}.Pcm16({wave}, 22050).Velocities(0, 63),
                                SoundTimbre{}.Pcm16({wave, wave}, 22050).Velocities(64, 127).Keys(40, 90).Detune(-30),
                                SoundTimbre{}.DspAdpcm(wave, 16000, 10, 250).Value(17, 20, 1)})
                        .EmptySlot()
                        .GenericPatch(SoundTimbre{}.Value(133, 1000))
                        .Build());
    // The second user data block has 300 bytes, more than a single length byte could count.
    Fuzz::WriteSeed(folder + "/shaped",
                    SoundBankWriter{}
                        .Patch({SoundTimbre{}
                                    .DspAdpcm(wave, 32000)
                                    .Envelope({{3, 127}, {-1, 90}, {4, 0}}, 2)
                                    .VolumeLfo({127, 100, 80, 100}, 3)
                                    .PitchLfo({64, 100, 64, 28}, 50, true)
                                    .VolumeCurve(curve)
                                    .BendCurve(curve, 2)
                                    .UserData({1, 2, 3})
                                    .UserData(std::vector<std::uint8_t>(300, 7))
                                    .AddressSlot()
                                    .Pad()
                                    .RenderMode(0x204)})
                        .Build());
    return 0;
}
