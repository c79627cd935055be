/*
 * Keeps UI text in one growable 16-bit buffer and converts it between plain characters, escapes
 * and colour commands. Assignments truncate the buffer and then append, and it is AllocateString
 * that swaps in a larger buffer when the text outgrows the old one. ToSpecial turns escaped text
 * into special characters through MatchEscape, and the ConvertFromSpecial forms turn them back
 * through GenerateEscapeSequence, both driven by the same keyword table. HandleWideStringCommand
 * folds one special character at a time into a running colour. An empty string may still point at
 * gEmptyString, so writers allocate or test OwnsBuffer first.
 */
#include "FEngModule/FEng/FEWideString.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// Shared by the strings that have no buffer yet, so its single 0 must never be overwritten.
// OwnsBuffer recognises it by address.
char16_t gEmptyString[1] = {0};

// The double cast gives the same result whether plain char is signed or not: byte 0xE9 becomes
// 0xFFE9, and narrowing it again gives back 0xE9.
char16_t Widen(char c) { return static_cast<char16_t>(static_cast<s16>(static_cast<signed char>(c))); }

// Length of the escape starting at text[0] == '\\' and its character, or 0 when none matches.
template <typename Char>
u32 MatchEscape(const Char* text, char16_t& out) {
    for (const FESpecialColorCharacter& special : SpecialColorCharacters) {
        u32 i = 1;
        const char* k = special.keyword;
        bool match = true;
        for (; *k != 0; ++k, ++i) {
            Char c = text[i];
            // Only the first letter after the backslash ignores case: "\R200\" matches "r", but
            // "\CMOD5\" fails at its second letter.
            if (i == 1 && static_cast<u32>(c) < 0x80) {
                c = static_cast<Char>(FELowerCase(static_cast<char>(c)));
            }
            if (static_cast<u32>(c) != static_cast<u32>(static_cast<unsigned char>(*k))) {
                match = false;
                break;
            }
        }
        if (!match) {
            continue;
        }
        u32 value = 0;
        const u32 digitsStart = i;
        while (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<u32>(text[i] - '0');
            ++i;
        }
        // A number and a closing backslash are both required, otherwise the next keyword is tried.
        // This is how "\cseta5\" gets past "cset", which stops at the 'a' with no digits, and goes
        // on to match "cseta".
        if (i == digitsStart || text[i] != '\\') {
            continue;
        }
        // "\r200\" gives 0x81C8: code 0x81 above value 200 (0xC8). Values over 255 keep their low
        // eight bits, so 256 becomes 0.
        out = static_cast<char16_t>((special.code << 8) | (value & 0xFF));
        return i + 1;
    }
    return 0;
}

// The high byte alone decides whether a character is a command; the low byte is its value.
const FESpecialColorCharacter* FindSpecial(char16_t ch) {
    for (const FESpecialColorCharacter& special : SpecialColorCharacters) {
        if ((ch >> 8) == special.code) {
            return &special;
        }
    }
    return nullptr;
}

}  // namespace

FEWideString::FEWideString() : mpsString(gEmptyString) {}

FEWideString::FEWideString(const char16_t* text) : FEWideString() { *this = text; }

FEWideString::FEWideString(const char* text) : FEWideString() { *this = text; }

FEWideString::FEWideString(const FEWideString& src) : FEWideString() { *this = src.mpsString; }

FEWideString::~FEWideString() {
    if (OwnsBuffer()) {
        FEngFree(mpsString);
    }
}

bool FEWideString::OwnsBuffer() const { return mpsString != gEmptyString && mpsString != nullptr; }

FEWideString& FEWideString::operator=(const FEWideString& src) {
    if (this != &src) {
        *this = src.mpsString;
    }
    return *this;
}

FEWideString& FEWideString::operator=(const char16_t* text) {
    // Assigning the string's own buffer has to stop here, because the truncation below would wipe
    // the text before it is read.
    if (text == mpsString) {
        return *this;
    }
    if (OwnsBuffer() || mulBufferLength > 0) {
        // Truncating keeps the old capacity, so Append starts at position 0 and reuses the buffer.
        // Null or empty text leaves the string empty.
        mpsString[0] = 0;
    }
    Append(text, GetStringLength(text));
    return *this;
}

FEWideString& FEWideString::operator=(const char* text) {
    if (OwnsBuffer()) {
        mpsString[0] = 0;
    }
    AppendNarrow(text);
    return *this;
}

FEWideString& FEWideString::operator+=(const FEWideString& src) {
    // Appending a string to itself needs a copy, since growing frees the buffer being read and
    // writing overwrites the end mark that bounds it.
    if (this == &src) {
        const FEWideString copy(src);
        Append(copy.mpsString, copy.Length());
        return *this;
    }
    Append(src.mpsString, src.Length());
    return *this;
}

FEWideString& FEWideString::operator+=(const char16_t* text) {
    Append(text, GetStringLength(text));
    return *this;
}

FEWideString& FEWideString::operator+=(const char* text) {
    AppendNarrow(text);
    return *this;
}

