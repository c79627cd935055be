/*
 * Composes numbered game texts into a ring of static buffers. GetString first reads its arguments
 * into an array, then asks the game's callback for the template and copies it, putting arguments
 * in place of their markers. The ring index moves on after a finished text, so a call that finds
 * no template uses up no buffer.
 */
#include "cmn/Locale.h"

#include <cstdarg>

namespace Vellic {

GetStrCallback gLocaleCallback = nullptr;
char16_t gTrcMsgBuffer[kTrcMsgBufferCount][kTrcMsgBufferLength];
s32 gTrcMsgBufferIndex = 0;

namespace {

struct Argument {
    char type = 0;
    s32 number = 0;
    const char16_t* text = nullptr;
};

// Appends within the buffer, keeping room for the terminator: a longer text is cut.
class Composer {
public:
    explicit Composer(char16_t* buffer) : mBuffer(buffer) {}
    void Put(char16_t c) {
        if (mLength + 1 < static_cast<u32>(kTrcMsgBufferLength)) mBuffer[mLength++] = c;
    }
    void Text(const char16_t* text) {
        for (; text != nullptr && *text != 0; ++text) Put(*text);
    }
    void Number(s32 value) {
        // Widened first because the lowest s32, -2147483648, has no positive counterpart in 32
        // bits.
        s64 v = value;
        if (v < 0) {
            Put(u'-');
            v = -v;
        }
        char16_t digits[12];
        int count = 0;
        // Runs at least once so that zero gives "0"; the digits come out last first and are put in
        // reverse.
        do {
            digits[count++] = static_cast<char16_t>(u'0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (count > 0) Put(digits[--count]);
    }
    void End() { mBuffer[mLength] = 0; }

private:
    char16_t* mBuffer;
    u32 mLength = 0;
};

}  // namespace

const char16_t* Locale::GetString(u32 number, const char* types, ...) {
    Argument arguments[9];
    int count = 0;
    va_list list;
    va_start(list, types);
    // Arguments can be fetched only in call order, while a template may name them in any order or
    // repeatedly, hence the array. Types "c" and "p" are fetched just to step past them, and their
    // markers vanish from the text.
    for (const char* t = types; t != nullptr && *t != '\0' && count < 9; ++t) {
        Argument& argument = arguments[count];
        argument.type = *t;
        if (*t == 'd') argument.number = va_arg(list, s32);
        else if (*t == 's') argument.text = va_arg(list, const char16_t*);
        else if (*t == 'c') (void)va_arg(list, int);
        else if (*t == 'p') (void)va_arg(list, void*);
        else break;  // an unknown type: its size, and so every later argument, is unknown
        ++count;
    }
    va_end(list);

    const char16_t* templ = gLocaleCallback != nullptr ? gLocaleCallback(number) : nullptr;
    if (templ == nullptr) return nullptr;
    char16_t* buffer = gTrcMsgBuffer[gTrcMsgBufferIndex];
    Composer out(buffer);
    for (const char16_t* c = templ; *c != 0; ++c) {
        if (*c == u'"') continue;
        // With two arguments "%2" picks arguments[1], while "%3" is copied as it stands. A "%" at
        // the very end is compared with the terminator, so nothing beyond the template is read.
        if (*c == u'%' && c[1] >= u'1' && c[1] <= u'9' && c[1] - u'1' < count) {
            const Argument& argument = arguments[c[1] - u'1'];
            if (argument.type == 's') out.Text(argument.text);
            else if (argument.type == 'd') out.Number(argument.number);
            ++c;
            continue;
        }
        out.Put(*c);
    }
    out.End();
    gTrcMsgBufferIndex = (gTrcMsgBufferIndex + 1) % kTrcMsgBufferCount;
    return buffer;
}

}  // namespace Vellic
