#pragma once
// The memory-card library's texts: each message number the library asks for names a localised text of
// the string tables ("vellic_messages_REVOLUTION.tx"). A number without a name answers "String not
// found"; a name that no loaded table holds answers the name itself. The map is built on the main
// thread before the library exists and never changes; the library reads it from its own thread.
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
// exist; without it every number answers "String not found"). Safe on any thread: a table's text is
// copied, so a table unloaded after the call leaves the answer whole. The copy lasts until the calling
// thread has asked four more times.
const char16_t* xPlatformLocaleGetStrCallback(int number);

}  // namespace Morwel::MEMCARD
