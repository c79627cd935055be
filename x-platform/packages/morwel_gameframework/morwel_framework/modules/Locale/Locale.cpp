/*
 * Keeps the current language code and the list of languages an edition offers, and formats numbers
 * and format strings for display. One constant table ties each code to a display name and a digit
 * grouping: cLanguage::Initialise fills the name map from it, and number formatting searches it
 * again on each call. The language list is filled when the asset handler receives a SKU asset, so
 * it is empty until then. A command-line language is applied when the code is read, not when it is
 * set.
 */
#include "modules/Locale/Locale.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/ZephSTLAllocators.h"
#include "framework/core/commandline/CommandLine.h"
#include "modules/Locale/LineList.h"

namespace Morwel::Modules {

// The extern declarations in Locale.h give these const pointers external linkage, so that header
// must be included before them. Constant initialisation makes them readable even from static
// constructors in other files.
constinit const char* const gpEnglish = "EN-GB";
constinit const char* const gpEnglishUS = "EN-US";
constinit const char* const gpFrench = "FR-FR";
constinit const char* const gpSpanish = "ES-ES";
constinit const char* const gpSpanishMexico = "ES-MX";
constinit const char* const gpGerman = "DE-DE";
constinit const char* const gpItalian = "IT-IT";
constinit const char* const gpDutch = "NL-NL";
constinit const char* const gpSwedish = "SV-SE";
constinit const char* const gpNorwegian = "NO-NO";
constinit const char* const gpDanish = "DA-DK";
constinit const char* const gpFinnish = "FI-FI";
constinit const char* const gpGreek = "EL-GR";
constinit const char* const gpChineseSimplified = "ZH-CN";
constinit const char* const gpChineseTraditional = "ZH-TW";
constinit const char* const gpCzech = "CS-CZ";
constinit const char* const gpPolish = "PL-PL";
constinit const char* const gpHungarian = "HU-HU";
constinit const char* const gpKorean = "KO-KR";
constinit const char* const gpJapanese = "JA-JP";
constinit const char* const gpThai = "TH-TH";
constinit const char* const gpPortugueseBrazilan = "PT-BR";
constinit const char* const gpPortuguesePortugal = "PT-PT";
constinit const char* const gpRussian = "RU-RU";

namespace {

// None writes the digits unbroken; number formatting also falls back to it for a code that is not
// in the table.
enum class Grouping { Comma, FullStop, NoBreakSpace, None };

struct LanguageRow {
    // The address of the global pointer, so that *code yields the same pointer callers may compare
    // by identity.
    const char* const* code;
    const char16_t* name;
    Grouping grouping;
};

// Display names as stored, spellings included.
constexpr LanguageRow kLanguages[] = {
    {&gpEnglish, u"English", Grouping::Comma},
    {&gpEnglishUS, u"English", Grouping::Comma},
    {&gpFrench, u"Fran\u00E7ais", Grouping::NoBreakSpace},
    {&gpSpanish, u"Espa\u00F1ol", Grouping::None},
    {&gpSpanishMexico, u"Mexican", Grouping::Comma},
    {&gpGerman, u"Deutsch", Grouping::FullStop},
    {&gpItalian, u"Italiano", Grouping::None},
    {&gpDutch, u"Nederlands", Grouping::FullStop},
    {&gpSwedish, u"Svenska", Grouping::NoBreakSpace},
    {&gpNorwegian, u"Norsk", Grouping::NoBreakSpace},
    {&gpDanish, u"Dansk", Grouping::FullStop},
    {&gpFinnish, u"Suomi", Grouping::NoBreakSpace},
    {&gpGreek, u"Greek", Grouping::Comma},
    {&gpChineseSimplified, u"ChineseSimplified", Grouping::Comma},
    {&gpChineseTraditional, u"ChineseTraditonal", Grouping::Comma},
    {&gpCzech, u"\u010Cesky", Grouping::NoBreakSpace},
    {&gpPolish, u"Polski", Grouping::None},
    {&gpHungarian, u"Magyar", Grouping::FullStop},
    {&gpKorean, u"Korean", Grouping::Comma},
    {&gpJapanese, u"\u65E5\u672C\u8A9E", Grouping::Comma},
    {&gpThai, u"Thai", Grouping::Comma},
    {&gpPortugueseBrazilan, u"Brazialian", Grouping::FullStop},
    {&gpPortuguesePortugal, u"Portugu\u00EAs", Grouping::None},
    // Four Latin letters, then three Cyrillic ones.
    {&gpRussian, u"Pycc\u043A\u0438\u0439", Grouping::NoBreakSpace},
};

// Exact match, letter case included. Null for an unknown code is an ordinary result, because
// cLanguage::Set accepts codes that the table does not hold.
const LanguageRow* FindRow(const char* code) {
    if (code == nullptr) {
        return nullptr;
    }
    for (const LanguageRow& row : kLanguages) {
        if (std::strcmp(*row.code, code) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Copies at most kFieldSize - 1 characters of `text` and a terminator.
void CopyField(char (&field)[cSKU::kFieldSize], const char* text) {
    std::size_t length = strnlen(text, cSKU::kFieldSize - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// The text after the first `skip` characters of `line`, or the empty text when the line is shorter.
const char* After(const char* line, std::size_t skip) {
    const std::size_t length = std::strlen(line);
    return length >= skip ? line + skip : line + length;
}

// Needs a size of at least 1, since the terminator is written in any case. A size of 5 gives
// "_BUF", a size of 1 the empty text.
void WriteOverrun(char16_t* buffer, u32 size) {
    static constexpr char kOverrun[] = "_BUFFER OVERRUN_";
    u32 i = 0;
    for (; i + 1 < size && kOverrun[i] != '\0'; ++i) {
        buffer[i] = static_cast<char16_t>(kOverrun[i]);
    }
    buffer[i] = u'\0';
}

}  // namespace

// [SECTION] cLanguage

void cLanguage::Initialise() {
    Set(gpEnglish);
    for (const LanguageRow& row : kLanguages) {
        m_LanguageNameMap[*row.code] = row.name;
    }
    // Cleared before the option is read, so a repeated Initialise does not keep an earlier choice.
    m_CommandLineLanguage = nullptr;
    m_bCommandLineLanguage = false;
    const char* value = nullptr;
    if (!Framework::CommandLine::GetSingleton().FindOption("Language", &value)) {
        return;
    }
    // The value reaches file paths and fixed buffers, so only a code of the table is taken.
    for (const LanguageRow& row : kLanguages) {
        if (value != nullptr && strcasecmp(*row.code, value) == 0) {
            // Stores the table's own pointer rather than the option's text: the spelling becomes
            // canonical ("fr-fr" gives "FR-FR") and the pointer stays valid for the whole run.
            m_CommandLineLanguage = *row.code;
            m_bCommandLineLanguage = true;
            return;
        }
    }
    PlatformTrace("cLanguage::Initialise - WARNING unknown command-line language \"%.63s\" ignored\n",
                  value != nullptr ? value : "");
}

// A refused code leaves the current language as it was. The longest accepted code, 62 characters,
// takes 63 of the 64 bytes with its terminator.
void cLanguage::Set(const char* code) {
    if (code == nullptr || std::strlen(code) > kMaxSetLength) {
        return;
    }
    std::memcpy(sLanguage, code, std::strlen(code) + 1);
}

// Writes as well as reads: with a command-line language, whatever Set stored since the last call
// is overwritten here. The answer points at the member buffer, so its text changes with a later
// Set.
const char* cLanguage::Get() {
    if (m_bCommandLineLanguage) {
        Set(m_CommandLineLanguage);
    }
    return sLanguage;
}

const char16_t* cLanguage::LocalisedName(const char* code) {
    if (code == nullptr) {
        return nullptr;
    }
    return m_LanguageNameMap[code];
}

// [SECTION] cSKU

cSKU::~cSKU() {
    // The inner array is part of the object and must never reach the allocator; only a list that
    // has outgrown it is freed, with the size it was allocated with.
    if (mLanguages != mInnerLanguages) {
        zephstl_overflow_error_allocator().deallocate(mLanguages, mLanguageCapacity * sizeof(const char*));
    }
}

bool cSKU::IsType(void*, u32, const cRillFileIdentifier*) { return true; }

bool cSKU::Init(void* data, u32 size, const cRillFileIdentifier*) {
    LoadSKUAsset(data, size);
    return true;
}

// Only the list is emptied, because its entries point into the asset that is leaving. The key and
// code are copies and remain readable.
bool cSKU::DeInit(void*, u32, const cRillFileIdentifier*) {
    UnloadSKUAsset();
    return true;
}

const char* cSKU::GetLanguage(s32 index) const {
    return index >= 0 && static_cast<u32>(index) < mLanguageCount ? mLanguages[index] : nullptr;
}

bool cSKU::HasLanguage(const char* code) const {
    if (code == nullptr) {
        return false;
    }
    for (u32 i = 0; i < mLanguageCount; ++i) {
        if (std::strcmp(mLanguages[i], code) == 0) {
            return true;
        }
    }
    return false;
}

void cSKU::Clear() {
    sSKUCode[0] = '\0';
    sSKUKey[0] = '\0';
    mLanguageCount = 0;
}

// Stores the pointer, not the text. When the list is full the capacity doubles: the 33rd language
// moves the list from the inner 32 entries to a block of 64.
void cSKU::AppendLanguage(const char* code) {
    if (mLanguageCount == mLanguageCapacity) {
        const u32 capacity = mLanguageCapacity * 2;
        zephstl_overflow_error_allocator overflow("cSKU::m_SKULanguagesList");
        auto* grown = static_cast<const char**>(overflow.allocate(capacity * sizeof(const char*)));
        std::memcpy(grown, mLanguages, mLanguageCount * sizeof(const char*));
        if (mLanguages != mInnerLanguages) {
            // Runs before mLanguageCapacity changes, since the old block must be returned with its
            // old size.
            overflow.deallocate(mLanguages, mLanguageCapacity * sizeof(const char*));
        }
        mLanguages = grown;
        mLanguageCapacity = capacity;
    }
    mLanguages[mLanguageCount++] = code;
}

// A new asset replaces the language list instead of adding to it, and grown storage is reused. A
// key from an earlier asset stays if this one has no SKUKEY line.
void cSKU::LoadSKUAsset(void* data, u32 size) {
    mLanguageCount = 0;
    LineListReader reader(data, size, "cSKU::LoadSKUAsset");
    while (char* line = reader.Next()) {
        if (std::strncmp(line, "SKUKEY", 6) == 0) {
            // Skips the keyword and the one character after it. After checks the length, so a bare
            // "SKUKEY" of 6 characters gives an empty key instead of reading beyond its
            // terminator.
            CopyField(sSKUKey, After(line, 7));
        }
        if (std::strncmp(line, "SKUCODE", 7) == 0) {
            CopyField(sSKUCode, After(line, 8));
        }
        if (std::strncmp(line, "LANGUAGE:", 9) == 0) {
            // "LANGUAGE:FR-FR" adds a pointer to "FR-FR" inside the asset; the prefix test has
            // already proved that 9 characters are there.
            AppendLanguage(line + 9);
        }
    }
    // No other part reads the code; every edition reports this one.
    CopyField(sSKUCode, "KTLM-58162");
}

// [SECTION] Locale

Locale::~Locale() {
    // The manager was given the address of m_SKU, so the handler is withdrawn here, before the
    // member itself is destroyed.
    if (mHandlerAdded) {
        gRillAssetManager.AssetHandlerRemove(&m_SKU);
    }
}

void Locale::Initialise() {
    m_SKU.Clear();
    // Initialise may run again; the flag keeps the handler from being registered twice.
    if (!mHandlerAdded) {
        gRillAssetManager.AssetHandlerAdd(&m_SKU, "SKU");
        mHandlerAdded = true;
    }
    m_Language.Initialise();
}

const char* Locale::GameLanguage() { return GetInstance() != nullptr ? Language().Get() : gpEnglish; }

// Works out the full length first and writes only if digits, separators and terminator all fit, so
// a number never appears partly written.
void Locale::itoaLocalised(char16_t* buffer, u32 size, u32 value) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    Locale* locale = GetInstance();
    const LanguageRow* row = FindRow(locale != nullptr ? locale->m_Language.Get() : gpEnglish);
    const Grouping grouping = row != nullptr ? row->grouping : Grouping::None;
    char digits[33];
    const int length = std::snprintf(digits, sizeof digits, "%d", static_cast<s32>(value));
    const u32 l = static_cast<u32>(length);
    if (grouping == Grouping::None) {
        if (l >= size) {
            WriteOverrun(buffer, size);
            return;
        }
        for (u32 i = 0; i < l; ++i) {
            buffer[i] = static_cast<char16_t>(digits[i]);
        }
        buffer[l] = u'\0';
        return;
    }
    // Counting from l - 1 avoids a leading separator: 3 digits give 0, 4 give 1, and 7 give 2.
    const u32 separators = (l - 1) / 3;
    if (l + separators >= size) {
        WriteOverrun(buffer, size);
        return;
    }
    const char16_t separator = grouping == Grouping::Comma ? u',' : grouping == Grouping::FullStop ? u'.' : u'\u00A0';
    // The leading group takes what is left over from groups of three, or a full three if nothing
    // is. For 1234567, l is 7 and first is 1, giving "1,234,567" with a comma: 9 characters, so
    // size must be at least 10.
    const u32 first = l % 3 != 0 ? l % 3 : 3;
    u32 out = 0;
    u32 in = 0;
    for (; in < first && in < l; ++in) {
        buffer[out++] = static_cast<char16_t>(digits[in]);
    }
    for (u32 group = 0; group < separators; ++group) {
        buffer[out++] = separator;
        for (u32 k = 0; k < 3; ++k) {
            buffer[out++] = static_cast<char16_t>(digits[in++]);
        }
    }
    buffer[out] = u'\0';
}

// Looks at each character together with the one before it in src. The "%" has already been copied
// when its "d" is found, so only "ls" remains to be written: "Lv %d" becomes "Lv %ls". A specifier
// with a width, such as "%5d", is left alone.
u32 Locale::ReplaceFormatSpecIntsWithStrings(char16_t* dst, const char16_t* src, u32 n) {
    if (dst == nullptr || src == nullptr || n == 0) {
        return 0;
    }
    if (src[0] == u'\0' || n < 2) {
        dst[0] = u'\0';
        return 0;
    }
    u32 out = 0;
    // The first character has no predecessor and cannot complete a "%d", so it is copied before
    // the loop, which can then read src[i - 1] freely.
    dst[out++] = src[0];
    u32 replaced = 0;
    bool cut = false;
    for (u32 i = 1; src[i] != u'\0' && !cut; ++i) {
        const bool replace = src[i - 1] == u'%' && src[i] == u'd';
        const char16_t written[2] = {replace ? u'l' : src[i], u's'};
        for (u32 k = 0; k < (replace ? 2u : 1u); ++k) {
            // Keeps one place for the terminator. With n = 6, "Lv %d" is cut to "Lv %l" and the
            // answer is 0, so a caller cannot tell a cut from a text without "%d" by the count
            // alone.
            if (out + 1 >= n) {
                cut = true;
                break;
            }
            dst[out++] = written[k];
        }
        if (replace && !cut) {
            ++replaced;
        }
    }
    dst[out] = u'\0';
    return cut ? 0 : replaced;
}

}  // namespace Morwel::Modules
