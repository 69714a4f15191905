/*
 * Implements the particle emitter: a shared random generator, emission, per-particle movement and
 * drawing. Update takes the timer's frame delta in ms and runs UpdateParticles before Emit.
 * Simulate repeats that same pair in fixed steps while moving the timer along. Live particles fill
 * the first m_liveCount slots of m_particles: a dying particle is replaced by the last live one,
 * and births append up to the capacity. Every random value comes from ParticleRandom's single
 * global state, so the order of draws in Emit fixes the outcome for a given state. Render reads
 * only the live slots, the texture and the timer's current time.
 */
#include "graphics/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/timer.h"
#include "graphics/renderer.h"

namespace velm { namespace graphics {

namespace {

// Unsigned, so the multiplication in ParticleRandom wraps modulo 2^32 instead of overflowing.
std::uint32_t g_randomState = 7;

// A function-local static, so the lookup exists before its first use from SetTextureLookup or
// SetTexture; one lookup serves every system.
CParticleSystem::TextureLookup& TextureLookupHook() {
    static CParticleSystem::TextureLookup lookup;
    return lookup;
}

// Each call consumes exactly one ParticleRandom draw, so the sequence of Lerp calls in Emit
// decides which draw feeds which value. When min is greater than max, the result still lies
// between them.
inline float Lerp(float min, float max) { return min + (max - min) * ParticleRandom(); }

// Cosine of the angle between (x, y) and (0, -1); 0 for a vector too short to have one.
float CosineToUp(float x, float y) {
    float len = std::sqrt(x * x + y * y);
    if (len < 0.0001f) return 0.0f;
    // The dot product with (0, -1) is -y, divided by the vector's length.
    return -y / len;
}

} // namespace

// One Newton step refines the bit-level estimate of 1/sqrt(s), so the result's length is close to
// 1 but not exact; MoveEmitter clamps the cosine it derives for that reason.
float* FastNormalize(float* v) {
    float s = v[0] * v[0] + v[1] * v[1];
    std::uint32_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    bits = 0x5F3759DFu - (bits >> 1);
    float y0;
    std::memcpy(&y0, &bits, sizeof y0);
    float y1 = y0 * (1.5f - 0.4999f * s * y0 * y0);
    v[0] *= y1;
    v[1] *= y1;
    return v;
}

// Multiplies the state by 16807 with 32-bit wraparound and scales bits 16..30 by 1/32767, so both
// 0 and 1 can be returned. From state 7: 7 * 16807 = 117649, and 117649 >> 16 = 1, which gives
// 1/32767, about 0.00003.
float ParticleRandom() {
    g_randomState *= 16807u;
    return float((g_randomState >> 16) & 0x7FFF) * (1.0f / 32767.0f);
}

std::uint32_t GetParticleRandomState() { return g_randomState; }
void SetParticleRandomState(std::uint32_t state) { g_randomState = state; }

// Stores the rotation for angle together with the angle it was built from, so UpdateParticles can
// skip the sine and cosine while a particle's angle does not change.
void CParticleSystem::Particle::SetMatrixAngle(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix[0] = c;
    Matrix[1] = s;
    Matrix[2] = 0;
    Matrix[3] = -s;
    Matrix[4] = c;
    Matrix[5] = 0;
    Matrix[6] = 0;
    Matrix[7] = 0;
    Matrix[8] = 1;
    MatrixAngle = angle;
}

void CParticleSystem::SetTextureLookup(const TextureLookup& lookup) { TextureLookupHook() = lookup; }

// Every range starts at zero, and the colour table's start, mid and end rows start at 255 with no
// variation. A system built in code and never loaded therefore gives particles of constant opaque
// white.
CParticleSystem::CParticleSystem(core::CTimer* timer) : m_timer(timer) {
    StartSpeed = RadialAcc = TangentialAcc = Gravity = Wind = LifeTime = Range{0, 0};
    for (int p = 0; p < 5; ++p)
        for (int c = 0; c < 4; ++c) m_colors[p][c] = p <= ParamEnd ? 255.0f : 0.0f;
}

// Copies every setting and the particle array, including its live particles. The timer is cloned
// only while the other's timer still lives; otherwise the copy has none. The C arrays are copied
// in the body.
CParticleSystem::CParticleSystem(const CParticleSystem& o)
    : StartSpeed(o.StartSpeed), RadialAcc(o.RadialAcc), TangentialAcc(o.TangentialAcc), Gravity(o.Gravity),
      Wind(o.Wind), LifeTime(o.LifeTime), m_particles(o.m_particles), m_liveCount(o.m_liveCount),
      m_timer(o.LiveTimer() ? o.LiveTimer()->Clone(nullptr) : nullptr), m_frameRect(o.m_frameRect), m_texture(o.m_texture),
      m_direction(o.m_direction), m_spread(o.m_spread), m_capacity(o.m_capacity), m_emission(o.m_emission),
      m_emissionRemainder(o.m_emissionRemainder), m_systemLifeTime(o.m_systemLifeTime), m_systemAge(o.m_systemAge),
      m_flags(o.m_flags), m_boundingBox(o.m_boundingBox), m_emitterAngle(o.m_emitterAngle),
      m_emitterCos(o.m_emitterCos), m_emitterSin(o.m_emitterSin), m_textureId(o.m_textureId), m_id(o.m_id),
      m_motionAngle(o.m_motionAngle), m_burstPending(o.m_burstPending), m_oldPosValid(o.m_oldPosValid),
      m_capacityFactor(o.m_capacityFactor), m_windCos(o.m_windCos), m_windSin(o.m_windSin),
      m_windDirection(o.m_windDirection), m_angleShift(o.m_angleShift) {
    std::memcpy(m_birthScale, o.m_birthScale, sizeof m_birthScale);
    std::memcpy(m_position, o.m_position, sizeof m_position);
    std::memcpy(m_colors, o.m_colors, sizeof m_colors);
    std::memcpy(m_size, o.m_size, sizeof m_size);
    std::memcpy(m_spin, o.m_spin, sizeof m_spin);
    std::memcpy(m_emitterSize, o.m_emitterSize, sizeof m_emitterSize);
    std::memcpy(m_oldPosition, o.m_oldPosition, sizeof m_oldPosition);
}

// Builds a full copy first, so the other's timer is cloned before this system's own timer is
// destroyed. The clone and the particle array are then taken by swap, and the rest is assigned
// from the copy.
CParticleSystem& CParticleSystem::operator=(const CParticleSystem& o) {
    if (this == &o) return *this;
    CParticleSystem copy(o);  // clones the other's timer
    m_timer.Destroy();
    std::swap(m_timer, copy.m_timer);
    StartSpeed = copy.StartSpeed;
    RadialAcc = copy.RadialAcc;
    TangentialAcc = copy.TangentialAcc;
    Gravity = copy.Gravity;
    Wind = copy.Wind;
    LifeTime = copy.LifeTime;
    m_particles.swap(copy.m_particles);
    m_liveCount = copy.m_liveCount;
    m_frameRect = copy.m_frameRect;
    m_texture = copy.m_texture;
    std::memcpy(m_position, copy.m_position, sizeof m_position);
    m_direction = copy.m_direction;
    m_spread = copy.m_spread;
    m_capacity = copy.m_capacity;
    m_emission = copy.m_emission;
    m_emissionRemainder = copy.m_emissionRemainder;
    m_systemLifeTime = copy.m_systemLifeTime;
    m_systemAge = copy.m_systemAge;
    m_flags = copy.m_flags;
    std::memcpy(m_colors, copy.m_colors, sizeof m_colors);
    std::memcpy(m_size, copy.m_size, sizeof m_size);
    std::memcpy(m_spin, copy.m_spin, sizeof m_spin);
    m_boundingBox = copy.m_boundingBox;
    std::memcpy(m_emitterSize, copy.m_emitterSize, sizeof m_emitterSize);
    m_emitterAngle = copy.m_emitterAngle;
    m_emitterCos = copy.m_emitterCos;
    m_emitterSin = copy.m_emitterSin;
    m_textureId = copy.m_textureId;
    m_id = copy.m_id;
    m_motionAngle = copy.m_motionAngle;
    m_burstPending = copy.m_burstPending;
    std::memcpy(m_oldPosition, copy.m_oldPosition, sizeof m_oldPosition);
    m_oldPosValid = copy.m_oldPosValid;
    m_capacityFactor = copy.m_capacityFactor;
    m_windCos = copy.m_windCos;
    m_windSin = copy.m_windSin;
    m_windDirection = copy.m_windDirection;
    m_angleShift = copy.m_angleShift;
    std::memcpy(m_birthScale, copy.m_birthScale, sizeof m_birthScale);
    return *this;
}

CParticleSystem::~CParticleSystem() {
    // The timer may have gone already (a script destroyed it, or another
    // owner did, and a new timer may sit at its address): only the very
    // timer given, while it lives, is destroyed.
    m_timer.Destroy();
}

core::CTimer* CParticleSystem::LiveTimer() const { return m_timer.Get(); }

// Negative capacities become 0. Resizing keeps the existing particles in the slots that remain.
void CParticleSystem::SetCapacity(int capacity) {
    if (capacity < 0) capacity = 0;
    m_particles.resize(size_t(capacity));
    m_capacity = capacity;
    // A shrunk array must not leave live particles past its end.
    if (m_liveCount > unsigned(capacity)) m_liveCount = unsigned(capacity);
}

// When the lookup fails (no lookup set, or no texture for id), the texture, frame rect and id stay
// as they were and false is returned.
bool CParticleSystem::SetTexture(const std::wstring& id) {
    const TextureLookup& lookup = TextureLookupHook();
    const CAnimatedTexture* texture = lookup ? lookup(id) : nullptr;
    if (!texture) return false;
    m_texture = texture;
    // The first frame's rectangle sets the drawn size of every particle; a texture without frame 0
    // gives an empty rectangle and so zero-sized particles.
    const CTexture* frame = texture->GetTexture(0);
    if (frame) {
        const misc::Rect<int>& r = frame->GetRect();
        m_frameRect = misc::Rect<float>(float(r.X), float(r.Y), float(r.Width), float(r.Height));
    } else {
        m_frameRect = misc::Rect<float>();
    }
    m_textureId = misc::CInternedString(id);
    return true;
}

// The rate is particles per second, since Emit spaces births 1000 / rate ms apart. With a capacity
// factor, the array grows to rate * factor slots and never shrinks here: rate 50 with factor 2
// needs 100 slots. A rate of 0 or below stops emission without touching the capacity.
void CParticleSystem::SetEmission(float rate) {
    if (rate <= 0) {
        m_emission = 0;
        return;
    }
    if (m_capacityFactor > 0) {
        float wanted = rate * m_capacityFactor;
        // Far beyond any real capacity; kept in range so the cast stays defined.
        int n = wanted >= 1.0e7f ? 10000000 : int(wanted);
        if (n > m_capacity) SetCapacity(n);
    } else if (int(m_particles.size()) < m_capacity) {
        m_particles.resize(size_t(m_capacity));
    }
    m_emission = rate;
}

void CParticleSystem::SetEmitterSize(float width, float height) {
    m_emitterSize[0] = width;
    m_emitterSize[1] = height;
}

// Caches the cosine and sine of the angle Emit turns the emitter rectangle by; it must be rerun
// after m_emitterAngle or m_motionAngle changes.
void CParticleSystem::UpdateEmitterRotation() {
    float a = m_emitterAngle - m_motionAngle - m_angleShift;
    m_emitterCos = std::cos(a);
    m_emitterSin = std::sin(a);
}

void CParticleSystem::SetEmitterAngle(float angle) {
    m_emitterAngle = angle;
    UpdateEmitterRotation();
}

// UpdateParticles applies wind along (cos angle, sin angle), so angle 0 blows toward +x.
void CParticleSystem::SetWindDirection(float angle) {
    m_windDirection = angle;
    m_windCos = std::cos(angle);
    m_windSin = std::sin(angle);
}

// Start, mid, end and variation are clamped to 0 or more; the base variation keeps its sign.
void CParticleSystem::SetSizeParams(float start, float mid, float end, float variation, float baseVariation) {
    m_size[ParamStart] = std::max(start, 0.0f);
    m_size[ParamMid] = std::max(mid, 0.0f);
    m_size[ParamEnd] = std::max(end, 0.0f);
    m_size[ParamVariation] = std::max(variation, 0.0f);
    m_size[ParamBaseVariation] = baseVariation;
}

void CParticleSystem::SetSpinParams(float start, float mid, float end, float variation, float baseVariation) {
    m_spin[ParamStart] = start;
    m_spin[ParamMid] = mid;
    m_spin[ParamEnd] = end;
    m_spin[ParamVariation] = variation;
    m_spin[ParamBaseVariation] = baseVariation;
}

// Rows outside ParamStart..ParamBaseVariation are ignored.
void CParticleSystem::SetColorParams(int param, float red, float green, float blue, float alpha) {
    if (param < 0 || param > ParamBaseVariation) return;
    m_colors[param][ChannelRed] = red;
    m_colors[param][ChannelGreen] = green;
    m_colors[param][ChannelBlue] = blue;
    m_colors[param][ChannelAlpha] = alpha;
}

void CParticleSystem::SetTimer(core::CTimer* timer) {
    m_timer.Reset(timer);
}

// Shifts every slot's origin, live or not; dead slots get a new origin at birth anyway.
void CParticleSystem::MoveEmitter(float x, float y) {
    float d[2] = {x - m_position[0], y - m_position[1]};
    // Origins move with the emitter so radial and tangential pulls keep their centre.
    for (Particle& p : m_particles) {
        p.Origin[0] += d[0];
        p.Origin[1] += d[1];
    }
    // With IsFollowMotion, the motion angle points back the way the emitter came. Moving by (5,
    // 0): n = (1, 0), c = 0, and acos gives pi/2, negated to -pi/2, which points left. Moving
    // straight down gives 0, which points up.
    if ((m_flags & IsFollowMotion) && (std::fabs(d[0]) > 0.0001f || std::fabs(d[1]) > 0.0001f)) {
        float n[2] = {d[0], d[1]};
        FastNormalize(n);
        float c = CosineToUp(n[0], -n[1]);
        // FastNormalize only approximates unit length, so c can stray just past 1, where acos
        // would return NaN.
        c = std::min(1.0f, std::max(-1.0f, c));
        m_motionAngle = std::acos(c);
        if (d[0] > 0) m_motionAngle = -m_motionAngle;
    } else {
        m_motionAngle = 0;
    }
    UpdateEmitterRotation();
    // The first move after construction or DropOldPos takes the new position as the old one, so
    // the next births are not spread back along a jump.
    if (m_oldPosValid) {
        m_oldPosition[0] = m_position[0];
        m_oldPosition[1] = m_position[1];
    } else {
        m_oldPosition[0] = x;
        m_oldPosition[1] = y;
        m_oldPosValid = true;
    }
    m_position[0] = x;
    m_position[1] = y;
}

// dt is the timer's frame delta in ms, or 0 without a timer. Moving particles before emitting
// keeps newborns from being advanced a whole step in the frame they are born.
void CParticleSystem::Update() {
    core::CTimer* timer = LiveTimer();
    float dt = timer ? timer->GetFrameDelta() : 0.0f;
    UpdateParticles(dt);
    Emit(dt);
}

void CParticleSystem::UpdateParticles(float dt) {
    // dt in ms drives ages, spin, size and colour; velocities and accelerations are per second,
    // hence t.
    const float t = dt / 1000.0f;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    unsigned i = 0;
    // i advances only for survivors. A dead slot is refilled by the last live particle, which is
    // then processed at the same index, so the order of live particles changes as they die.
    while (i < m_liveCount) {
        Particle& p = m_particles[i];
        p.Age += dt;
        if (p.LifeTime < p.Age) {
            // Keep the live particles packed: the last one fills the hole.
            if (i != m_liveCount - 1) p = m_particles[m_liveCount - 1];
            --m_liveCount;
            continue;
        }
        // First-half speeds lead from birth values to the mid values, second-half speeds from mid
        // to end.
        const bool firstHalf = p.Age < p.LifeTime / 2;
        p.Angle += dt * (firstHalf ? p.SpinSpeed1 : p.SpinSpeed2);
        p.Size += dt * (firstHalf ? p.SizeSpeed1 : p.SizeSpeed2);
        const float* colorSpeed = firstHalf ? p.ColorSpeed1 : p.ColorSpeed2;
        for (int c = 0; c < 4; ++c) p.Color[c] += dt * colorSpeed[c];
        if (std::fabs(p.Angle - p.MatrixAngle) > 0.0001f) p.SetMatrixAngle(p.Angle);

        // Positive radial acceleration points away from the origin, and tangential acceleration
        // acts perpendicular to it. A particle sitting on its origin normalises to a zero vector
        // and gets neither.
        float u[2] = {p.Position[0] - p.Origin[0], p.Position[1] - p.Origin[1]};
        FastNormalize(u);
        float ax = p.RadialAcc * u[0] + p.TangentialAcc * -u[1];
        float ay = p.RadialAcc * u[1] + p.TangentialAcc * u[0];

        // Wind is plain, multiplied by size, or divided by size with IsWindInverse; a particle of
        // near-zero size gets no inverse wind rather than a division by it.
        if (m_flags & IsWind) {
            float w = 0;
            bool blow = true;
            if (!(m_flags & IsWindBySize)) {
                w = p.Wind;
            } else if (m_flags & IsWindInverse) {
                if (p.Size > 0.00001f) w = p.Wind / p.Size;
                else blow = false;
            } else {
                w = p.Wind * p.Size;
            }
            if (blow) {
                ax += w * m_windCos;
                ay += w * m_windSin;
            }
        }
        p.Velocity[0] += ax * t;
        p.Velocity[1] += ay * t;

        // Gravity acts on y only. Positive values push toward +y, which is down, since angle 0
        // gives velocity (0, -speed), pointing up.
        if (!(m_flags & IsGravityBySize)) {
            p.Velocity[1] += p.Gravity * t;
        } else if (!(m_flags & IsGravityInverse)) {
            p.Velocity[1] += p.Gravity * p.Size * t;
        } else if (p.Size > 0.00001f) {
            p.Velocity[1] += p.Gravity * t / p.Size;
        }

        p.Position[0] += p.Velocity[0] * t;
        p.Position[1] += p.Velocity[1] * t;

        // The box spans particle centres only, not their drawn size; with no live particle it is
        // (0, 0, 0, 0).
        if (!any) {
            minX = maxX = p.Position[0];
            minY = maxY = p.Position[1];
            any = true;
        } else {
            minX = std::min(minX, p.Position[0]);
            maxX = std::max(maxX, p.Position[0]);
            minY = std::min(minY, p.Position[1]);
            maxY = std::max(maxY, p.Position[1]);
        }
        ++i;
    }
    m_boundingBox = misc::Rect<float>(minX, minY, std::fabs(maxX - minX), std::fabs(maxY - minY));
    m_systemAge += dt;
}

void CParticleSystem::Emit(float dt) {
    // Without IsFollowMotion, the motion angle is zeroed on every call, so the emitter rotation
    // depends only on the emitter angle and the shift.
    if (!(m_flags & IsFollowMotion)) {
        m_motionAngle = 0;
        SetEmitterAngle(m_emitterAngle);
    }

    int count = 0;
    // A one-shot system emits m_emission particles at once on its first call after construction or
    // Reset, then nothing more; the 2e9 cap keeps the cast defined.
    if (m_flags & IsOneShot) {
        if (m_burstPending) {
            count = m_emission >= 2.0e9f ? 2000000000 : int(m_emission);
            m_burstPending = false;
        }
    } else if ((m_flags & IsContinuous) || m_systemLifeTime > m_systemAge) {
        m_emissionRemainder += dt;
        if (m_emission > 0 && !(m_flags & IsStopEmit)) {
            float interval = 1000.0f / m_emission;
            float n = m_emissionRemainder / interval;
            count = n >= 2.0e9f ? 2000000000 : int(n);
            m_emissionRemainder -= interval * float(count);
        } else {
            // A stopped or zero rate drops the backlog, so resuming emission does not release a
            // burst.
            m_emissionRemainder = 0;
        }
    }
    if (count <= 0) return;

    float frameOffset = 0;
    const float animTime = m_texture ? m_texture->AnimTime : 0.0f;
    // frameOffset plus the birth time is a whole multiple of animTime: with animTime 400 and time
    // 1000, the offset is 200, summing to 1200.
    if (animTime > 0.001f) {
        core::CTimer* timer = LiveTimer();
        float now = timer ? timer->GetTime() : 0.0f;
        frameOffset = animTime - std::fmod(now, animTime);
    }
    // Vector from the current emitter position back to the previous one.
    const float motion[2] = {m_oldPosition[0] - m_position[0], m_oldPosition[1] - m_position[1]};

    for (int k = 0; k < count; ++k) {
        const float frac = float(k) / float(count);
        const float ageOffset = frac * dt;
        // A birth whose age offset already exceeds the longest lifetime is skipped without drawing
        // any random numbers.
        if (LifeTime.Max < ageOffset) continue;
        // Births stop at the capacity or the array length, whichever is smaller; the rest of count
        // is lost, because the remainder was already reduced.
        if (m_liveCount >= unsigned(m_capacity) || m_liveCount >= m_particles.size()) break;
        Particle& p = m_particles[m_liveCount++];
        p.Age = ageOffset;

        // Place in the emitter rectangle, turned by the emitter's angle.
        const float r1 = ParticleRandom();
        const float r2 = ParticleRandom();
        // The point is taken relative to the rectangle's centre and split into length d and a
        // direction. The direction is turned by the cached emitter rotation, so the rectangle
        // turns about the emitter position.
        float v[2] = {r2 * m_emitterSize[0] - m_emitterSize[0] / 2, r1 * m_emitterSize[1] - m_emitterSize[1] / 2};
        const float d = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        FastNormalize(v);
        const float ox = d * (v[0] * m_emitterCos + v[1] * m_emitterSin);
        const float oy = d * (v[1] * m_emitterCos - v[0] * m_emitterSin);
        float bx = m_position[0], by = m_position[1];
        if (m_oldPosValid) {
            // Later particles of one step lie nearer the old position: they are older.
            bx += frac * motion[0];
            by += frac * motion[1];
        }
        // Origin starts at the birth point; radial and tangential pulls are measured from it.
        p.Position[0] = p.Origin[0] = bx + ox;
        p.Position[1] = p.Origin[1] = by + oy;

        // The order of these draws is part of the outcome for a given generator state. Wind draws
        // only with IsWind, which shifts every later draw.
        p.RadialAcc = Lerp(RadialAcc.Min, RadialAcc.Max);
        p.Gravity = Lerp(Gravity.Min, Gravity.Max);
        p.Wind = (m_flags & IsWind) ? Lerp(Wind.Min, Wind.Max) : 0.0f;
        p.TangentialAcc = Lerp(TangentialAcc.Min, TangentialAcc.Max);

        // The base angle is direction plus motion and shift, spread evenly over spread radians.
        // Velocity (sin a, -cos a) * speed points up at a = 0 and turns clockwise as a grows.
        const float a = m_direction + m_motionAngle + m_angleShift - m_spread / 2 + m_spread * ParticleRandom();
        const float speed = Lerp(StartSpeed.Min, StartSpeed.Max);
        p.Velocity[0] = speed * std::sin(a);
        p.Velocity[1] = -speed * std::cos(a);

        p.LifeTime = Lerp(LifeTime.Min, LifeTime.Max);
        const float half = p.LifeTime / 2;
        // A particle without life dies at its first update; it gets no speeds
        // rather than infinite ones.
        auto per = [half](float change) { return half > 0 ? change / half : 0.0f; };

        // These two channel orders fix which random draw feeds which channel; reordering them
        // changes the colours produced from the same generator state.
        static const int kBaseOrder[4] = {ChannelAlpha, ChannelRed, ChannelGreen, ChannelBlue};
        static const int kStartOrder[4] = {ChannelAlpha, ChannelRed, ChannelBlue, ChannelGreen};
        float base[4];
        for (int c : kBaseOrder) base[c] = std::trunc(ParticleRandom() * m_colors[ParamBaseVariation][c]);
        for (int c : kStartOrder) {
            const float S = m_colors[ParamStart][c], M = m_colors[ParamMid][c], E = m_colors[ParamEnd][c];
            // Colour starts between start and mid (scaled by the variation fraction) plus the base
            // offset, reaches base + mid at half life and base + end at death. With start 255, mid
            // 128, end 0, no variation and a 1000 ms life, the speeds are -127/500 and -128/500
            // per ms.
            p.Color[c] = S + (M - S) * m_colors[ParamVariation][c] * ParticleRandom() + base[c];
            p.ColorSpeed1[c] = per(base[c] + M - p.Color[c]);
            p.ColorSpeed2[c] = per(E - M);
        }

        {
            // Size follows the same start, mid, end scheme, with one base offset b used for both
            // the start value and the mid target.
            const float* s = m_size;
            const float b = ParticleRandom() * s[ParamBaseVariation];
            p.Size = s[ParamStart] + (s[ParamMid] - s[ParamStart]) * s[ParamVariation] * ParticleRandom() + b;
            p.SizeSpeed1 = per(b + s[ParamMid] - p.Size);
            p.SizeSpeed2 = per(s[ParamEnd] - s[ParamMid]);
        }

        {
            // Spin adds the motion angle and shift to start and mid. IsRandomSpin flips the sign
            // of both speeds but not the starting angle, and the extra draw happens only when that
            // flag is set.
            const float* s = m_spin;
            const float w = m_motionAngle + m_angleShift;
            const float b = ParticleRandom() * s[ParamBaseVariation];
            float sign = 1.0f;
            if ((m_flags & IsRandomSpin) && ParticleRandom() > 0.5f) sign = -1.0f;
            p.Angle = (s[ParamStart] + w) + (s[ParamMid] - s[ParamStart]) * s[ParamVariation] * ParticleRandom() + b;
            p.SpinSpeed1 = per(b + s[ParamMid] + w - p.Angle) * sign;
            p.SpinSpeed2 = per(s[ParamEnd] - s[ParamMid]) * sign;
            p.SetMatrixAngle(p.Angle);
        }

        // With IsRandomFrame, each particle starts at a random point in the animation and a draw
        // is always taken; otherwise every birth in this call shares frameOffset.
        p.FrameTimeOffset = (m_flags & IsRandomFrame) ? ParticleRandom() * animTime : frameOffset;
        p.WidthScale = m_birthScale[0];
        p.HeightScale = m_birthScale[1];
    }
}

// Runs whole steps followed by one final piece in (0, step]. Total 100 with step 30 runs 30, 30,
// 30 and then 10; total 90 runs 30, 30, 30. A total or step of 0 or less does nothing.
void CParticleSystem::Simulate(float total, float step) {
    if (total <= 0 || step <= 0) return;
    core::CTimer* timer = LiveTimer();
    const float base = timer ? timer->GetTime() : 0.0f;
    float g = 0;
    while (total > g + step) {
        // A step too small to move g on would never end the loop.
        if (g + step == g) break;
        g += step;
        // The timer follows the simulated time, so frame offsets chosen in Emit match it.
        if (timer) timer->SetTime(base + g);
        UpdateParticles(step);
        Emit(step);
    }
    if (timer) timer->SetTime(base + total);
    UpdateParticles(total - g);
    Emit(total - g);
}

// Draws live particles from the last slot to the first, each under its own pushed state, inside
// one outer state that carries the blend mode.
void CParticleSystem::Render(CRenderer* renderer) {
    if (!renderer) return;
    renderer->PushState();
    renderer->SetBlendMode((m_flags & IsAdditive) ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
    const float W = m_frameRect.Width, H = m_frameRect.Height;
    core::CTimer* timer = LiveTimer();
    const float now = timer ? timer->GetTime() : 0.0f;
    // Channels far out of range clamp the same; bounding first keeps the cast defined.
    auto channel = [](float v) { return int(std::max(-1.0e6f, std::min(1.0e6f, v))); };
    for (unsigned i = m_liveCount; i-- > 0;) {
        const Particle& p = m_particles[i];
        if (p.Size < 0) continue;
        const float x = p.Position[0], y = p.Position[1];
        // The destination rectangle is the frame size times the particle's size and scale factors,
        // centred on its position.
        const misc::Rect<float> destination(x - W * 0.5f * p.WidthScale * p.Size, y - H * 0.5f * p.HeightScale * p.Size,
                                            p.WidthScale * W * p.Size, p.HeightScale * H * p.Size);
        const misc::Matrix<float> rotation(p.Matrix[0], p.Matrix[1], p.Matrix[2], p.Matrix[3], p.Matrix[4],
                                           p.Matrix[5], p.Matrix[6], p.Matrix[7], p.Matrix[8]);
        // Rotates about the particle's position, using the matrix cached by SetMatrixAngle.
        const misc::Matrix<float> m = misc::MatrixTranslation(-x, -y) * rotation * misc::MatrixTranslation(x, y);
        Color color(channel(p.Color[ChannelRed]), channel(p.Color[ChannelGreen]), channel(p.Color[ChannelBlue]),
                    channel(p.Color[ChannelAlpha]));
        color.Clamp();
        renderer->PushState();
        renderer->ApplyMatrix(m);
        if (m_texture) {
            // The frame is chosen by the current time plus the offset the particle got at birth.
            if (const CTexture* frame = m_texture->GetTexture(p.FrameTimeOffset + now))
                renderer->RenderTexture(frame, destination, misc::Rect<int>(), color);
        }
        renderer->PopState();
    }
    if (m_flags & IsShowEmitter) {
        renderer->PushState();
        const float x = m_position[0], y = m_position[1];
        // The emitter rectangle's outline is drawn in white under a rotation by -m_emitterAngle
        // about the emitter position.
        renderer->ApplyMatrix(misc::MatrixRotation(-m_emitterAngle, x, y));
        const float hw = m_emitterSize[0] / 2, hh = m_emitterSize[1] / 2;
        const misc::Vector<float> corners[4] = {misc::Vector<float>(x - hw, y - hh), misc::Vector<float>(x + hw, y - hh),
                                                misc::Vector<float>(x + hw, y + hh), misc::Vector<float>(x - hw, y + hh)};
        const Color white(255, 255, 255, 255);
        for (int c = 0; c < 4; ++c) renderer->RenderLine(corners[c], corners[(c + 1) % 4], white);
        renderer->PopState();
    }
    renderer->PopState();
}

// Restarts the system: timer at 0, age 0, burst re-armed and all particles dropped. The emission
// remainder and all settings are kept.
void CParticleSystem::Reset() {
    if (core::CTimer* timer = LiveTimer()) timer->SetTime(0);
    m_systemAge = 0;
    m_burstPending = true;
    m_liveCount = 0;
}

// A one-shot system is dead once no particle lives, and a continuous one never dies. Any other
// system is dead once its lifetime has passed and its last particle is gone.
bool CParticleSystem::IsDead() const {
    if (m_flags & IsOneShot) return m_liveCount == 0;
    if (m_flags & IsContinuous) return false;
    return m_systemLifeTime < m_systemAge && m_liveCount == 0;
}

}} // namespace velm::graphics
