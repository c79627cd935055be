#pragma once
// The render framework's font port: one per font resource of the font data manager. It holds the
// font file (used in place, owned by the caller) under the font's name until it is unloaded.
#include "platform/types.h"

namespace Morwel::RFW {

class cTarnFont {
public:
    static constexpr int kMaxName = 64;

    cTarnFont() = default;
    ~cTarnFont() { UnLoad(); }
    cTarnFont(const cTarnFont&) = delete;
    cTarnFont& operator=(const cTarnFont&) = delete;

    // Takes the font file `data` under `name`; `slot` is the caller's resource slot and `group` the
    // material group. False, loading nothing, for a null name or file or a name over 64 characters.
    bool Load(const char* name, char* data, s32 slot, const char* group);
    // Forgets the file; a port without one does nothing.
    void UnLoad();

    bool IsLoaded() const { return m_pFontFile != nullptr; }

    char* m_pFontFile = nullptr;
    char mName[kMaxName + 1] = {};
};

}  // namespace Morwel::RFW
