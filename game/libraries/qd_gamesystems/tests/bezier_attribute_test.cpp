// The spline attribute over big-endian vectors laid out as in an entity file.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/Endian.h"
#include "hybrid_system/BezierAttribute.h"
#include "testing/byte_writer.h"

namespace {

struct Point {
    float x, y, z;
};

// The vectors of a spline as an entity file stores them (w 0: no length cache yet), in a buffer of
// exactly their size.
class SplineFixture {
public:
    // Each vector becomes 16 big-endian bytes. The spline borrows mBytes and writes into it, so
    // the fixture must outlive it and must not be copied: a copy's spline would still point at the
    // first fixture's bytes. No vectors gives a null pointer with a count of 0.
    explicit SplineFixture(const std::vector<Point>& vectors) {
        Testing::ByteWriter writer;
        for (const Point& p : vectors) {
            writer.FloatBE(p.x).FloatBE(p.y).FloatBE(p.z).FloatBE(0.0f);
        }
        mBytes = writer.Data();
        spline.mCount = static_cast<u32>(vectors.size());
        spline.mpData = mBytes.empty() ? nullptr : reinterpret_cast<BezierVector*>(mBytes.data());
    }
    // The w of a stored vector, read back from the file bytes.
    float StoredW(u32 index) const {
        // Each vector takes 16 bytes and w is its last word, so vector 3's w is at byte 60.
        // Reading the raw bytes checks the stored byte order as well.
        return std::bit_cast<float>(Zeph::Endian::big_get(mBytes.data() + 16 * index + 12, 4));
    }

