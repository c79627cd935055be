#include "hybrids/Characters.h"

namespace {

CharacterClassifier gClassifier;

}  // namespace

void SetCharacterClassifier(const CharacterClassifier& classifier) { gClassifier = classifier; }

bool IsACharacter(const Hybrid* entity) {
    return entity != nullptr && gClassifier.mIsCharacter != nullptr && gClassifier.mIsCharacter(entity);
}

Hybrid* GetSittingClone(Hybrid* character) {
    return character != nullptr && gClassifier.mSittingClone != nullptr ? gClassifier.mSittingClone(character) : nullptr;
}
