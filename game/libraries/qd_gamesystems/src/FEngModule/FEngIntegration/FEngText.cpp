/*
 * Puts text into string objects: plain, limited in length, formatted with arguments, or looked up
 * by label. 8-bit text with arguments is widened and then goes through the 16-bit formatter, which
 * the label callback also uses for text from the tables. The paths that store a text also set
 * FEOBJ_Changed.
 */
#include "FEngModule/FEngIntegration/FEngText.h"

#include "FEngModule/FEng/FEObject.h"
#include "modules/FrontEnd/TxData.h"

namespace {

constexpr char kUnlocalised[] = "UNLOCALIZED_TEXT";

void Store(FEString* string, const char16_t* text) {
    string->string = text;
    string->Flags |= FEOBJ_Changed;
}

// Up to `length` characters of 8-bit text, each byte widened as a signed character, after `prefix`.
void Widen(char16_t* out, u32 room, const char* prefix, const char* text, u32 length) {
    // One place is kept for the end mark, so room must be at least 1. Bytes from 0x80 up are
    // sign-extended: 0xE9 becomes 0xFFE9.
    u32 n = 0;
    for (const char* p = prefix; p != nullptr && *p != 0 && n + 1 < room; ++p) {
        out[n++] = static_cast<char16_t>(static_cast<signed char>(*p));
    }
    for (u32 i = 0; text != nullptr && i < length && text[i] != 0 && n + 1 < room; ++i) {
        out[n++] = static_cast<char16_t>(static_cast<signed char>(text[i]));
    }
    out[n] = 0;
}

}  // namespace

void SetFEStringValue(FEString* string, const char16_t* text) {
    if (string != nullptr && text != nullptr) {
        Store(string, text);
    }
}

void SetFEStringValue(FEString* string, const char16_t* text, u32 length) {
    if (string == nullptr || text == nullptr) {
        return;
    }
    u32 n = 0;
    // Stops at the end mark, so length may exceed the text.
    while (n < length && text[n] != 0) {
        ++n;
    }
    // Has to give room for n + 1 characters, as the end mark goes to buffer[n].
    char16_t* buffer = string->string.AllocateString(n);
    if (buffer != nullptr) {
        FEngMemCpy(buffer, text, sizeof(char16_t) * n);
        buffer[n] = 0;
        string->Flags |= FEOBJ_Changed;
    }
}

void SetFEStringValue(FEString* string, const char16_t* text, const FEngTextArgument* arguments, u32 count) {
    if (string == nullptr || text == nullptr) {
        return;
    }
    if (count == 0 || arguments == nullptr) {
        Store(string, text);
    } else {
        char16_t buffer[kFEngTextBuffer];
        char16_t* out = buffer;
        char16_t* const end = buffer + kFEngTextBuffer - 1;  // the end mark always fits
        // With count 2, "%3" fails the range test (2 < 2), so the "%" is copied and the "3"
        // follows on the next pass.
        for (const char16_t* p = text; *p != 0 && out < end; ++p) {
            if (p[0] == u'%' && p[1] == u'%') {
                *out++ = u'%';
                ++p;
            } else if (p[0] == u'%' && p[1] >= u'1' && p[1] <= u'9' && static_cast<u32>(p[1] - u'1') < count) {
                char16_t* written = arguments[p[1] - u'1'](ArrayRange<char16_t>(out, end));
                // An argument that answers a position outside the room it was given wrote nothing usable.
                out = written >= out && written <= end ? written : out;
                ++p;
            } else {
                *out++ = *p;
            }
        }
        *out = 0;
        Store(string, buffer);
    }
    // Worked out again from the stored text, so markup written by an argument counts too.
    string->Format &= ~FESTRING_StyleMarkup;
    for (const char16_t* p = string->string.GetString(); p != nullptr && *p != 0; ++p) {
        if (p[0] == u'\\' && p[1] == u'<') {
            string->Format |= FESTRING_StyleMarkup;
            break;
        }
    }
}

void SetFEStringValue(FEString* string, const char* text, const FEngTextArgument* arguments, u32 count) {
    if (string == nullptr || text == nullptr) {
        return;
    }
    if (count == 0 || arguments == nullptr) {
        string->string = text;
        string->Flags |= FEOBJ_Changed;
        return;
    }
    // Holds 515 characters and the end mark; the formatter then cuts the result to 511.
    char16_t wide[kFEngWidenedTextBuffer];
    Widen(wide, kFEngWidenedTextBuffer, nullptr, text, kFEngWidenedTextBuffer);
    SetFEStringValue(string, wide, arguments, count);
}

void SetFEStringValue(FEString*, const unsigned char*, const FEngTextArgument*, u32) {}

void SetFEStringDebug(FEString* string, const char* text) { SetFEStringDebug(string, text, kFEngTextBuffer); }

void SetFEStringDebug(FEString* string, const char* text, u32 length) {
    if (string == nullptr) {
        return;
    }
    char16_t wide[kFEngTextBuffer];
    // The "$" takes one place, leaving at most 510 characters of text.
    Widen(wide, kFEngTextBuffer, "$", text, length);
    Store(string, wide);
}

// A label name takes precedence over LabelHash, which serves only when the name is missing or
// empty.
void FEngStringLabelCallback::Callback(FEString& string) {
    const char* label = string.pLabelName != nullptr ? string.pLabelName : "";
    const u32 hash = label[0] != 0 ? Morwel::TxData::GetLocalizedStringHash(label) : string.LabelHash;
    if (const char16_t* text = Morwel::g_TxData.GetLocalizedString(hash)) {
        SetFEStringValue(&string, text, arguments, argumentCount);
        string.Format |= FESTRING_Localised;
    } else {
        // This label keeps the text the string already has. No label name gives an empty string,
        // and a name such as "OK_BTN" shows as "$OK_BTN".
        if (FEngStrCmp(label, kUnlocalised) == 0) {
            string.Flags |= FEOBJ_Changed;
        } else if (label[0] == 0) {
            string.string = u"";
            string.Flags |= FEOBJ_Changed;
        } else {
            SetFEStringDebug(&string, label);
        }
        string.Format &= ~FESTRING_Localised;
    }
    // Cleared whether or not a text was found, so the arguments serve one string only. Their array
    // must live until then.
    arguments = nullptr;
    argumentCount = 0;
}
