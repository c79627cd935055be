// Music maps of any shape: registered (most are refused), then every track the map names is created on
// a back end that plays each segment for its length, every event is posted, and both passes run over a
// few simulated seconds before everything is destroyed. The map lies at the end of a block whose start
// is poisoned, so any access outside its bytes is caught; the engine's writes into the map (named
// values) stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "path/IPathTrack.h"
#include "path/PATH.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "music_fuzz_backend.h"

namespace {

using namespace MusicFuzz;

constexpr u32 kBlock = 1 << 18;

void Quiet(void*, const char*) {}

void Callback(int, int, int) {}
void PartStarted(int, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HostAllocator allocator;
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* map = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(map, size);
    std::memcpy(map, data, size);

    Path::ResetForTests();
    PATH_setallocator(&allocator, Zeph::TagValuePair{});
    Path::IPathToTarn::tarnimp = new Glue();
    Path::IPathToSnd::sndimp = new Factory();
    PATH_callbacks(&PartStarted, nullptr, &Callback);
    gNow = 0;
    const int project = PATH_addmapfile(map, static_cast<u32>(size));
    if (project >= 0) {
        const int handle = 0x10000000 | (0x01000000 << project);
        const int tracks = size > 13 ? map[13] : 0;
        for (int t = 0; t < tracks && t < 24; ++t) {
            if (t % 2 == 0) {
                PATH_createbanktrack(handle | (1 << t), "music/t.mvk", 2);
                PATH_createbankimp(handle | (1 << t));
                PATH_loadbank(handle | (1 << t), 0);
            } else {
                PATH_createstreamtrack(handle | (1 << t), "music/t.str", 100);
                PATH_createstreamimp(handle | (1 << t), 2, 1.0f);
            }
        }
        const int events = size > 15 ? map[15] : 0;
        // Every event id the map holds, read through the engine's own view of it.
        for (int e = 0; e < events; ++e) {
            const u8* index = map + ((u32{map[28]} << 24 | u32{map[29]} << 16 | u32{map[30]} << 8 | map[31]) + 2u * static_cast<u32>(e));
            const u32 word = (u32{index[0]} << 8) | index[1];
            const u8* event = map + 4 * word;
            const u32 id = (u32{event[12]} << 16) | (u32{event[13]} << 8) | event[14];
            PATH_event(handle, (0x01000000 << project) | static_cast<int>(id));
        }
        for (int step = 0; step < 400; ++step) {
            gNow += 10;
            PATHI_servicetimer();
            if (step % 5 == 4) PATHI_servicetask();
        }
        PATH_destroy(-1);
    }
    Path::ResetForTests();
    return 0;
}
