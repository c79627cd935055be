/*
 * Turns one model primitive into scene submissions. A draw gets its own Record on the stack, which
 * collects matrices, environment, lights and colour and goes to the scene through Submit or
 * SubmitFogged. The three render methods share one shape: a cGroperIterator supplies the draws,
 * and if its Init fails the slot's base material is drawn once, or nothing if that handle is
 * invalid. The environment functions add records to the scene and return the reference that goes
 * in matref2. Time and camera are static state, so both must be set before the draws that rely on
 * them.
 */
#include "Gropers/GroperShower.h"
#include "Models/BoundOrder.h"

#include "Gropers/Gropers.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "cFogMapRender.h"

// Record::Reflection tests this for the primitive flag and GetEnvReflection tests it for the kind
// of record, so it must not change between the two, or flag and record disagree.
u8 gNoFastEnvReflection = 1;
cTime GROPERSHOWER::mTime{0};
cCamera GROPERSHOWER::mCamera;

namespace {

using Params = GROPERSHOWER::GroperShowerParams;
using S = GROPERSHOWER;

// The environment and fog bits are requests, not state: Record drops them, and an environment bit
// comes back once the matching record is in matref2. The render methods therefore test their own
// unfiltered flags argument.
constexpr u32 kEntryCleared = 0x2u | S::kSpherical | S::kReflection | S::kFog;

u32 Alpha(u32 rgba) { return rgba >> 24; }
u32 WithAlpha(u32 rgba, u32 alpha) { return (rgba & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24); }

// One submission: the caller's flags, the pass's cull type, the object's matrix and palette.
struct Record {
    Scene::PrimitiveParameters params;
    // SubmitFogged starts the overlay from this copy, so the lights, environment and colour flags
    // of the main draw do not carry over to it.
    u32 baseFlags;  // the flags before anything of the draw's own was added

    Record(const u32* primitive, const Params& p, u32 callerFlags, const cGroperPass* pass) {
        u32 flags = callerFlags & ~kEntryCleared;
        // A pass cull type replaces both of the caller's cull bits: 1 gives double sided, 3 front
        // faced, 0 and 2 neither. A null pass, the default type or a type of 4 and up keeps the
        // caller's bits; the upper bound also keeps the index inside mCullFlags.
        if (pass != nullptr && pass->mCullType != GROPER_CULL_DEFAULT && pass->mCullType < 4) {
            flags = (flags & ~(S::kDoubleSided | S::kFrontFaced)) | S::mCullFlags[pass->mCullType];
        }
        params.matref1 = p.mMatRef;
        params.prim = primitive;
        params.next = nullptr;
        if (p.mMatPalRef != nullptr) {
            flags |= S::kPalette;
            params.matref3 = reinterpret_cast<u64*>(p.mMatPalRef);
            params.matref4 = p.mbonelist;
        }
        params.flags = flags;
        baseFlags = flags;
    }

