/*
 * Builds quads, cubes, cylinders and spheres as display lists for the effects system and hands
 * them to the scene. Each renderer takes the current view from the effects module, returns early
 * when an input it needs is null, works out its corners in local space, and transforms them on the
 * CPU into finished vertices. A primitive builder collects those vertices, and Submit queues the
 * finished list on the descriptor's material. Hooks exposes the four renderers as one table, which
 * is how callers reach them by kind of geometry.
 */
#include "BrisaGeomRenderSC.h"

#include <cmath>

#include "Brisa/cBrisaModule.h"
#include "BrisaRecords.h"
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/qtrig.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "ParticleLocator.h"
#include "ParticleSystem.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"

namespace BrisaGeomRenderSC {

u32 gDisplayLists = 0;

namespace {

constexpr u32 kFormat = 0x1A;     // float position, colour word, one 16-bit texture set
constexpr u32 kLitFormat = 0x2012;  // float position, signed-byte normal, one 16-bit texture set
constexpr u32 kColour = 0x808080FFu;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
// Three bytes ahead of the vertices, then four vertices of 20 bytes: 12 of position, 4 of colour
// and 4 of texture coordinates, 83 in all. It must follow kFormat if that changes.
constexpr u32 kQuadBytes = 3 + 4 * 20;

// Float to 32 bits through 64: values out of range wrap instead of being undefined.
s32 Trunc(float f) {
    // NaN fails the comparison with itself. The limits sit just inside the range of a signed
    // 64-bit integer, beyond which the cast below would be undefined.
    if (!(f == f) || f >= 9.2e18f || f <= -9.2e18f) {
        return 0;
    }
    // For example 4294967808.0, which is 2^32 + 512, comes out as 512.
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(static_cast<s64>(f))));
}

const cMatrix& Identity() {
    static const cMatrix identity = [] {
        cMatrix m;
        m.BuildIdentity();
        return m;
    }();
    return identity;
}

const cMatrix& LocatorMatrix(cBrisaBindings* bindings) {
    return bindings != nullptr && bindings->mpLocator != nullptr ? bindings->mpLocator->GetMat() : Identity();
}

// The camera's turn undone (the view matrix's 3x3 transposed), placed at `translation`.
cMatrix CameraFacing(const sRenderView& view, const cVector& translation) {
    // The transpose undoes the view's turn only because its 3x3 part is a pure rotation; a scaled
    // view matrix would need a true inverse.
    cMatrix m = view.mCam.mView.Transpose3x3();
    m.xa.w = m.ya.w = m.za.w = 0.0f;
    m.SetTrans(translation);
    return m;
}

// Holds turn and place but no scale. Quads and cubes apply the scale to their extents before the
// corners are transformed.
cMatrix LocalMatrix(const sBrisaGeomDesTransform& t) {
    cMatrix l;
    l.BuildRotate(t.mRot);
    l.SetTrans(t.mPos);
    return l;
}

// The world matrix of quads and cubes: camera-facing at the locator's place, or the locator's.
cMatrix WorldMatrix(const sRenderView& view, const cBrisaGeomDescriptor& d, cBrisaBindings* bindings) {
    const cMatrix& locator = LocatorMatrix(bindings);
    // Only the locator's position survives here; its rotation is dropped in favour of the
    // camera's.
    if ((d.mFlags & GEOM_FLAG_CAMFACE) != 0) {
        return CameraFacing(view, locator.wa);
    }
    return locator;
}

PRIM_VERTEX Vertex(const cMatrix& m, const cVector& p, s32 u, s32 v) {
    PRIM_VERTEX out{};
    const cVector q = m.Apply(p);
    out.pos.xyzw32[0] = q.x;
    out.pos.xyzw32[1] = q.y;
    out.pos.xyzw32[2] = q.z;
    out.pos.xyzw32[3] = 0.0f;
    out.colour.rgba32 = kColour;
    out.Set_UV_16(static_cast<s16>(u), static_cast<s16>(v), 0);
    return out;
}

// The list goes to the scene on the descriptor's material; nothing without a list or a material.
void Submit(u32* list, const cBrisaGeomDescriptor& d, const sRenderView& view) {
    // A builder that yields no list ends here quietly, and the counter below then stays as it was.
    if (list == nullptr || d.mpMaterial == nullptr) {
        return;
    }
    Scene::PrimitiveParameters p;
    p.matref1 = view.mRenderMatRef;
    p.flags = 0x8020;
    p.prim = list;
    Scene::AddPrimitive(static_cast<s16>(d.mpMaterial->mMaterialHandle), p);
    ++gDisplayLists;
}

