/*
 * Narrows a query's lights down in stages by moving one set of copies from list to list.
 * cLight::MapMixerLight tests a light against the query held in the mixer and hands a copy to
 * AddLight, which stores it in the light array and threads it onto the unmixed list.
 * PartitionLights empties that list into the ambient sum and the mixed slots, from which MixLights
 * builds the output. The lists are pointers into the light array, so they hold until the next
 * Init. The modulation values must be set before the first light, because AddLight uses them to
 * rank modulated lights.
 */
#include "cLightMixer.h"

#include "Maths/cQuat.h"
#include "cRenderFrameWork.h"

cLightMixer cLightMixer::mixer;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;

cVector Normalised(const cVector& v) {
    cVector n(v.x, v.y, v.z, 0.0f);
    n.Normalise();
    return n;
}

// An exact test against zero that ignores w. It is used on colours too, to drop lights that
// attenuation has turned black.
bool HasDirection(const cVector& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

// 1 up to the falloff start, falling linearly to 0 at the radius.
float Attenuation(float distance, float falloff_start, float size) {
    if (distance <= falloff_start) {
        return 1.0f;
    }
    // Reaching this test means distance > falloff_start, so size > falloff_start and the division
    // cannot be by zero. With a start of 2 and a size of 10, a distance of 4 gives 6 / 8 = 0.75.
    if (distance <= size) {
        return (size - distance) / (size - falloff_start);
    }
    return 0.0f;
}

// c + (c x m - c) x amount, per component of x, y, z.
cVector Modulate(const cVector& c, const cVector& m, float amount) {
    // An amount of 0 leaves c as it is and 1 gives the full product: 0.8 with m 0.5 and amount 0.5
    // becomes 0.8 - 0.4 x 0.5 = 0.6.
    return cVector(c.x + (c.x * m.x - c.x) * amount, c.y + (c.y * m.y - c.y) * amount, c.z + (c.z * m.z - c.z) * amount);
}

}  // namespace

// [SECTION] Offering lights

bool cLight::MapMixerLight(cLightMixer& mixer, TypeMask type_mask) const {
    // The range test comes first because the type is then used as a shift count, which must be
    // neither negative nor too large.
    if (type < 0 || type >= eLIMIT || ((1u << static_cast<u32>(type)) & type_mask) == 0) {
        return false;
    }
    if ((static_cast<u32>(lightset) & static_cast<u32>(mixer.lightset)) == 0) {
        return false;
    }
    // One shared cell in either word is enough to pass. A light whose own mask is empty fails here
    // unless its mask is off.
    if (localmask_type != LOCALMASK_OFF && (localmask.v[0] & mixer.cellmask.v[0]) == 0 &&
        (localmask.v[1] & mixer.cellmask.v[1]) == 0) {
        return false;
    }
    // Priority and next start as zero; AddLight fills in both.
    sMixerLight added{};
    added.flags = flags;
    added.type = type;
    added.mix_group = mix_group;
    added.modulation = modulation;
    added.shadow_level = shadow_level;
    switch (type) {
    case eAMBIENT:
        added.dir = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        added.diffuse = cVector(colour.x, colour.y, colour.z, 0.0f);
        added.tag_length = 0.0f;
        break;
    case eDIRECTIONAL:
        // Only this mask type gives a directional light a place: position, size and falloff_start
        // then count as they do for a point light, while the direction stays fixed.
        if (localmask_type == LOCALMASK_WITH_RADIUS) {
            if (!mixer.WithinReach(position, size)) {
                return false;
            }
            const float a = Attenuation((position - mixer.lit_point).Length(), falloff_start, size);
            added.diffuse = cVector(colour.x * a, colour.y * a, colour.z * a, 0.0f);
            if (!HasDirection(added.diffuse)) {
                return false;
            }
        } else {
            added.diffuse = cVector(colour.x, colour.y, colour.z, 0.0f);
        }
        // Taken over without normalising, so the stored direction must already be unit length and
        // point towards the light, as the weighting in MixLight relies on it.
        added.dir = direction;
        added.tag_length = 4.0f;
        break;
    case ePOINT: {
        // The bound test is a cheap rejection by the object's whole box; the attenuation below
        // works from the lit point alone, so a light can pass here and still be dropped as black.
        if (!mixer.WithinReach(position, size)) {
            return false;
        }
        const cVector toLight = position - mixer.lit_point;
        const float distance = toLight.Length();
        added.dir = Normalised(toLight);
        const float a = Attenuation(distance, falloff_start, size);
        added.diffuse = cVector(colour.x * a, colour.y * a, colour.z * a, 0.0f);
        if (!HasDirection(added.diffuse)) {
            return false;
        }
        added.tag_length = distance;
        break;
    }
    case eRIM:
        // Rim lights are not added here, since their direction depends on the camera and the other
        // lights. The first one leaves its settings in the mixer for AddRimLight; later ones are
        // only counted, yet still report true.
        if (mixer.rim_lights++ == 0) {
            mixer.rim_colour = colour;
            mixer.key_dir = direction;
            mixer.horiz_offset = horiz_offset;
            mixer.vert_offset = vert_offset;
            mixer.rim_modulation = modulation;
            mixer.rim_shadow_level = shadow_level;
            mixer.rim_flags = flags;
            mixer.rim_mix_group = mix_group;
        }
        return true;
    default:
        return false;
    }
    mixer.AddLight(added);
    return true;
}

