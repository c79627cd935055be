/*
 * Answers questions about characters through one classifier held for the whole program, with fixed
 * answers wherever it has no function to ask.
 */
#include "hybrids/Characters.h"

#include "hybrids/HybridSittingClone.h"

namespace {

CharacterClassifier gClassifier;

}  // namespace

// Replaces both function pointers together, so a classifier that sets just one puts the other back
// to its built-in answer.
void SetCharacterClassifier(const CharacterClassifier& classifier) { gClassifier = classifier; }

bool IsACharacter(const Hybrid* entity) {
    // The null tests come first, so an installed function is never handed a null entity.
    return entity != nullptr && gClassifier.mIsCharacter != nullptr && gClassifier.mIsCharacter(entity);
}

Hybrid* GetSittingClone(Hybrid* character) {
    if (character == nullptr) {
        return nullptr;
    }
    // An installed function has the last word: its null is returned as it is, without trying the
    // built-in lookup.
    return gClassifier.mSittingClone != nullptr ? gClassifier.mSittingClone(character)
                                                : cHybridSittingClone::GetSittingClone(character);
}

bool IsAFlyingCharacter(const Hybrid*) { return false; }
bool IsASimpleCharacter(const Hybrid*) { return false; }
bool IsANamedCharacter(const Hybrid*) { return false; }
bool IsAStudentCharacter(const Hybrid*) { return false; }
bool IsAGhostCharacter(const Hybrid*) { return false; }
bool IsAPlayerCharacter(const Hybrid*) { return false; }
bool IsATurretFighterCharacter(const Hybrid*) { return false; }
CharacterAnimVars* GetCharacterAnimationVariables(Hybrid*) { return nullptr; }
CharacterIkVars* GetCharacterIkVariables(Hybrid*) { return nullptr; }
void ResetCharacter(Hybrid*, bool) {}
void HybridSeedHybridNamedCharacter_Init(HybridSeed*) {}