    BezierAttribute spline;

private:
    std::vector<u8> mBytes;
};

// Two straight segments with their handles at the thirds, so position moves evenly with t:
// (0,0,0) to (10,0,0) to (10,10,0).
std::vector<Point> Corner() {
    // Anchors are every third vector (0, 3 and 6) with two handles between, so n segments take 3n
    // + 1 vectors. The middle anchor is t = 0.5.
    return {{0, 0, 0},           {10.0f / 3, 0, 0}, {20.0f / 3, 0, 0}, {10, 0, 0},
            {10, 10.0f / 3, 0}, {10, 20.0f / 3, 0}, {10, 10, 0}};
}

// A tolerance of 0 asks for the exact value; w is not compared.
void ExpectPoint(const cVector& v, float x, float y, float z, float tolerance, const char* what) {
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

// Seven vectors make three anchors and two segments, and t is spread evenly over the segments:
// 0.625 times 2 is 1.25, segment 1 at u = 0.25, and the other way (1 + 0.5) / 2 is 0.75.
TEST(BezierAttribute, ParametersAndEvaluation) {
    SplineFixture fixture({{1, 2, 3}, {4, 9, -1}, {7, -3, 2}, {5.5f, 6.25f, -7.75f}, {0, 1, 0}, {2, 2, 2}, {9.125f, -4.5f, 0.3f}});
    const BezierAttribute& spline = fixture.spline;
    EXPECT_EQ(spline.GetControlPointCount(), 3);
    s32 segment = -1;
    float u = -1.0f;
    // t = 1 has to give the end of segment 1, since a segment 2 would start at the last vector and
    // run past it.
    spline.ConvertTToIU(1.0f, segment, u);
    EXPECT_EQ(segment, 1);
    EXPECT_EQ(u, 1.0f);
    const cVector end = spline.Evaluate(1.0f);
    EXPECT_EQ(end.x, 9.125f) << "t = 1 lands exactly on the last anchor";
    EXPECT_EQ(end.y, -4.5f);
    EXPECT_EQ(end.z, 0.3f);
    EXPECT_EQ(end.w, 0.0f);
    ExpectPoint(spline.Evaluate(0.0f), 1, 2, 3, 0.0f, "t = 0");
    ExpectPoint(spline.Evaluate(0.5f), 5.5f, 6.25f, -7.75f, 0.0f, "t = 0.5 is the middle anchor");
    spline.ConvertTToIU(-3.0f, segment, u);
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(u, 0.0f);
    spline.ConvertTToIU(0.625f, segment, u);
    EXPECT_EQ(segment, 1);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(spline.ConvertIUToT(1, 0.5f), 0.75f);

    // The point and tangent of segment 0 at u = 0.5 by the cubic's own formula.
    const cVector mid = spline.EvaluateFromControlPoint(0, 0.5f);
    // At u = 0.5 the four vectors weigh 1, 3, 3 and 1 eighths: x is (1 + 12 + 21 + 5.5) / 8 =
    // 4.9375.
    ExpectPoint(mid, (1 + 3 * 4 + 3 * 7 + 5.5f) / 8, (2 + 3 * 9 - 3 * 3 + 6.25f) / 8, (3 - 3 + 3 * 2 - 7.75f) / 8, 1e-5f,
                "segment middle");
    const cVector tangent = SplineFixture(Corner()).spline.GetPointTangent(0.75f);
    ExpectPoint(tangent, 0, 1, 0, 1e-6f, "unit tangent of the second leg");
}

TEST(BezierAttribute, LengthsAndTheirCacheInTheFile) {
    SplineFixture fixture(Corner());
    BezierAttribute& spline = fixture.spline;
    // GetLength also stores the running length in the w of each anchor: 0, 10 and 20 at vectors 0,
    // 3 and 6.
    EXPECT_NEAR(spline.GetLength(), 20.0f, 1e-4f) << "a straight spline measures its anchor distance";
    EXPECT_EQ(fixture.StoredW(0), 0.0f);
    EXPECT_NEAR(fixture.StoredW(3), 10.0f, 1e-4f) << "the cache is written into the file's big-endian words";
    EXPECT_NEAR(fixture.StoredW(6), 20.0f, 1e-4f);
    EXPECT_EQ(fixture.StoredW(1), 0.0f) << "handles keep their w";
    EXPECT_NEAR(spline.GetCummulativeLengthToControlPoint(1, 0.5f), 15.0f, 1e-4f);
    EXPECT_NEAR(spline.GetCummulativeLengthToControlPoint(0, 0.33f), 3.3f, 1e-4f);

    // A filled cache is trusted until the length is asked for again.
    spline.mpData[6].w = 99.0f;
    EXPECT_EQ(spline.GetDataIncludingLength(), spline.mpData);
    EXPECT_EQ(fixture.StoredW(6), 99.0f);
    EXPECT_NEAR(spline.GetLength(), 20.0f, 1e-4f);
}

TEST(BezierAttribute, StepsByDistanceBackwardsAndAroundALoop) {
    SplineFixture corner(Corner());
    cVector point;
    // The result is the change in t, not the new t: 5 of 20 units is 0.25. The reached point comes
    // back through the third argument.
    const float forward = corner.spline.IncrementTByDistance(0.5f, 5.0f, point, false);
    EXPECT_NEAR(forward, 0.25f, 1e-3f);
    ExpectPoint(point, 10, 5, 0, 0.05f, "5 units on");
    const float backward = corner.spline.IncrementTByDistance(0.5f, -5.0f, point, false);
    EXPECT_NEAR(backward, -0.25f, 1e-3f);
    ExpectPoint(point, 5, 0, 0, 0.05f, "5 units back");
    EXPECT_EQ(corner.spline.IncrementTByDistance(0.5f, 0.0f, point, false), 0.0f);
    ExpectPoint(point, 10, 0, 0, 0.0f, "no distance: the start point");

    // A closed square of side 10: stepping back from just after the start wraps onto the last side.
    SplineFixture square({{0, 0, 0}, {10.0f / 3, 0, 0}, {20.0f / 3, 0, 0}, {10, 0, 0}, {10, 10.0f / 3, 0},
                          {10, 20.0f / 3, 0}, {10, 10, 0}, {20.0f / 3, 10, 0}, {10.0f / 3, 10, 0}, {0, 10, 0},
                          {0, 20.0f / 3, 0}, {0, 10.0f / 3, 0}, {0, 0, 0}});
    // t = 0.05 on four sides is 2 units along the first; 4 units back ends 2 units before the
    // start, near (0, 2, 0) on the side that comes down x = 0.
    const float wrapped = square.spline.IncrementTByDistance(0.05f, -4.0f, point, true);
    EXPECT_LT(wrapped, -0.05f) << "moved back past t = 0";
    EXPECT_NEAR(point.x, 0.0f, 1e-4f) << "on the last side";
    EXPECT_GT(point.y, 1.0f);
    EXPECT_LT(point.y, 5.0f);
    // Without the loop the start of the curve is as far back as it goes.
    EXPECT_EQ(square.spline.IncrementTByDistance(0.05f, -4.0f, point, false), -1.0f);
    ExpectPoint(point, 0, 0, 0, 0.0f, "clamped at the start");
}

// A straight 3-unit curve whose parameter moves evenly (0.1 of t is 0.3 units), taken as a loop: a step
// wraps across the start and across the end, and the point returned is the one the change leads to.
TEST(BezierAttribute, StepsOnALoopWrapBothWays) {
    SplineFixture line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const struct {
        float t, distance;
        bool loop;
        float change, x;
        const char* what;
    } cases[] = {
        {0.1f, -0.6f, true, -0.2f, 2.7f, "back across the start onto the end"},
        {0.9f, 0.6f, true, 0.2f, 0.3f, "on across the end onto the start"},
        {0.5f, -0.6f, true, -0.2f, 0.9f, "back inside the loop"},
        {0.5f, 0.6f, true, 0.2f, 2.1f, "on inside the loop"},
        {0.1f, -0.6f, false, -1.0f, 0.0f, "an open curve stops at its start"},
    };
    for (const auto& c : cases) {
        cVector point;
        const float change = line.spline.IncrementTByDistance(c.t, c.distance, point, c.loop);
        EXPECT_NEAR(change, c.change, 1e-3f) << c.what;
        ExpectPoint(point, c.x, 0, 0, 1e-3f, c.what);
        float at = c.t + change;
        // Adding the change can leave the range 0 to 1. On a loop 0.1 - 0.2 = -0.1 becomes 0.9,
        // which is x = 2.7; on the open curve 0.1 - 1 is clamped to 0.
        at = c.loop ? (at < 0.0f ? at + 1.0f : (at > 1.0f ? at - 1.0f : at)) : std::fmin(std::fmax(at, 0.0f), 1.0f);
        ExpectPoint(line.spline.Evaluate(at), point.x, point.y, point.z, 1e-5f, "the point agrees with the change");
    }
}

TEST(BezierAttribute, ClosestAnchorWithAndWithoutTheHeightBand) {
    // Anchors at heights 0, 0, 5: the band of anchor 2 is (-1, 5.5), of anchor 0 (-1, 0.5).
    SplineFixture fixture({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 2, 0}, {5, 4, 0}, {6, 5, 0}});
    const BezierAttribute& spline = fixture.spline;
    // The first flag turns the height band on, the second lets the last anchor take part.
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(6, 40, 0), false, true), 2);
    // With no anchor left the answer is 0, the same value as when anchor 0 is the closest.
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(6, 40, 0), true, true), 0) << "no band holds y = 40";
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(5.5f, 5, 0), true, true), 2);
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(5.5f, 5, 0), false, false), 1) << "the last anchor left out";
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(2.5f, 0.2f, 0), true, false), 1);
    EXPECT_EQ(spline.GetClosestControlPoint(cVector(2.5f, 5.6f, 0), true, true), 0) << "bands are open at the top";
}

