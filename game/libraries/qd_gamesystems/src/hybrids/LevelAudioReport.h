#pragma once
// The run report's line on sound and effects placed in levels: audio mail sent per audio mailbox, plays
// and stops per player kind, and the effect timers' switches.
namespace Quorvane { class ReportFacts; }

void LevelAudioReportLine(Quorvane::ReportFacts& report);
