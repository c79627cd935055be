#pragma once
// Small helpers of the party game. Main thread only.
#include "platform/types.h"

namespace QuorvaneUtils {

// As vsnprintf; with a size other than 0 the buffer's last byte is always a terminating zero, so a cut
// text is still a text.
void snzprintf(char* buffer, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace QuorvaneUtils
