#pragma once
// The program report's line on the camera plugins placed by level data.
namespace Quorvane { class ReportFacts; }

// "quorvane: camera plugins: generic shots entered E, exited X, steps written W", then for each live
// generic shot its entity, shot name, whether it is on, its state's position, target and field of view,
// and for each live camera-common plugin its entity, field of view and focus.
void CameraPluginsReportLine(Quorvane::ReportFacts& report);
