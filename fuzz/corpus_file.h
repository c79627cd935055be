#pragma once
// One seed input written as a file of the corpus folder.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Fuzz {

inline void WriteSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace Fuzz
