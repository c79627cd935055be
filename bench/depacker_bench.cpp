// De-packing throughput of the resource de-packer against zlib's raw inflate, on the same few megabytes
// of data shaped like asset files: texture pixels, vertex arrays, text tables, entity records, padding
// and already-compressed sound. Our data is packed by the test packer, zlib's by raw deflate at its
// default level. The de-packer runs as the stream drives it: 256 KB per call. zlib gets its fairest
// form: one inflate stream made once and reset for each run (no header, no checksum, no set-up), so
// only the decoding is compared. Both outputs are compared with the original after every sample.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "StreamReaderPro/ResourceDePacker.h"
#include "testing/lz_packer.h"

namespace {

// 4 MiB, or 4,194,304 bytes: small enough for the casts of sizes to u32 and uInt further down to
// lose nothing.
constexpr std::size_t kDataBytes = 4u << 20;

// Appends the highest byte first, as the shift runs 24, 16, 8, 0: 0x3F800000 goes in as 3F 80 00
// 00, whatever the host's byte order.
void PutBE32(std::vector<u8>& out, u32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<u8>(value >> shift));
    }
}

// The fixed seed gives the same draws in every run. All blocks share one generator, so adding or
// removing a single draw changes everything generated after it.
std::vector<u8> AssetLikeData() {
    std::mt19937 random(42);
    std::vector<u8> data;
    // The text case indexes this list with random() % 15, so it must keep at least 15 words.
    static const char* const kWords[] = {"hub", "level", "chair", "tower", "block", "card", "score", "player",
                                         "round", "wheel", "show", "texture", "model", "Entity", "sound"};
    while (data.size() < kDataBytes) {
        // The kinds are drawn evenly by block, not by byte: a mesh adds 36,000 bytes and a texture
        // 16,384, but padding at most 3,511, so the larger blocks dominate the mix.
        switch (random() % 6) {
            case 0: {  // a 64 x 64 RGBA texture: gradients with a little noise
                const u32 tint = random();
                for (u32 y = 0; y < 64; ++y) {
                    for (u32 x = 0; x < 64; ++x) {
                        // Clearing the low three bits turns steps of 4 into steps of 8, so
                        // neighbouring pixels pair up: with a tint byte of 0, x = 0, 1, 2, 3 gives
                        // 0, 0, 8, 8.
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
                    // v / 60 is an integer division, so the third value stays the same for 60
                    // vertices and ends at 24. The last three values don't depend on scale and so
                    // repeat exactly in every mesh.
                    const float values[6] = {scale * std::cos(angle), scale * std::sin(angle), static_cast<float>(v / 60),
                                             std::cos(angle), std::sin(angle), 0.0f};
                    for (float f : values) {
                        u32 bits;
                        // Copying the bytes reads the float's bit pattern without breaking the
                        // aliasing rules, as a pointer cast would.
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
                    // Values below 4096 leave the top 20 bits clear, so only the last two bytes of
                    // each word vary.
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
    // The loop tests the size only between blocks, so the last block usually overshoots; this cuts
    // it off mid-block.
    data.resize(kDataBytes);
    return data;
}

// Members are initialised in declaration order, and packed and output both read data, so data must
// stay first. The inflate state belongs to this one object: a copy's destructor would end the same
// state again.
struct Fixture {
    std::vector<u8> data = AssetLikeData();
    std::vector<u8> packed = Testing::LzPack(data, {0x15FB, 64});
    std::vector<u8> deflated;
    // Parentheses give a size here; braces would be read as a list holding one element.
    std::vector<u8> output = std::vector<u8>(data.size());
    z_stream inflater{};
    int inflateCode = Z_OK;

    Fixture() {
        z_stream deflater{};
        // Negative window bits select raw deflate with a 32 KB window, and inflateInit2 below must
        // be given the matching -15.
        if (deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            std::fprintf(stderr, "deflateInit2 failed\n");
            std::exit(1);
        }
        // Room for the worst case lets the single Z_FINISH call reach Z_STREAM_END.
        deflated.resize(deflateBound(&deflater, data.size()));
        deflater.next_in = data.data();
        deflater.avail_in = static_cast<uInt>(data.size());
        deflater.next_out = deflated.data();
        deflater.avail_out = static_cast<uInt>(deflated.size());
        const int code = deflate(&deflater, Z_FINISH);
        deflated.resize(deflater.total_out);
        deflateEnd(&deflater);
        // The inflate stream is set up only if deflate finished. Both failures leave the process,
        // so the destructor never meets a stream that wasn't initialised.
        if (code != Z_STREAM_END || inflateInit2(&inflater, -15) != Z_OK) {
            std::fprintf(stderr, "raw deflate of the data failed (%d)\n", code);
            std::exit(1);
        }
    }
    ~Fixture() { inflateEnd(&inflater); }
};

// Returns an empty string when the buffers match, otherwise the first differing offset: if bytes 0
// to 9 agree and the next doesn't, it names byte 10.
std::string CheckOutput(const Fixture& f) {
    if (f.output == f.data) return {};
    const auto at = std::mismatch(f.output.begin(), f.output.end(), f.data.begin()).first - f.output.begin();
    return "output differs from the data at byte " + std::to_string(at);
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Fixture f;
    SAS::ResourceDePacker& depacker = SAS::ResourceDePacker::msSingleton;
    // Both sides write to the same buffer, so without this wipe a run that wrote nothing could
    // pass on output left by an earlier one.
    auto clear = [&f] { std::fill(f.output.begin(), f.output.end(), 0); };
    const Bench::Side ours{"de-packer",
                           [&] {
                               depacker.Start(f.packed.data(), static_cast<u32>(f.packed.size()), f.output.data(),
                                              static_cast<u32>(f.output.size()));
                               // Only a true result ends the loop; whether the de-packing worked
                               // is asked afterwards through Failed().
                               while (!depacker.Decompress(SAS::ResourceDePacker::kStepBudget)) {
                               }
                               Bench::KeepAlive(f.output.data());
                           },
                           clear,
                           [&](u64) { return depacker.Failed() ? std::string("the de-packer failed") : CheckOutput(f); }};
    const Bench::Side zlib{"raw inflate",
                           [&] {
                               // Resetting also zeroes total_out, which the length test below
                               // relies on. The pointers and counts must be set again because
                               // inflate advances them.
                               int code = inflateReset(&f.inflater);
                               if (code == Z_OK) {
                                   f.inflater.next_in = f.deflated.data();
                                   f.inflater.avail_in = static_cast<uInt>(f.deflated.size());
                                   f.inflater.next_out = f.output.data();
                                   f.inflater.avail_out = static_cast<uInt>(f.output.size());
                                   code = inflate(&f.inflater, Z_FINISH);
                                   // A stream that ends cleanly but short would otherwise count as
                                   // a success.
                                   if (code == Z_STREAM_END && f.inflater.total_out != f.output.size()) code = Z_DATA_ERROR;
                               }
                               // Only failures are stored, so a later good run in the same sample
                               // can't hide an earlier bad one.
                               if (code != Z_STREAM_END) f.inflateCode = code;
                               Bench::KeepAlive(f.output.data());
                           },
                           [&] {
                               clear();
                               // Without this, one failure would be reported for every later
                               // sample too.
                               f.inflateCode = Z_OK;
                           },
                           [&](u64) {
                               if (f.inflateCode != Z_OK) return "inflate returned " + std::to_string(f.inflateCode);
                               return CheckOutput(f);
                           }};
    // Divides by 2^20, giving 4.0 here; a median of 0.01 seconds would then print as 400 MB/s.
    const double megabytes = static_cast<double>(f.data.size()) / (1 << 20);
    std::printf("%.1f MB of asset-like data: packed %.1f%%, raw deflated %.1f%%\n", megabytes,
                100.0 * static_cast<double>(f.packed.size()) / static_cast<double>(f.data.size()),
                100.0 * static_cast<double>(f.deflated.size()) / static_cast<double>(f.data.size()));
    const Bench::Result result = Bench::Compare("de-packing", ours, zlib, Bench::Ratio::kThroughput, options);
    if (result.ok) {
        std::printf("output throughput (medians): de-packer %.0f MB/s, raw inflate %.0f MB/s\n", megabytes / result.ourSeconds,
                    megabytes / result.theirSeconds);
    }
    return result.ok ? 0 : 1;
}
