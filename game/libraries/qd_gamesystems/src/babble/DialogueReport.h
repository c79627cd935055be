#pragma once
#include <string>

// "quorvane: dialogue: ..." with the dialogue data sets loaded, lines asked for and played, the speech
// streams' user data, conversations and carrousels.
std::string DialogueReportLine();
