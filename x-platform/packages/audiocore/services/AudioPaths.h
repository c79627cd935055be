#pragma once
// File names that the audio services build from asset text or options stay inside the disc folder.
namespace audio {

// Not empty, not absolute, no device, no ".." step.
bool IsDiscRelativeName(const char* name);

}  // namespace audio
