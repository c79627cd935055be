/*
 * Finds the button a directional move should land on. GetButtonFrom places the candidates with
 * ComputeButtonLocation, scores them against the wanted direction and repeats this for each
 * enabled pass, and the lowest score over all passes wins. The array does not own the objects it
 * points to. SetCount must size it first, because SetButton and SetGUID ignore an index at or past
 * Count.
 */
#include "FEngModule/FEng/FEButtonMap.h"

#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEngStandard.h"

bool FEButtonMap::s_DisableLeftRightMovement = false;

namespace {

constexpr float kDiagonal = 0.70711f;
constexpr float kNoScore = 1500.0f;

}  // namespace

const FEVector2 DirectionVectors[8] = {{0.0f, -1.0f},     {kDiagonal, -kDiagonal}, {1.0f, 0.0f},  {kDiagonal, kDiagonal},
                                       {0.0f, 1.0f},      {-kDiagonal, kDiagonal}, {-1.0f, 0.0f}, {-kDiagonal, -kDiagonal}};
const FEVector2 PassOffsets[5] = {{0.0f, 0.0f}, {640.0f, 0.0f}, {-640.0f, 0.0f}, {0.0f, 480.0f}, {0.0f, -480.0f}};
const u32 PassWrapMode[5] = {3, 1, 1, 2, 2};

void FEButtonMap::ComputeButtonLocation(const FEObject* object, FEGameInterface* iface, FEVector2& out) {
    const FEObjData* data = object->GetObjData();
    FEVector3 pos = data != nullptr ? data->Pos : FEVector3{0.0f, 0.0f, 0.0f};
    FEMatrix4 context;
    // A render context of 0, or one the interface cannot resolve, leaves the object's own position
    // in use.
    if (iface != nullptr && object->RenderContext != 0 && iface->GetContextTransform(object->RenderContext, context)) {
        FEVector3 moved;
        FEMultMatrix(&moved, &context, &pos);
        pos = moved;
    }
    out.x = s_DisableLeftRightMovement ? 0.0f : pos.x;
    out.y = pos.y;
}

FEObject* FEButtonMap::GetButtonFrom(FEObject* current, s32 direction, FEGameInterface* iface, FEButtonWrapMode wrap) const {
    if (current == nullptr || direction < 0 || direction > 7) {
        return nullptr;
    }
    FEVector2 origin0;
    ComputeButtonLocation(current, iface, origin0);
    const FEVector2 dir = DirectionVectors[direction];
    float best = 1.0e30f;
    u32 bestIndex = 0;
    for (u32 pass = 0; pass < 5; ++pass) {
        if (pass != 0 && (static_cast<u32>(wrap) & PassWrapMode[pass]) == 0) {
            continue;
        }
        // Shifting the start brings the far edge within reach. Moving right from x = 300, a button
        // at x = -300 lies behind, but in the pass with offset -640 the start is x = -340 and the
        // button is 40 ahead.
        const FEVector2 origin{origin0.x + PassOffsets[pass].x, origin0.y + PassOffsets[pass].y};
        for (u32 i = 0; i < Count; ++i) {
            const FEObject* button = pList[i];
            if (button == nullptr || button == current || (button->Flags & FEOBJ_SkipNavigation) != 0) {
                continue;
            }
            FEVector2 at;
            ComputeButtonLocation(button, iface, at);
            const FEVector2 d{at.x - origin.x, at.y - origin.y};
            const float dist = FEngSqrt(d.x * d.x + d.y * d.y);
            // A button exactly at the start has no direction, and dividing by its distance would
            // be a division by zero.
            if (dist < 0.0001f) {
                continue;
            }
            float c = (d.x / dist) * dir.x + (d.y / dist) * dir.y;
            // Only a non-negative cosine is squared, so a button behind stays negative and fails
            // the 0.25 test, which stands for a cosine of 0.5.
            if (c >= 0.0f) {
                c *= c;
            }
            // Being off the axis costs up to 150 units: a button 100 away at 45 degrees scores 100
            // + 200 * 0.5 = 200 and loses to one 150 away straight ahead.
            const float score = c >= 0.25f ? dist + 200.0f * (1.0f - c) : kNoScore;
            if (score < best) {
                best = score;
                bestIndex = i;
            }
        }
    }
    return best < kNoScore ? pList[bestIndex] : nullptr;
}

bool FEButtonMap::SetCount(u32 n) {
    FEngFree(pList);
    pList = nullptr;
    // Count drops to 0 together with the array, so a failed allocation leaves a valid empty map.
    Count = 0;
    if (n == 0) {
        return true;
    }
    pList = static_cast<FEObject**>(FEngMalloc(sizeof(FEObject*) * n));
    if (pList == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        pList[i] = nullptr;
    }
    Count = n;
    return true;
}

void FEButtonMap::SetButton(u32 i, FEObject* object) {
    if (i < Count) {
        pList[i] = object;
    }
}

void FEButtonMap::SetGUID(u32 i, u32 guid) {
    if (i < Count) {
        // The GUID sits in the pointer slot itself, so it must be replaced by a real object before
        // GetButtonFrom runs, which dereferences every non-null entry it tests.
        pList[i] = reinterpret_cast<FEObject*>(static_cast<std::uintptr_t>(guid));
    }
}