// With an extent of 2 and a pivot of 0.25 the range is -0.5 to 1.5; a pivot of 0.5 centres the
// shape on its origin.
struct Extent {
    float lo, hi;
};
// Along an axis of extent e with pivot fraction f: from -e f to e (1 - f).
Extent Around(float e, float f) { return {-e * f, e * (1.0f - f)}; }

// Null while no view is being drawn, which each renderer checks before using it.
sRenderView* View() { return cBrisaModule::mSingleton.mpView; }

cVector YTurned(const cVector& p, float angle) {
    cQuat q;
    q.Build(cVector(0.0f, 1.0f, 0.0f, 0.0f), angle);
    return q.Apply(p);
}

s8 NormalByte(float c) { return static_cast<s8>(Trunc(127.0f * c)); }

cVector Unit(const cVector& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // A zero vector has no direction; returning zero avoids dividing by it.
    if (l2 == 0.0f) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const float k = 1.0f / std::sqrt(l2);
    return cVector(v.x * k, v.y * k, v.z * k, 0.0f);
}

}  // namespace

void RenderQuad(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* d, sBrisaGeomDesTransform* t, cBrisaBindings* bindings) {
    sRenderView* view = View();
    if (behaviour == nullptr || d == nullptr || t == nullptr || view == nullptr) {
        return;
    }
    // Nothing checks that the record really is a quad's. The caller must choose the renderer by
    // the behaviour's kind, here and in the other three.
    const auto& b = *reinterpret_cast<const cBrisaGeomBehaviourQuad*>(behaviour);
    const cMatrix l = LocalMatrix(*t);
    float w = b.mWidth * t->mScale.x;
    float h = b.mHeight * t->mScale.y;
    if ((d->mFlags & GEOM_FLAG_DOTPROD) != 0) {
        // Sizes the quad by how far the locator's z axis, turned by the local matrix, points along
        // the camera's direction. With a dot product of 0.5, a multiplier of 2 and a base of 0.25,
        // f is 1.25, which a maximum of 1 cuts to 1. The minimum is applied last, so it wins if
        // the two limits cross.
        const cVector dir = l.ApplyAxes(LocatorMatrix(bindings).za);
        const cVector& cam = view->mCam.mDir;
        const float s = dir.x * cam.x + dir.y * cam.y + dir.z * cam.z;
        float f = s * d->mDotProdMul + d->mDotProdBase;
        f = f < d->mDotProdMax ? f : d->mDotProdMax;
        f = f > d->mDotProdMin ? f : d->mDotProdMin;
        w *= f;
        h *= f;
    }
    const Extent x = Around(w, d->mPivot.x);
    const Extent y = Around(h, d->mPivot.y);
    const float z = d->mPivot.z;
    const cMatrix m = l * WorldMatrix(*view, *d, bindings);
    // The corners run around the quad's edge, as AddQuad needs them in order. The texture's u
    // falls as local x rises, and v is 4096 at the low y edge.
    const PRIM_VERTEX v[4] = {Vertex(m, cVector(x.hi, y.lo, z), 0, 4096), Vertex(m, cVector(x.lo, y.lo, z), 4096, 4096),
                              Vertex(m, cVector(x.lo, y.hi, z), 4096, 0), Vertex(m, cVector(x.hi, y.hi, z), 0, 0)};
    PRIMITIVE_BUILDER builder;
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    Submit(builder.End(), *d, *view);
}

