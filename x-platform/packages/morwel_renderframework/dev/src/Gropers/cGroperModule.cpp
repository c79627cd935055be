#include "Gropers/cGroperModule.h"

cGroperModule gGroperModule;
cTime gGroperSC_Time{0};

void SetGroperTime(const cTime& time) { gGroperSC_Time = time; }
