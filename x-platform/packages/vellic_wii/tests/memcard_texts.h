#pragma once
// The texts of a small message table for the library's tests: message n is "M<n>" with its arguments.
#include <map>
#include <string>

#include "platform/types.h"

namespace VellicTest {

inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

// Message n's template: "M<n>" and its arguments.
inline const char16_t* MessageTemplate(u32 number) {
    static std::map<u32, std::u16string> table;
    if (table.empty()) {
        for (u32 n = 0; n < 70; ++n) {
            std::u16string text = u"M";
            for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
            table[n] = text;
        }
        for (u32 n : {10u, 20u}) table[n] += u" %1 %2 %3 %4";
        for (u32 n : {11u, 21u, 22u, 46u}) table[n] += u" %1 %2";
        table[23] += u" %1";
        table[25] += u" %1 %2 %3";
        table[32] = u"block";
        table[33] = u"blocks";
    }
    auto it = table.find(number);
    return it == table.end() ? nullptr : it->second.c_str();
}

}  // namespace VellicTest
