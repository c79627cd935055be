#include "Games/Surjo/Surjo.h"

#include "Games/Surjo/SurjoPlayer.h"

QuorvanePlayer* Surjo::GetPlayer(s32 seat) { return GetSurjoPlayer(seat); }
