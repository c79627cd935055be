#pragma once
// The animated-material file handlers: "GPR" (a groper) and "GBS" (a bind group). A block is decoded and
// attached at Init, which fails (nothing attached, one diagnostic) when the block is refused; DeInit finds
// what was decoded from the block by its address and detaches it, never reading the block again.
#include "Gropers/cGroperModule.h"
#include "Rill/RillAssetManager.h"

class cGroperGpbHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

class cGroperGbbHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern cGroperGpbHandler gGroperGpbHandler;
extern cGroperGbbHandler gGroperGbbHandler;

// What start-up installs in the animated-material module (cGroperModule::SetAssetLink).
extern const sGroperAssetLink gGroperAssetLink;
