#pragma once
// The font file ("TTF" assets) is the shader core's font file (NGC/FontFile.h).
#include "NGC/FontFile.h"

namespace Morwel::alt {

using ::CHARACTER;
using ::FILEHEADER;
using ::textbsearch;

}  // namespace Morwel::alt
