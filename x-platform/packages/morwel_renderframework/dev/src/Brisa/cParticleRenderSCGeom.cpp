// The particle kinds' geometry: corners per particle, GX quads written straight into the frame's
// primitive memory through the builder's cursor (big-endian, each next 32-byte block zeroed before it is
// written), one display list per batch (one per segment for ribbons), submitted on the particle's
// material, on the distortion material or with the fog map's fog.
#include <cmath>
#include "ScreenPass.h"
#include <cstdint>
#include <limits>

#include "Brisa/cParticleRenderSC.h"
#include "BrisaFog.h"
#include "BrisaRecords.h"
#include "Maths/qtrig.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "ParticleLocator.h"
#include "ParticleSystem.h"
#include "Visibility/Visibility.h"
#include "cCamera.h"
#include "cFogMapRender.h"
#include "cRenderFrameWork.h"

using ParticleRenderSC::VertexColour;

namespace {

// Twelve bytes of position, four of colour and four of coordinates. Room is reserved as 3 + n * 20
// bytes before a command is written, so a quad asks for 83; a change to what is written per vertex
// has to change this as well.
constexpr u32 kVertexBytes = 20;  // float position, colour word, two 16-bit coordinates
constexpr u8 kQuads = 0x80;
constexpr u8 kTriangles = 0x90;

// Used by the ribbon paths, where RibbonDraw begins and ends it for each segment; the other kinds
// use a builder local to the call.
PRIMITIVE_BUILDER gBuilder;
// Entries 0 and 1 hold the ribbon's last edge and must survive from one particle to the next; 2
// and 3 are filled with the new edge while a segment is drawn.
PRIM_VERTEX gRibbonVertCache[4];

// Float to 32 bits through 64, so that values out of range wrap instead of being undefined.
s32 Trunc(float f) {
    // NaN is the one value that differs from itself, and converting it to an integer would be
    // undefined.
    if (!(f == f)) {
        return 0;
    }
    const double d = static_cast<double>(f);
    // The limit lies just inside the signed 64-bit range (about 9.22e18), so the cast below stays
    // defined; infinities end here too.
    if (d >= 9.2e18 || d <= -9.2e18) {
        return 0;
    }
    // Drops the fraction towards zero, then keeps the low 32 bits: 2.9 gives 2, -2.9 gives -2, and
    // 4294967301 gives 5.
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(static_cast<s64>(d))));
}

// A zero-length vector comes back as zero instead of dividing by zero. UnitOrUp relies on that to
// recognise a direction it cannot use.
cVector Unit(const cVector& v) {
    const float l2 = v.SquaredLength();
    if (l2 == 0.0f) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return v * (1.0f / std::sqrt(l2));
}

// Gives the tilts a usable axis when a particle's two positions coincide.
cVector UnitOrUp(const cVector& v) {
    const cVector u = Unit(v);
    return u.SquaredLength() == 0.0f ? cVector(0.0f, 1.0f, 0.0f, 0.0f) : u;
}

float FastSin(float a) { return qcosf(a - kQtrigHalfPi); }

// (x c + y s, y c - x s): the sprites' and quads' sense of rotation.
void RotateZ(cVector& p, float angle) {
    const float c = qcosf(angle);
    const float s = FastSin(angle);
    // Both inputs are copied first because p.y needs the x from before the rotation. A quarter
    // turn takes (1, 0) to (0, -1).
    const float x = p.x;
    const float y = p.y;
    p.x = x * c + y * s;
    p.y = y * c - x * s;
}

// The oriented matrix wins over the particle's own, and identity is the fallback for a missing
// array or entry. The result is a reference, so the chosen matrix must outlive its use.
const cMatrix& MatrixOf(cMatrix** matrices, u32 i, const cMatrix* oriented) {
    static cMatrix identity = [] {
        cMatrix m;
        m.BuildIdentity();
        return m;
    }();
    if (oriented != nullptr) {
        return *oriented;
    }
    return matrices != nullptr && matrices[i] != nullptr ? *matrices[i] : identity;
}

// Alpha sits in the top byte. It is masked and not clamped, so 256 would become 0.
u32 WithAlpha(u32 rgba, u32 alpha) { return (rgba & 0x00FFFFFFu) | (alpha & 0xFF) << 24; }

struct Corner {
    cVector pos;
    u16 u, v;
};

// One draw command of `n` vertices (3 or 4) at the builder's cursor; nothing when it does not fit.
void WriteRun(PRIMITIVE_BUILDER* builder, u8 primitive, const Corner* c, u32 n, u32 colour) {
    // The whole command is reserved up front, three bytes of header (primitive and 16-bit count)
    // plus the vertices, because a count that promises more vertices than follow would make the
    // GPU read later bytes as vertex data.
    if (builder == nullptr || !builder->Room(3 + n * kVertexBytes)) {
        return;
    }
    builder->ZeroAhead();
    FGDBegin(builder->bufferaddr, primitive, 0, static_cast<u16>(n));
    for (u32 k = 0; k < n; ++k) {
        // Repeated per vertex because a 20-byte vertex can run over into the next 32-byte block.
        builder->ZeroAhead();
        FGDPosition3f32(builder->bufferaddr, c[k].pos.x, c[k].pos.y, c[k].pos.z);
        FGDColor1u32(builder->bufferaddr, colour);
        FGDTexCoord2u16(builder->bufferaddr, c[k].u, c[k].v);
    }
    FGDEnd();
    builder->verts += n;
}

