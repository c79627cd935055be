#include "NGC/Screen.h"

float Screen::m_TVSystemRefreshRate = 59.94f;
s32 Screen::m_TVSystemType = 1;
eTvAspectType Screen::m_TVAspectType = eTVASPECT_4_3;
u16 Screen::current_ScreenWidth = 640;
u16 Screen::current_ScreenHeight = 448;
