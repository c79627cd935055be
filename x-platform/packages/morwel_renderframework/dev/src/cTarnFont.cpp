#include "cTarnFont.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace Morwel::RFW {

namespace {

// The file header with the line height after it.
struct FontHeader {
    FILEHEADER file;
    Zeph::Endian::BigU32 reserved;
    Zeph::Endian::BigS32 lineHeight;  // only the low half is the line height
};
static_assert(sizeof(FontHeader) == cTarnFont::kHeaderBytes && offsetof(FontHeader, lineHeight) == 36);

constexpr char16_t kSpace = u' ';
constexpr char16_t kNoBreakSpace = 160;
constexpr char16_t kEscape = u'\\';

}  // namespace

bool cTarnFont::Load(const char* name, char* data, s32, const char*, u32 size) {
    if (name == nullptr || data == nullptr || std::strlen(name) > kMaxName) {
        return false;
    }
    FontHeader header;
    const bool read = Zeph::Endian::Read(data, size, 0, header);
    const u32 recordSize = read ? header.file.GetRecordSize() : 12;
    if (!read || header.file.chartbl > size || u64{header.file.num} * recordSize > size - header.file.chartbl) {
        PlatformTrace("cTarnFont::Load() WARNING - %s is not a usable font file\n", name);
        return false;
    }
    std::memcpy(mName, name, std::strlen(name) + 1);
    m_pFontFile = data;
    m_FileSize = size;
    mFontCharStructSize = static_cast<s32>(recordSize);
    mNumCharacters = header.file.num;
    mCharTable = header.file.chartbl;
    mKernTable = header.file.kerntbl;
    m_Height = static_cast<s16>(header.lineHeight & 0xFFFF);
    m_Ascent = header.file.ascent;
    if (const CHARACTER* box = BoxRecord()) {
        BuildMaxCharacter(*box);
    }
    return true;
}

void cTarnFont::UnLoad() {
    m_pFontFile = nullptr;
    m_FileSize = 0;
    mNumCharacters = 0;
}

const CHARACTER* cTarnFont::FindRecord(u32 code) const {
    if (m_pFontFile == nullptr) {
        return nullptr;
    }
    return textbsearch(code, reinterpret_cast<const u8*>(m_pFontFile) + mCharTable, mNumCharacters,
                       static_cast<u32>(mFontCharStructSize));
}

const CHARACTER* cTarnFont::GetUniCharacter(u32 code) const {
    const CHARACTER* record = FindRecord(code);
    return record == nullptr && code != u'?' ? FindRecord(u'?') : record;
}

s32 cTarnFont::GetAdvance(const CHARACTER& record) const {
    return mFontCharStructSize == 16 ? s32{record.advancex} : s32{record.advance};
}

s32 cTarnFont::GetCharacterAdvance(u32 code) const {
    const CHARACTER* record = FindRecord(code);
    return record != nullptr ? GetAdvance(*record) : 0;
}

const CHARACTER* cTarnFont::BoxRecord() const {
    const CHARACTER* box = FindRecord(u'O');
    return box != nullptr ? box : FindRecord(u'M');
}

void cTarnFont::BuildMaxCharacter(const CHARACTER& box) {
    // 12-byte records end before kernindex; what follows in the file is not theirs.
    MaxCharacter = CHARACTER{};
    std::memcpy(&MaxCharacter, &box, static_cast<std::size_t>(mFontCharStructSize));
    const s32 ascent = m_Ascent;
    const s32 side = ascent + box.height;
    MaxCharacter.width = static_cast<u8>(side);
    MaxCharacter.height = static_cast<u8>(side);
    MaxCharacter.yoffset = static_cast<s8>(box.yoffset - (ascent >> 1));
    // Fonts of 12-byte records have no 16-bit advance: their box advance stands in for it.
    MaxCharacter.advancex = static_cast<s16>(side - s32{box.width} + GetAdvance(box));
}

void cTarnFont::CopyMetrics(const cTarnFont* other) {
    const CHARACTER* mine = BoxRecord();
    const CHARACTER* theirs = other != nullptr ? other->BoxRecord() : nullptr;
    if (mine == nullptr || theirs == nullptr) {
        return;
    }
    m_ExpandX = static_cast<s16>((s32{mine->width} - s32{theirs->width}) / 2);
    m_ExpandY = static_cast<s16>((s32{mine->height} - s32{theirs->height}) / 2);
    m_OffsetX = static_cast<s16>(s32{theirs->xoffset} - s32{mine->xoffset});
    m_OffsetY = static_cast<s16>(s32{theirs->yoffset} - s32{mine->yoffset});
    m_Height = other->m_Height;
    m_Ascent = other->m_Ascent;
    BuildMaxCharacter(*mine);
    MaxCharacter.advancex = other->MaxCharacter.advancex;
}

