// Any bytes as the block-tower game's layout file: through the "TorrelLayout" handler, then every layout
// read into the tower grid and written back. The input sits in a block of exactly its size, so a read
// past it is caught at the boundary. Each grid read must hold every id at most once, only ids 0 to 53,
// as many blocks as the layout's set cells (at most 54), and write back as exactly those cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"

namespace {

void Quiet(void*, const char*) {}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        return true;
    }();
    (void)started;
    alignas(Torrel) static unsigned char storage[sizeof(Torrel)];
    Torrel* game = ::new (storage) Torrel();
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    const bool taken = game->m_TorrelLayoutAssetHandler.Init(copy, static_cast<u32>(size), nullptr);
    Check(taken == (size >= Torrel::kLayoutFileSize));
    for (u32 index = 0; index <= Torrel::kNumLayouts; ++index) {
        const bool read = game->ReadLayout(static_cast<u8>(index));
        Check(read == (index < static_cast<u32>(Torrel::kNumLayouts)));
        if (!read) {
            continue;
        }
        const Torrel::Layout& layout = game->m_Layouts[index];
        s32 cells = 0;
        bool seen[Torrel::kNumBlocks] = {};
        s32 blocks = 0;
        for (s32 level = 0; level < Torrel::kNumLevels; ++level) {
            for (s32 slot = 0; slot < Torrel::kSlots; ++slot) {
                cells += layout.tower[level][slot] != 0 ? 1 : 0;
                const s8 id = game->m_BlockTower[level][slot];
                if (id == Torrel::kEmpty) {
                    continue;
                }
                Check(id >= 0 && id < Torrel::kNumBlocks && !seen[id] && layout.tower[level][slot] != 0);
                seen[id] = true;
                ++blocks;
            }
        }
        Check(blocks == (cells < Torrel::kNumBlocks ? cells : Torrel::kNumBlocks));
        // Written back into the last layout: 1 exactly where a block was placed.
        Check(game->WriteLayout(Torrel::kNumLayouts - 1));
        for (s32 level = 0; level < Torrel::kNumLevels; ++level) {
            for (s32 slot = 0; slot < Torrel::kSlots; ++slot) {
                Check(game->m_Layouts[Torrel::kNumLayouts - 1].tower[level][slot] ==
                      (game->m_BlockTower[level][slot] != Torrel::kEmpty ? 1 : 0));
            }
        }
    }
    std::free(copy);
    game->~Torrel();
    return 0;
}
