#pragma once
// Turns file descriptions into the flash blocks they need, by the driver's rule.
#include "cmn/VellicTypes.h"

namespace Vellic {

class BlockCalculator {
public:
    virtual void Clear() = 0;
    virtual u32 GetResult() = 0;
    // Adds the file's blocks and counts it; returns the number of files counted.
    virtual u32 SetFileInfo(s32 card, const FileInfo& fileInfo) = 0;
    virtual ~BlockCalculator() = default;
};

}  // namespace Vellic