// [SECTION] The mixer

void cLightMixer::Init(const sRenderView* aView, const cBound& bounds, const cMatrix& xform, const cVector& point,
                       const Visibility::CellMask& cells, cLight::LightSet set, bool debug) {
    view = aView;
    inst_bounds = bounds;
    inst_xform = xform;
    lit_point = point;
    cellmask = cells;
    lightset = set;
    debug_lights = debug;
    // Only the count is cleared: the other rim fields keep old values, which the next rim light
    // overwrites because it finds the count at 0.
    rim_lights = 0;
    scale = xform.xa.Length();
    // A collapsed x axis gives 0 rather than a division by zero, so WithinReach then adds no
    // margin.
    inv_scale = scale != 0.0f ? 1.0f / scale : 0.0f;
    lights = 0;
    ambient = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    inv_inst_xform = xform.Invert4x3();
    modulation = 1.0f;
    ambientModulation = cVector(1.0f, 1.0f, 1.0f, 1.0f);
    modulated_lights = 0;
    unmixed = nullptr;
    mixed_lights = 0;
    for (sMixerLight*& slot : mixed) {
        slot = nullptr;
    }
}

bool cLightMixer::WithinReach(const cVector& position, float radius) const {
    // The test runs in model space, so the world radius is divided by the object's scale: a radius
    // of 6 on an object scaled by 2 widens the bound by 3. The scale is that of the x axis alone,
    // so it fits uniform scaling.
    const float r = radius * inv_scale;
    const cVector p = inv_inst_xform.Apply(position);
    return p.x >= inst_bounds.min.x - r && p.x <= inst_bounds.max.x + r && p.y >= inst_bounds.min.y - r &&
           p.y <= inst_bounds.max.y + r && p.z >= inst_bounds.min.z - r && p.z <= inst_bounds.max.z + r;
}

void cLightMixer::AddLight(const sMixerLight& added) {
    // A full array drops the newcomer whatever its brightness, so the order in which lights are
    // offered matters beyond this point.
    if (lights >= kMaxLights) {
        return;
    }
    sMixerLight* record = &light[lights++];
    *record = added;
    record->next = nullptr;
    cVector weighed = record->diffuse;
    // The stored diffuse stays unmodulated, as MixLight modulates it later; only the ranking takes
    // modulation in here. A light with modulation 0.5 under a factor of 0.2 is weighed at 1 + 0.5
    // x (0.2 - 1) = 0.6 of its length.
    if ((record->flags & cLight::eFLAG_MODULATE) != 0) {
        weighed = record->diffuse * (1.0f + record->modulation * (modulation - 1.0f));
        ++modulated_lights;
    }
    record->priority = weighed.Length();
    InsertLight(unmixed, record);
}

void cLightMixer::InsertLight(sMixerLight*& list, sMixerLight* added) {
    // Walking the address of each link, not the nodes, lets an insertion at the head work like one
    // in the middle.
    sMixerLight** link = &list;
    while (*link != nullptr && !((*link)->mix_group > added->mix_group || (*link)->priority < added->priority)) {
        link = &(*link)->next;
    }
    added->next = *link;
    *link = added;
}

