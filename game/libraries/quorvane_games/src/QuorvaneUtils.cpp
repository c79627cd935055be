#include "QuorvaneUtils.h"

#include <cstdarg>
#include <cstdio>

namespace QuorvaneUtils {

void snzprintf(char* buffer, u32 size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (size != 0) {
        buffer[size - 1] = '\0';
    }
}

}  // namespace QuorvaneUtils
