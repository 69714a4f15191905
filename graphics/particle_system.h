#pragma once
// One emitter of textured particles driven by a timer: particles are born in a
// rectangle at a rate or in one burst, pushed by speed, gravity, wind, radial and
// tangential acceleration, and change size, spin and colour over the two halves
// of their life. Angle 0 points up; angles grow clockwise.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "misc/geometry.h"
#include "misc/interned_string.h"

namespace velm { namespace core {
class CTimer;
class CSettingsGroup;
}} // namespace velm::core

namespace velm { namespace graphics {

class CRenderer;

// Normalises the two floats in place with the fast inverse square root; a zero
// vector stays zero. Returns v.
float* FastNormalize(float* v);

// The generator all particle systems share. It starts at 7 and is never seeded,
// so two runs that build the same systems in the same order look the same.
// A draw gives 0 .. 1.
float ParticleRandom();
// For tests that pin particle states regardless of what ran before them.
std::uint32_t GetParticleRandomState();
void SetParticleRandomState(std::uint32_t state);

class CParticleSystem {
public:
    enum Flags {
        IsAdditive = 0x200,
        IsContinuous = 0x800,
        IsOneShot = 0x1000,
        IsFollowMotion = 0x2000,
        IsRandomFrame = 0x4000,
        IsStopEmit = 0x8000,
        IsShowEmitter = 0x10000,
        IsRandomSpin = 0x20000,
        IsGravityBySize = 0x40000,
        IsGravityInverse = 0x80000,
        IsWind = 0x100000,
        IsWindBySize = 0x200000,
        IsWindInverse = 0x400000,
    };

    // Colour channels are kept in this order.
    enum Channels { ChannelRed = 0, ChannelGreen = 1, ChannelAlpha = 2, ChannelBlue = 3 };
    // Rows of the colour, size and spin parameter tables.
    enum Params { ParamStart = 0, ParamMid = 1, ParamEnd = 2, ParamVariation = 3, ParamBaseVariation = 4 };

    struct Particle {
        float Angle;
        float Matrix[9];
        float MatrixAngle;
        float SpinSpeed1, SpinSpeed2;  // radians per ms
        float Size;                    // negative: not drawn
        float SizeSpeed1, SizeSpeed2;
        float Gravity, Wind, RadialAcc, TangentialAcc;
        float LifeTime, Age;           // ms
        float Color[4];                // red, green, alpha, blue
        float ColorSpeed1[4], ColorSpeed2[4];
        float Position[2];
        float Velocity[2];             // pixels per second
        float Origin[2];               // follows the emitter's moves
        float FrameTimeOffset;
        float WidthScale, HeightScale;

        void SetMatrixAngle(float angle);
    };

    // Finds textures for SetTexture (the resource manager's GetTexture); none set
    // means no texture is ever found.
    typedef std::function<const CAnimatedTexture*(const std::wstring&)> TextureLookup;
    static void SetTextureLookup(const TextureLookup& lookup);

    // Takes the timer; it is destroyed with the system.
    explicit CParticleSystem(core::CTimer* timer);
    CParticleSystem(const CParticleSystem& o);
    CParticleSystem& operator=(const CParticleSystem& o);
    ~CParticleSystem();
    static void DestroyStub(CParticleSystem* system) { delete system; }

    // Reads a `particle` description element.
    void Load(const core::CSettingsGroup& element);

    bool SetTexture(const std::wstring& id);
    void SetEmission(float rate);
    void SetEmitterSize(float width, float height);
    void SetEmitterAngle(float angle);
    void SetSizeParams(float start, float mid, float end, float variation, float baseVariation);
    // Taken as given (negative values included), as a description gives them.
    void SetSpinParams(float start, float mid, float end, float variation, float baseVariation);
    // One row of the colour table; the variation row holds fractions (0 .. 1).
    void SetColorParams(int param, float red, float green, float blue, float alpha);
    // Resizes the particle array; live particles past the new end are dropped.
    void SetCapacity(int capacity);
    // Seconds of emission the capacity should hold (SetEmission grows it), or <= 0 for a fixed one.
    void SetCapacityFactor(float factor) { m_capacityFactor = factor; }
    void SetDirection(float angle) { m_direction = angle; }
    void SetSpread(float angle) { m_spread = angle; }
    void SetAngleShift(float angle) { m_angleShift = angle; }
    // Width and height factors of the particles born from now on (1, 1 by default).
    void SetBirthScale(float x, float y) { m_birthScale[0] = x; m_birthScale[1] = y; }
    misc::Vector<float> GetBirthScale() const { return misc::Vector<float>(m_birthScale[0], m_birthScale[1]); }
    void SetWindDirection(float angle);
    // Destroys the timer held unless it is the one given.
    void SetTimer(core::CTimer* timer);
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