void RenderCube(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* d, sBrisaGeomDesTransform* t, cBrisaBindings* bindings) {
    // Each entry numbers a corner by its bits: 2 for high x, 1 for high y, 4 for high z. The first
    // four faces are the sides and list their two low corners first, so the shared coordinates put
    // v = 4096 at the bottom; the last two are the bottom and the top.
    static constexpr u32 kFaces[6][4] = {{2, 0, 1, 3}, {6, 2, 3, 7}, {4, 6, 7, 5}, {0, 4, 5, 1}, {6, 4, 0, 2}, {3, 1, 5, 7}};
    static constexpr s32 kUV[4][2] = {{0, 4096}, {4096, 4096}, {4096, 0}, {0, 0}};
    sRenderView* view = View();
    if (behaviour == nullptr || d == nullptr || t == nullptr || view == nullptr) {
        return;
    }
    const auto& b = *reinterpret_cast<const cBrisaGeomBehaviourCube*>(behaviour);
    const Extent x = Around(b.mWidth * t->mScale.x, d->mPivot.x);
    const Extent y = Around(b.mHeight * t->mScale.y, d->mPivot.y);
    const Extent z = Around(b.mDepth, d->mPivot.z);  // the depth is not scaled
    const cMatrix m = LocalMatrix(*t) * WorldMatrix(*view, *d, bindings);
    cVector corners[8];
    for (u32 k = 0; k < 8; ++k) {
        // Corner 5, for example, has bits 4 and 1 set: low x, high y, high z.
        corners[k] = cVector((k & 2) != 0 ? x.hi : x.lo, (k & 1) != 0 ? y.hi : y.lo, (k & 4) != 0 ? z.hi : z.lo);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    for (const auto& face : kFaces) {
        PRIM_VERTEX v[4];
        for (u32 i = 0; i < 4; ++i) {
            v[i] = Vertex(m, corners[face[i]], kUV[i][0], kUV[i][1]);
        }
        builder.AddQuad(v);
    }
    Submit(builder.End(), *d, *view);
}

void RenderCylinder(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* d, sBrisaGeomDesTransform* t,
                    cBrisaBindings* bindings) {
    sRenderView* view = View();
    if (behaviour == nullptr || d == nullptr || t == nullptr || view == nullptr) {
        return;
    }
    const auto& b = *reinterpret_cast<const cBrisaGeomBehaviourCylinder*>(behaviour);
    const u32 n = b.mSubdivisions;
    // Without this the angle step below would divide by zero.
    if (n == 0) {
        return;
    }
    cMatrix l;
    l.BuildRotate(t->mRot);
    const cMatrix& locator = LocatorMatrix(bindings);
    // When facing the camera, the local position first goes through the locator's full matrix to
    // find the place, since the facing matrix no longer carries the locator's turn. The local
    // rotation still applies on top.
    const cMatrix m = (d->mFlags & GEOM_FLAG_CAMFACE) != 0 ? l * CameraFacing(*view, locator.Apply(t->mPos)) : l * locator;
    const float h = b.mHeight * t->mScale.y;
    const float y0 = -h * d->mPivot.y;
    const float y1 = y0 + h;
    // The widths act as radii, so a width of 1 gives a ring 2 units across. Separate x and z
    // scales allow an elliptical ring.
    const float bx = b.mBotWidth * t->mScale.x;
    const float bz = b.mBotWidth * t->mScale.z;
    const float tx = b.mTopWidth * t->mScale.x;
    const float tz = b.mTopWidth * t->mScale.z;
    const float step = kTwoPi / static_cast<float>(n);
    PRIMITIVE_BUILDER builder;
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    for (u32 i = 0; i < n; ++i) {
        if (!builder.Room(kQuadBytes)) {
            break;  // a damaged count: what fits is drawn
        }
        const float a0 = static_cast<float>(i) * step;
        // The last side ends at exactly angle 0 instead of n times the step, so its edge matches
        // the first side's vertices and rounding leaves no crack. With n = 4 it runs from 3/2 pi
        // back to 0.
        const float a1 = i + 1 == n ? 0.0f : static_cast<float>(i + 1) * step;
        const float c0 = qcosf(a0);
        const float s0 = qsinf(a0);
        const float c1 = qcosf(a1);
        const float s1 = qsinf(a1);
        const PRIM_VERTEX v[4] = {Vertex(m, cVector(c0 * bx, y0, s0 * bz), 0, 4096), Vertex(m, cVector(c1 * bx, y0, s1 * bz), 4096, 4096),
                                  Vertex(m, cVector(c1 * tx, y1, s1 * tz), 4096, 0), Vertex(m, cVector(c0 * tx, y1, s0 * tz), 0, 0)};
        builder.AddQuad(v);
    }
    Submit(builder.End(), *d, *view);
}

void RenderSphere(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* d, sBrisaGeomDesTransform* t, cBrisaBindings*) {
    // Room for the longest strip: 32 pairs and two poles, 66 vertices. The clamp on n below keeps
    // writes inside it.
    static PRIM_VERTEX sVerts[2 * kMaxSphereSubdivisions + 2];
    sRenderView* view = View();
    if (behaviour == nullptr || d == nullptr || t == nullptr || view == nullptr) {
        return;
    }
    const auto& b = *reinterpret_cast<const cBrisaGeomBehaviourSphere*>(behaviour);
    u32 n = b.mSubdivisions;
    if (n == 0) {
        return;
    }
    n = n < kMaxSphereSubdivisions ? n : kMaxSphereSubdivisions;
    const bool lit = (d->mFlags & GEOM_FLAG_LIT) != 0;
    cMatrix scale;
    scale.BuildScale(t->mScale);
    cMatrix rotate;
    rotate.BuildRotate(t->mRot);
    // The scale is part of the matrix here, while the normals below come from the unscaled,
    // unturned positions.
    cMatrix m = scale * rotate;
    m.SetTrans(t->mPos);
    const float nf = static_cast<float>(n);
    const float step = kTwoPi / nf;
    // The u width of one slice in 4096ths: a range of 0 to 1 over 8 slices gives 512.
    const s32 du = Trunc(4096.0f * (b.mU1 - b.mU0) / nf);
    const s32 vTop = Trunc(4096.0f * b.mV0);
    const s32 vBottom = Trunc(4096.0f * b.mV1);
    const auto put = [&](PRIM_VERTEX& out, const cVector& p, const cVector& normal, s32 u, s32 v) {
        // Vertex replaces the whole record, so the normal has to be set after it.
        out = Vertex(m, p, 4096 - u, v);
        if (lit) {
            out.Set_Normal(NormalByte(normal.x), NormalByte(normal.y), NormalByte(normal.z));
        }
    };
    PRIMITIVE_BUILDER builder;
    builder.Begin(lit ? kLitFormat : kFormat, 0, PBT_DYNAMIC);
    float fraction = 0.0f;
    for (u32 i = 0; i < n; ++i, fraction += 1.0f / nf) {
        const float phi = kTwoPi * static_cast<float>(i) / nf;
        const s32 u0 = Trunc(4096.0f * (b.mU0 + fraction * (b.mU1 - b.mU0)));
        const s32 u1 = u0 + du;
        put(sVerts[0], cVector(0.0f, b.mHeight, 0.0f), cVector(0.0f, 1.0f, 0.0f), u0, vTop);
        for (u32 j = 0; j < n; ++j) {
            // Rows sit at the middle of their bands, so with n = 4 tau is 0.125, 0.375, 0.625 and
            // 0.875. No row falls on a pole, which the strip's first and last vertices provide.
            const float tau = (static_cast<float>(j) + 0.5f) / nf;
            const s32 v = Trunc(4096.0f * (b.mV0 + tau * (b.mV1 - b.mV0)));
            cQuat qz;
            // The up vector is tipped away from the pole by pi times tau, then swung around y to
            // this slice's angle.
            qz.Build(cVector(0.0f, 0.0f, 1.0f, 0.0f), kPi * tau);
            cVector p = YTurned(qz.Apply(cVector(0.0f, 1.0f, 0.0f, 0.0f)), phi);
            p = cVector(p.x * b.mRadius, p.y * b.mHeight, p.z * b.mRadius);
            // Turning the already stretched point is valid because x and z share one radius; with
            // different radii the neighbouring slice's edge would not meet it.
            const cVector next = YTurned(p, step);
            put(sVerts[2 * j + 1], p, Unit(p), u0, v);
            put(sVerts[2 * j + 2], next, Unit(next), u1, v);
        }
        put(sVerts[2 * n + 1], cVector(0.0f, -b.mHeight, 0.0f), cVector(0.0f, -1.0f, 0.0f), u0, vBottom);
        // One strip per slice: the top pole, n pairs going down, and the bottom pole, so 18
        // vertices for n = 8.
        builder.AddStrip(static_cast<int>(2 * n + 2), sVerts);
    }
    Submit(builder.End(), *d, *view);
}

const sBrisaGeomRenderHooks& Hooks() {
    // The entries are matched to the struct's fields by position, and the renderers share one
    // signature, so a swapped pair would still compile and draw the wrong shape.
    static const sBrisaGeomRenderHooks hooks = {&RenderCube, &RenderCylinder, &RenderQuad, &RenderSphere};
    return hooks;
}

}  // namespace BrisaGeomRenderSC
