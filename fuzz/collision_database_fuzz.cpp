// Collision-sound data of any shape through the "CAD" handler: registered (most is refused), then world
// and object searches for every kind with objects taken from the input's own words, and unloaded. The
// data lies at the end of a block whose start is poisoned, so any read outside its bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/AudioCollisionManager.h"
#include "audio/collision/AudioCollisionResourceHandler.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"

namespace {

constexpr u32 kBlock = 1 << 16;

u32 Word(const std::uint8_t* data, std::size_t size, std::size_t index) {
    if (size < 4) return 0;
    const std::size_t at = (index * 4) % (size - 3);
    return static_cast<u32>(data[at]) << 24 | static_cast<u32>(data[at + 1]) << 16 | static_cast<u32>(data[at + 2]) << 8 | data[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (size > kBlock) return 0;
    u8* bytes = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bytes, size);
    std::memcpy(bytes, data, size);

    AudioCollisionDatabase database;
    database.Init(AudioCollisionManager::NOVALUE);
    AudioCollisionResourceHandler handler(&database);
    handler.Init(bytes, static_cast<u32>(size), nullptr);
    const u32 kinds[] = {AudioCollisionManager::FIND_IMPACT, AudioCollisionManager::FIND_MOVE, AudioCollisionManager::SCRAPE};
    for (std::size_t i = 0; i < 8; ++i) {
        const CollisionObject a{Word(data, size, i * 6 + 4), Word(data, size, i * 6 + 5), Word(data, size, i * 6 + 6)};
        const CollisionObject b{Word(data, size, i * 6 + 7), AudioCollisionManager::NOVALUE, Word(data, size, i * 6 + 9)};
        for (const u32 kind : kinds) {
            database.Find(a, kind);
            database.Find(a, b, kind);
        }
    }
    handler.DeInit(bytes, static_cast<u32>(size), nullptr);
    return 0;
}
