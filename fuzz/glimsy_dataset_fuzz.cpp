// Card decks of any shape through the "gmds" handler: IsType, Init, then draws of every card type and
// the picture lists of each card drawn, and DeInit, which must free every slot the file took. The file
// ends a console-memory block whose rest is poisoned, so any read outside it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr std::uint32_t kBlock = 1u << 16;

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RandomNumberManager random;
    static u8* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBlock, 32));
    if (size > kBlock) {
        return 0;
    }
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    random.SetCriticalSeed(static_cast<s32>(size) + 1);
    const u32 fileSize = static_cast<u32>(size);
    u8* file = block + kBlock - fileSize;
    Platform::PoisonMemory(block, kBlock - fileSize);
    Platform::UnpoisonMemory(file, fileSize);
    std::memcpy(file, data, fileSize);

    cRillFileIdentifier id;
    id.mpFileName = "fuzz";
    if (gGlimsyDatasetAssetHandler.IsType(file, fileSize, &id) && gGlimsyDatasetAssetHandler.Init(file, fileSize, &id)) {
        for (s32 type = GlimsyCard::eInvalidCard; type <= GlimsyCard::eCardTypeMax; ++type) {
            for (int draw = 0; draw < 8; ++draw) {
                GlimsyCard* card = gGlimsyDatasetManager.GetRandomCard(static_cast<GlimsyCard::CardType>(type));
                if (card == nullptr) {
                    break;
                }
                if (reinterpret_cast<u8*>(card) < file || reinterpret_cast<u8*>(card) + sizeof(GlimsyCard) > file + fileSize) {
                    std::abort();  // a card outside its file
                }
                char key[GlimsyCard::kKeySize];
                card->GetStringKey(key);
                (void)card->IsPictureAcceptable(card->mAcceptablePictures[0].PictureId);
                (void)card->IsPictureDebateable(-1);
            }
        }
    }
    gGlimsyDatasetAssetHandler.DeInit(file, 0, &id);
    for (const auto& row : gGlimsyDatasetManager.mDatasets) {
        for (const GlimsyDataset& slot : row) {
            if (slot.mpDataset != nullptr) {
                std::abort();  // a deck outlived its file
            }
        }
    }
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
