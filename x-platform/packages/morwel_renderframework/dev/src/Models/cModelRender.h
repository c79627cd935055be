#pragma once
// One drawable model. What the framework's loop uses of it: the per-poll preparation step; what owners
// that draw models themselves use: the unlit and lit draws of an instance.
#include "Maths/cMatrix.h"

class cCamera;
class cModelInstance;

class cModelRender {
public:
    // Works through the models waiting for their materials to be prepared; called at the start of every
    // clock update, before the clocks advance.
    static void Update();
    // True when no model preparation is pending.
    static bool IsPrepareComplete();

    // Draws the instance at `world` (its camera-space matrix given alongside), unlit or lit as seen from
    // the camera. No model geometry is loaded yet, so a draw only places the instance.
    static void Render(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace);
    static void RenderLit(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace, const cCamera& camera);
};
