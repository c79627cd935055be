#pragma once
// UI text: 16-bit characters ended by 0. A new string points at one shared empty string that is never
// freed; the string owns any buffer it allocates. 8-bit text widens as signed characters.
// Colour commands can travel in-band as special characters (command code << 8 | value), written in
// text as escapes: a backslash, a keyword, a decimal value and a closing backslash ("\r200\").
#include "FEngModule/FEng/FEMath.h"

class FEWideString {
public:
    FEWideString();
    explicit FEWideString(const char16_t* text);
    explicit FEWideString(const char* text);
    FEWideString(const FEWideString& src);
    ~FEWideString();

    FEWideString& operator=(const FEWideString& src);
    FEWideString& operator=(const char16_t* text);
    FEWideString& operator=(const char* text);
    FEWideString& operator+=(const FEWideString& src);
    FEWideString& operator+=(const char16_t* text);
    FEWideString& operator+=(const char* text);
    bool operator==(const FEWideString& other) const;

    u32 Length() const;
    static u32 GetStringLength(const char16_t* text);
    // Room for n characters plus the end mark, keeping the text; grows to exactly n + 1.
    char16_t* AllocateString(u32 n);
    void SetLength(u32 n) { AllocateString(n); }
    const char16_t* GetString() const { return mpsString; }
    char16_t* GetBuffer() { return mpsString; }
    u32 GetBufferLength() const { return mulBufferLength; }
    bool OwnsBuffer() const;

    // Narrowed text ended by 0; null out returns null. `out` must hold Length() + 1 bytes.
    char* Convert(char* out) const;
    void ConvertToSpecial(const char* text);
    void ConvertToSpecial(const unsigned char* text);
    void ConvertToSpecial(const char16_t* text);
    // Escapes back; the 16-bit forms also put a carriage return before every line feed. `out` must
    // hold SpecialLength() (+1) characters.
    char* ConvertFromSpecial(char* out) const;
    char16_t* ConvertFromSpecial(char16_t* out) const;
    void ConvertFromSpecial(FEWideString& out) const;
    // Characters ConvertFromSpecial writes without the end mark (crlf: the 16-bit form).
    u32 SpecialLength(bool crlf) const;

    // Applies one special character to a colour state; mode starts at 0xC1 (modulate) when 0.
    static void HandleWideStringCommand(char16_t ch, FEColor& out, FEColor& command, const FEColor& base, u32& mode);
    static void CopyString(char16_t* out, const char16_t* in);
    static void CopyString(char16_t* out, const char16_t* in, u32 n);
    static void CopyString(char16_t* out, const char* in, u32 n);
    // Writes "\<keyword><value>\" and a 0 byte; returns the characters written without the 0.
    static u32 GenerateEscapeSequence(char* out, const char* keyword, u32 value);

private:
    template <typename Char>
    void ToSpecial(const Char* text);
    void Append(const char16_t* text, u32 n);
    void AppendNarrow(const char* text);

    char16_t* mpsString;
    u32 mulBufferLength = 0;
};

struct FESpecialColorCharacter {
    const char* keyword;
    u8 code;
};
// In the order escapes are tried.
inline constexpr FESpecialColorCharacter SpecialColorCharacters[13] = {
    {"cmod", 0xC1}, {"cset", 0xC2}, {"cseta", 0xC3}, {"cadd", 0xC4}, {"wa", 0x86}, {"sr", 0x87}, {"sg", 0x88},
    {"sb", 0x89},   {"r", 0x81},    {"g", 0x82},     {"b", 0x83},    {"a", 0x84},  {"w", 0x85},
};
