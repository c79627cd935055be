#pragma once
// Small helpers of the party game. Main thread only.
#include "Maths/cVector.h"
#include "platform/types.h"

struct FEObject;

namespace QuorvaneUtils {

// As vsnprintf; with a size other than 0 the buffer's last byte is always a terminating zero, so a cut
// text is still a text.
void snzprintf(char* buffer, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The UI object's position (x, y, z 0) through its render context's transform in the UI engine; w 0.
// Zero for a null object.
void GetFengObjectScreenPos(const FEObject* object, cVector* out);

}  // namespace QuorvaneUtils
