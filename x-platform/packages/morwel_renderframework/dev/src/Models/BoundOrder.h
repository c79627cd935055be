#pragma once
// Whether a bound holds anything: its minimum lies at or below its maximum on every axis. An empty
// bound (as a model without vertices has) is not ordered and takes no size or centre.
#include "Maths/cBound.h"

inline bool IsOrdered(const cBound& b) { return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z; }
