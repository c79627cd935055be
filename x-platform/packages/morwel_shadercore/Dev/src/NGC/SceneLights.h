#pragma once
// The lights chosen for one draw: an ambient colour and at most four directional lights, as the render
// framework's light mixer hands them to the scene (Scene::Add_Lights). Colours are linear with 1.0 as
// full strength; directions are unit vectors in the space the primitive is drawn in.
#include "Maths/cVector.h"
#include "platform/types.h"

struct sSceneDirectionalLight {
    cVector diffuse_colour;
    cVector direction;
};

class cSceneLights {
public:
    static constexpr u32 kMaxDirectionalLights = 4;

    u32 m_NumDirectionalLights = 0;
    u32 m_NumPointLights = 0;
    u32 m_NumSpotLights = 0;
    f32 m_SoftDiffuse = 0.0f;
    cVector m_AmbientColour{0.0f, 0.0f, 0.0f, 1.0f};
    sSceneDirectionalLight m_DirectionalLight[kMaxDirectionalLights] = {};
};
