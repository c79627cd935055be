/*
 * Splits the movement of a character off one bone's animation and works out the movement between
 * two transforms. Extraction first takes the ignored parts of the clip's first frame out of the
 * bone, then moves the selected rotation angles and translation axes from the bone into the game
 * movement, so that the bone keeps the rest. Flag words choose the axes and angles. The functions
 * hold no state and work on the transforms passed in.
 */
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "kettra_rt_math.h"

namespace {

// Entry i of these flag tables belongs to component i of a translation or of Euler.a, so their
// order must match the loops below.
constexpr u32 kTranslationAxes[3] = {CHRCNTL_GM_TRANS_X, CHRCNTL_GM_TRANS_Y, CHRCNTL_GM_TRANS_Z};
constexpr u32 kIgnoreTranslationAxes[3] = {CHRCNTL_GM_IGNORE_TRANS_X, CHRCNTL_GM_IGNORE_TRANS_Y,
                                           CHRCNTL_GM_IGNORE_TRANS_Z};
// In the order Quat_ExtractEulerAngles gives the angles.
constexpr u32 kRotationAngles[3] = {CHRCNTL_GM_ROT_FIRST, CHRCNTL_GM_ROT_SECOND, CHRCNTL_GM_ROT_THIRD};
constexpr u32 kIgnoreRotationAngles[3] = {CHRCNTL_GM_IGNORE_ROT_FIRST, CHRCNTL_GM_IGNORE_ROT_SECOND,
                                          CHRCNTL_GM_IGNORE_ROT_THIRD};
constexpr u32 kAllRotation = CHRCNTL_GM_ROT_FIRST | CHRCNTL_GM_ROT_SECOND | CHRCNTL_GM_ROT_THIRD;

struct Euler {
    f32 a[3];
};

Euler Angles(const f32* q) {
    Euler e{};
    Quat_ExtractEulerAngles(q, &e.a[0], &e.a[1], &e.a[2]);
    return e;
}

void BuildRotation(const Euler& e, f32* out) { Quat_BuildFromEulerAnglesRPY(e.a[0], e.a[1], e.a[2], out); }

void SetIdentityRotation(f32* q) {
    q[0] = 0.0f;
    q[1] = 0.0f;
    q[2] = 0.0f;
    q[3] = 1.0f;
}

// out = q applied to (v - origin), w 1.
void RotateOffset(const f32* q, const f32* v, const f32* origin, f32* out) {
    const f32 offset[4] = {v[0] - origin[0], v[1] - origin[1], v[2] - origin[2], 0.0f};
    Quat_RotateVector4(q, offset, out);
    out[3] = 1.0f;
}

void Subtract(f32* v, const f32* origin) {
    v[0] -= origin[0];
    v[1] -= origin[1];
    v[2] -= origin[2];
    v[3] = 1.0f;
}

void ExtractCurrentRotation(ChrCntl_Transform* gm, ChrCntl_Transform* bone, const ChrCntl_Transform& first, u32 flags) {
    const u32 selected = flags & kAllRotation;
    if (selected == 0) {
        SetIdentityRotation(gm->rotation);
        return;
    }
    // A full selection moves the quaternion over whole, without the detour through Euler angles.
    // The first frame is not subtracted here, unlike in the partial case.
    if (selected == kAllRotation) {
        for (int i = 0; i < 4; ++i) {
            gm->rotation[i] = bone->rotation[i];
        }
        SetIdentityRotation(bone->rotation);
        return;
    }
    Euler boneAngles = Angles(bone->rotation);
    const Euler firstAngles = Angles(first.rotation);
    Euler movement{};
    for (int i = 0; i < 3; ++i) {
        if ((flags & kRotationAngles[i]) != 0) {
            // With the bone at 50 degrees and the first frame at 20, the movement gets 30 and the
            // bone goes back to 20. Angles not selected stay in the bone.
            movement.a[i] = boneAngles.a[i] - firstAngles.a[i];
            boneAngles.a[i] = firstAngles.a[i];
        }
    }
    BuildRotation(movement, gm->rotation);
    BuildRotation(boneAngles, bone->rotation);
}

void ExtractCurrentTranslation(ChrCntl_Transform* gm, ChrCntl_Transform* bone, const ChrCntl_Transform& first, u32 flags) {
    for (int i = 0; i < 3; ++i) {
        if ((flags & kTranslationAxes[i]) != 0) {
            // Axes not selected leave gm untouched, so the caller has to initialise its
            // translation. A bone at 12 over a first frame at 2 gives 10.
            gm->translation[i] = bone->translation[i] - first.translation[i];
            bone->translation[i] = first.translation[i];
        }
    }
}

}  // namespace