    void Reflection(const Params& p) {
        params.matref2 = S::GetEnvReflection(p.mNumInstances, p.mMatPalRef != nullptr ? nullptr : p.mModelInstance,
                                             p.mXYZ16_bounds, p.mSkinScale, true);
        params.flags |= gNoFastEnvReflection != 0 ? S::kSpherical : S::kReflection;
    }
    void Spherical(const Params& p) {
        params.matref2 = S::GetEnvSpherical(p.mNumInstances, p.mMatPalRef != nullptr ? nullptr : p.mModelInstance,
                                            p.mXYZ16_bounds, p.mSkinScale, true);
        params.flags |= S::kSpherical;
    }
    // The caller's environment request: reflection first, then spherical.
    void Requested(const Params& p, u32 callerFlags, bool envMap) {
        if ((callerFlags & S::kReflection) != 0 || envMap) {
            Reflection(p);
        } else if ((callerFlags & S::kSpherical) != 0) {
            Spherical(p);
        }
    }
    void TextureMatrix(const Params& p, const cGroperIterator& it) {
        if ((it.mFlags & cGroperIterator::kProjected) != 0) {
            cMatrix instance;
            instance.BuildIdentity();
            if (p.mModelInstance != nullptr) {
                instance = *p.mModelInstance;
            }
            // The left factor applies first, so a position goes through mXYZ16_xform, then the
            // instance matrix, then the texture matrix. Swapping factors would project from the
            // wrong space.
            cMatrix m = instance * it.mMatUV;
            if (p.mXYZ16_xform != nullptr) {
                m = *p.mXYZ16_xform * m;
            }
            params.matref2 = Scene::Add_Matrix(m);
            params.flags |= S::kProjected;
        } else {
            PlainMatrix(it);
        }
    }
    void PlainMatrix(const cGroperIterator& it) {
        // This takes the same matref2 slot as an environment record, which is why the render
        // methods build one or the other for a draw.
        params.matref2 = Scene::Add_Matrix(it.mMatUV);
        params.flags |= S::kUVMatrix;
    }
    void Lights(const Params& p) {
        // Both kinds of light share litref1, so one is chosen. A second call writes the same
        // values again, which Render relies on before a fogged draw.
        if (p.mPreLights != nullptr) {
            params.flags |= S::kPreLights;
            params.litref1 = p.mPreLights;
        } else if (p.mLights != nullptr) {
            params.flags |= S::kLights;
            params.litref1 = p.mLights;
        }
    }
    void Colour(u32 rgba, u32 flag) {
        params.rgba = rgba;
        params.flags |= flag;
    }

    void Submit(s16 material) {
        if ((params.flags & S::kReflection) != 0) {
            if (params.prim != nullptr && reinterpret_cast<const u8*>(params.prim)[0] == 'M') {
                Scene::EnvReflectionInstancedPrimitive(params);
            } else if (u32* converted = Scene::EnvReflectionPrimitive(params.prim, (params.flags & S::kLights) != 0,
                                                                       params.matref1, params.matref2);
                       converted != nullptr) {
                // The converted primitive replaces the original and the flag goes, so AddPrimitive
                // sees an ordinary draw. When the conversion returns null, the flag stays and the
                // material's pixel shader is changed instead.
                params.prim = converted;
                params.flags &= ~S::kReflection;
            } else {
                EngineMaterialManager::SetPixelShaderHandle(material, 1);
            }
        }
        Scene::AddPrimitive(material, params);
    }

    // The submission with the object's fog: as a fogged primitive, or followed by a fog overlay.
    void SubmitFogged(s16 material, const Params& p, u32 fogColour) {
        s16 fogMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        const FogImageType type = p.mFogInfo->GetFogImageType(material, fogMaterial);
        // This type passes both materials to the scene in one call, so returning here keeps the
        // primitive from being submitted a second time.
        if (type == FOG_IMAGE_ALPHATEST) {
            Scene::AddFogPrimitive(material, fogMaterial, params.prim, params, p.mMatRef, reinterpret_cast<u64*>(p.mMatPalRef),
                                   p.mbonelist, p.mFogmapRef, fogColour, params.flags);
            return;
        }
        Submit(material);
        if (type == FOG_IMAGE_OPAQUE || type == FOG_IMAGE_TRANSPARENT) {
            Scene::PrimitiveParameters overlay;
            overlay.matref1 = p.mMatRef;
            // This has to be read after Submit, which may have swapped in a converted primitive;
            // the overlay must cover the geometry that was drawn.
            overlay.prim = params.prim;
            overlay.flags = baseFlags | S::kFogOverlay | S::kColour | S::kProjected;
            if (p.mMatPalRef != nullptr) {
                overlay.flags |= S::kPalette;
                overlay.matref3 = reinterpret_cast<u64*>(p.mMatPalRef);
                overlay.matref4 = p.mbonelist;
            }
            overlay.rgba = fogColour;
            overlay.matref2 = p.mFogmapRef;
            Scene::AddPrimitive(fogMaterial, overlay);
        }
    }
};

bool FogAsked(const Params& p, u32 flags) { return p.mFogInfo != nullptr && (flags & S::kFog) != 0; }

// The slot's base material, or the invalid handle.
s16 BaseMaterial(u16 index) {
    return index < GROPERS::kMaterialCount ? static_cast<s16>(GROPERS::mMaterials[index].mBaseMaterialHandle)
                                           : EngineMaterialManager::INVALID_MATERIAL_HANDLE;
}

bool EnvMapped(const cGroperPass* pass) { return pass != nullptr && pass->mMaterialSettings.mSurface == GROPER_SURFACE_ENVMAP; }

}  // namespace

