#pragma once
// The memory-card library's texts: each message number the library asks for names a localised text of
// the string tables ("vellic_messages_REVOLUTION.tx"). A number without a name answers "String not
// found"; a name that no loaded table holds answers the name itself. Main thread only; the map is
// built before the library exists and never changes.
#include <map>

#include "Common/Singleton.h"
#include "platform/types.h"

namespace Morwel::MEMCARD {

class Localisation : public Singleton<Localisation> {
public:
    // The 40 message numbers and the names of their texts.
    Localisation();
    ~Localisation() override;

    std::map<s32, const char16_t*> m_StringIdToNameMap;
};

extern const char16_t* const pPlaceholderString;

// The library's text callback: the current language's text of a message number (the singleton must
// exist; without it every number answers "String not found").
const char16_t* xPlatformLocaleGetStrCallback(int number);

}  // namespace Morwel::MEMCARD
