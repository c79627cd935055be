#pragma once
// The effect-file handlers, one for "BEB" and one for "BEF", alike: a loaded file becomes a definition
// whose console address (0 when the file is refused) goes into the file's first word, where the effect
// handles read it; unloading gives the definition back.
#include "Brisa/cBrisaModule.h"
#include "Rill/RillAssetManager.h"

class cBrisaBefHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};
using cBrisaBebHandler = cBrisaBefHandler;
extern cBrisaBebHandler gBrisaBebHandler;
extern cBrisaBefHandler gBrisaBefHandler;

// What start-up installs in the effects module (cBrisaModule::SetAssetLink).
extern const sBrisaAssetLink gBrisaAssetLink;

// What start-up installs in the particle renderer (cParticleRenderSC::SetMeshLink).
struct sParticleMeshLink;
extern const sParticleMeshLink gParticleMeshLink;
