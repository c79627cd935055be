#include "Krumple/KRPAssetHandlers.h"

cKRPAssetHandler gKRPAssetHandler;
cKRPThemeAssetHandler gKRPThemeAssetHandler;
GlimsyDatasetAssetHandler gGlimsyDatasetAssetHandler;

bool CountingAssetHandler::Init(void*, u32, const cRillFileIdentifier*) {
    ++mHeld;
    return true;
}

bool CountingAssetHandler::DeInit(void*, u32, const cRillFileIdentifier*) {
    if (mHeld > 0) {
        --mHeld;
    }
    return true;
}

void KRPAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gKRPAssetHandler, "KrpZeph3"); }
void KRPAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gKRPAssetHandler); }
void KRPThemeAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gKRPThemeAssetHandler, "KrpTheme"); }
void KRPThemeAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gKRPThemeAssetHandler); }
void GlimsyDatasetAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gGlimsyDatasetAssetHandler, "gmds"); }
void GlimsyDatasetAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gGlimsyDatasetAssetHandler); }
