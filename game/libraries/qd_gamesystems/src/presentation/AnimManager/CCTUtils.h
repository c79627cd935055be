#pragma once
// Animation utilities over the character-animation runtime.
namespace CCTUtils {

// Run after the animation runtime is initialised; there is nothing to set up.
inline void Init() {}

}  // namespace CCTUtils
