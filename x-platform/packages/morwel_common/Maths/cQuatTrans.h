#pragma once
// A bone pose: rotation then translation. Starts as the identity.
#include "Maths/cQuat.h"

struct cQuatTrans {
    cQuat m_Quat{0.0f, 0.0f, 0.0f, 1.0f};
    cVector m_Translation{0.0f, 0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(cQuatTrans) == 32);
