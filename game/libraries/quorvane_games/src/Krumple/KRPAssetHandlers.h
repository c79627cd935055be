#pragma once
// The asset handlers of the mascot's data and of the picture-search game's datasets, registered with
// the asset manager for the party game's run. The mascot's part models and theme records and the
// datasets are not read yet: each handler accepts its assets and counts those it holds.
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

class CountingAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    u32 mHeld = 0;

protected:
    ~CountingAssetHandler() = default;
};

class cKRPAssetHandler final : public CountingAssetHandler {};
class cKRPThemeAssetHandler final : public CountingAssetHandler {};
class GlimsyDatasetAssetHandler final : public CountingAssetHandler {};

extern cKRPAssetHandler gKRPAssetHandler;
extern cKRPThemeAssetHandler gKRPThemeAssetHandler;
extern GlimsyDatasetAssetHandler gGlimsyDatasetAssetHandler;

// "KrpZeph3", "KrpTheme" and "gmds".
void KRPAssetHandler_Init();
void KRPAssetHandler_DeInit();
void KRPThemeAssetHandler_Init();
void KRPThemeAssetHandler_DeInit();
void GlimsyDatasetAssetHandler_Init();
void GlimsyDatasetAssetHandler_DeInit();
