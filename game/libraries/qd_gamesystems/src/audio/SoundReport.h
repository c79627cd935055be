#pragma once
// The run report's line of sound: the sound events asked for by kind, the emitters still live and the
// collision sounds reported, and the landings of loose props that send them; at its end the effects the
// sound services refused, and the collision database's records with the collision sounds played and
// dropped.
namespace Quorvane { class ReportFacts; }

void SoundReportLine(Quorvane::ReportFacts& report);
