/*
 * Defines the library's one settings object, initialised before any dynamic constructor runs.
 */
#include "av/VidraSystem.h"

namespace Vidra {

constinit VIDRA_SYSTEM vidra_sys = {nullptr, nullptr, 0, false};

}  // namespace Vidra
