#include "Games/Quadrel/Quadrel.h"

s32 Quadrel::m_cliGameShowType = 0;