    void MoveEmitter(float x, float y);
    void SetLocation(float x, float y) { MoveEmitter(x, y); }
    void DropOldPos() { m_oldPosValid = false; }

    void Update();
    void UpdateParticles(float dt);
    void Emit(float dt);
    // Runs total ms in steps (pre-warming), moving the timer along.
    void Simulate(float total, float step);
    void Render(CRenderer* renderer);
    void Reset();
    bool IsDead() const;
    unsigned GetLifeParticlesCount() const { return m_liveCount; }

    // Read access for owners, tests and tools.
    const Particle& GetParticle(unsigned index) const { return m_particles[index]; }
    int GetCapacity() const { return m_capacity; }
    float GetCapacityFactor() const { return m_capacityFactor; }
    float GetEmission() const { return m_emission; }
    float GetEmissionRemainder() const { return m_emissionRemainder; }
    float GetSystemAge() const { return m_systemAge; }
    float GetSystemLifeTime() const { return m_systemLifeTime; }
    void SetSystemLifeTime(float ms) { m_systemLifeTime = ms; }
    // The system's timer while it lives (null once it was destroyed elsewhere).
    core::CTimer* GetTimer() const { return LiveTimer(); }
    const CAnimatedTexture* GetTexture() const { return m_texture; }
    const misc::Rect<float>& GetFrameRect() const { return m_frameRect; }
    const misc::Rect<float>& GetBoundingBox() const { return m_boundingBox; }
    misc::Vector<float> GetPosition() const { return misc::Vector<float>(m_position[0], m_position[1]); }
    misc::Vector<float> GetOldPosition() const { return misc::Vector<float>(m_oldPosition[0], m_oldPosition[1]); }
    bool IsOldPosValid() const { return m_oldPosValid; }
    misc::Vector<float> GetEmitterSize() const { return misc::Vector<float>(m_emitterSize[0], m_emitterSize[1]); }
    float GetEmitterAngle() const { return m_emitterAngle; }
    float GetMotionAngle() const { return m_motionAngle; }
    float GetDirection() const { return m_direction; }
    float GetSpread() const { return m_spread; }
    float GetAngleShift() const { return m_angleShift; }
    float GetWindDirection() const { return m_windDirection; }
    // One row of the colour table, channels red, green, alpha, blue.
    const float* GetColorParam(int param) const { return m_colors[param]; }
    const float* GetSizeParams() const { return m_size; }
    const float* GetSpinParams() const { return m_spin; }
    const misc::CInternedString& GetTextureId() const { return m_textureId; }
    const misc::CInternedString& GetId() const { return m_id; }
    bool IsBurstPending() const { return m_burstPending; }

    // Ranges a description sets; exposed for tools that build systems in code.
    struct Range {
        float Max, Min;
    };
    Range StartSpeed, RadialAcc, TangentialAcc, Gravity, Wind, LifeTime;

private:
    void UpdateEmitterRotation();

    std::vector<Particle> m_particles;
    unsigned m_liveCount = 0;
    core::CTimer* LiveTimer() const;

    core::CTimerRef m_timer;
    misc::Rect<float> m_frameRect;
    const CAnimatedTexture* m_texture = nullptr;
    float m_position[2] = {0, 0};
    float m_direction = 0;
    float m_spread = 0;
    int m_capacity = 0;
    float m_emission = 0;
    float m_emissionRemainder = 0;
    float m_systemLifeTime = 0;
    float m_systemAge = 0;
    int m_flags = 0;
    float m_colors[5][4];
    float m_size[5] = {0, 0, 0, 0, 0};
    float m_spin[5] = {0, 0, 0, 0, 0};
    misc::Rect<float> m_boundingBox;
    float m_emitterSize[2] = {0, 0};
    float m_emitterAngle = 0;
    float m_emitterCos = 1, m_emitterSin = 0;
    misc::CInternedString m_textureId;
    misc::CInternedString m_id;
    float m_motionAngle = 0;
    bool m_burstPending = true;
    float m_oldPosition[2] = {0, 0};
    bool m_oldPosValid = false;
    float m_capacityFactor = -1;
    float m_windCos = 1, m_windSin = 0;
    float m_windDirection = 0;
    float m_angleShift = 0;
    float m_birthScale[2] = {1, 1};
};

}} // namespace velm::graphics