struct FrameRect {
    s32 u0, u1, v0, v1;
};

// Gives the texture rectangle of one animation frame, with 4096 standing for the full width or
// height. Frames run left to right, then down: with 4 by 2 frames, frame 5 is row 1, column 1, so
// u runs from 1024 to 2048 and v from 2048 to 4096.
FrameRect RectOf(const cParticleMaterial* m, s32 frame, u32 rnd) {
    FrameRect r{0, 4096, 0, 4096};
    if ((m->mFlags & PARTICLE_MAT_FLAG_MULTIFRAME) != 0 && m->mXFrames != 0 && m->mYFrames != 0) {
        // A frame outside the sheet shows the first one, which also keeps row and column from
        // going negative.
        if (frame >= m->mFrameCount || frame < 0) {
            frame = 0;
        }
        const s32 row = frame / m->mXFrames;
        const s32 column = frame - row * m->mXFrames;
        const float xf = static_cast<float>(m->mXFrames);
        const float yf = static_cast<float>(m->mYFrames);
        r.u0 = Trunc(4096.0f * static_cast<float>(column) / xf);
        r.u1 = Trunc(4096.0f * (static_cast<float>(column) / xf + 1.0f / xf));
        r.v0 = Trunc(4096.0f * static_cast<float>(row) / yf);
        r.v1 = Trunc(4096.0f * (static_cast<float>(row) / yf + 1.0f / yf));
    }
    // Option 1 always mirrors; option 2 lets the particle's own bits decide, bit 0 for u and bit 1
    // for v, so the axes flip independently. Swapping the two ends is the whole mirror.
    const bool flipU = m->mUCoordOption == 1 || (m->mUCoordOption == 2 && (rnd & 1) != 0);
    const bool flipV = m->mVCoordOption == 1 || (m->mVCoordOption == 2 && (rnd & 2) != 0);
    if (flipU) std::swap(r.u0, r.u1);
    if (flipV) std::swap(r.v0, r.v1);
    return r;
}

// A tilt's span, from its two positions towards the camera: the side (across, the particle's width,
// held to at least the end-on scale while end-on fading is on), the axis (along, its length) and the
// base corner the pivot leaves behind p0.
struct TiltSpan {
    cVector axis0;  // unit
    cVector side;
    cVector axis;
    cVector base;
};

TiltSpan TiltSpanOf(const cVector& p0, const cVector& p1, const cVector& pivot, const cVector& camPos, const sParticle& p,
                    const cParticleBehaviour& b, bool endOn) {
    TiltSpan t;
    t.axis0 = UnitOrUp(p1 - p0);
    // The view direction is taken from the point pivot.y of the way from p0 to p1, not from p0
    // itself.
    const cVector mid = p0 + (p1 - p0) * pivot.y;
    // Between vectors, * is the cross product and % the dot product. With two unit vectors the
    // result's length is the sine of the angle between them, so the side shrinks as the camera
    // comes to look along the axis.
    cVector sideDir = t.axis0 * Unit(camPos - mid);
    if (endOn) {
        const float len = sideDir.Length();
        sideDir = Unit(sideDir) * (b.mEndOnScale > len ? b.mEndOnScale : len);
    }
    t.side = sideDir * p.mSizeX;
    t.axis = t.axis0 * p.mSizeY;
    // With pivot.y at 0.5 and a length of 10, the base lies 5 units behind p0 along the axis.
    t.base = p0 - t.axis * pivot.y;
    return t;
}

// End-on fading of a tilt: full alpha while the camera looks across it, fading between the start and
// end angles as it comes to look along it, never below the behaviour's floor.
void FadeTiltEndOn(sParticle& p, const TiltSpan& t, const cVector& camPos, const cParticleBehaviour& b) {
    const cVector c = Unit(camPos - (t.base + t.axis * 0.5f));
    // The squared cosine between axis and view: 0 when looking across, 1 when looking along. The
    // start and end angles are compared with this value, so they are on the same 0 to 1 scale.
    const float k = (t.axis0 % c) * (t.axis0 % c);
    const float start = b.mEndOnStartAngle;
    const float end = b.mEndOnEndAngle;
    // With start 0.5 and end 0.9, k = 0.7 gives 0.5. The two outer tests come first, so equal
    // start and end values never reach the division.
    const float f = k <= start ? 1.0f : k >= end ? 0.0f : 1.0f - (k - start) / (end - start);
    const float keep = b.mEndOnAlphaFade > f ? b.mEndOnAlphaFade : f;
    p.mRGBA = WithAlpha(p.mRGBA, static_cast<u32>(Trunc(keep * static_cast<float>(p.mRGBA >> 24) / 255.0f * 255.0f)));
}

}  // namespace

// [SECTION] Fog map and submission

