#pragma once
namespace Quorvane { class ReportFacts; }

// "quorvane: dialogue: ..." with the dialogue data sets loaded, lines asked for and played, the speech
// streams' user data, conversations and carrousels.
void DialogueReportLine(Quorvane::ReportFacts& report);