bool FEWideString::operator==(const FEWideString& other) const {
    const char16_t* a = mpsString;
    const char16_t* b = other.mpsString;
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    // The loop stops at the first difference or at the end of this string, so equality here means
    // both strings ended together.
    return *a == *b;
}

void FEWideString::Append(const char16_t* text, u32 n) {
    if (text == nullptr || n == 0) {
        return;
    }
    const u32 length = Length();
    // If no memory is available the old text stays as it was and nothing is appended.
    if (AllocateString(length + n) == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        mpsString[length + i] = text[i];
    }
    mpsString[length + n] = 0;
}

void FEWideString::AppendNarrow(const char* text) {
    if (text == nullptr || *text == 0) {
        return;
    }
    u32 n = 0;
    while (text[n] != 0) {
        ++n;
    }
    const u32 length = Length();
    if (AllocateString(length + n) == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        mpsString[length + i] = Widen(text[i]);
    }
    mpsString[length + n] = 0;
}

u32 FEWideString::Length() const { return GetStringLength(mpsString); }

u32 FEWideString::GetStringLength(const char16_t* text) {
    u32 n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

char16_t* FEWideString::AllocateString(u32 n) {
    // The length test also covers n == 0 on a new string: the shared empty string comes back
    // without an allocation, so a caller that asked for 0 characters must not write through the
    // result blindly.
    if (mulBufferLength >= n || Length() >= n) {
        return mpsString;
    }
    auto* buffer = static_cast<char16_t*>(FEngMalloc(sizeof(char16_t) * (static_cast<std::size_t>(n) + 1)));
    if (buffer == nullptr) {
        return nullptr;
    }
    // The old text must be copied before its buffer is freed below; a failed allocation has
    // already returned with the string untouched.
    CopyString(buffer, mpsString);
    if (OwnsBuffer()) {
        FEngFree(mpsString);
    }
    mpsString = buffer;
    mulBufferLength = n;
    return mpsString;
}

char* FEWideString::Convert(char* out) const {
    if (out == nullptr) {
        return nullptr;
    }
    u32 i = 0;
    for (; mpsString[i] != 0; ++i) {
        out[i] = static_cast<char>(mpsString[i]);
    }
    out[i] = 0;
    return out;
}

// Works in two passes, the first counting the resulting characters so that one allocation is
// enough, the second writing them. Escapes shrink to one character and carriage returns vanish:
// "\r200\Hi" takes 3 characters. Both passes must apply the same rules or the count would not fit.
template <typename Char>
void FEWideString::ToSpecial(const Char* text) {
    if (text == nullptr) {
        *this = u"";
        return;
    }
    u32 count = 0;
    for (u32 i = 0; text[i] != 0;) {
        char16_t ch = 0;
        const u32 escape = text[i] == '\\' ? MatchEscape(text + i, ch) : 0;
        if (escape != 0) {
            ++count;
            i += escape;
            continue;
        }
        count += text[i] != 13 ? 1u : 0u;
        ++i;
    }
    if (OwnsBuffer()) {
        mpsString[0] = 0;
    }
    if (AllocateString(count) == nullptr) {
        return;
    }
    u32 o = 0;
    for (u32 i = 0; text[i] != 0 && o < count;) {
        char16_t ch = 0;
        const u32 escape = text[i] == '\\' ? MatchEscape(text + i, ch) : 0;
        if (escape != 0) {
            mpsString[o++] = ch;
            i += escape;
            continue;
        }
        if (text[i] != 13) {
            mpsString[o++] = sizeof(Char) == 1 ? Widen(static_cast<char>(text[i])) : static_cast<char16_t>(text[i]);
        }
        ++i;
    }
    // With a count of 0 a new string still points at gEmptyString, which must not be written.
    if (mulBufferLength > 0 || OwnsBuffer()) {
        mpsString[o] = 0;
    }
}

void FEWideString::ConvertToSpecial(const char* text) { ToSpecial(text); }
void FEWideString::ConvertToSpecial(const unsigned char* text) { ToSpecial(reinterpret_cast<const char*>(text)); }
void FEWideString::ConvertToSpecial(const char16_t* text) {
    // ToSpecial truncates the buffer before its second pass reads the text, so converting a string
    // in place works from a copy.
    if (text == mpsString) {
        const FEWideString copy(*this);
        ToSpecial(copy.mpsString);
        return;
    }
    ToSpecial(text);
}

// Measures by generating each escape into a scratch buffer. The longest one the table allows,
// "\cseta255\", takes 10 characters, well within the 24.
u32 FEWideString::SpecialLength(bool crlf) const {
    u32 n = 0;
    char escape[24];
    for (const char16_t* c = mpsString; *c != 0; ++c) {
        if (const FESpecialColorCharacter* special = FindSpecial(*c)) {
            n += GenerateEscapeSequence(escape, special->keyword, *c & 0xFF);
        } else {
            n += (crlf && *c == 10) ? 2 : 1;
        }
    }
    return n;
}

u32 FEWideString::GenerateEscapeSequence(char* out, const char* keyword, u32 value) {
    FEMemStream stream(out, 24);
    stream << '\\' << keyword;
    // The stream writes nothing for the number 0, and MatchEscape rejects an escape without
    // digits, so the zero is written by hand to let "\r0\" convert back.
    if (value == 0) {
        stream << '0';
    } else {
        stream << value;
    }
    stream << '\\';
    out[stream.Pos < 23 ? stream.Pos : 23] = 0;
    return stream.Pos;
}

char* FEWideString::ConvertFromSpecial(char* out) const {
    if (out == nullptr) {
        return nullptr;
    }
    u32 o = 0;
    for (const char16_t* c = mpsString; *c != 0; ++c) {
        if (const FESpecialColorCharacter* special = FindSpecial(*c)) {
            // The 0 byte that ends each escape is overwritten by the next character or by the
            // final end mark.
            o += GenerateEscapeSequence(out + o, special->keyword, *c & 0xFF);
        } else {
            out[o++] = static_cast<char>(*c);
        }
    }
    out[o] = 0;
    return out;
}

char16_t* FEWideString::ConvertFromSpecial(char16_t* out) const {
    if (out == nullptr) {
        return nullptr;
    }
    u32 o = 0;
    char escape[24];
    for (const char16_t* c = mpsString; *c != 0; ++c) {
        if (const FESpecialColorCharacter* special = FindSpecial(*c)) {
            const u32 n = GenerateEscapeSequence(escape, special->keyword, *c & 0xFF);
            for (u32 i = 0; i < n; ++i) {
                out[o++] = Widen(escape[i]);
            }
            continue;
        }
        if (*c == 10) {
            // ToSpecial drops carriage returns, so the one added here disappears when the text is
            // converted back.
            out[o++] = 13;
        }
        out[o++] = *c;
    }
    out[o] = 0;
    return out;
}

void FEWideString::ConvertFromSpecial(FEWideString& out) const {
    if (&out == this) {
        const FEWideString copy(*this);
        copy.ConvertFromSpecial(out);
        return;
    }
    // Measured with the added carriage returns counted, because the 16-bit form called below
    // writes them.
    const u32 n = SpecialLength(true);
    if (out.OwnsBuffer()) {
        out.mpsString[0] = 0;
    }
    if (n == 0 || out.AllocateString(n) == nullptr) {
        return;
    }
    ConvertFromSpecial(out.mpsString);
}

// The first switch changes either the blend mode or the command colour, and the second then
// rebuilds `out` from the untouched base. Commands therefore accumulate in `command` and `mode`,
// which the caller must carry from one character to the next.
void FEWideString::HandleWideStringCommand(char16_t ch, FEColor& out, FEColor& command, const FEColor& base, u32& mode) {
    if (mode == 0) {
        mode = 0xC1;
    }
    const u32 code = ch >> 8;
    const s32 v = ch & 0xFF;
    switch (code) {
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC4:
        mode = code;
        break;
    case 0x86:
        command = FEColor(v, v, v, v);
        break;
    case 0x87:
        // The codes 0x87 to 0x89 set one channel and zero the other two colours, while 0x81 to
        // 0x83 change a single channel; both groups leave alpha alone.
        command.r = v;
        command.g = command.b = 0;
        break;
    case 0x88:
        command.g = v;
        command.r = command.b = 0;
        break;
    case 0x89:
        command.b = v;
        command.r = command.g = 0;
        break;
    case 0x81:
        command.r = v;
        break;
    case 0x82:
        command.g = v;
        break;
    case 0x83:
        command.b = v;
        break;
    case 0x84:
        command.a = v;
        break;
    case 0x85:
        command.r = command.g = command.b = v;
        break;
    default:
        break;
    }
    switch (mode) {
    // This mode replaces the colour but keeps the base alpha, while the next one takes the
    // command's alpha as well.
    case 0xC2:
        out = command;
        out.a = base.a;
        break;
    case 0xC3:
        out = command;
        break;
    case 0xC4:
        out = base + command;
        break;
    default:
        out = base;
        out.Modulate(command);
        break;
    }
}

void FEWideString::CopyString(char16_t* out, const char16_t* in) {
    u32 i = 0;
    for (; in != nullptr && in[i] != 0; ++i) {
        out[i] = in[i];
    }
    out[i] = 0;
}

// Copies at most n characters and then the end mark, so `out` needs room for n + 1. Null input
// gives an empty string.
void FEWideString::CopyString(char16_t* out, const char16_t* in, u32 n) {
    u32 i = 0;
    for (; i < n && in != nullptr && in[i] != 0; ++i) {
        out[i] = in[i];
    }
    out[i] = 0;
}

void FEWideString::CopyString(char16_t* out, const char* in, u32 n) {
    u32 i = 0;
    for (; i < n && in != nullptr && in[i] != 0; ++i) {
        out[i] = Widen(in[i]);
    }
    out[i] = 0;
}
