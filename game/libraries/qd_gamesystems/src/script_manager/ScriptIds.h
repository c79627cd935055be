#pragma once
// Script ids: one per script entity, indexing every per-script table of the script manager. Missions
// are named by the id of the script that runs them.
#include "platform/types.h"

namespace ScriptId {

enum EScriptId : s32 {
    NONE = 0,
    GLOBAL = 1,
    eScriptId_LIMIT = 105,
};

// Ids of the per-script tables: 0 to 104.
constexpr bool IsValid(s32 id) { return id >= 0 && id < eScriptId_LIMIT; }

}  // namespace ScriptId

namespace MissionId {

using EMissionId = ScriptId::EScriptId;

}  // namespace MissionId
