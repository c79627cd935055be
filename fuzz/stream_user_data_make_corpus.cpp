// Writes seed inputs for stream_user_data_fuzz: stream-file blocks with and without "ADAT" user data of
// several sizes, the old "HASH" form, other versions and a header claiming more than the block holds.
#include <string>
#include <vector>

#include "corpus_file.h"
#include "testing/sound_stream_writer.h"
#include "testing/stream_user_data_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    const std::string request = Testing::SoundStreamWriter().Request({{1, 2, 3, 4, 5, 6, 7, 8}}, 32000, 4).Build();
    int n = 0;
    auto seed = [&](const Testing::StreamUserDataWriter& writer) {
        Fuzz::WriteSeed(folder + "/block" + std::to_string(n++), writer.Build());
    };
    seed(Testing::StreamUserDataWriter().Stream(request));
    for (std::size_t s : {0u, 1u, 20u, 21u, 500u, 9100u}) {
        seed(Testing::StreamUserDataWriter().UserData(std::vector<std::uint8_t>(s, 0x4C), 2).Stream(request));
    }
    seed(Testing::StreamUserDataWriter().UserData({1, 2, 3}, 1).Stream(request));
    seed(Testing::StreamUserDataWriter().Old().Stream(request));
    seed(Testing::StreamUserDataWriter().UserData({1, 2, 3}).ClaimedSize(9200).Stream(request));
    return 0;
}