u32 GROPERSHOWER::msIteratedPasses = 0;
u32 GROPERSHOWER::msFadeDraws = 0;
u32 GROPERSHOWER::msScrolledPasses = 0;
u32 GROPERSHOWER::msFlipBookPasses = 0;
u32 GROPERSHOWER::msFadedPasses = 0;

namespace {

bool Scrolled(const cGroperPass& pass) {
    for (u32 i = 0; i < pass.mUVCount; ++i) {
        if (pass.mpUVs[i].mType == GROPER_UV_SCROLL) return true;
    }
    return false;
}

// Counts a draw the iterator yielded when it is one of the material's own passes.
void CountPass(const cGroperIterator& it, bool faded) {
    const cGroperPass* pass = it.GetpPass();
    if (pass == nullptr) {
        return;
    }
    if ((it.mFlags & cGroperIterator::kUVMatrix) != 0 && Scrolled(*pass)) ++GROPERSHOWER::msScrolledPasses;
    if (pass->mTextureCount > 1) ++GROPERSHOWER::msFlipBookPasses;
    if (faded) ++GROPERSHOWER::msFadedPasses;
}

}  // namespace

// A coloured draw without a texture matrix gets no lights unless it is the fogged one, and ignores
// the caller's environment request; with a matrix it is lit. An uncoloured draw is lit either way
// and honours the caller's request when it has no matrix.
void GROPERSHOWER::Render(u16 index, const u32* primitive, const GroperShowerParams& p, float, float, u32 flags) {
    cGroperIterator it;
    if (!it.Init(index, mTime)) {
        const s16 material = BaseMaterial(index);
        if (material == EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            return;
        }
        Record r(primitive, p, flags, nullptr);
        r.Requested(p, flags, false);
        r.Lights(p);
        if (FogAsked(p, flags)) {
            r.SubmitFogged(material, p, p.mFogInfo->rgba);
        } else {
            r.Submit(material);
        }
        return;
    }
    bool fog = FogAsked(p, flags);
    while (it.PassBuild()) {
        ++msIteratedPasses;
        CountPass(it, false);
        const s16 material = static_cast<s16>(it.mMaterialHandle);
        const cGroperPass* pass = it.GetpPass();
        Record r(primitive, p, flags, pass);
        const bool uv = (it.mFlags & cGroperIterator::kUVMatrix) != 0;
        if ((it.mFlags & cGroperIterator::kColour) != 0) {
            r.Colour(it.mRGBA, (it.mFlags & cGroperIterator::kVertexMod) != 0 ? kVertexColour : kColour);
            if (!uv) {
                if (EnvMapped(pass)) {
                    r.Reflection(p);
                }
            } else {
                r.TextureMatrix(p, it);
                r.Lights(p);
            }
        } else {
            if (!uv) {
                r.Requested(p, flags, EnvMapped(pass));
            } else {
                r.PlainMatrix(it);
            }
            r.Lights(p);
        }
        // A depth prepass goes out without fog and leaves it pending: with a prepass, a base and
        // one pass, the base is fogged and the pass is plain.
        if (fog && (it.mFlags & cGroperIterator::kPrePass) == 0) {
            fog = false;  // only the first draw is fogged
            // The coloured route without a matrix left the lights off, so they are added here; for
            // the other routes this repeats the same assignment.
            r.Lights(p);
            r.SubmitFogged(material, p, p.mFogInfo->rgba);
        } else {
            r.Submit(material);
        }
    }
}

