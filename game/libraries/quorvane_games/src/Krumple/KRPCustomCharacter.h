#pragma once
// The mascot's outfit: the part worn in each of the twelve part slots, and the gender. What the player
// asked for (the requested ids; 0 for the gender's default) is kept apart from what was last settled on
// (the attached-array ids; a part there is worn while its attached bit is set), and the resolver turns
// requests into stream loads and model changes one step at a time, so the outfit can change while parts
// are still streaming in. The model side is the mascot's entity: twelve subordinate skinned render
// plugins, one per part type in type order. Part state lives in the parts, so two records naming the
// same part share it. Main thread only.
#include "Common/Callback.h"
#include "Krumple/KRPAssetManager.h"
#include "Maths/cMatrix.h"
#include "platform/types.h"

struct ResourceIdentifier;

class cKRPCustomCharacter {
public:
    static constexpr u32 kParts = eBodyPartType_NumberOfParts;

    void SetGender(eKRPGender gender) { mGender = gender; }
    eKRPGender GetGender() const { return mGender; }
    // Requests the part (validated) for the type; the record then needs resolving.
    void SetBodyPartId(eKRPBodyPartType type, s32 id);
    void SetBodyPartId(const cKRPBodyPart* part);
    // The id when it is non-zero and names a part; else the gender's default part of the type, or the
    // id unchanged when there is none.
    s32 ValidateBodyPartId(eKRPBodyPartType type, s32 id) const;
    s32 GetRequestedBodyPartId(eKRPBodyPartType type) const;
    s32 GetBodyPartId(eKRPBodyPartType type) const;
    u16 GetBodyPartExcludeMask() const { return mExcludeMask; }
    // Every request and the exclude mask back to 0; the settled outfit is untouched.
    void ResetBodyParts();
    // The settled outfits, exclude masks and genders are equal (requests are not compared).
    bool operator==(const cKRPCustomCharacter& other) const;
    // A request for the other's settled outfit (validated with this record's gender before taking the
    // other's), carried out by a later resolve.
    cKRPCustomCharacter& operator=(const cKRPCustomCharacter& other);
    // A snapshot: the other's settled ids and gender, no request.
    void copy(const cKRPCustomCharacter& other);
    void SetBodyPartAttachedCallback(const Callback1<s32, void>& callback) { mBodypartAttachedCallback = callback; }
    void SetBodyPartUnattachedCallback(const Callback1<s32, void>& callback) { mBodypartUnattachedCallback = callback; }
    // Puts the part's model on the mascot and settles on it; nothing for null.
    void AttachBodyPart(cKRPBodyPart* part);
    // Takes an attached part's model off; the record then needs resolving.
    void RemoveBodyPart(cKRPBodyPart* part);
    // The mascot's subordinate plugin of the type shows the resource; nothing without entity or plugin.
    static void SetMeshResource(u32 type, const ResourceIdentifier& rid);
    void UnAttachAllParts();
    // False when a settled part is loaded (with anyLoad false: loaded through an individual stream).
    bool AreAllBodyPartsUnloaded(bool anyLoad) const;
    // The first settled part's state other than loaded, a part of an excluded type counting as loaded.
    eKRPAssetLoadingResult GetLoadingState() const;
    // One pass over the twelve types; with oneLoadPerCall it returns after issuing one load.
    void ResolveAllParts(bool oneLoadPerCall);
    // The theme id shared by the visible outfit, or 0.
    s32 AreAllBodyPartsInSameTheme() const;
    // The type's joint on the mascot in world space; the identity without an animation plugin.
    static void GetJointMatrix(u32 type, cMatrix& out);

    Callback1<s32, void> mBodypartUnattachedCallback;
    Callback1<s32, void> mBodypartAttachedCallback;
    bool mRequiresResolving = true;
    s32 mBodyPartIds[kParts] = {};
    s32 mBodyPartIds_Requested[kParts] = {};
    u16 mExcludeMask = 0;
    eKRPGender mGender = eKRPGender_Male;

private:
    cKRPBodyPart* RequestedPart(u32 type) const;
    void RemoveExcluded(u16 mask);
};

// By body part type, the Images row last: the joint a part's effects are placed at, and the offset used
// when that joint is the root.
extern const char* const gKrpJointNames[eBodyPartType_NumberOfParts + 1];
extern const f32 gKrpJointOffsets[eBodyPartType_NumberOfParts + 1][3];
