#pragma once
// The run report's line on entities moved by curves and cloth: each live curve player with its
// entity's position and timer, the verlet plugins' sets and whether their particles have come to rest,
// and each hanging cloth's furl state, corner bones and the state its animation plays.
namespace Quorvane { class ReportFacts; }

void AnimatedObjectsReportLine(Quorvane::ReportFacts& report);