struct cParticleRenderSC::FogQuery {
    bool inFog = false;
    s32 imageType = FOG_IMAGE_INVALID;
    u64* fogMatRef = nullptr;
    s16 fogMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    u32 rgba = 0;
};

cParticleRenderSC::FogQuery cParticleRenderSC::QueryFog(const cParticleMaterial* material) const {
    FogQuery q;
    q.fogMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    // Fog is skipped when the material does not ask for it, and also while cBrisaFog's enabled
    // flag is set.
    if (mpView == nullptr || (material->mFlags & PARTICLE_MAT_FLAG_FOG) == 0 || cBrisaFog::mSingleton.mEnabledFlag != 0) {
        return q;
    }
    cMatrix identity;
    identity.BuildIdentity();
    cBound bound;
    constexpr float kMax = std::numeric_limits<float>::max();
    // An inverted box, with min above max, which contains no point.
    bound.min = cVector(kMax, kMax, kMax, 0.0f);
    bound.max = cVector(-kMax, -kMax, -kMax, 0.0f);
    Fogmap fog{};
    q.inFog = cFogMapRender::mSingleton.InFog(mpView->mCam, identity, bound, nullptr, fog, true);
    if (q.inFog) {
        // The projection is added to the scene just for batches that are in fog; Submit hands the
        // reference on with the fog draw.
        q.fogMatRef = Scene::Add_Matrix(fog.projection);
        q.imageType = fog.GetFogImageType(static_cast<s16>(material->mMaterialHandle), q.fogMaterial);
        q.rgba = fog.rgba;
    }
    return q;
}

void cParticleRenderSC::Submit2D(u32* list) {
    Scene::Add2DPrimitive(mDistortMaterial, list, Morwel::RFW::kScreenQuadFlags);
    ++mDisplayLists;
}

// Chooses how a finished list reaches the scene. It uses mpView without a test, so the Render
// methods return early when there is no view.
void cParticleRenderSC::Submit(u32* list, const cParticleMaterial* material, u32 pass, bool sprites, const FogQuery& fog) {
    // The callers pass the builder's End() straight in, so a null list has to be accepted here.
    if (list == nullptr) {
        return;
    }
    Scene::PrimitiveParameters p;
    p.matref1 = mpView->mRenderMatRef;
    p.flags = 0x8020;
    p.prim = list;
    const s16 handle = static_cast<s16>(material->mMaterialHandle);
    if (pass != 0) {
        // Must agree with how QuadDraw wrote the positions. Sprites keep world positions in a
        // distortion pass and need the view matrix; the other quads were already projected to the
        // screen and go out as 2D.
        if (sprites) {
            Scene::AddPrimitive(mDistortMaterial, p);
            ++mDisplayLists;
        } else {
            Submit2D(list);
        }
        return;
    }
    // Counted once per list, even when the last branch below adds the same list to the scene
    // twice.
    ++mDisplayLists;
    if (!fog.inFog) {
        Scene::AddPrimitive(handle, p);
    } else if (fog.imageType == FOG_IMAGE_ALPHATEST) {
        Scene::AddFogPrimitive(handle, fog.fogMaterial, list, p, mpView->mRenderMatRef, nullptr, nullptr, fog.fogMatRef, fog.rgba,
                               0x20);
    } else {
        Scene::AddPrimitive(handle, p);
        Scene::PrimitiveParameters f;
        f.matref1 = mpView->mRenderMatRef;
        f.flags = 0x8068;
        f.prim = list;
        f.rgba = fog.rgba;
        f.matref2 = fog.fogMatRef;
        Scene::AddPrimitive(fog.fogMaterial, f);
    }
}

// [SECTION] Quads

