#pragma once
// Chapter ids. The party game loads only the front end and the language selection by id; the other
// ids below the limit are story chapters of older content.
#include "platform/types.h"

namespace ChapterId {

enum EChapterId : s32 {
    NONE = 0,
    FRONT_END = 8,
    LANGUAGE_SELECT = 9,
    eChapterId_LIMIT = 11,
};

}  // namespace ChapterId
