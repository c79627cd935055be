#pragma once
// The locale: which language is current (a code such as "EN-GB"), which languages this edition
// offers and under which SKU key it was built (the "SKU" asset), and how numbers and format strings
// are localised.
//  - The current language starts as "EN-GB" and changes through cLanguage::Set; a "Language"
//    option on the command line that names a code of the language table wins over every Set.
//  - Codes compare byte for byte (letter case counts), except the command-line value, which is
//    matched against the table without regard to case and replaced by the table's code.
//  - The SKU's language list points into the loaded SKU asset and is valid while it stays loaded.
// Created once by the runtime initialisation; main thread only.
#include <map>
#include <string>

#include "Common/Singleton.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

namespace Morwel::Modules {

// The language table's codes. Pointers, not just texts: callers may compare codes by identity.
extern const char* const gpEnglish;             // "EN-GB"
extern const char* const gpEnglishUS;           // "EN-US"
extern const char* const gpFrench;              // "FR-FR"
extern const char* const gpSpanish;             // "ES-ES"
extern const char* const gpSpanishMexico;       // "ES-MX"
extern const char* const gpGerman;              // "DE-DE"
extern const char* const gpItalian;             // "IT-IT"
extern const char* const gpDutch;               // "NL-NL"
extern const char* const gpSwedish;             // "SV-SE"
extern const char* const gpNorwegian;           // "NO-NO"
extern const char* const gpDanish;              // "DA-DK"
extern const char* const gpFinnish;             // "FI-FI"
extern const char* const gpGreek;               // "EL-GR"
extern const char* const gpChineseSimplified;   // "ZH-CN"
extern const char* const gpChineseTraditional;  // "ZH-TW"
extern const char* const gpCzech;               // "CS-CZ"
extern const char* const gpPolish;              // "PL-PL"
extern const char* const gpHungarian;           // "HU-HU"
extern const char* const gpKorean;              // "KO-KR"
extern const char* const gpJapanese;            // "JA-JP"
extern const char* const gpThai;                // "TH-TH"
extern const char* const gpPortugueseBrazilan;  // "PT-BR"
extern const char* const gpPortuguesePortugal;  // "PT-PT"
extern const char* const gpRussian;             // "RU-RU"

class cLanguage {
public:
    static constexpr int kCodeSize = 64;
    static constexpr int kMaxSetLength = 62;

    // "EN-GB" current, the display names of the table, and the command line's "Language" option.
    void Initialise();
    // Ignored for null or for a code longer than 62 characters.
    void Set(const char* code);
    // The current code; the command-line language, when given, is copied over it first.
    const char* Get();
    // The display name of a code of the table, or null. Looking up an unknown code adds it to the
    // map with a null name.
    const char16_t* LocalisedName(const char* code);

    char sLanguage[kCodeSize] = {};
    std::map<std::string, const char16_t*> m_LanguageNameMap;
    const char* m_CommandLineLanguage = nullptr;
    bool m_bCommandLineLanguage = false;
};

// The "SKU" asset's handler and contents. Lines: "SKUKEY:" key, "SKUCODE:" code, "LANGUAGE:" code.
class cSKU : public cRillAssetHandler {
public:
    static constexpr int kFieldSize = 32;  // at most 31 characters are kept
    static constexpr u32 kInnerLanguages = 32;

    cSKU() = default;
    virtual ~cSKU();
    cSKU(const cSKU&) = delete;
    cSKU& operator=(const cSKU&) = delete;

    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    s32 LanguageCount() const { return static_cast<s32>(mLanguageCount); }
    // Null for an index outside 0 .. count - 1.
    const char* GetLanguage(s32 index) const;
    // True when a listed code equals `code` byte for byte; false for null.
    bool HasLanguage(const char* code) const;
    const char* GetSKUKey() const { return sSKUKey; }
    const char* GetSKUCode() const { return sSKUCode; }

    void LoadSKUAsset(void* data, u32 size);
    void UnloadSKUAsset() { mLanguageCount = 0; }
    // Empty key and code, empty list.
    void Clear();

    char sSKUCode[kFieldSize] = {};
    char sSKUKey[kFieldSize] = {};

private:
    void AppendLanguage(const char* code);

    // m_SKULanguagesList: room for 32 inside the object, more in storage from the main heap.
    const char* mInnerLanguages[kInnerLanguages] = {};
    const char** mLanguages = mInnerLanguages;
    u32 mLanguageCount = 0;
    u32 mLanguageCapacity = kInnerLanguages;
};

class Locale : public BasicSingleton<Locale> {
public:
    Locale() = default;
    // Withdraws the SKU handler it registered.
    ~Locale();

    // Empty SKU, registers the SKU handler under "SKU", then the language.
    void Initialise();

    // The instance's language and SKU; the locale must exist.
    static cLanguage& Language() { return GetInstance()->m_Language; }
    static cSKU& SKU() { return GetInstance()->m_SKU; }
    // The game's language as the locale resolves it (the command line's, else the one set from the
    // edition), which names every localised file the game loads; English before there is a locale.
    static const char* GameLanguage();

    // `value` as a decimal number grouped as the current language writes it, in `buffer` of `size`
    // 16-bit characters (terminator included); "_BUFFER OVERRUN_", cut to fit, when it does not fit.
    static void itoaLocalised(char16_t* buffer, u32 size, u32 value);
    // Copies `src` into `dst` (room for `n` characters) with each "%d" turned into "%ls". Answers the
    // number of replacements, or 0 when the output ran out of room (it is then cut).
    static u32 ReplaceFormatSpecIntsWithStrings(char16_t* dst, const char16_t* src, u32 n);

    cLanguage m_Language;
    cSKU m_SKU;

private:
    bool mHandlerAdded = false;
};

}  // namespace Morwel::Modules
