#pragma once
// The asset handlers of the mascot's data and of the picture-search game's datasets, registered with
// the asset manager for the party game's run. They run where the streaming system delivers and drops
// assets: in the main loop's streaming update.
//  - "KrpTheme": each theme record is parsed into the dress-up manager's wardrobe and outlives its
//    stream; a refused record fails its asset.
//  - "KrpZeph3": a part's model arriving or going sets the part's bits (and, in individual loading,
//    reports and puts it on or takes it off the mascot), then is passed on to the model handler, which
//    relocates the part's model file.
//  - "gmds": the datasets are not read yet; the handler counts those it holds.
#include "Models/cModelAssetHandlers.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

class cKRPThemeAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Relocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Delocate(void*, u32, const cRillFileIdentifier*) override { return true; }
};

class cKRPAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Relocate(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Delocate(void* data, u32 size, const cRillFileIdentifier* id) override;

    // Where part models go on to (the model handler); null: nowhere.
    cRillAssetHandler* mpModelHandler = &gModelAssetHandler;
};

class GlimsyDatasetAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    u32 mHeld = 0;
};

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