void cParticleRenderSC::QuadDraw(const cParticleMaterial* material, const sParticle& particle, cVector* corners, PRIM_VERTEX*,
                                 PRIMITIVE_BUILDER* builder, u32 pass) {
    // The whole part of mPos1.w carries per-particle bits: RectOf reads bits 0 and 1 for
    // mirroring, and RibbonDraw tests bit 2.
    const u32 rnd = static_cast<u32>(Trunc(particle.mPos1.w));
    const u32 a8 = particle.mRGBA >> 24;
    // The callers give (x0,y0), (x0,y1), (x1,y0), (x1,y1). This order walks round the outline
    // instead, as a GX quad needs and as ClipPoints needs to find the edges; the given order would
    // cross itself.
    const cVector ordered[4] = {corners[2], corners[0], corners[1], corners[3]};
    if (pass == 0) {
        const s32 frame = Trunc(particle.mFrame);
        const auto quad = [&](s32 f, u32 rgba) {
            const FrameRect r = RectOf(material, f, rnd);
            // The y0 edge takes v1 and the y1 edge v0, so v runs opposite to y.
            const Corner c[4] = {{ordered[0], static_cast<u16>(r.u1), static_cast<u16>(r.v1)},
                                 {ordered[1], static_cast<u16>(r.u0), static_cast<u16>(r.v1)},
                                 {ordered[2], static_cast<u16>(r.u0), static_cast<u16>(r.v0)},
                                 {ordered[3], static_cast<u16>(r.u1), static_cast<u16>(r.v0)}};
            WriteRun(builder, kQuads, c, 4, VertexColour(rgba));
        };
        if ((material->mFlags & PARTICLE_MAT_FLAG_INTERFRAMEBLEND) != 0) {
            // Crossfades two frames by splitting the alpha. Frame 2.25 with alpha 200 draws frame
            // 2 at 150 and frame 3 at 50; taking a1 as the remainder keeps the sum at 200 despite
            // rounding.
            const float fraction = particle.mFrame - std::trunc(particle.mFrame);
            const u32 a2 = static_cast<u32>(Trunc(fraction * static_cast<float>(a8))) & 0xFF;
            const u32 a1 = (a8 - a2) & 0xFF;
            s32 next = Trunc(particle.mFrame + 1.0f);
            // The last frame blends back into the first: with 4 frames, 3.25 has 4 as its next
            // frame, which becomes 0.
            if (next >= material->mFrameCount) {
                next = 0;
            }
            quad(frame, WithAlpha(particle.mRGBA, a1));
            quad(next, WithAlpha(particle.mRGBA, a2));
        } else {
            quad(frame, particle.mRGBA);
        }
        return;
    }
    if (mpView == nullptr) {
        return;
    }
    // One plane cuts a quad into at most five corners.
    Corner c[5];
    cVector screen[5];
    u32 n = 4;
    // The positions stay in world space and the projected copies serve just for the texture
    // coordinates.
    if ((pass & 2) != 0) {
        for (u32 k = 0; k < 4; ++k) {
            c[k].pos = ordered[k];
            screen[k] = ordered[k];
            Scene::Get2D_Coord(mpView->mViewProjMat, screen[k]);
        }
    } else {
        cVector clipped[5];
        // Clipping has to come before the projection, because points at or behind the eye have no
        // usable screen position.
        n = ClipPoints(ordered, clipped, mpView->mCam);
        if (n < 3) {
            return;
        }
        for (u32 k = 0; k < n; ++k) {
            screen[k] = clipped[k];
            Scene::Get2D_Coord(mpView->mViewProjMat, screen[k]);
            c[k].pos = screen[k];
        }
    }
    cVector centre(0.0f, 0.0f, 0.0f, 0.0f);
    for (u32 k = 0; k < n; ++k) {
        centre = centre + screen[k];
    }
    centre = centre * (n == 4 ? 0.25f : 1.0f / static_cast<float>(n));
    for (u32 k = 0; k < n; ++k) {
        // Scales the sampled area about the particle's centre on the screen. A factor of 1 samples
        // what lies directly behind the corner; 0.5 samples half the extent, so the image behind
        // appears enlarged.
        const cVector s = (screen[k] - centre) * material->mDistortionFactor + centre;
        c[k].u = static_cast<u16>(Trunc(mDistortScaleU * s.x));
        c[k].v = static_cast<u16>(Trunc(mDistortScaleV * s.y));
    }
    const u32 colour = VertexColour(particle.mRGBA);
    if (n == 3) {
        WriteRun(builder, kTriangles, c, 3, colour);
        return;
    }
    WriteRun(builder, kQuads, c, 4, colour);
    // The quad covered corners 0 to 3; the triangle 0, 3, 4 closes the pentagon, which works
    // because a clipped quad stays convex.
    if (n == 5) {
        const Corner closing[3] = {c[0], c[3], c[4]};
        WriteRun(builder, kTriangles, closing, 3, colour);
    }
}

// Walks the four edges and keeps the part at least one unit in front of the camera's front plane.
// The input must go round the outline and out needs room for five: one corner outside gives 5
// points, two neighbours 4, three 3, and all four 0.
u32 cParticleRenderSC::ClipPoints(const cVector* in, cVector* out, const cCamera& camera) {
    const cPlane& plane = camera.mFront;
    u32 n = 0;
    for (u32 e = 0; e < 4; ++e) {
        const cVector& a = in[e];
        const cVector& b = in[(e + 1) % 4];
        const float da = plane.Distance(a);
        const float db = plane.Distance(b);
        const bool ina = da >= 1.0f;
        const bool inb = db >= 1.0f;
        // An edge emits its start when that is inside, plus one point where it crosses. Its end is
        // left to the next edge, so no corner is written twice.
        if (ina && inb) {
            out[n++] = a;
        } else if (ina) {
            out[n++] = a;
            out[n++] = a + Unit(b - a) * (da - 1.0f);
        } else if (inb) {
            out[n++] = b + Unit(a - b) * (db - 1.0f);
        }
    }
    return n;
}

// Yields a matrix at the emitter's locator whose z axis points at the camera, or identity when
// there is no locator to follow.
void cParticleRenderSC::BuildCameraOrientatedLocator(cMatrix& out, cParticleEmitter* emitter) {
    out.BuildIdentity();
    if (emitter == nullptr || emitter->mpBindings == nullptr || emitter->mpBindings->mpLocator == nullptr) {
        return;
    }
    // Copied for its position; the three axes are replaced below, so the locator's own rotation
    // and scale are dropped.
    out = emitter->mpBindings->mpLocator->GetMat();
    const cVector d = Unit(mViewMat.wa - out.wa);
    // World up crossed with the view direction keeps x horizontal, and y then follows from the
    // other two.
    const cVector xa = Unit(cVector(0.0f, 1.0f, 0.0f, 0.0f) * d);
    const cVector ya = d * xa;
    out.xa = cVector(xa.x, xa.y, xa.z, 0.0f);
    out.ya = cVector(ya.x, ya.y, ya.z, 0.0f);
    out.za = cVector(d.x, d.y, d.z, 0.0f);
}

