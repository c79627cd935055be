/*
 * Stores loaded fonts in slots and resolves a number or a name to one of them. Fonts and font maps
 * may load in any order, since the map holds font names that are compared with the slots at lookup
 * time. GetResource falls back to the first loaded font, whereas FindResource reports a miss as
 * null. Map entries point into the map asset's own lines, so they last only as long as that asset.
 */
#include "modules/FrontEnd/FontDataManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "cCustomGlyphSet.h"
#include "modules/Locale/LineList.h"

namespace Morwel {

namespace {

// Variant 3 matches "title-3". Variants above 9 never match, as the suffix is a single digit.
bool EndsWithVariant(const char* text, std::size_t length, u32 variant) {
    return variant <= 9 && length >= 2 && text[length - 2] == '-' && text[length - 1] == static_cast<char>('0' + variant);
}

}  // namespace

FontDataManager::FontDataManager() : m_FontInfo{}, m_FontMap{} {
    for (SFontResource& resource : m_FontInfo.m_Resource) {
        resource.nDataSize = -1;
    }
}

s32 FontDataManager::RegisterFontResource(const char* fileName, void* data, u32 size) {
    if (data == nullptr) {
        return -1;
    }
    // The lowest free slot is taken, and its number is also given to the font port.
    for (s32 slot = 0; slot < kNumResources; ++slot) {
        SFontResource& resource = m_FontInfo.m_Resource[slot];
        if (resource.pData != nullptr) {
            continue;
        }
        resource.pData = data;
        resource.nDataSize = static_cast<s32>(size);
        const char* slash = fileName != nullptr ? std::strrchr(fileName, '\\') : nullptr;
        const char* start = slash != nullptr ? slash + 1 : (fileName != nullptr ? fileName : "");
        // Cuts at the first dot, not the last: "fonts\arial.v2.ttf" is kept as "arial". Font map
        // lines must use this short form.
        const std::size_t length = std::min<std::size_t>(std::strcspn(start, "."), kNameSize - 1);
        std::memcpy(resource.Name, start, length);
        resource.Name[length] = '\0';
        resource.m_TarnFont.Load(resource.Name, static_cast<char*>(data), slot, LayerManager::GROUP_DEFAULT_FE, size);
        return slot;
    }
    return -1;
}

void FontDataManager::UnregisterFontResource(void* data) {
    for (SFontResource& resource : m_FontInfo.m_Resource) {
        if (resource.pData != nullptr && resource.pData == data) {
            // The font port is unloaded before the slot is marked free, so a reused slot starts
            // with no font in it.
            resource.m_TarnFont.UnLoad();
            resource.pData = nullptr;
            resource.nDataSize = -1;
            resource.Name[0] = '\0';
            return;
        }
    }
}

void FontDataManager::RegisterGlyphResource(const char*, void* data, u32 size) {
    Modules::LineListReader reader(data, size, "Morwel::FontDataManager::RegisterGlyphResource");
    while (char* line = reader.Next()) {
        char* colon = std::strchr(line, ':');
        if (colon == nullptr) {
            PlatformTrace("Morwel::FontDataManager::RegisterGlyphResource - WARNING glyph line without a colon\n");
            continue;
        }
        *colon = '\0';
        RFW::gCustomGlyphSet.AddGlyph(line, colon + 1);
    }
}

void FontDataManager::FontMapAssetLoad(void* data, u32 size, const char*) {
    Modules::LineListReader reader(data, size, "Morwel::FontDataManager::FontMapAssetLoad");
    while (const char* line = reader.Next()) {
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) {
            PlatformTrace("Morwel::FontDataManager::FontMapAssetLoad - WARNING font map line without a colon\n");
            continue;
        }
        FontMap* entry = std::find_if(std::begin(m_FontMap), std::end(m_FontMap),
                                      [](const FontMap& map) { return map.pFontName == nullptr; });
        if (entry == std::end(m_FontMap)) {
            continue;
        }
        entry->pFontName = colon + 1;
        // "3:arial" gives Index 3. "title:arial" has a five-character key and gives -6; pFontName
        // - 6 is then the start of the line, which lets FindResource recover the key without
        // another pointer. The colon is left in place, so the key has no terminator of its own.
        const auto keyLength = static_cast<s32>(colon - line);
        entry->Index = keyLength == 1 ? line[0] - '0' : -(keyLength + 1);
    }
}

void FontDataManager::FontMapAssetUnLoad() {
    for (FontMap& entry : m_FontMap) {
        entry = FontMap{};
    }
}

// An entry whose font is not loaded does not end the search: later entries with the same number
// are tried before the fallback.
FontDataManager::SFontResource* FontDataManager::GetResource(s32 index) {
    for (const FontMap& entry : m_FontMap) {
        if (entry.pFontName == nullptr || entry.Index != index) {
            continue;
        }
        for (SFontResource& resource : m_FontInfo.m_Resource) {
            if (resource.pData != nullptr && std::strcmp(resource.Name, entry.pFontName) == 0) {
                return &resource;
            }
        }
    }
    for (SFontResource& resource : m_FontInfo.m_Resource) {
        if (resource.pData != nullptr) {
            return &resource;
        }
    }
    return nullptr;
}

FontDataManager::SFontResource* FontDataManager::FindResource(const char* name, u32 length, u32 variant) {
    if (name == nullptr) {
        return nullptr;
    }
    const char* wanted = name;
    for (const FontMap& entry : m_FontMap) {
        if (entry.pFontName == nullptr || entry.Index >= 0) {
            continue;
        }
        const char* key = entry.pFontName + entry.Index;
        // Undoes the encoding: Index -6 gives a key length of 5.
        const std::size_t keyLength = static_cast<std::size_t>(~entry.Index);
        // The length test comes first so that the comparison stays inside the key and does not run
        // into the colon.
        const bool sameStart = keyLength >= length && strncasecmp(name, key, length) == 0;
        if (sameStart && (variant == 0 ? keyLength == length : EndsWithVariant(key, keyLength, variant))) {
            // From here the search is for the mapped font, and the variant is checked again on the
            // resource name. For "title" with variant 3, both "title-3:arial" and
            // "title-3:arial-3" lead to the resource "arial-3". Without a matching entry the
            // caller's own name is compared with the resources.
            wanted = entry.pFontName;
            length = static_cast<u32>(std::strlen(wanted));
            break;
        }
    }
    for (SFontResource& resource : m_FontInfo.m_Resource) {
        if (resource.pData == nullptr) {
            continue;
        }
        const std::size_t nameLength = std::strlen(resource.Name);
        const bool sameStart = nameLength >= length && strncasecmp(wanted, resource.Name, length) == 0;
        if (sameStart && (variant == 0 ? nameLength == length : EndsWithVariant(resource.Name, nameLength, variant))) {
            return &resource;
        }
    }
    return nullptr;
}

}  // namespace Morwel
