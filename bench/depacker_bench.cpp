// De-packing throughput (output bytes per second) of the resource de-packer against zlib's inflate, on
// the same few megabytes of data shaped like asset files: texture pixels, vertex arrays, text tables,
// entity records, padding and already-compressed sound. Our data is packed by the test packer, zlib's
// by compress2 at its default level. The de-packer runs as the stream drives it: 256 KB per call.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "StreamReaderPro/ResourceDePacker.h"
#include "testing/lz_packer.h"

namespace {

constexpr std::size_t kDataBytes = 4u << 20;

void PutBE32(std::vector<u8>& out, u32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<u8>(value >> shift));
    }
}

std::vector<u8> AssetLikeData() {
    std::mt19937 random(42);
    std::vector<u8> data;
    static const char* const kWords[] = {"hub", "level", "chair", "tower", "block", "card", "score", "player",
                                         "round", "wheel", "show", "texture", "model", "Entity", "sound"};
    while (data.size() < kDataBytes) {
        switch (random() % 6) {
            case 0: {  // a 64 x 64 RGBA texture: gradients with a little noise
                const u32 tint = random();
                for (u32 y = 0; y < 64; ++y) {
                    for (u32 x = 0; x < 64; ++x) {
                        data.push_back(static_cast<u8>((x * 4 + (tint & 0xFF)) & 0xF8));
                        data.push_back(static_cast<u8>((y * 4 + (tint >> 8 & 0xFF)) & 0xF8));
                        data.push_back(static_cast<u8>(((x + y) * 2 + (random() & 3)) & 0xFF));
                        data.push_back(0xFF);
                    }
                }
                break;
            }
            case 1: {  // vertex positions and normals of a mesh, big-endian floats
                const float scale = 1.0f + static_cast<float>(random() % 100) / 10.0f;
                for (int v = 0; v < 1500; ++v) {
                    const float angle = static_cast<float>(v) * 0.05f;
                    const float values[6] = {scale * std::cos(angle), scale * std::sin(angle), static_cast<float>(v / 60),
                                             std::cos(angle), std::sin(angle), 0.0f};
                    for (float f : values) {
                        u32 bits;
                        std::memcpy(&bits, &f, 4);
                        PutBE32(data, bits);
                    }
                }
                break;
            }
            case 2: {  // a text table
                for (int line = 0; line < 300; ++line) {
                    std::string text = kWords[random() % 15];
                    text += ",";
                    text += std::to_string(random() % 10000);
                    text += ",";
                    text += kWords[random() % 15];
                    text += "_";
                    text += kWords[random() % 15];
                    text += "\r\n";
                    data.insert(data.end(), text.begin(), text.end());
                }
                break;
            }
            case 3: {  // entity records: type hashes, flags and matrices that differ a little
                const u32 type = random();
                for (int e = 0; e < 200; ++e) {
                    PutBE32(data, type);
                    PutBE32(data, static_cast<u32>(e));
                    PutBE32(data, 0x3F800000u);
                    PutBE32(data, 0);
                    PutBE32(data, 0);
                    PutBE32(data, 0x3F800000u);
                    PutBE32(data, random() % 4096);
                    PutBE32(data, random() % 4096);
                }
                break;
            }
            case 4:  // alignment padding
                data.insert(data.end(), 512 + random() % 3000, 0);
                break;
            default:  // compressed sound: no redundancy left
                for (int i = 0; i < 6000; ++i) {
                    data.push_back(static_cast<u8>(random()));
                }
                break;
        }
    }
    data.resize(kDataBytes);
    return data;
}

struct Fixture {
    std::vector<u8> data = AssetLikeData();
    std::vector<u8> packed = Testing::LzPack(data, {0x15FB, 64});
    std::vector<u8> deflated;
    std::vector<u8> output = std::vector<u8>(data.size());

    Fixture() {
        uLongf size = compressBound(data.size());
        deflated.resize(size);
        compress2(deflated.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
        deflated.resize(size);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ResourceDePacker(benchmark::State& state) {
    Fixture& f = TheFixture();
    SAS::ResourceDePacker& depacker = SAS::ResourceDePacker::msSingleton;
    for (auto _ : state) {
        depacker.Start(f.packed.data(), static_cast<u32>(f.packed.size()), f.output.data(),
                       static_cast<u32>(f.output.size()));
        while (!depacker.Decompress(SAS::ResourceDePacker::kStepBudget)) {
        }
        benchmark::DoNotOptimize(f.output.data());
    }
    if (depacker.Failed() || f.output != f.data) {
        state.SkipWithError("de-packed output differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(f.data.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        uLongf size = f.output.size();
        uncompress(f.output.data(), &size, f.deflated.data(), f.deflated.size());
        benchmark::DoNotOptimize(f.output.data());
    }
    if (f.output != f.data) {
        state.SkipWithError("inflated output differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(f.data.size()));
}

BENCHMARK(BM_ResourceDePacker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, double> times = Bench::RunAndCollectTimes(&argc, argv);
    const Fixture& f = TheFixture();
    const auto ours = times.find("BM_ResourceDePacker");
    const auto zlib = times.find("BM_ZlibInflate");
    if (ours != times.end() && zlib != times.end() && ours->second > 0) {
        const double megabytes = static_cast<double>(f.data.size()) / (1 << 20);
        std::printf("%.1f MB of asset-like data: packed %.1f%%, deflated %.1f%%\n", megabytes,
                    100.0 * static_cast<double>(f.packed.size()) / static_cast<double>(f.data.size()),
                    100.0 * static_cast<double>(f.deflated.size()) / static_cast<double>(f.data.size()));
        std::printf("output throughput: de-packer %.0f MB/s, zlib inflate %.0f MB/s, ratio %.2f\n",
                    megabytes / (ours->second / 1e3), megabytes / (zlib->second / 1e3), zlib->second / ours->second);
    }
    return 0;
}
