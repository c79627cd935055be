// Layout files of any shape through the connect game's "QuadrelLayout" handler: Init, then every
// layout of every type placed on the game's rack with each colour offset, then DeInit. The input sits in
// a block of exactly its size, so a read past the file is caught; no chip may be lost from the pools.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Games/Quadrel/Quadrel.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

void Quiet(void*, const char*) {}

u32 ChipsInSilos(const QuadrelChipManager& chips) {
    u32 total = 0;
    for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
        total += chips.m_CheckersSilo[colour].Size() + chips.m_BlockersSilo[colour].Size();
    }
    return total;
}

Quadrel* MakeGame() {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    static RandomNumberManager random;
    auto* game = static_cast<Quadrel*>(Quadrel::Instance(true));
    game->Init(QuadrelOptions());
    game->m_ChipManager.Register();
    while (game->m_ChipManager.IsRegistering()) {
        game->m_ChipManager.SimUpdate(cTime(0));
    }
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Quadrel* game = MakeGame();
    static const u32 pooled = ChipsInSilos(game->m_ChipManager);
    QuadrelLayoutAssetHandler* handler = Quadrel::m_pLayoutAssetHandler;
    auto* copy = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    if (handler->Init(copy, static_cast<u32>(size), nullptr)) {
        for (u32 type = 0; type < eLayout_NumTypes; ++type) {
            for (u32 number = 0; number < QuadrelLayoutResource::kLayouts + 1; ++number) {
                game->m_Rack.EmptyRackQuick();
                game->m_LayoutManager.SetRackToLayout(type, number, static_cast<u8>(number % 4));
                if (game->m_Rack.CountOccupiedSlots() > QuadrelRack::kColumns * QuadrelRack::kRows * 2) {
                    std::abort();
                }
            }
        }
        game->m_Rack.EmptyRackQuick();
        handler->DeInit(copy, 0, nullptr);
    }
    for (QuadrelLayoutResource* held : handler->m_pLayoutResource) {
        if (held != nullptr) {
            std::abort();  // a file outlived its unload
        }
    }
    if (ChipsInSilos(game->m_ChipManager) != pooled) {
        std::abort();  // a chip went missing
    }
    std::free(copy);
    return 0;
}
