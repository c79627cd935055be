#pragma once
// The one hash of every audio name (events, categories, faders, snapshots, banks, tracks): FNV-1 over the
// text, each character taken as a signed byte with A-Z folded to lower case. Stored audio data holds
// these hashes, so the signed form matters for characters 0x80-0xFF.
#include "platform/types.h"

namespace audio {

constexpr u32 kAudioHashStart = 0x811C9DC5u;

// 0 for null.
u32 MakeAudioHash(const char* text, u32 start = kAudioHashStart);
// The hash of a file name without its folders ('/' or '\\') and from its first '.' on: "a\\b/c.d.e" hashes
// "c". Names longer than 255 characters are cut there.
u32 GetNameHashFromFullPath(const char* path);
// That base name itself, always terminated within `size` (empty for null).
void BaseNameFromFullPath(const char* path, char* base, u32 size);

}  // namespace audio