namespace {

struct Extents {
    float x0, x1, y0, y1;
};

// Places the rectangle so that the pivot falls on the origin: size 10 with pivot 0.25 runs from
// -2.5 to 7.5.
Extents ExtentsOf(const sParticle& p, const cVector& pivot) {
    return {-p.mSizeX * pivot.x, p.mSizeX - p.mSizeX * pivot.x, -p.mSizeY * pivot.y, p.mSizeY - p.mSizeY * pivot.y};
}

// The Render methods for sprites, quads, tilts and ribbons dereference descriptor, material and
// behaviour freely after this test.
bool Ready(const cParticleEmitter* emitter) {
    const cParticleDescriptor* d = emitter != nullptr ? emitter->mpDescriptor : nullptr;
    return d != nullptr && d->mpMaterial != nullptr && d->mpBehaviour != nullptr;
}

}  // namespace

void cParticleRenderSC::RenderSprites(sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cParticleMaterial* material = d->mpMaterial;
    const cVector pivot = d->mpBehaviour->mPivotPoint;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    const FogQuery fog = QueryFog(material);
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    for (u32 i = 0; i < count; ++i) {
        const sParticle& p = particles[i];
        const cVector p0 = MatrixOf(matrices, i, orient ? &oriented : nullptr).Apply(p.mPos);
        const Extents e = ExtentsOf(p, pivot);
        cVector corners[4] = {cVector(e.x0, e.y0, 0.0f), cVector(e.x0, e.y1, 0.0f), cVector(e.x1, e.y0, 0.0f),
                              cVector(e.x1, e.y1, 0.0f)};
        // mBackMat supplies the axes and each particle just the translation. It is a member, so
        // after the call it still holds the last particle's position.
        mBackMat.wa = cVector(p0.x, p0.y, p0.z, 1.0f);
        for (cVector& c : corners) {
            // Rotated while still relative to the pivot, before mBackMat moves the corner into the
            // world.
            if (p.mRotZ != 0.0f) {
                RotateZ(c, p.mRotZ);
            }
            c = mBackMat.Apply(c);
        }
        // Doubling turns pass 1 into 2, which selects QuadDraw's world-space distortion branch;
        // pass 0 stays 0. It belongs with the sprites flag given to Submit below.
        QuadDraw(material, p, corners, nullptr, &builder, 2 * pass);
    }
    Submit(builder.End(), material, pass, true, fog);
}

void cParticleRenderSC::RenderQuads(sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cVector pivot = d->mpBehaviour->mPivotPoint;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    for (u32 i = 0; i < count; ++i) {
        const sParticle& p = particles[i];
        const cMatrix& m = MatrixOf(matrices, i, orient ? &oriented : nullptr);
        const Extents e = ExtentsOf(p, pivot);
        const float z = pivot.z * p.mSizeZ;
        cVector corners[4] = {cVector(e.x0, e.y0, z), cVector(e.x0, e.y1, z), cVector(e.x1, e.y0, z), cVector(e.x1, e.y1, z)};
        cMatrix r;
        // A rotation about x or y needs the full matrix, which then includes z as well. A rotation
        // about z alone takes the cheaper path in the plane.
        const bool full = p.mRotX != 0.0f || p.mRotY != 0.0f;
        if (full) {
            r.BuildRotate(cVector(p.mRotX, p.mRotY, p.mRotZ, 0.0f));
        }
        for (cVector& c : corners) {
            if (full) {
                // Applies just the three axes of r, since the rotation has no translation to add.
                c = cVector(c.x * r.xa.x + c.y * r.ya.x + c.z * r.za.x, c.x * r.xa.y + c.y * r.ya.y + c.z * r.za.y,
                            c.x * r.xa.z + c.y * r.ya.z + c.z * r.za.z);
            } else if (p.mRotZ != 0.0f) {
                RotateZ(c, p.mRotZ);
            }
            // The position is added after the rotation, so the quad turns about its own pivot, and
            // before the matrix, which takes both into the world.
            c = m.Apply(c + p.mPos);
        }
        QuadDraw(d->mpMaterial, p, corners, nullptr, &builder, pass);
    }
    Submit(builder.End(), d->mpMaterial, pass, false, FogQuery{});
}

