/*
 * Passes font, glyph and font-map assets on to two separate font registries. The asset manager
 * calls a handler's Init or DeInit, which looks up each registry at that moment and skips one that
 * does not exist, still reporting success. Inside this namespace a plain FontDataManager is the
 * alt registry, while Morwel::FontDataManager names the other. The order of calls matters for
 * glyph lists, because one registry changes the text that both read.
 */
#include "modules/FrontEnd/FontAssetHandlers.h"

#include "Rill/RillAssetManager.h"
#include "modules/FrontEnd/AltFontDataManager.h"
#include "modules/FrontEnd/FontDataManager.h"

namespace Morwel::alt {

namespace {

// A missing identifier becomes a null name, which the registries receive as it is.
const char* FileNameOf(const cRillFileIdentifier* id) { return id != nullptr ? id->mpFileName : nullptr; }

class cFontAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->AssetLoad(data, size, FileNameOf(id));
        }
        if (FontDataManager* fonts = FontDataManager::GetSingletonPtr()) {
            fonts->AssetLoad(data, size, FileNameOf(id));
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier*) override {
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->AssetUnLoad(data);
        }
        if (FontDataManager* fonts = FontDataManager::GetSingletonPtr()) {
            fonts->AssetUnLoad(data);
        }
        return true;
    }
};

class cGlyphAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        // The alt registry has to go first: the other one overwrites each colon with a terminator,
        // after which a line "glyph:texture" would read as just "glyph".
        if (FontDataManager* fonts = FontDataManager::GetSingletonPtr()) {
            fonts->GlyphAssetLoad(data, size, FileNameOf(id));
        }
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->GlyphAssetLoad(data, size, FileNameOf(id));
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier*) override {
        if (FontDataManager* fonts = FontDataManager::GetSingletonPtr()) {
            fonts->GlyphAssetUnLoad(data);
        }
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->GlyphAssetUnLoad(data);
        }
        return true;
    }
};

class cFontMapAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->FontMapAssetLoad(data, size, FileNameOf(id));
        }
        return true;
    }
    // The data pointer is dropped because the registry does not track which map an entry came
    // from; it empties them all.
    bool DeInit(void*, u32, const cRillFileIdentifier*) override {
        if (Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr()) {
            fonts->FontMapAssetUnLoad();
        }
        return true;
    }
};

// The asset manager is given the addresses of these objects, so they are static and outlive the
// registration.
cFontAssetHandler gFontAssetHandler;
cGlyphAssetHandler gGlyphAssetHandler;
cFontMapAssetHandler gFontMapAssetHandler;

}  // namespace

void AddFontAssetHandlers() {
    gRillAssetManager.AssetHandlerAdd(&gFontMapAssetHandler, "FMP");
    gRillAssetManager.AssetHandlerAdd(&gFontAssetHandler, "TTF");
    gRillAssetManager.AssetHandlerAdd(&gGlyphAssetHandler, "GLY");
}

// Takes the handlers off in the reverse of the order in which they were added.
void RemoveFontAssetHandlers() {
    gRillAssetManager.AssetHandlerRemove(&gGlyphAssetHandler);
    gRillAssetManager.AssetHandlerRemove(&gFontAssetHandler);
    gRillAssetManager.AssetHandlerRemove(&gFontMapAssetHandler);
}

}  // namespace Morwel::alt
