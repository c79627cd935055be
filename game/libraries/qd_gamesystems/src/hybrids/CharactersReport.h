#pragma once
// The run report's lines on characters: the head and clothing managers' requests for generic looks,
// each live entity's character id with the head and uniform its information plugin asks for, and each
// lip-sync plugin's mode, steps worked and blinks.
namespace Quorvane { class ReportFacts; }

void CharactersReportLine(Quorvane::ReportFacts& report);