void cParticleRenderSC::RenderTilts(sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cParticleBehaviour* b = d->mpBehaviour;
    const cParticleMaterial* material = d->mpMaterial;
    const cVector pivot = b->mPivotPoint;
    const bool active = (b->mFlags & PARTICLE_BEH_DO_ENDON_ACTIVE) != 0;
    // Replaces the tilts of this batch with camera-facing sprites; both flags must be set.
    const bool endOnSprites = active && (b->mFlags & PARTICLE_BEH_DO_ENDON_SPRITE) != 0;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    const FogQuery fog = QueryFog(material);
    const cVector camPos = mViewMat.wa;
    const cVector side = mViewMat.xa;
    const cVector up = mViewMat.ya;
    const float start = b->mEndOnStartAngle;
    const float end = b->mEndOnEndAngle;
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    for (u32 i = 0; i < count; ++i) {
        // A copy, because the end-on fade changes the alpha and the array must keep the original.
        sParticle p = particles[i];
        const cMatrix& m = MatrixOf(matrices, i, orient ? &oriented : nullptr);
        const cVector p0 = m.Apply(p.mPos);
        const cVector p1 = m.Apply(p.mPos1);
        const float a8 = static_cast<float>(p.mRGBA >> 24);
        cVector corners[4];
        if (endOnSprites) {
            const cVector axis = UnitOrUp(p1 - p0);
            const cVector base = p0 - axis * (pivot.y * p.mSizeY);
            const cVector mid = base + axis * (0.5f * p.mSizeY);
            const cVector toCam = Unit(camPos - mid);
            const float k = (axis % toCam) * (axis % toCam);
            // The reverse of FadeTiltEndOn's ramp: invisible when seen from the side, full when
            // seen along the axis. With start 0.5 and end 0.9, k = 0.6 gives 0.25.
            const float f = k <= start ? 0.0f : k >= end ? 1.0f : (k - start) / (end - start);
            p.mRGBA = WithAlpha(p.mRGBA, static_cast<u32>(Trunc(f * a8 / 255.0f * 255.0f)));
            const Extents e = ExtentsOf(p, pivot);
            const cVector q = p0 + axis * (pivot.y * p.mSizeY);
            const float xs[4] = {e.x0, e.x0, e.x1, e.x1};
            const float ys[4] = {e.y0, e.y1, e.y0, e.y1};
            for (u32 k2 = 0; k2 < 4; ++k2) {
                cVector c(xs[k2], ys[k2], 0.0f);
                if (p.mRotZ != 0.0f) {
                    RotateZ(c, p.mRotZ);
                }
                // The camera's own side and up vectors keep the sprite facing the screen whatever
                // the particle's matrix does.
                corners[k2] = q + side * c.x + up * c.y;
            }
        } else {
            const TiltSpan t = TiltSpanOf(p0, p1, pivot, camPos, p, *b, active);
            const cVector& s = t.side;
            const cVector& a = t.base;
            const cVector bb = a + t.axis;
            if (active) {
                FadeTiltEndOn(p, t, camPos, *b);
            }
            // Follows the corner order QuadDraw expects: base then tip on the one side, base then
            // tip on the other. pivot.x shares the width between the sides, evenly at 0.5.
            corners[0] = a - s * pivot.x;
            corners[1] = bb - s * pivot.x;
            corners[2] = a + s * (1.0f - pivot.x);
            corners[3] = bb + s * (1.0f - pivot.x);
        }
        QuadDraw(material, p, corners, nullptr, &builder, pass);
    }
    // End-on sprites are submitted without fog even if the query found some.
    Submit(builder.End(), material, pass, false, endOnSprites ? FogQuery{} : fog);
}

// Starts from a camera-facing square as wide as the particle and pulls its corners along the
// direction of travel until it has the particle's length.
void cParticleRenderSC::RenderTilt2s(sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cVector pivot = d->mpBehaviour->mPivotPoint;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    const cVector camPos = mViewMat.wa;
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    for (u32 i = 0; i < count; ++i) {
        const sParticle& p = particles[i];
        const cMatrix& m = MatrixOf(matrices, i, orient ? &oriented : nullptr);
        const cVector p0 = m.Apply(p.mPos);
        const cVector p1 = m.Apply(p.mPos1);
        const float hx = 0.5f * p.mSizeX;
        const float hy = 0.5f * p.mSizeY;
        // Length over width. A zero width falls back to 1, which means no stretch and avoids the
        // division.
        const float r = hx != 0.0f ? hy / hx : 1.0f;
        const cVector dir = UnitOrUp(p1 - p0);
        const cVector s = mViewMat.xa * hx;
        const cVector u = mViewMat.ya * hx;
        const cVector o[4] = {-s - u, -s + u, s - u, s + u};
        // With pivot.y at 0.5 the centre is p0; at 0 it lies half a length ahead, so the particle
        // starts at p0.
        const cVector centre = p0 + dir * (p.mSizeY * (0.5f - pivot.y));
        const cVector toCam = camPos - p0;
        // The double cross product leaves the part of dir at right angles to the view, which is
        // the direction the stretch appears in on the screen.
        const cVector n = Unit(toCam * (dir * toCam));
        cVector corners[4];
        for (u32 k = 0; k < 4; ++k) {
            // With hx = 2 and hy = 6, r is 3. A corner 2 units along n moves a further 2 * (3 - 1)
            // = 4 and so reaches 6, which is hy; a corner on the other side moves equally far
            // back.
            corners[k] = centre + o[k] + dir * ((n % o[k]) * (r - 1.0f));
        }
        QuadDraw(d->mpMaterial, p, corners, nullptr, &builder, pass);
    }
    Submit(builder.End(), d->mpMaterial, pass, false, FogQuery{});
}

