#pragma once
// The front door through which the game asks for a localised text by name. Names are bare (a
// screen's "$Name" reference loses its dollar sign before it asks). Every loaded table is searched,
// whichever table the caller names. Stateless; forwards to Morwel::TxData. Main thread only.
#include "platform/types.h"

namespace Morwel {

class CQuilletDataBase {
public:
    // The front-end table, as callers name it.
    static constexpr const char* g_pFrontend = "FrontEnd.tx";

    static CQuilletDataBase& GetSingleton();

    // True when a loaded table's file name (after its last backslash) hashes like `name`, so any
    // letter case matches.
    bool Ready(const char* name) const;
    // The text of `name`, or null when no loaded table holds it. `table` is not used.
    const char16_t* GetLocalizedString(const char* name, const char* table = g_pFrontend) const;
    // The name hash of `name` as an index when a text exists for it, else -1 (so does a name whose
    // hash is 0xFFFFFFFF).
    s32 GetStringIndex(const char* name, const char* table = g_pFrontend) const;
    // The text for an index from GetStringIndex, or null.
    const char16_t* GetLocalizedString(s32 index, const char* table = g_pFrontend) const;
};

extern constinit CQuilletDataBase gQuilletDataBase;

}  // namespace Morwel
