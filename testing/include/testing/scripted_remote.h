#pragma once
// The scripted remote input source of the platform layer (platform/input_script.h), under the names the
// tests use. A script can be built frame by frame or parsed from the program's script text.
#include "platform/input_script.h"

namespace Testing {

using RemoteFrame = Platform::RemoteFrame;
using ScriptedRemote = Platform::ScriptedRemoteSource;

}  // namespace Testing