// [SECTION] Ribbons

cParticleRenderSC::RibbonEdge cParticleRenderSC::SaveRibbonEdge() { return {{gRibbonVertCache[0], gRibbonVertCache[1]}}; }

void cParticleRenderSC::RestoreRibbonEdge(const RibbonEdge& edge) {
    gRibbonVertCache[0] = edge.v[0];
    gRibbonVertCache[1] = edge.v[1];
}

// Adds one particle to the ribbon. The first call after mFirstRibbonPointFlag is set just stores
// an edge; later calls draw a quad from the stored edge to the new one. Particles must therefore
// come in ribbon order.
void cParticleRenderSC::RibbonDraw(const cParticleMaterial* material, const sParticle& particle, cVector* points, u32 index,
                                   u32 count, PRIM_VERTEX* cache, PRIMITIVE_BUILDER* builder, u32 pass) {
    const u32 a8 = particle.mRGBA >> 24;
    // Alpha rises along the ribbon: 200 at index 5 of 20 gives 50, and from index 20 on it is the
    // full 200. The test also keeps a zero count away from the division.
    const u32 alpha = index < count ? static_cast<u32>(static_cast<u64>(a8) * index / count) : a8;
    const u32 colour = VertexColour(WithAlpha(particle.mRGBA, alpha));
    const bool unreleased = (static_cast<u32>(Trunc(particle.mPos1.w)) & 4u) == 0;
    // An unreleased point has moved just part of the way from the last one, so u grows by the same
    // fraction: previous number 7, mPos.w 0.5 and stretch 0.1 give 0.75.
    const float u = unreleased ? (static_cast<float>(mPrevEmitNumber) + particle.mPos.w) * material->mRibbonStretch
                               : static_cast<float>(index) * material->mRibbonStretch;
    const auto setPos = [](PRIM_VERTEX& v, const cVector& p) {
        v.pos.xyz32[0] = p.x;
        v.pos.xyz32[1] = p.y;
        v.pos.xyz32[2] = p.z;
    };
    const auto getPos = [](const PRIM_VERTEX& v) { return cVector(v.pos.xyz32[0], v.pos.xyz32[1], v.pos.xyz32[2]); };
    if (mFirstRibbonPointFlag != 0) {
        setPos(cache[0], points[0]);
        setPos(cache[1], points[1]);
        cache[0].colour.rgba32 = colour;
        cache[1].colour.rgba32 = colour;
        const s16 u0 = static_cast<s16>(Trunc(4096.0f * (u - std::trunc(u))));
        cache[0].Set_UV_16(u0, 4096, 0);
        cache[1].Set_UV_16(u0, 0, 0);
        mFirstRibbonPointFlag = 0;
    } else {
        // Both edges are measured from the whole part of the previous u. From 3.75 to 4.25 this
        // gives 3072 and 5120; taking each fraction separately would give 1024 for the second and
        // run the texture backwards. It also keeps long ribbons within 16 bits.
        const float base = std::trunc(mPrevUCoord);
        const s16 u0 = static_cast<s16>(Trunc(4096.0f * (mPrevUCoord - base)));
        const s16 u1 = static_cast<s16>(Trunc(4096.0f * (u - base)));
        cache[0].Set_UV_16(u0, 4096, 0);
        cache[1].Set_UV_16(u0, 0, 0);
        cache[2].Set_UV_16(u1, 0, 0);
        cache[3].Set_UV_16(u1, 4096, 0);
        if (unreleased) {
            const float w = particle.mPos.w;
            // The new edge lies mPos.w of the way from the stored edge to the particle's points.
            // Entry 2 continues from 1 and 3 from 0, so 0 to 3 go round the outline.
            setPos(cache[2], getPos(cache[1]) + (points[1] - getPos(cache[1])) * w);
            setPos(cache[3], getPos(cache[0]) + (points[0] - getPos(cache[0])) * w);
        } else {
            setPos(cache[2], points[1]);
            setPos(cache[3], points[0]);
        }
        // Entries 0 and 1 keep the previous particle's colour, so the segment blends from one to
        // the other.
        cache[2].colour.rgba32 = colour;
        cache[3].colour.rgba32 = colour;
        builder->Begin(0x1A, 0, PBT_DYNAMIC);
        Corner c[4];
        for (u32 k = 0; k < 4; ++k) {
            c[k].pos = getPos(cache[k]);
            c[k].u = static_cast<u16>(cache[k].uv[0].uv16s.u);
            c[k].v = static_cast<u16>(cache[k].uv[0].uv16s.v);
        }
        // Written out here because WriteRun gives all the vertices of a command one colour, and a
        // segment needs one for each edge.
        if (builder->Room(3 + 4 * kVertexBytes)) {
            builder->ZeroAhead();
            FGDBegin(builder->bufferaddr, kQuads, 0, 4);
            for (u32 k = 0; k < 4; ++k) {
                builder->ZeroAhead();
                FGDPosition3f32(builder->bufferaddr, c[k].pos.x, c[k].pos.y, c[k].pos.z);
                FGDColor1u32(builder->bufferaddr, cache[k].colour.rgba32);
                FGDTexCoord2u16(builder->bufferaddr, c[k].u, c[k].v);
            }
            FGDEnd();
            builder->verts += 4;
        }
        if (u32* list = builder->End()) {
            if (pass != 0) {
                Submit2D(list);
            } else {
                Scene::PrimitiveParameters p;
                p.matref1 = mpView->mRenderMatRef;
                p.flags = 0x8020;
                p.prim = list;
                Scene::AddPrimitive(static_cast<s16>(material->mMaterialHandle), p);
                ++mDisplayLists;
            }
        }
        // Done after the quad is written, since that still needs the old edge. The particle's full
        // points are stored, not the interpolated ones.
        setPos(cache[0], points[0]);
        setPos(cache[1], points[1]);
        cache[0].colour.rgba32 = colour;
        cache[1].colour.rgba32 = colour;
    }
    mPrevUCoord = u;
    mPrevEmitNumber = index;
}

