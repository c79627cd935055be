// String tables, font files and line lists of any shape through their readers: the table lookup
// (with the in-place text conversion), the font reader (with its palette rewrite and the registration
// of its texture, whose size the file gives, in the texture registry started on the program's main heap
// as the render framework starts it) and the SKU, glyph-list and font-map line readers. Each reader gets its own copy of the input in a block of exactly its size, so any access
// outside it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "NGC/Texture.h"
#include "framework/core/memory/FrameworkHeap.h"
#include "modules/FrontEnd/AltFontDataManager.h"
#include "modules/FrontEnd/TxData.h"
#include "modules/Locale/LineList.h"
#include "modules/Locale/Locale.h"

namespace {

struct Copy {
    Copy(const std::uint8_t* data, std::size_t size) : bytes(static_cast<std::uint8_t*>(std::malloc(size ? size : 1))) {
        if (size != 0) std::memcpy(bytes, data, size);
    }
    ~Copy() { std::free(bytes); }
    std::uint8_t* bytes;
};

void Quiet(void*, const char*) {}

void TableLookups(const std::uint8_t* data, std::size_t size) {
    Copy table(data, size);
    Morwel::TxData tables;
    tables.OnLoad(table.bytes, static_cast<u32>(size), "fuzz\\Table.tx");
    // Words of the input are likely node ids; each is searched twice (the second finds converted text).
    for (std::size_t offset = 0; offset + 4 <= size && offset < 256; offset += 4) {
        const u32 hash = (u32{data[offset]} << 24) | (u32{data[offset + 1]} << 16) | (u32{data[offset + 2]} << 8) | data[offset + 3];
        for (int pass = 0; pass < 2; ++pass) {
            if (const char16_t* text = tables.GetLocalizedString(hash)) {
                std::size_t length = 0;
                while (text[length] != 0) ++length;
            }
        }
    }
    tables.OnUnload(table.bytes);
}

void FontFile(const std::uint8_t* data, std::size_t size) {
    static const bool registry = EngineTextureManager::Init(&Morwel::Framework::FrameworkGlobalHeap(),
                                                            &Morwel::Framework::FrameworkGlobalHeap()) == 1;
    (void)registry;
    Copy file(data, size);
    Morwel::alt::Font font;
    if (font.Init("fuzz\\Font.ttf", file.bytes, static_cast<u32>(size))) {
        for (u32 code : {0u, 32u, u32{'A'}, u32{'O'}, u32{'M'}, 0x3042u, 0xFFFFu}) {
            if (const Morwel::alt::CHARACTER* record = font.GetUniCharacter(code)) {
                (void)record->GetCode();
            }
        }
        font.Release();
        EngineTextureManager::GarbageCollect();  // the released texture goes before its file does
    }
}

void LineLists(const std::uint8_t* data, std::size_t size) {
    {
        Copy list(data, size);
        Morwel::Modules::cSKU sku;
        sku.LoadSKUAsset(list.bytes, static_cast<u32>(size));
        for (s32 i = 0; i < sku.LanguageCount(); ++i) (void)std::strlen(sku.GetLanguage(i));
        (void)std::strlen(sku.GetSKUKey());
    }
    {
        Copy list(data, size);
        Morwel::Modules::LineListReader reader(list.bytes, static_cast<u32>(size), "fuzz");
        while (const char* line = reader.Next()) (void)std::strlen(line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    TableLookups(data, size);
    FontFile(data, size);
    LineLists(data, size);
    return 0;
}
