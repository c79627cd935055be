#pragma once
// Copying out of a read-only file mapping without dying when the file shrinks under it: a page past
// the file's new end raises SIGBUS, which here puts a page of zeros in its place and marks the copy failed.
#include <cstddef>

namespace Platform::Dvd {

// Copies `bytes` from `from`, inside a file mapping, to `to`. False when part of the range no longer
// lies inside the file: `to` then holds zeros for those pages, and the mapping holds pages of zeros
// where the file has none, so it must not be read again.
bool CopyFromMapping(void* to, const void* from, std::size_t bytes);

}  // namespace Platform::Dvd
