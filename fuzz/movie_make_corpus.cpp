// Writes seed inputs: for movie_fuzz, writer-made movies (key and other pictures, sound chunks between
// them, a damaged picture); for stream_chunk_fuzz (second folder), streamed-sound requests of one,
// two and six channels and one with damaged data chunks.
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/movie_writer.h"
#include "testing/sound_stream_writer.h"

namespace {

// Builds each seed with a chained writer, copies the finished string into bytes and passes it to
// Fuzz::WriteSeed under a fixed name in one of the two folders. The stereo sound writer serves
// both folders: its chunks go into the mixed movie and are also written alone. Sizes, rates and
// ramp steps are constants, so a new case means a new writer and a new name.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::vector<std::int16_t> Ramp(std::size_t n, int step) {
    std::vector<std::int16_t> v(n);
    // The product wraps at 20000 and is shifted down by 10000, so a positive step keeps samples
    // within -10000 to 9999. Ramp(480, 41) ends at 479 * 41 = 19639, stored as 9639.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>((static_cast<int>(i) * step) % 20000 - 10000);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    const std::string movies = argv[1];
    const std::string streams = argv[2];
    using namespace Testing;
    SoundStreamWriter sound;
    sound.Request({Ramp(480, 37), Ramp(480, 41)}, 32000, 240);
    MovieWriter plain(32, 16, 25, 1);
    plain.KeyPicture(YuvPicture::Gradient(32, 16)).Picture(YuvPicture::MovingBar(32, 16, 4, 8)).KeyPicture(YuvPicture::Flat(32, 16, 90, 30, 200));
    Fuzz::WriteSeed(movies + "/plain", Bytes(plain.Build()));
    MovieWriter mixed(48, 32, 30000, 1001);
    mixed.KeyPicture(YuvPicture::Gradient(48, 32)).Chunks(sound.Build()).Picture(YuvPicture::MovingBar(48, 32, 10, 6));
    // Twelve equal bytes take the place of an encoded picture; the key picture after them needs no
    // earlier picture to decode.
    mixed.Chunk("MV0F", std::string(12, '\x55')).KeyPicture(YuvPicture::MovingBar(48, 32, 20, 6));
    Fuzz::WriteSeed(movies + "/mixed", Bytes(mixed.Build()));

    Fuzz::WriteSeed(streams + "/stereo", Bytes(sound.Build()));
    SoundStreamWriter mono;
    mono.Request({Ramp(300, 13)}, 22050, 100).Request({Ramp(200, 7)}, 22050, 64);
    Fuzz::WriteSeed(streams + "/mono", Bytes(mono.Build()));
    std::vector<std::vector<std::int16_t>> six(6, Ramp(96, 5));
    SoundStreamWriter surround;
    surround.Request(six, 32000, 48);
    Fuzz::WriteSeed(streams + "/six", Bytes(surround.Build()));
    SoundStreamWriter damaged;
    damaged.Header(2, 32000, 96).Data(96, {0, 4}, std::string(20, '\0')).Pcm16({Ramp(96, 3), Ramp(96, 9)}).End();
    Fuzz::WriteSeed(streams + "/damaged", Bytes(damaged.Build()));
    return 0;
}