void cParticleRenderSC::RenderRibbonTilts(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber,
                                          cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cParticleBehaviour* b = d->mpBehaviour;
    const cVector pivot = b->mPivotPoint;
    const bool active = (b->mFlags & PARTICLE_BEH_DO_ENDON_ACTIVE) != 0;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    const cVector camPos = mViewMat.wa;
    for (u32 i = 0; i < count; ++i) {
        // Copied because FadeTiltEndOn writes to the particle's alpha.
        sParticle p = particles[i];
        const cMatrix& m = MatrixOf(matrices, i, orient ? &oriented : nullptr);
        const cVector p0 = m.Apply(p.mPos);
        const cVector p1 = m.Apply(p.mPos1);
        const TiltSpan t = TiltSpanOf(p0, p1, pivot, camPos, p, *b, active);
        const cVector& s = t.side;
        const cVector& a = t.base;
        if (active) {
            FadeTiltEndOn(p, t, camPos, *b);
        }
        // A ribbon needs just the cross edge at the base; its length comes from joining successive
        // particles, so the span's axis serves only the fade.
        cVector points[2];
        points[0] = a - s * pivot.x;
        points[1] = points[0] + s;
        // emitNumber + i is the particle's place in the whole ribbon, which lets a ribbon handed
        // over in several batches keep its fade and texture running on.
        RibbonDraw(d->mpMaterial, p, points, emitNumber + i, b->mRibbonParticleCount, gRibbonVertCache, &gBuilder, pass);
    }
}

void cParticleRenderSC::RenderRibbonQuads(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber,
                                          cParticleEmitter* emitter, u32 pass) {
    if (!Ready(emitter) || mpView == nullptr) {
        return;
    }
    const cParticleDescriptor* d = emitter->mpDescriptor;
    const cVector pivot = d->mpBehaviour->mPivotPoint;
    cMatrix oriented;
    const bool orient = (d->mFlags & PARTICLE_DES_ORIENT_TO_CAMERA) != 0;
    if (orient) {
        BuildCameraOrientatedLocator(oriented, emitter);
    }
    for (u32 i = 0; i < count; ++i) {
        const sParticle& p = particles[i];
        const cMatrix& m = MatrixOf(matrices, i, orient ? &oriented : nullptr);
        const Extents e = ExtentsOf(p, pivot);
        const float z = pivot.z * p.mSizeZ;
        cVector points[2] = {cVector(e.x0, pivot.y, z), cVector(e.x1, pivot.y, z)};
        const bool full = p.mRotX != 0.0f || p.mRotY != 0.0f;
        cMatrix r;
        if (full) {
            r.BuildRotate(cVector(p.mRotX, p.mRotY, p.mRotZ, 0.0f));
        }
        for (cVector& c : points) {
            if (full) {
                c = cVector(c.x * r.xa.x + c.y * r.ya.x + c.z * r.za.x, c.x * r.xa.y + c.y * r.ya.y + c.z * r.za.y,
                            c.x * r.xa.z + c.y * r.ya.z + c.z * r.za.z);
            } else if (p.mRotZ != 0.0f) {
                // The opposite sense to sprites and quads.
                RotateZ(c, -p.mRotZ);
            }
            // As for quads, the edge turns about its own pivot before the particle's position and
            // matrix are applied.
            c = m.Apply(c + p.mPos);
        }
        RibbonDraw(d->mpMaterial, p, points, emitNumber + i, d->mpBehaviour->mRibbonParticleCount, gRibbonVertCache, &gBuilder, pass);
    }
}

// [SECTION] Meshes

void cParticleRenderSC::RenderMeshes(sParticle* particles, cMatrix** matrices, u32 count, cParticleEmitter* emitter, u32) {
    // Mesh drawing is delegated to a link that may be absent, in which case nothing is drawn. The
    // pass is ignored, and the link's return value is added to the mesh count.
    if (msMeshLink != nullptr && emitter != nullptr && emitter->mpDescriptor != nullptr &&
        emitter->mpDescriptor->mpMaterial != nullptr && mpView != nullptr) {
        mMeshDraws += msMeshLink->Render(*this, particles, matrices, count, emitter);
    }
}