void ChrCntl_GameMovement_Extract(ChrCntl_Transform* gm, ChrCntl_Transform* bone, const ChrCntl_Transform* first,
                                  s32 flagWord) {
    const u32 flags = u32(flagWord);
    // initial collects the parts of the first frame to leave out, and working is the reference
    // that the extraction then measures against; first itself is not changed.
    ChrCntl_Transform initial = kChrCntlIdentityTransform;
    ChrCntl_Transform working = *first;
    bool translationIgnored = false;
    if ((flags & (CHRCNTL_GM_IGNORE_TRANS_X | CHRCNTL_GM_IGNORE_TRANS_Y | CHRCNTL_GM_IGNORE_TRANS_Z)) != 0) {
        for (int i = 0; i < 3; ++i) {
            if ((flags & kIgnoreTranslationAxes[i]) != 0) {
                initial.translation[i] = first->translation[i];
            }
        }
        translationIgnored = true;
    }
    const bool rotationIgnored =
        first->rotation[3] != 1.0f &&
        (flags & (CHRCNTL_GM_IGNORE_ROT_FIRST | CHRCNTL_GM_IGNORE_ROT_SECOND | CHRCNTL_GM_IGNORE_ROT_THIRD)) != 0;
    if (rotationIgnored) {
        const Euler firstAngles = Angles(first->rotation);
        Euler kept{};
        for (int i = 0; i < 3; ++i) {
            if ((flags & kIgnoreRotationAngles[i]) != 0) {
                kept.a[i] = firstAngles.a[i];
            }
        }
        BuildRotation(kept, initial.rotation);
        f32 inverse[4];
        Quat_Invert(initial.rotation, inverse);
        Quat_Multiply(inverse, bone->rotation, bone->rotation);
        if (translationIgnored) {
            const ChrCntl_Transform boneBefore = *bone;
            // The bone and the reference get the same shift and turn, so that the difference taken
            // between them later compares like with like.
            RotateOffset(inverse, boneBefore.translation, initial.translation, bone->translation);
            RotateOffset(inverse, first->translation, initial.translation, working.translation);
        }
    } else if (translationIgnored) {
        Subtract(bone->translation, initial.translation);
        Subtract(working.translation, initial.translation);
    }
    ExtractCurrentRotation(gm, bone, working, flags);
    ExtractCurrentTranslation(gm, bone, working, flags);
}

void ChrCntl_GameMovement_Apply(ChrCntl_Transform* out, const ChrCntl_Transform* a, const ChrCntl_Transform* b,
                                const ChrCntl_Transform* c, bool useBase) {
    // Gives the change from b to a, optionally on top of c, with the translation turned by the
    // inverse of a's rotation. c is read just when useBase is set and may be null otherwise. With
    // a.x 10, b.x 4 and c.x 1, x is 7 before the turn.
    f32 inverseB[4];
    Quat_Invert(b->rotation, inverseB);
    f32 rotation[4];
    Quat_Multiply(inverseB, a->rotation, rotation);
    f32 translation[4] = {a->translation[0] - b->translation[0], a->translation[1] - b->translation[1],
                          a->translation[2] - b->translation[2], 0.0f};
    if (useBase) {
        Quat_Multiply(c->rotation, rotation, rotation);
        for (int i = 0; i < 3; ++i) {
            translation[i] += c->translation[i];
        }
    }
    f32 inverseA[4];
    Quat_Invert(a->rotation, inverseA);
    // The inputs have all been read by now, so out may be the same object as a, b or c.
    for (int i = 0; i < 4; ++i) {
        out->rotation[i] = rotation[i];
    }
    Quat_RotateVector4(inverseA, translation, out->translation);
    out->translation[3] = 1.0f;
}

void ChrCntl_GameMovement_ScaleTranslation(ChrCntl_Transform* transform, f32 x, f32 y, f32 z) {
    transform->translation[0] *= x;
    transform->translation[1] *= y;
    transform->translation[2] *= z;
}