void cLightMixer::AddRimLight() {
    const cCamera& cam = view->mCam;
    // E points from the lit point to the eye, and S and U complete a camera-facing frame around
    // it. The rim starts at -E, straight behind the object, and is then swung out by the two
    // offsets.
    const cVector E = Normalised(cam.mPos - lit_point);
    const cVector S = Normalised(E * cam.mUp);
    const cVector U = Normalised(S * E);
    // Without a key direction of its own, the rim takes the head of the unmixed list as key. This
    // is why it must be placed before PartitionLights empties that list.
    const cVector k = HasDirection(key_dir) || unmixed == nullptr ? key_dir : unmixed->dir;
    const float sd = S % k;
    cQuat horizontal;
    // The sign of sd tells on which side of the view the key lies, and the horizontal offset is
    // mirrored to suit.
    horizontal.Build(U, (sd < 0.0f ? horiz_offset : -horiz_offset) * kDegreesToRadians);
    cQuat vertical;
    vertical.Build(S, -vert_offset * kDegreesToRadians);
    cQuat rotation;
    rotation.Mul(horizontal, vertical);
    // The rim is strongest with the key fully to one side and black with it in line with the view:
    // an sd of -0.6 gives a brightness of 0.6.
    const float brightness = rim_side_enable ? (sd < 0.0f ? -sd : sd) : 1.0f;
    sMixerLight rim{};
    rim.dir = Normalised(rotation.Apply(-E));
    rim.diffuse = cVector(rim_colour.x * brightness, rim_colour.y * brightness, rim_colour.z * brightness, 0.0f);
    rim.type = cLight::eRIM;
    rim.tag_length = 8.0f;
    rim.flags = rim_flags;
    rim.mix_group = rim_mix_group;
    rim.modulation = rim_modulation;
    rim.shadow_level = rim_shadow_level;
    AddLight(rim);
}

bool cLightMixer::PartitionLight(sMixerLight* placed, bool) {
    // Unlinked from the unmixed list first; it goes back there when no slot takes it.
    for (u32 s = 0; s < mixed_lights; ++s) {
        // A group that already has a slot joins it even when all slots are taken; only a new group
        // needs a free one.
        if (mixed[s] != nullptr && mixed[s]->mix_group == placed->mix_group) {
            InsertLight(mixed[s], placed);
            return true;
        }
    }
    if (mixed_lights < kSlots) {
        placed->next = nullptr;
        mixed[mixed_lights++] = placed;
        return true;
    }
    return false;
}

bool cLightMixer::PartitionMostComplementary() {
    sMixerLight** best = nullptr;
    float bestScore = 0.0f;
    for (sMixerLight** link = &unmixed; *link != nullptr; link = &(*link)->next) {
        const sMixerLight* candidate = *link;
        // Black lights never win a slot; they are left for the end of PartitionLights.
        if (candidate->priority == 0.0f) {
            continue;
        }
        float sum = 0.0f;
        for (u32 s = 0; s < mixed_lights; ++s) {
            // Each slot's head light adds 0 when the candidate shares its direction and 1 when it
            // is opposite. Against one slot, a priority of 2 from the opposite side scores 2 and
            // beats a priority of 3 at right angles, which scores 1.5.
            sum += (1.0f - (candidate->dir % mixed[s]->dir)) * 0.5f;
        }
        const float score = candidate->priority * sum;
        if (best == nullptr || score > bestScore) {
            best = link;
            bestScore = score;
        }
    }
    if (best == nullptr || mixed_lights >= kSlots) {
        return false;
    }
    sMixerLight* chosen = *best;
    *best = chosen->next;
    chosen->next = nullptr;
    mixed[mixed_lights++] = chosen;
    return true;
}

void cLightMixer::PartitionLights() {
    // Ambient lights fold into the ambient colour; the others of some brightness find their group's slot.
    auto placeAll = [this](bool flag, bool takeAmbient) {
        // When a light is taken out, link stays put and already refers to the following light, so
        // the loop continues without advancing.
        sMixerLight** link = &unmixed;
        while (*link != nullptr) {
            sMixerLight* current = *link;
            if (takeAmbient && current->type == cLight::eAMBIENT) {
                *link = current->next;
                current->next = nullptr;
                // Ambient lights are tinted by the modulation colour, whereas MixLight scales the
                // others by the single modulation factor.
                const cVector c = (current->flags & cLight::eFLAG_MODULATE) != 0
                                      ? Modulate(current->diffuse, ambientModulation, current->modulation)
                                      : current->diffuse;
                ambient.x += c.x;
                ambient.y += c.y;
                ambient.z += c.z;
                continue;
            }
            if (current->priority != 0.0f) {
                // The following light is remembered because PartitionLight rewrites next when it
                // places a light; after a refusal the light is linked back in the same position.
                sMixerLight* following = current->next;
                *link = following;
                if (PartitionLight(current, flag)) {
                    continue;
                }
                current->next = following;
                *link = current;
            }
            link = &current->next;
        }
    };
    placeAll(true, true);
    if (Mixer_SelectComplementary) {
        while (mixed_lights < kSlots && PartitionMostComplementary()) {
        }
    }
    placeAll(false, false);
    // What is left has no brightness: slot 0 takes it.
    while (unmixed != nullptr) {
        sMixerLight* current = unmixed;
        unmixed = current->next;
        current->next = nullptr;
        if (mixed_lights == 0) {
            mixed[0] = current;
            mixed_lights = 1;
        } else {
            InsertLight(mixed[0], current);
        }
    }
}

