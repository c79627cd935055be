/*
 * Hands out one shared static array, so all callers work on the same groups.
 */
#include "ai_meta/AIGroup.h"

AIGroup* GetAIGroups() {
    static AIGroup gAIGroup[AIGroup::kNumGroups];
    return gAIGroup;
}
