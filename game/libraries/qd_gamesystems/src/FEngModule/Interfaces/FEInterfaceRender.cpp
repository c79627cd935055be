// The drawing side of the platform interface: images as coloured, textured strips in the frame's
// dynamic primitive memory, handed to the scene under their UI material with the render context's
// matrix reference.
#include <algorithm>
#include <cmath>

#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"

namespace {

// Image strips: float positions, one 32-bit colour and 16-bit texture coordinates per vertex.
constexpr u32 kImageVertexFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32 | PRIM_FORMAT_UV16;
// Blended and unlit, sorted into the material's layer.
constexpr u32 kImagePrimitiveFlags = 0x18020;
constexpr u32 kImageRepeatU = 0x1;
constexpr u32 kImageRepeatV = 0x2;

// One channel of an object colour in its render context: per channel product over 255, at most 255.
// Context colours are not clamped, so the product is taken wide.
u32 Modulate(s32 channel, u32 context) {
    const u64 c = static_cast<u64>(std::clamp(channel, 0, 255));
    return static_cast<u32>(std::min<u64>(255, c * context / 255));
}

// Texture coordinates with 12 fraction bits, kept inside 16 bits rather than wrapping.
s16 FixedUV(float value) {
    const float scaled = value * 4096.0f;
    if (!(scaled == scaled)) {
        return 0;
    }
    return static_cast<s16>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

// [SECTION] Transforms

cMatrix MakeFEngTransform(const FEObject* object) {
    FEObjData data = *object->GetObjData();
    if ((object->Flags & FEOBJ_3DPlacement) == 0) {
        data.Pivot.z = 0.0f;
        data.Pos.z = 0.0f;
    }
    return MakeFEngTransform(&data);
}

cMatrix MakeFEngTransform(const FEObjData* data) {
    cMatrix scale;
    scale.BuildScale(cVector(data->Size.x, data->Size.y, data->Size.z));
    cMatrix toPivot;
    toPivot.BuildTranslation(cVector(-data->Pivot.x, -data->Pivot.y, -data->Pivot.z));
    FEMatrix4 rotation;
    data->Rot.Conjugate().GetMatrix(&rotation);
    cMatrix rotate;
    ConvertFEMatrix4ToMatrix(rotation, &rotate);
    cMatrix place;
    place.BuildTranslation(cVector(data->Pivot.x + data->Pos.x, data->Pivot.y + data->Pos.y, data->Pivot.z + data->Pos.z));
    return scale * toPivot * rotate * place;
}

void ConvertMatrixToFEMatrix4(const cMatrix& in, FEMatrix4* out) {
    const cVector* rows[4] = {&in.GetAxisX(), &in.GetAxisY(), &in.GetAxisZ(), &in.GetAxisW()};
    for (int r = 0; r < 4; ++r) {
        out->At(r, 0) = rows[r]->x;
        out->At(r, 1) = rows[r]->y;
        out->At(r, 2) = rows[r]->z;
        out->At(r, 3) = rows[r]->w;
    }
}

void ConvertFEMatrix4ToMatrix(const FEMatrix4& in, cMatrix* out) {
    *out = cMatrix(cVector(in.m11, in.m12, in.m13, in.m14), cVector(in.m21, in.m22, in.m23, in.m24),
                   cVector(in.m31, in.m32, in.m33, in.m34), cVector(in.m41, in.m42, in.m43, in.m44));
}

// [SECTION] Images

void cFEInterfacePlatform::RenderImage(FEImage* image, u64* matrixRef, const FEngRGBA& colour) {
    // An image whose request names a package holds package data, never an image handle.
    if (image == nullptr || image->Handle == 0 || image->UserParam != 0 || image->pData == nullptr) {
        return;
    }
    const auto* handle = reinterpret_cast<const FEngImageHandle*>(image->Handle);
    if (image->ImageFlags != 0) {
        if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(handle->material)) {
            if ((image->ImageFlags & kImageRepeatU) != 0) {
                material->texture_list[0].set_not_wrapping_u(0);
            }
            if ((image->ImageFlags & kImageRepeatV) != 0) {
                material->texture_list[0].set_not_wrapping_v(0);
            }
        }
        image->ImageFlags = 0;
    }

    const auto* data = static_cast<const FEImageData*>(image->pData);
    const cMatrix transform = MakeFEngTransform(image);
    const cVector& t = transform.GetAxisW();
    const float hx[2] = {transform.GetAxisX().x * 0.5f, transform.GetAxisX().y * 0.5f};
    const float hy[2] = {transform.GetAxisY().x * 0.5f, transform.GetAxisY().y * 0.5f};

    const u32 r = Modulate(data->Col.r, colour.r);
    const u32 g = Modulate(data->Col.g, colour.g);
    const u32 b = Modulate(data->Col.b, colour.b);
    const u32 a = Modulate(data->Col.a, colour.a);
    const u32 rgba = ((r >> 1) << 24) | ((g >> 1) << 16) | ((b >> 1) << 8) | (a & ~1u);

    const s16 u[2] = {FixedUV(data->UpperLeft.x), FixedUV(data->LowerRight.x)};
    const s16 v[2] = {FixedUV(data->UpperLeft.y), FixedUV(data->LowerRight.y)};
    PRIM_VERTEX strip[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
        const float sy = (i & 2) != 0 ? 1.0f : -1.0f;
        strip[i].pos.xyz32[0] = t.x + sx * hx[0] + sy * hy[0];
        strip[i].pos.xyz32[1] = t.y + sx * hx[1] + sy * hy[1];
        strip[i].pos.xyz32[2] = 0.0f;
        strip[i].colour.rgba32 = rgba;
        strip[i].Set_UV_16(u[i & 1], v[(i >> 1) & 1], 0);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kImageVertexFormat, 0, PBT_DYNAMIC);
    builder.AddStrip(4, strip);
    const u32* list = builder.End();
    if (list == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    params.matref1 = matrixRef;
    params.flags = kImagePrimitiveFlags;
    params.prim = list;
    Scene::AddPrimitive(handle->material, params);
}
