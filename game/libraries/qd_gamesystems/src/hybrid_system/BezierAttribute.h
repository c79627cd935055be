#pragma once
// The spline attribute of entity seeds: a piecewise cubic Bezier curve through anchor points, used in
// place in the entity file that holds its vectors. The vectors run anchor, out-handle, in-handle,
// anchor, ...; segment i uses vectors 3i to 3i + 3, and a global t in [0, 1] spreads evenly over the
// segments. The w of each anchor caches the arc length from the first anchor (the cache is filled
// when the last stored vector's w is 0). Lengths are sums of 20 chords per segment.
// A spline with fewer than two anchors has no segment: it evaluates to the zero vector and measures 0.
#include "Common/Endian.h"
#include "Maths/cVector.h"
#include "platform/types.h"

// One vector as stored in the entity file.
struct BezierVector {
    Zeph::Endian::BigF32 x;
    Zeph::Endian::BigF32 y;
    Zeph::Endian::BigF32 z;
    Zeph::Endian::BigF32 w;

    cVector Get() const { return cVector(x, y, z, w); }
};
static_assert(sizeof(BezierVector) == 16);

class BezierAttribute {
public:
    s32 GetControlPointCount() const;

    // t is limited to [0, 1]; t = 1 is the end of the last segment.
    void ConvertTToIU(float t, s32& segment, float& u) const;
    float ConvertIUToT(s32 segment, float u) const;

    // u is limited to [0, 1]; the segment to the spline's segments. w of the result is 0.
    cVector EvaluateFromControlPoint(s32 segment, float u) const;
    cVector Evaluate(float t) const;
    // The unit tangent (the zero vector where the curve has none).
    cVector GetPointTangent(s32 segment, float u) const;
    cVector GetPointTangent(float t) const;

    // Fills the length cache in the anchors' w.
    void CalculateLengthOfSpline();
    // The vectors with the length cache filled; null for an empty spline.
    BezierVector* GetDataIncludingLength();
    float GetLength();
    float GetCummulativeLengthToControlPoint(s32 segment, float u);

    // How far t must move to travel `distance` along the curve (negative: backwards; a loop wraps in
    // both directions, its ends joined). `point` receives the point at t plus the returned change.
    float IncrementTByDistance(float t, float distance, cVector& point, bool loop) const;

    // The anchor nearest to `position`; with the height check an anchor counts only when the
    // position's height lies inside the band of it and its neighbours (1.0 below, 0.5 above).
    // Anchor 0 when none counts.
    s32 GetClosestControlPoint(const cVector& position, bool checkHeight, bool includeLast) const;
    float GetUOnSegment(s32 segment, const cVector& position) const;
    cVector GetClosestPointOnSpline(const cVector& position, s32& segment, float& u) const;
    // Sampled about every 0.1 units of length.
    float GetTOnBezierIterate(const cVector& position);
    // Bisection: cheap, but can settle on the wrong branch of a curve that doubles back.
    float GetLocatorOnBezierDnC(const cVector& position, s32 iterations) const;

    u32 mCount = 0;                  // vectors stored
    BezierVector* mpData = nullptr;  // inside the entity file

private:
    bool HasSegments() const { return mpData != nullptr && GetControlPointCount() >= 2; }
    cVector Vector(u32 index) const { return mpData[index].Get(); }
    // The first vector of a segment, the segment limited to the spline's segments.
    u32 SegmentBase(s32 segment) const;
    float Chord(s32 segment, float from, float to) const;
};
