// Tiling speed: each of the four GX block tilers (32-bit RGBA8, 16-, 8- and 4-bit) on a 1024 x 1024
// linear image, against memcpy of the same number of bytes. Every tiled image is read back with the
// platform's untiler and must give the source rows again; every copy must equal its source.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NGC/TextureMipMap.h"
#include "bench_times.h"
#include "platform/gx_texture.h"

namespace {

constexpr u32 kSide = 1024;

struct Tiler {
    const char* name;
    u32 bits;
    u32 gxFormat;
};

bool RunOne(const Tiler& t, const Bench::Options& options) {
    const size_t bytes = static_cast<size_t>(kSide) * kSide * t.bits / 8;
    std::vector<u8> rows(bytes);
    for (size_t i = 0; i < bytes; ++i) rows[i] = static_cast<u8>(i * 31 + (i >> 11));
    std::vector<u8> tiled(bytes);
    std::vector<u8> copy(bytes);
    auto tile = [&] {
        if (t.bits == 32) {
            GC_swizzle32(rows.data(), kSide, kSide, kSide * 4, tiled.data());
        } else {
            GC_swizzle(t.bits, rows.data(), kSide, kSide, tiled.data());
        }
        Bench::KeepAlive(tiled.data());
    };
    const Bench::Side ours{t.name, tile, [&] { std::fill(tiled.begin(), tiled.end(), 0); },
                           [&](u64) {
                               std::vector<u8> back(bytes);
                               if (!Platform::GxUntileTexture(t.gxFormat, tiled.data(), kSide, kSide, back.data())) return std::string("no layout");
                               return back == rows ? std::string() : std::string("the tiled image does not untile to its rows");
                           }};
    const Bench::Side theirs{"memcpy",
                             [&] {
                                 std::memcpy(copy.data(), rows.data(), bytes);
                                 Bench::KeepAlive(copy.data());
                             },
                             [&] { std::fill(copy.begin(), copy.end(), 0); },
                             [&](u64) { return copy == rows ? std::string() : std::string("the copy differs"); }};
    const std::string title = std::string(t.name) + " tiler, 1024 x 1024 (" + std::to_string(bytes) + " bytes)";
    return Bench::Compare(title, ours, theirs, Bench::Ratio::kThroughput, options).ok;
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    const Tiler tilers[] = {{"RGBA8", 32, GX_TF_RGBA8}, {"16-bit", 16, GX_TF_RGB5A3}, {"8-bit", 8, GX_TF_I8}, {"4-bit", 4, GX_TF_I4}};
    bool ok = true;
    for (const Tiler& t : tilers) ok = RunOne(t, options) && ok;
    return ok ? 0 : 1;
}
