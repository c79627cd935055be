#pragma once
// The run report's line of sound: the sound events asked for by kind, the emitters still live and the
// collision sounds reported, and the landings of loose props that send them.
#include <string>

std::string SoundReportLine();
