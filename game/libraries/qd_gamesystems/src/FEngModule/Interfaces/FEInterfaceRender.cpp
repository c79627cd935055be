// The drawing side of the platform interface: images as coloured, textured strips in the frame's
// dynamic primitive memory, handed to the scene under their UI material with the render context's
// matrix reference; strings as text requests to the render framework's fonts (an effect pass under the
// main one); models through the model renderer with the UI's view; effects placed where their object is.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngPackageCode.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "cRenderFrameWork.h"
#include "cTarnFont.h"
#include "framework/toolkits/time/Clocks.h"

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
    // The channel is clamped before the cast, since a negative value would turn into a huge
    // unsigned one. Channel 200 under context 128 gives 25600 / 255 = 100; under context 510 the
    // product is 400 and is cut to 255.
    const u64 c = static_cast<u64>(std::clamp(channel, 0, 255));
    return static_cast<u32>(std::min<u64>(255, c * context / 255));
}

// Texture coordinates with 12 fraction bits, kept inside 16 bits rather than wrapping.
s16 FixedUV(float value) {
    const float scaled = value * 4096.0f;
    // NaN is the one value unequal to itself. It would pass through the clamp, and converting it
    // to an integer is undefined, so it becomes 0 here.
    if (!(scaled == scaled)) {
        return 0;
    }
    // 1.0 becomes 4096, so the range reaches from -8 to just under 8; a coordinate of 10.0 gives
    // 40960 and is held at 32767.
    return static_cast<s16>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

// [SECTION] Transforms

cMatrix MakeFEngTransform(const FEObject* object) {
    // Works on a copy, so flattening z leaves the object's own data as it was. The object must
    // have its data; the drawing methods here test pData before they call.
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
    // Applied from left to right. Pivot is taken off after scaling, so it is measured in scaled
    // units: with Size.x 100, Pivot.x 50, Pos.x 10 and no rotation, a point at x 0.5 goes to 50,
    // to 0 and on to 60. The pivot point itself lands on Pivot + Pos whatever the rotation.
    return scale * toPivot * rotate * place;
}

void ConvertMatrixToFEMatrix4(const cMatrix& in, FEMatrix4* out) {
    // Each axis becomes one row, with the translation in the last; nothing is transposed.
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
    // The repeat flags are written into the material once and then cleared, so later frames skip
    // the material lookup. They are cleared even if the material is not found.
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
    // Half the image's width and height as vectors, taken from the transform's axes so that
    // rotation is included. An unrotated image of Size 100 by 40 gives (50, 0) and (0, 20).
    const float hx[2] = {transform.GetAxisX().x * 0.5f, transform.GetAxisX().y * 0.5f};
    const float hy[2] = {transform.GetAxisY().x * 0.5f, transform.GetAxisY().y * 0.5f};

    const u32 r = Modulate(data->Col.r, colour.r);
    const u32 g = Modulate(data->Col.g, colour.g);
    const u32 b = Modulate(data->Col.b, colour.b);
    const u32 a = Modulate(data->Col.a, colour.a);
    // Red sits in the high byte here, the reverse of FEngTextColour. Colour channels are halved to
    // 0-127, while alpha keeps its scale and loses its lowest bit: 255, 128, 0 with alpha 255
    // packs to 0x7F4000FE.
    const u32 rgba = ((r >> 1) << 24) | ((g >> 1) << 16) | ((b >> 1) << 8) | (a & ~1u);

    const s16 u[2] = {FixedUV(data->UpperLeft.x), FixedUV(data->LowerRight.x)};
    const s16 v[2] = {FixedUV(data->UpperLeft.y), FixedUV(data->LowerRight.y)};
    PRIM_VERTEX strip[4] = {};
    // Bit 0 of i picks the side in x and bit 1 the side in y, giving the zigzag corner order a
    // four-vertex strip needs to cover the rectangle. The texture coordinates use the same bits,
    // so vertex 0 gets UpperLeft and vertex 3 LowerRight.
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
    // Without a list there is nothing to hand to the scene, and the image is left out of this
    // frame.
    if (list == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    // The vertices carry just the image's own transform; the context's placement comes in through
    // this reference.
    params.matref1 = matrixRef;
    params.flags = kImagePrimitiveFlags;
    params.prim = list;
    Scene::AddPrimitive(handle->material, params);
}

// [SECTION] Text

namespace {

// Left and top have no bit of their own: they apply when the others are absent. Centre wins over
// right and middle over bottom if both are set.
constexpr u32 kTextCentre = 0x1;
constexpr u32 kTextRight = 0x2;
constexpr u32 kTextMiddle = 0x4;
constexpr u32 kTextBottom = 0x8;
constexpr u32 kTextWrap = 0x10;
constexpr u32 kTextGradient = 0x20;
constexpr u32 kTextClipHeight = 0x40;
constexpr u32 kTextLocalised = 0x100;
constexpr u32 kTextStyles = 0x200;
// Applies to the glyph scale alone: Size.x 2 gives an xScale of 3, while the limits from MaxWidth
// and MaxHeight are multiplied by Size without it.
constexpr float kTextScale = 1.5f;

}  // namespace

u32 FEngTextColour(const FEColor& colour, const FEngRGBA& context) {
    const u32 r = Modulate(colour.r, context.r);
    const u32 g = Modulate(colour.g, context.g);
    const u32 b = Modulate(colour.b, context.b);
    // Full alpha becomes 128 and 128 becomes 64, so opaque white under a full context is
    // 0x80FFFFFF.
    const u32 a = Modulate(colour.a, context.a) * 128 / 255;
    return (a << 24) | (b << 16) | (g << 8) | r;
}

namespace FEngStyleDetail {

const Morwel::RFW::FontStyle* FindStyleCallback(void* context, const char* name, u32 index) {
    const auto* table = static_cast<const FEngStyleTable*>(context);
    if (table == nullptr || name == nullptr || index > 1) {
        return nullptr;
    }
    const u32 hash = FEHashUpper(name);
    // The first match wins. Build enters the innermost node first, so a style there hides one of
    // the same name further out.
    for (const FEngStyleTable::Entry* e = table->entries; e != table->end; ++e) {
        if (e->hash == hash) {
            return &e->pairs[index];
        }
    }
    return nullptr;
}

namespace {

// Style tags reach the lookup as wide text; style names are single-byte, at most 127 characters.
const Morwel::RFW::FontStyle* FindWide(void* context, const char16_t* tag, u32 index) {
    char name[128];
    u32 n = 0;
    // A longer tag is cut, each character keeps just its low byte, and a null tag is looked up as
    // an empty name.
    for (; tag != nullptr && tag[n] != 0 && n + 1 < sizeof name; ++n) {
        name[n] = static_cast<char>(tag[n]);
    }
    name[n] = 0;
    return FindStyleCallback(context, name, index);
}

}  // namespace

// Pair 0 serves the main pass and pair 1 the effect pass, as BuildStringPasses assigns them.
const Morwel::RFW::FontStyle* FindStyleEffect0(void* context, const char16_t* tag) { return FindWide(context, tag, 0); }
const Morwel::RFW::FontStyle* FindStyleEffect1(void* context, const char16_t* tag) { return FindWide(context, tag, 1); }

}  // namespace FEngStyleDetail

void FEngStyleTable::Build(const FEngStyleNode& styles, const FEngRGBA& colour) {
    end = entries;
    for (const FEngStyleNode* node = &styles; node != nullptr; node = node->parent) {
        for (FEStyle** s = node->first; s != nullptr && s != node->last; ++s) {
            const FEStyleData* data = *s != nullptr ? (*s)->GetStyleData() : nullptr;
            if (data == nullptr) {
                continue;
            }
            // Tested before each write. When the table is full the walk ends, so the styles left
            // out are the ones furthest up the chain.
            if (end == entries + kMaxStyles) {
                return;
            }
            end->hash = (*s)->NameHash;
            end->pairs[0] = {FEngTextColour(data->Col, colour), FEngTextColour(data->Gradient, colour)};
            const u32 effect = FEngTextColour(data->EffectColor, colour);
            // The same colour twice makes the gradient flat, so styled text in the effect pass
            // stays one colour.
            end->pairs[1] = {effect, effect};
            ++end;
        }
    }
}

bool cFEInterfacePlatform::BuildStringPasses(const FEString* string, u64* matrixRef, const FEngRGBA& colour,
                                             const FEngStyleNode& styles, const FEngFontHandle& fonts, FEngStringPasses& out) const {
    // The string itself must not be null; RenderString tests that before calling.
    const auto* data = static_cast<const FEStringData*>(string->pData);
    const char16_t* text = string->string.GetString();
    if (data == nullptr || text == nullptr || text[0] == 0 || fonts.main == nullptr) {
        return false;
    }
    const u32 format = string->Format;
    // A width of 0 stands for no wrap limit and is replaced by the measured length further down.
    float width = (format & kTextWrap) != 0 ? data->Size.x * static_cast<float>(string->MaxWidth) : 0.0f;
    const float clipHeight = (format & kTextClipHeight) != 0 ? data->Size.y * static_cast<float>(string->MaxHeight) : FLT_MAX;

    Morwel::RFW::RenderInfo info;
    // A provisional rectangle at the origin, there for measuring. The placed one is set once the
    // size and justification are known.
    info.cliprect = {0.0f, 0.0f, width, clipHeight};
    info.str = text;
    info.pMat = matrixRef;
    info.xOffset = data->Offset.x;
    info.yOffset = data->Offset.y;
    info.xScale = kTextScale * data->Size.x;
    info.yScale = kTextScale * data->Size.y;
    info.justification = (format & kTextCentre) != 0 ? 2 : ((format & kTextRight) != 0 ? 1 : 0);
    info.leading = static_cast<float>(string->Leading);
    info.bWrap = true;
    info.bClip = false;
    info.bRenderRegion = false;
    // Styles may bring gradients of their own, so the gradient is on whenever they are in use.
    // Text without one gets a gradient equal to its colour and looks flat.
    info.bGradient = (format & kTextStyles) != 0;

    // Cleared even when the format uses no styles, so lookups through findStyleContext then find
    // nothing.
    out.styles.Clear();
    if ((format & kTextStyles) != 0) {
        out.styles.Build(styles, colour);
    }
    info.findStyleContext = &out.styles;

    // Has to come after the scales, leading and wrap limit are set and before stringLength and
    // LineCount are read below.
    fonts.main->GetFormatInfo(&info);
    if (width == 0.0f) {
        width = info.stringLength;
    }
    const float lines = static_cast<float>(info.LineCount);
    // One line more than counted is allowed for. A font height of 20, 2 lines, leading 4 and a
    // yScale of 1.5 give 1.5 * (20 * 3 + 4 * 2) = 102.
    float height = info.yScale * (static_cast<float>(fonts.main->m_Height) * (lines + 1.0f) + info.leading * lines);
    if ((format & kTextClipHeight) != 0 && string->MaxHeight != 0) {
        info.bClip = true;
        height = data->Size.y * static_cast<float>(string->MaxHeight);
    }
    float y = data->Pos.y;
    // Pos.y is the middle or the bottom edge of the box, depending on the format: at Pos.y 100 and
    // height 40, y becomes 80 or 60.
    if ((format & kTextMiddle) != 0) {
        y -= height * 0.5f;
    } else if ((format & kTextBottom) != 0) {
        y -= height;
    }
    // A MaxWidth without the wrap flag switches wrapping off and sets the box to that width in
    // place of the measured one.
    if ((format & kTextWrap) == 0 && string->MaxWidth != 0) {
        info.bWrap = false;
        width = data->Size.x * static_cast<float>(string->MaxWidth);
    }
    const float x = data->Pos.x;
    // Pos.x is the edge or centre the text is justified to. With x 320 and width 100 the box spans
    // 220 to 320 for right, 270 to 370 for centre and 320 to 420 for left.
    switch (info.justification) {
        case 1:
            info.cliprect = {x - width, y, x, y + height};
            break;
        case 2:
            info.cliprect = {x - width * 0.5f, y, x + width * 0.5f, y + height};
            break;
        default:
            info.cliprect = {x, y, x + width, y + height};
            break;
    }

    // Skips the extra pass when it could not be seen: either alpha at 0 makes the product 0.
    out.hasEffect = fonts.effect != nullptr && data->EffectColor.a != 0 && colour.a != 0;
    if (out.hasEffect) {
        // Both passes start from the same info, so they share rectangle, scale and wrapping and
        // differ in colours and style lookup.
        out.effect = info;
        out.effect.colour = out.effect.gradient = FEngTextColour(data->EffectColor, colour);
        out.effect.findStyleFunc = &FEngStyleDetail::FindStyleEffect1;
    }
    // With the debug switch on, strings not flagged as localised show in green; a gradient or
    // style colour still applies over it.
    const bool debugGreen = mbLocalisationDebug && (format & kTextLocalised) == 0;
    const FEColor textColour = debugGreen ? FEColor(0, 255, 0, 255) : data->Col;
    out.main = info;
    out.main.colour = FEngTextColour(textColour, colour);
    if ((format & kTextGradient) != 0) {
        out.main.bGradient = true;
        out.main.gradient = FEngTextColour(data->Gradient, colour);
    } else {
        out.main.gradient = out.main.colour;
    }
    out.main.findStyleFunc = &FEngStyleDetail::FindStyleEffect0;
    return true;
}

void cFEInterfacePlatform::RenderString(FEString* string, u64* matrixRef, const FEngRGBA& colour, const FEngStyleNode& styles) {
    if (string == nullptr || string->Handle == 0) {
        return;
    }
    const auto& fonts = *reinterpret_cast<const FEngFontHandle*>(string->Handle);
    // Has to outlive both draw calls, because the requests point at the style table inside it.
    FEngStringPasses passes;
    if (!BuildStringPasses(string, matrixRef, colour, styles, fonts, passes)) {
        return;
    }
    if (passes.hasEffect) {
        fonts.effect->drawcolouredtext_clipped(&passes.effect);
    }
    fonts.main->drawcolouredtext_clipped(&passes.main);
}

// [SECTION] Models and effects

void cFEInterfacePlatform::RenderModel(FEModel* model, const cMatrix& contextMatrix, const FEngRGBA&) {
    if (model == nullptr || model->Handle == 0 || model->pData == nullptr || mpView == nullptr) {
        return;
    }
    cModelInstance* instance = reinterpret_cast<const FEngModelHandle*>(model->Handle)->model;
    // An instance that is not ready is passed over for this frame and tested again at the next
    // draw.
    if (instance == nullptr || !instance->IsRenderReady()) {
        return;
    }
    // The object's own transform comes first, then the context's, then the view's; swapping the
    // factors would place the model wrongly.
    const cMatrix world = MakeFEngTransform(model) * contextMatrix;
    const cMatrix cameraSpace = world * mpView->mRenderMat;
    // The scene's lights, as for any placed model; the key light starts straight down at full strength.
    cVector keyDir(0.0f, -1.0f, 0.0f, 1.0f);
    float keyLevel = 1.0f;
    // A null result means there are no lights to use, and the model is drawn through the plain
    // path instead.
    if (const cSceneLights* lights = instance->UpdateLighting(*mpView, world, instance->mModel.bounds, keyDir, keyLevel, false, false)) {
        instance->mModel.RenderLit(cameraSpace, world, mpView->mCam, *lights, 0);
    } else {
        instance->mModel.Render(cameraSpace, world, mpView->mCam, nullptr, nullptr, 0);
    }
}

void cFEInterfacePlatform::RenderEffect(FEObject* effect, const cMatrix& contextMatrix, const FEngRGBA&) {
    // Null while the object still holds its hash, so an effect that has not been built is not
    // stepped.
    FEngEffectHandle* handle = FEngGetEffectHandle(effect);
    if (handle == nullptr || effect->pData == nullptr) {
        return;
    }
    const cMatrix world = MakeFEngTransform(effect) * contextMatrix;
    cBrisaInstance& instance = handle->effect;
    // The flag and the locator are set before the update, so the step already uses this frame's
    // position.
    instance.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
    if (instance.mpLocator != nullptr) {
        instance.mpLocator->Update(world, Morwel::Clocks::m_GameRenderClock[1]);
    }
    // The front end's effects are stepped where they are drawn, on its timeline's clock.
    instance.Update(Morwel::Clocks::m_GameRenderClock[1]);
}
