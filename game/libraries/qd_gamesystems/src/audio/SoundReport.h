#pragma once
// The run report's line of sound: the sound events asked for by kind, the emitters still live and the
// collision sounds reported, and the landings of loose props that send them; at its end the effects the
// sound services refused, and the collision database's records with the collision sounds played and
// dropped, and the ambience slot playing.
#include "platform/types.h"

namespace Quorvane { class ReportFacts; }

void SoundReportLine(Quorvane::ReportFacts& report);

// The ambience slot the game's audio facade plays (0 to 2), -1 while it plays none. The facade sits in a
// library above this one, so start-up installs the source; until then, or with null, the line says "none".
using SoundReportAmbienceSlotFn = s32 (*)();
void SetSoundReportAmbienceSlotSource(SoundReportAmbienceSlotFn source);
