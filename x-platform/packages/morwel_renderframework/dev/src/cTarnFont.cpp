#include "cTarnFont.h"

#include <cstring>

namespace Morwel::RFW {

bool cTarnFont::Load(const char* name, char* data, s32, const char*) {
    if (name == nullptr || data == nullptr || std::strlen(name) > kMaxName) {
        return false;
    }
    std::memcpy(mName, name, std::strlen(name) + 1);
    m_pFontFile = data;
    return true;
}

void cTarnFont::UnLoad() { m_pFontFile = nullptr; }

}  // namespace Morwel::RFW