TEST(BezierAttribute, SearchesFindThePointNearAPosition) {
    SplineFixture fixture(Corner());
    BezierAttribute& spline = fixture.spline;
    s32 segment = -1;
    float u = -1.0f;
    // The nearest point is straight below at (4, 0, 0): 4 of 10 along segment 0 gives u = 0.4, and
    // over both segments t = 0.2.
    const cVector nearest = spline.GetClosestPointOnSpline(cVector(4, 1, 0), segment, u);
    EXPECT_EQ(segment, 0);
    EXPECT_NEAR(u, 0.4f, 1e-3f);
    ExpectPoint(nearest, 4, 0, 0, 0.01f, "nearest point");
    // Searches just the given segment: 7 of 10 up the second leg.
    EXPECT_NEAR(spline.GetUOnSegment(1, cVector(12, 7, 0)), 0.7f, 1e-3f);
    EXPECT_NEAR(spline.GetTOnBezierIterate(cVector(4, 1, 0)), 0.2f, 0.005f);
    EXPECT_NEAR(spline.GetLocatorOnBezierDnC(cVector(10, 8, 0), 20), 0.9f, 0.01f);
}

// A segment needs four vectors; counts of 0, 1 and 3 have none. The calls must then answer with
// zeros and not reach past the fixture's exactly sized buffer.
TEST(BezierAttribute, SplinesWithoutASegmentAreSafe) {
    for (const std::vector<Point>& vectors : {std::vector<Point>{}, std::vector<Point>{{1, 2, 3}},
                                              std::vector<Point>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}) {
        SplineFixture fixture(vectors);
        BezierAttribute& spline = fixture.spline;
        ExpectPoint(spline.Evaluate(1.0f), 0, 0, 0, 0.0f, "no segment");
        ExpectPoint(spline.GetPointTangent(0.5f), 0, 0, 0, 0.0f, "no tangent");
        s32 segment = -1;
        float u = -1.0f;
        spline.ConvertTToIU(1.0f, segment, u);
        EXPECT_EQ(segment, 0);
        EXPECT_EQ(spline.GetLength(), 0.0f);
        EXPECT_EQ(spline.GetCummulativeLengthToControlPoint(0, 0.5f), 0.0f);
        // Starts at ones, so the zeros below show that the call wrote the point.
        cVector point(1, 1, 1, 1);
        EXPECT_EQ(spline.IncrementTByDistance(0.3f, 2.0f, point, true), 0.0f);
        ExpectPoint(point, 0, 0, 0, 0.0f, "no point reached");
        ExpectPoint(spline.GetClosestPointOnSpline(cVector(1, 1, 1), segment, u), 0, 0, 0, 0.0f, "no nearest point");
        EXPECT_EQ(spline.GetTOnBezierIterate(cVector(1, 1, 1)), 0.0f);
        EXPECT_EQ(spline.GetLocatorOnBezierDnC(cVector(1, 1, 1), 8), 0.0f);
        EXPECT_EQ(spline.GetClosestControlPoint(cVector(1, 1, 1), true, true), 0);
        EXPECT_EQ(spline.GetDataIncludingLength(), spline.mpData);
    }
}

}  // namespace