bool cLightMixer::ValidatePriority(const sMixerLight* list) {
    for (const sMixerLight* l = list; l != nullptr && l->next != nullptr; l = l->next) {
        if (l->next->priority > l->priority) {
            return false;
        }
    }
    return true;
}

void cLightMixer::MixLight(cSceneLights& lights_out, u32 slot, cVector& shadow_dir, float& shadow_level, float& weight) {
    const float m = modulation;
    // Two passes are needed: the slot's direction must be complete before any member's colour can
    // be weighed against it.
    cVector sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const sMixerLight* l = mixed[slot]; l != nullptr; l = l->next) {
        const bool modulated = modulated_lights != 0 && (l->flags & cLight::eFLAG_MODULATE) != 0;
        // For a light modulation of 0.5 and a mixer factor of 0.2 this is 0.1 + 1 - 0.5 = 0.6; a
        // light modulation of 0 gives 1.
        const float factor = modulated ? l->modulation * m + 1.0f - l->modulation : 1.0f;
        const float p = Mixer_ModulatePriority ? l->priority * factor : l->priority;
        sum = sum + l->dir * p;
        if ((l->flags & cLight::eFLAG_SHADOW) != 0) {
            // A black shadow light still gets weight 1, so it can set the shadow direction. These
            // sums run on across all slots and are divided by the weight in MixLights.
            const float w = l->priority != 0.0f ? p : 1.0f;
            shadow_dir = shadow_dir + l->dir * w;
            weight += w;
            shadow_level += l->shadow_level * w * factor;
        }
    }
    const cVector D = Normalised(sum);
    cVector colour(0.0f, 0.0f, 0.0f, 0.0f);
    for (const sMixerLight* l = mixed[slot]; l != nullptr; l = l->next) {
        const float dp = l->dir % D;
        // Lights at right angles to the mean direction or behind it add no colour. Two equal
        // lights at right angles to each other each have a dp of about 0.707.
        if (!(dp > 0.0f)) {
            continue;
        }
        cVector c = l->diffuse * dp;
        if (modulated_lights != 0 && (l->flags & cLight::eFLAG_MODULATE) != 0) {
            c = c + (c * m - c) * l->modulation;
        }
        colour = colour + c;
    }
    sSceneDirectionalLight& entry = lights_out.m_DirectionalLight[lights_out.m_NumDirectionalLights++];
    entry.diffuse_colour = cVector(colour.x, colour.y, colour.z, 0.0f);
    entry.direction = cVector(D.x, D.y, D.z, 0.0f);
}

void cLightMixer::MixLights(cSceneLights& lights_out, cVector& shadow_dir, float& shadow_level, u32 max_mixed_lights) {
    lights_out.m_NumDirectionalLights = 0;
    lights_out.m_NumPointLights = 0;
    lights_out.m_NumSpotLights = 0;
    ambient.w = 1.0f;
    lights_out.m_AmbientColour = ambient;
    // On this early return the counts and ambient are already written, but the shadow outputs and
    // the directional entries keep the caller's contents.
    if (!ValidatePriority(unmixed)) {
        return;
    }
    shadow_dir = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    shadow_level = 0.0f;
    float weight = 0.0f;
    // MixLight appends without a bounds check, so the limit has to be enforced here.
    if (max_mixed_lights > cSceneLights::kMaxDirectionalLights) {
        max_mixed_lights = cSceneLights::kMaxDirectionalLights;
    }
    for (u32 slot = 0; slot < mixed_lights && lights_out.m_NumDirectionalLights < max_mixed_lights; ++slot) {
        MixLight(lights_out, slot, shadow_dir, shadow_level, weight);
    }
    if (HasDirection(shadow_dir)) {
        shadow_dir = Normalised(shadow_dir);
        // Levels of 0.4 at weight 3 and 0.8 at weight 1, both unmodulated, give (1.2 + 0.8) / 4 =
        // 0.5.
        shadow_level = weight != 0.0f ? shadow_level / weight : 1.0f;
        shadow_level *= Mixer_ShadowModulation;
        shadow_level = shadow_level < 0.0f ? 0.0f : (shadow_level > 1.0f ? 1.0f : shadow_level);
    } else {
        shadow_level = 0.0f;
    }
    // Unused entries are blacked out, so code that reads the whole array regardless of the count
    // finds no stale light.
    for (u32 i = lights_out.m_NumDirectionalLights; i < cSceneLights::kMaxDirectionalLights; ++i) {
        lights_out.m_DirectionalLight[i].diffuse_colour = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        lights_out.m_DirectionalLight[i].direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    lights_out.m_SoftDiffuse = 0.0f;
}