s32 cTarnFont::Kern(char16_t previous, const CHARACTER& record) const {
    if (!m_Kern || previous == 0) {
        return 0;
    }
    u64 first = 0;
    u64 count = 0;
    if (mFontCharStructSize == 16) {
        first = u64{mKernTable} + 4 + 4 * u64{record.kernindex};
        count = record.numkern;
    } else {
        Zeph::Endian::BigU32 entries;
        if (!Zeph::Endian::Read(m_pFontFile, m_FileSize, mKernTable, entries)) {
            return 0;
        }
        first = u64{mKernTable} + 4;
        count = entries;
    }
    // Entries past the file's end are not read.
    for (u64 n = 0; n < count && first + 4 * n + sizeof(FONTKERN) <= m_FileSize; ++n) {
        FONTKERN kern;
        Zeph::Endian::Read(m_pFontFile, m_FileSize, first + 4 * n, kern);
        const bool codeMatches = mFontCharStructSize == 16 || kern.code == (record.code & 0xFFu);
        if (kern.previouscode == previous && codeMatches) {
            return kern.kernvalue;
        }
    }
    return 0;
}

u32 cTarnFont::Advance(const char16_t* str, u32 i, char16_t previous, const CHARACTER* space, f32 scale, f32& x) const {
    const char16_t c = str[i - 1];
    const f32 spaceAdvance = space != nullptr ? static_cast<f32>(GetAdvance(*space)) : 0.0f;
    if (c == kSpace || c == kNoBreakSpace) {
        x += scale * spaceAdvance;
        return i;
    }
    if (c == kEscape) {
        const char16_t next = str[i];
        if (next == 0) {
            return i;
        }
        if (next == u't') {
            x += scale * 3.0f * spaceAdvance;
        } else if (next == u'[' || next == u'<') {
            const char16_t close = next == u'[' ? u']' : u'>';
            u32 j = i + 1;
            while (str[j] != 0 && str[j] != close) {
                ++j;
            }
            if (next == u'[') {
                x += scale * static_cast<f32>(static_cast<u16>(MaxCharacter.advancex));
            }
            return str[j] != 0 ? j + 1 : j;
        } else if (next == kEscape) {
            if (const CHARACTER* record = GetUniCharacter(kEscape)) {
                x += scale * static_cast<f32>(Kern(previous, *record) + GetAdvance(*record));
            }
        }
        return i + 1;
    }
    if (const CHARACTER* record = GetUniCharacter(c)) {
        x += scale * static_cast<f32>(Kern(previous, *record) + GetAdvance(*record));
    }
    return i;
}

void cTarnFont::CalculateNextLineBreakIndex(f32 width, const char16_t* str, char16_t c, u32 index,
                                            const CHARACTER* space, char16_t previous, f32 scale, s32,
                                            SLineBreakInfo* result) const {
    const u32 start = index;
    f32 x = 0.0f;
    u32 lastBreak = index;
    f32 lastWidth = 0.0f;
    bool found = false;
    while (c != 0 && !found) {
        if (c == kSpace) {
            lastBreak = index;
            lastWidth = x;
        } else if (c == kEscape && str[index] == u'n') {
            lastWidth = x;
            lastBreak = index + 2;
            found = true;
            break;
        }
        const u32 next = Advance(str, index, previous, space, scale, x);
        previous = c;
        c = str[next];
        index = next + 1;
        if (width != 0.0f && x > width + scale) {
            found = true;
        }
    }
    if (lastBreak == start) {
        lastBreak = index - 1;
        lastWidth = x;
    }
    if (!found) {
        lastBreak = index;
        lastWidth = x;
    }
    result->LineBreakStringIndex = lastBreak;
    result->LineLength = lastWidth;
}

u32 cTarnFont::GetFormatInfo(RenderInfo* info) const {
    info->LineCount = 0;
    const char16_t* str = info->str;
    if (str == nullptr || m_pFontFile == nullptr) {
        return 0;
    }
    const FP32RECT& box = info->cliprect;
    const CHARACTER* space = FindRecord(kSpace);
    const f32 lineHeight = info->yScale * (static_cast<f32>(m_Height) + info->leading);
    f32 x = box.x1;
    f32 y = box.y1;
    u32 index = 0;
    bool firstLine = true;
    bool breaks = true;
    u32 nextLine = 0;
    char16_t previous = 0;
    while (str[index] != 0) {
        if (breaks && index >= nextLine) {
            if (!firstLine) {
                y += lineHeight;
                ++info->LineCount;
                if (y > box.y2) {
                    break;
                }
            }
            firstLine = false;
            x = box.x1;
            while (str[index] == kSpace || str[index] == kNoBreakSpace) {
                ++index;
            }
            if (str[index] == 0) {
                break;
            }
            SLineBreakInfo lineBreak;
            CalculateNextLineBreakIndex(box.x2 - box.x1, str, str[index], index + 1, space, 0, info->xScale,
                                        info->justification, &lineBreak);
            // A line whose first character alone overflows breaks before that character, where the
            // measure already is: no later break follows.
            breaks = lineBreak.LineBreakStringIndex - 1 > index;
            nextLine = lineBreak.LineBreakStringIndex - 1;
            previous = 0;
        }
        const char16_t c = str[index];
        index = Advance(str, index + 1, previous, space, info->xScale, x);
        previous = c;
        info->stringLength = x - box.x1;
        info->stringHeight = lineHeight;
    }
    return index;
}

s32 cTarnFont::_drawtext(RenderInfo*) const { return 0; }

}  // namespace Morwel::RFW