// Lights and fog are left out of both paths. Without animation, mFlatColour is used when the
// caller asks for no environment map; with animation the iterator's colour is used and mFlatColour
// is not read.
void GROPERSHOWER::RenderFlat(u16 index, const u32* primitive, const GroperShowerParams& p, float, float, u32 flags) {
    cGroperIterator it;
    if (!it.Init(index, mTime)) {
        const s16 material = BaseMaterial(index);
        if (material == EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            return;
        }
        Record r(primitive, p, flags, nullptr);
        if ((flags & kReflection) != 0) {
            r.Reflection(p);
        } else if ((flags & kSpherical) != 0) {
            r.Spherical(p);
        } else {
            r.Colour(p.mFlatColour, kColour);
        }
        r.Submit(material);
        return;
    }
    while (it.PassBuild()) {
        ++msIteratedPasses;
        CountPass(it, false);
        const cGroperPass* pass = it.GetpPass();
        Record r(primitive, p, flags, pass);
        r.Colour(it.mRGBA, (it.mFlags & cGroperIterator::kVertexMod) != 0 ? kVertexColour : kColour);
        if ((it.mFlags & cGroperIterator::kUVMatrix) == 0) {
            r.Requested(p, flags, EnvMapped(pass));
        } else {
            r.TextureMatrix(p, it);
        }
        r.Submit(static_cast<s16>(it.mMaterialHandle));
    }
}

// Unlike in Render, fog goes on each draw once asked for, with its own alpha scaled by the fade. A
// fade level of 0x80 leaves an alpha unchanged: fog alpha 0x80 at fade 0x20 gives (128 * 32) >> 7
// = 32.
void GROPERSHOWER::RenderFade(u16 index, const u32* primitive, const GroperShowerParams& p, float, float, u32 flags) {
    const u32 fade = Alpha(p.mColour);
    const bool fog = FogAsked(p, flags);
    const u32 fogColour = fog ? WithAlpha(p.mFogInfo->rgba, (Alpha(p.mFogInfo->rgba) * fade) >> 7) : 0;
    cGroperIterator it;
    if (!it.Init(index, mTime)) {
        const s16 material = BaseMaterial(index);
        if (material == EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            return;
        }
        ++msFadeDraws;
        Record r(primitive, p, flags, nullptr);
        r.Requested(p, flags, false);
        r.Lights(p);
        if (p.mLights == nullptr) {
            r.Colour(p.mColour, kVertexColour);
        }
        if (fog) {
            r.SubmitFogged(material, p, fogColour);
        } else {
            r.Submit(material);
        }
        return;
    }
    const bool prepassed = index < GROPERS::kMaterialCount && GROPERS::mMaterials[index].mPrePassMaterialHandle != 0;
    while (it.PassBuild()) {
        ++msIteratedPasses;
        ++msFadeDraws;
        CountPass(it, true);
        const s16 material = static_cast<s16>(it.mMaterialHandle);
        const cGroperPass* pass = it.GetpPass();
        EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
        // The null test must come before the state is read; a true result also vouches for record
        // in both branches below.
        const bool alphaTested = prepassed && record != nullptr && record->rstate.alphatest_enable() != 0;
        Record r(primitive, p, flags, pass);
        const bool uv = (it.mFlags & cGroperIterator::kUVMatrix) != 0;
        // A prepass takes this route even without a colour of its own, starting from 0x80808080,
        // so that it can carry the faded alpha.
        if ((it.mFlags & (cGroperIterator::kColour | cGroperIterator::kPrePass)) != 0) {
            u32 c = (it.mFlags & cGroperIterator::kColour) != 0 ? it.mRGBA : 0x80808080u;
            if ((it.mFlags & cGroperIterator::kPrePass) != 0) {
                c = WithAlpha(c, (Alpha(c) * fade) >> 7);
            }
            if (alphaTested) {
                // The threshold stays at three quarters of the draw's alpha, so that a fade does
                // not by itself push texels under a fixed limit: alpha 0x80 gives 96 and 0x40
                // gives 48. It goes into the material's render state, not the submission, so it is
                // set before the draw is passed on.
                record->rstate.set_alphatest_value((Alpha(c) * 96) >> 7);
            }
            r.Colour(c, kColour);
            if (!uv) {
                if (EnvMapped(pass)) {
                    r.Reflection(p);
                }
            } else {
                r.TextureMatrix(p, it);
                r.params.flags |= kVertexColour;
            }
        } else {
            if (alphaTested) {
                // This draw has no colour of its own, so the fade level sets the threshold: 0x20
                // gives (32 * 96) >> 7 = 24.
                record->rstate.set_alphatest_value((fade * 96) >> 7);
            }
            if (!uv) {
                r.Requested(p, flags, EnvMapped(pass));
            } else {
                r.PlainMatrix(it);
            }
            r.Lights(p);
            if (p.mLights == nullptr) {
                r.Colour(p.mColour, kVertexColour);
            }
        }
        if (fog) {
            r.SubmitFogged(material, p, fogColour);
        } else {
            r.Submit(material);
        }
    }
}

