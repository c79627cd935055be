/*
 * Publishes the plugin kind to the hybrid system: the attribute table maps seed fields to
 * attribute numbers and labels, and the info object ties that table to the kind, the object and
 * seed sizes and the default writer.
 */
#include "plugins/character_ai/PluginCharacterAI.h"

#include <cstddef>

namespace {

using Seed = PluginSeedCharacterAI;

// A row holds the field's size in bytes, a mark that is 1 for the string pointer, its offset in
// the seed, its attribute number and its label. The 16-byte rows are the resource identifiers.
constexpr HybridAttributeEntry kPluginCharacterAIMetaTags[] = {
    {4, 0, offsetof(Seed, mCorvelMember), 0, "Corvel member"},
    {4, 0, offsetof(Seed, mInParty), 1, "In party"},
    {4, 0, offsetof(Seed, mEnlistable), 2, "Enlistable"},
    {4, 0, offsetof(Seed, mIsTeacher), 3, "Teacher"},
    {4, 0, offsetof(Seed, mNonScarable), 4, "NonScarable"},
    {4, 0, offsetof(Seed, mNPCScriptBehaviour), 5, "NPC state"},
    {4, 1, offsetof(Seed, mGroupName), 6, "Group name"},
    {16, 0, offsetof(Seed, mBarrierHybridId), 7, "Barrier"},
    {16, 0, offsetof(Seed, mOtherCharacterHybridId), 8, "OtherCharacter"},
    {4, 0, offsetof(Seed, mCombatCrowd), 9, "Combat Crowd"},
    {},
};
constexpr HybridAttributeTable kPluginCharacterAIAttributeTable(kPluginCharacterAIMetaTags);

}  // namespace

// Writes the behaviour word alone, as 2; the other seed fields keep what they held.
void PluginCharacterAI::SeedDefaults(HybridPluginSeed* seed) {
    static_cast<Seed*>(seed)->mNPCScriptBehaviour = NPCScriptBehaviour::LOITERING_ALONE;
}

constinit HybridPluginInfo gPluginCharacterAIInfo("PluginCharacterAI", &PluginCharacterAI::mBaseID,
                                                  PluginCharacterAI::kKind, sizeof(PluginCharacterAI),
                                                  sizeof(PluginSeedCharacterAI), &kPluginCharacterAIAttributeTable,
                                                  &PluginCharacterAI::SeedDefaults);
