// Theme records of any shape through the "KrpTheme" handler's Init, then the wardrobe's queries over
// whatever was taken. The input sits in a block of exactly its size, so any read past the record is
// caught at the poisoned boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"

namespace {

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        return true;
    }();
    (void)started;
    auto* copy = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    gKRPThemeAssetHandler.Init(copy, static_cast<u32>(size), nullptr);
    for (cKRPAsset* asset = assets.GetFirstAsset(eKRPAssetType_Theme); asset != nullptr;
         asset = assets.GetNextAsset(eKRPAssetType_Theme)) {
        auto* theme = static_cast<cKRPTheme*>(asset);
        assets.GetOppositeGenderedTheme(theme);
        assets.GetNumberOfLockedAssetsInTheme(theme);
        for (cKRPBodyPart* part = assets.GetFirstIdFromTheme(theme); part != nullptr; part = assets.GetNextIdFromTheme(theme)) {
            assets.GetAssetPairType(part);
            cKRPAssetManager::GetBodypartName(part->GetPartType());
        }
    }
    // The wardrobe keeps what it took for the run; start each input afresh.
    assets = cKRPAssetManager();
    std::free(copy);
    return 0;
}