namespace {

// One environment record per instance (at least one), the first one's reference returned.
template <typename Add>
u64* EnvRecords(u32 count, const cMatrix* instances, const cBound* bounds, bool useView, Add add) {
    u64* first = nullptr;
    cMatrix identity;
    identity.BuildIdentity();
    const cCamera& camera = GROPERSHOWER::mCamera;
    // A count of zero still makes one record, so there is a reference to return; instances, if
    // given, must then hold at least one matrix.
    const u32 n = count != 0 ? count : 1;
    for (u32 i = 0; i < n; ++i) {
        const cMatrix& instance = instances != nullptr ? instances[i] : identity;
        cVector positionScale(1.0f, 1.0f, 1.0f, 0.0f);
        cMatrix inverse = identity;
        if (bounds != nullptr) {
            const bool ordered = IsOrdered(*bounds);
            const cVector extent = ordered ? bounds->max - bounds->min : cVector(0.0f, 0.0f, 0.0f);
            cMatrix scale;
            // Stored positions run from 0 to 65535 across the box, so this is the size of one
            // step: an extent of 131070 gives 2 units a step.
            scale.BuildScale(cVector(extent.x / 65535.0f, extent.y / 65535.0f, extent.z / 65535.0f));
            cMatrix translation;
            translation.BuildTranslation(bounds->min);
            // Scale, then the box minimum, then the instance take a stored position to model space
            // and on to world space. The inverse therefore brings the camera into the space of the
            // stored vertices, where eye and vertices can be compared.
            cMatrix decompress = scale * translation;
            if (instances != nullptr) {
                decompress = decompress * instance;
            }
            positionScale = cVector(extent.x / 65535.0f, extent.y / 65535.0f, extent.z / 65535.0f, 0.0f);
            inverse = decompress.Invert4x3();
        } else if (instances != nullptr) {
            inverse = instance.Invert4x3();
        }
        cVector eye;
        inverse.Apply(camera.mPos, eye);
        eye.w = 0.0f;
        // The matrix leaves out the unpacking step even with bounds; the callbacks report the
        // packed positions separately by passing on whether bounds is null.
        const cMatrix matrix = useView ? (instances != nullptr ? instance * camera.mView : camera.mView)
                                       : (instances != nullptr ? instance : identity);
        u64* record = add(eye, matrix, positionScale);
        if (i == 0) {
            first = record;
        }
    }
    return first;
}

}  // namespace

u64* GROPERSHOWER::GetEnvReflection(u32 count, const cMatrix* instances, const cBound* bounds, float scale, bool useView) {
    if (gNoFastEnvReflection != 0) {
        return GetEnvSpherical(count, instances, bounds, scale, useView);
    }
    return EnvRecords(count, instances, bounds, useView, [&](const cVector& eye, const cMatrix& m, const cVector& positionScale) {
        return Scene::Add_EnvReflection(eye, &m, positionScale, bounds != nullptr, scale);
    });
}

u64* GROPERSHOWER::GetEnvSpherical(u32 count, const cMatrix* instances, const cBound* bounds, float scale, bool useView) {
    return EnvRecords(count, instances, bounds, useView, [&](const cVector& eye, const cMatrix& m, const cVector&) {
        return Scene::Add_EnvSpherical(eye, &m, bounds != nullptr, scale);
    });
}
