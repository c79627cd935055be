#pragma once
// A part of the hub room that the hub steps: the pod wall, the game show, the high-score mode, the
// themes, the trophies and the mascot's dress-up. Each decides by itself whether it wants updates
// (IsActive); the base does nothing and always wants them.
class QuorvaneRailCamera;

class DprSubSystem {
public:
    virtual void Init() {}
    virtual void Deinit() {}
    virtual void Load() {}
    virtual bool IsActive() { return true; }
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void Update() {}

    QuorvaneRailCamera* m_Camera = nullptr;  // the shared rail camera, set by the hub's Init

protected:
    constexpr DprSubSystem() = default;
    ~DprSubSystem() = default;
};
