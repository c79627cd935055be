#pragma once
// The asset handlers of the mascot's data, registered with the asset manager for the party game's
// run. They run where the streaming system delivers and drops assets: in the main loop's streaming
// update.
//  - "KrpTheme": each theme record is parsed into the dress-up manager's wardrobe and outlives its
//    stream; a refused record fails its asset.
//  - "KrpZeph3": a part's model arriving or going sets the part's bits (and, in individual loading,
//    reports and puts it on or takes it off the mascot), then is passed on to the model handler, which
//    relocates the part's model file.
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

extern cKRPAssetHandler gKRPAssetHandler;
extern cKRPThemeAssetHandler gKRPThemeAssetHandler;

// "KrpZeph3" and "KrpTheme".
void KRPAssetHandler_Init();
void KRPAssetHandler_DeInit();
void KRPThemeAssetHandler_Init();
void KRPThemeAssetHandler_DeInit();
