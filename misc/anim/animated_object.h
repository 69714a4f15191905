/*
 * Keys stay sorted, with one key per time. ApplyTime caches pointers to the two keys around a
 * time; deletion, clearing and assignment reset them so none dangles, and they also call
 * NotifyListChanged before touching the list. The object owns its timer: it starts paused at zero,
 * is cloned on copy, and is destroyed on assignment and destruction. UpdateState applies the
 * mapped time only when it changed.
 */
#pragma once
// Key-framed animation over any state record: a time-ordered list of key states,
// a timer of its own and the current time computed from the timer by the
// animation type (once, loop, ping-pong) and direction. Applying a time finds
// the two keys around it, interpolates between them and hands the result to the
// concrete class.
#include <cstdint>
#include <iterator>
#include <list>

#include "core/timer.h"
#include "misc/anim/clip_file.h"
#include "misc/anim/clip_services.h"
#include "misc/ref_counted.h"

namespace velm { namespace misc { namespace anim {

template <class TState>
class CAnimatedObject {
public:
    // Time is in the units MapTime yields. Interpolate on a key blends from its state toward the
    // next key's state; otherwise its state holds until that key.
    struct KeyState {
        int Time = 0;
        bool Interpolate = false;  // towards the next key
        TState State;
    };
    typedef std::list<KeyState> KeyStateListT;
    typedef CGenericIterator<KeyState> KeyStateIteratorT;
    typedef CConstGenericIterator<KeyState> ConstKeyStateIteratorT;

    enum AnimationStates { AnimationStatePlaying = 0, AnimationStatePaused = 1, AnimationStateStoped = 2 };
    enum AnimationTypes { AnimationTypeOnce = 0, AnimationTypeLoop = 1, AnimationTypePingPong = 2 };
    enum AnimationDirections { AnimationDirectionForward = 0, AnimationDirectionBackward = 1 };

    // Every use of the timer checks it for null; without a timer, the raw time is always 0.
    explicit CAnimatedObject(core::CTimer* parent = nullptr) : m_timer(AttachClipTimer(parent)) {
        if (m_timer) {
            m_timer->SetTime(0);
            m_timer->Pause(true);
        }
    }
    // The bracket pointers are left null rather than copied, since they would point into the other
    // object's list; the timer is cloned, not shared.
    CAnimatedObject(const CAnimatedObject& o)
        : m_keys(o.m_keys), m_animationState(o.m_animationState), m_animationType(o.m_animationType),
          m_animationDirection(o.m_animationDirection), m_lastAppliedTime(o.m_lastAppliedTime),
          m_lastRawTime(o.m_lastRawTime), m_current(o.m_current),
          m_timer(o.m_timer ? o.m_timer->Clone(nullptr) : nullptr) {}
    CAnimatedObject& operator=(const CAnimatedObject& o) {
        if (this == &o) return *this;
        NotifyListChanged(GetKeyListOwner());
        m_keys = o.m_keys;
        m_animationState = o.m_animationState;
        m_animationType = o.m_animationType;
        m_animationDirection = o.m_animationDirection;
        m_lastAppliedTime = o.m_lastAppliedTime;
        m_lastRawTime = o.m_lastRawTime;
        m_keyBefore = m_keyAfter = nullptr;
        m_current = o.m_current;
        // The early return above matters here: on self-assignment, the timer would be destroyed
        // before being cloned from itself.
        if (m_timer) m_timer->Destroy();
        m_timer = o.m_timer ? o.m_timer->Clone(nullptr) : nullptr;
        return *this;
    }
    virtual ~CAnimatedObject() {
        ClearKeyStates();
        if (m_timer) m_timer->Destroy();
    }

    virtual void Interpolate(float t, TState& out) = 0;
    virtual void ApplyState(const TState& state) = 0;

    // ---- key states
    // False (nothing changed) when a key of that time exists.
    bool InsertKeyState(int time, bool interpolate, const TState& state, bool apply) {
        // Keeps the list sorted with unique times. For example, keys at 0, 100 and 200 take a new
        // key at 150 between 100 and 200, while another key at 100 is refused.
        auto at = m_keys.begin();
        for (; at != m_keys.end(); ++at) {
            if (at->Time == time) return false;
            if (at->Time > time) break;
        }
        KeyState key;
        key.Time = time;
        key.Interpolate = interpolate;
        key.State = state;
        m_keys.insert(at, key);
        if (apply) ApplyTime(GetTime());
        return true;
    }
    // False when the key is not one of this object's.
    bool DeleteKeyState(const KeyState* key, bool apply) {
        for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
            if (&*it != key) continue;
            // The bracket pointers are cleared before the erase, so they never point at a freed
            // key.
            if (m_keyBefore == key) m_keyBefore = nullptr;
            if (m_keyAfter == key) m_keyAfter = nullptr;
            NotifyListChanged(GetKeyListOwner());
            m_keys.erase(it);
            if (apply) ApplyTime(GetTime());
            return true;
        }
        return false;
    }
    KeyState* FindKeyState(int time) {
        for (KeyState& k : m_keys)
            if (k.Time == time) return &k;
        return nullptr;
    }
    const KeyState* FindKeyState(int time) const { return const_cast<CAnimatedObject*>(this)->FindKeyState(time); }
    KeyStateIteratorT GetKeyStates() { return KeyStateIteratorT(m_keys); }
    ConstKeyStateIteratorT GetKeyStates() const { return ConstKeyStateIteratorT(m_keys); }
    const KeyStateListT& GetKeyStateList() const { return m_keys; }
    // What NotifyListChanged names when the key states change.
    const void* GetKeyListOwner() const { return this; }
    int EnumKeyStates() const { return int(m_keys.size()); }
    void ClearKeyStates() {
        NotifyListChanged(GetKeyListOwner());
        m_keys.clear();
        m_keyBefore = m_keyAfter = nullptr;
        m_lastAppliedTime = 0;
        m_lastRawTime = 0;
        // Clearing also rewinds and pauses the timer and marks the animation stopped.
        if (m_timer) {
            m_timer->SetTime(0);
            if (!m_timer->IsPaused()) m_timer->Pause(true);
        }
        m_animationState = AnimationStateStoped;
    }

    // ---- time
    void SetTime(int ms, bool apply) {
        // With no keys, the timer is left alone.
        if (m_keys.empty()) return;
        if (m_timer) m_timer->SetTime(float(ms));
        if (apply) ApplyTime(GetTime());
    }
    int GetTime() const {
        if (m_keys.empty()) return 0;
        return MapTime(GetRawTime());
    }
    int GetPeriodTime() const {
        if (m_keys.empty()) return 0;
        const std::int64_t c = m_keys.back().Time;
        // One pass is the last key's time, doubled for ping-pong: a last key at 500 gives 1000.
        return TruncateToInt(double(m_animationType == AnimationTypePingPong ? 2 * c : c));
    }
    void UpdateState() {
        const int t = GetTime();
        // Re-applies only when the mapped time moved, so a paused or clamped animation is not
        // re-applied every frame.
        if (t != m_lastAppliedTime) ApplyTime(t);
    }
    int GetLastAppliedTime() const { return m_lastAppliedTime; }

    // Applies the state for animation time a.
    void ApplyTime(int a) {
        m_keyBefore = m_keyAfter = nullptr;
        if (m_keys.empty()) return;
        auto it = m_keys.begin();
        while (it != m_keys.end() && it->Time < a) ++it;
        if (it != m_keys.end()) {
            m_keyAfter = &*it;
            // Before the first key, both brackets are that key, so its state shows unblended.
            m_keyBefore = it == m_keys.begin() ? &*it : &*std::prev(it);
        } else {
            // Past the last key, only the last state shows, with no partner to blend toward.
            m_keyBefore = &m_keys.back();
        }
        m_current = m_keyBefore->State;
        if (m_keyAfter && m_keyBefore->Interpolate) {
            float t = 0;
            // Equal times, as when both brackets are the first key, give t = 0.
            if (m_keyBefore->Time != m_keyAfter->Time)
                t = float((double(a) - m_keyBefore->Time) / (double(m_keyAfter->Time) - m_keyBefore->Time));
            Interpolate(t, m_current);
        }
        ApplyState(m_current);
        m_lastAppliedTime = a;
        m_lastRawTime = GetRawTime();
    }

    // ---- playing
    virtual void Play() {
        // Only the timer's pause flag and the state change here; the shown state follows at the
        // next UpdateState or ApplyTime.
        if (m_timer && m_timer->IsPaused()) m_timer->Pause(false);
        m_animationState = AnimationStatePlaying;
    }
    void Pause() {
        if (m_timer && !m_timer->IsPaused()) m_timer->Pause(true);
        m_animationState = AnimationStatePaused;
    }
    void Stop() {
        if (m_timer) {
            m_timer->SetTime(0);
            if (!m_timer->IsPaused()) m_timer->Pause(true);
        }
        // Stop rewinds the timer and the raw time but not the last applied time, so the next
        // UpdateState re-applies whenever the mapped time differs from it.
        m_lastRawTime = 0;
        m_animationState = AnimationStateStoped;
    }
    int GetAnimationState() const { return m_animationState; }
    void SetAnimationType(int type) {
        if (type <= AnimationTypePingPong) m_animationType = type;
    }
    int GetAnimationType() const { return m_animationType; }
    void SetAnimationDirection(int direction) {
        if (direction <= AnimationDirectionBackward) m_animationDirection = direction;
    }
    int GetAnimationDirection() const { return m_animationDirection; }
    core::CTimer* GetTimer() const { return m_timer; }
    const TState& GetCurrentState() const { return m_current; }

protected:
    // The timer's time truncated toward zero.
    std::int64_t GetRawTime() const { return m_timer ? TruncateToInt(m_timer->GetTimeExact()) : 0; }
    // The animation time shown at timer time t (keys present).
    int MapTime(std::int64_t t) const {
        // c is the last key's time; when it is 0, every timer time shows 0.
        const std::int64_t c = m_keys.back().Time;
        if (c == 0) return 0;
        const bool backward = m_animationDirection == AnimationDirectionBackward;
        std::int64_t r = 0;
        switch (m_animationType) {
        case AnimationTypeOnce: {
            // Once clamps into the span between 0 and c, whichever sign c has, and backward
            // mirrors it. With c = 1000 and t = 1200, forward shows 1000 and backward shows 0.
            const std::int64_t lo = c < 0 ? c : 0, hi = c < 0 ? 0 : c;
            const std::int64_t m = t < lo ? lo : (t > hi ? hi : t);
            r = backward ? c - m : m;
            break;
        }
        case AnimationTypeLoop: {
            // The period is c + 1 so that time c itself shows: with c = 1000, t = 1001 wraps to 0.
            const std::int64_t period = c + 1;
            // A last key at -1 would make the period 0, which the modulo below cannot take.
            if (period == 0) return 0;
            const std::int64_t m = t % period;
            r = backward ? c - m : m;
            break;
        }
        case AnimationTypePingPong: {
            // Ping-pong runs out and back over 2c: with c = 1000 and t = 1300, forward shows 700
            // and backward shows 300.
            const std::int64_t m = t % (2 * c);
            if (!backward) r = m <= c ? m : 2 * c - m;
            else r = m <= c ? c - m : m - c;
            break;
        }
        default:
            return 0;
        }
        return TruncateToInt(double(r));
    }

    KeyStateListT m_keys;
    int m_animationState = AnimationStateStoped;
    int m_animationType = AnimationTypeOnce;
    int m_animationDirection = AnimationDirectionForward;
    int m_lastAppliedTime = 0;
    // The timer time at the last application: which keys a frame passed is
    // told by how far the timer moved, not by the two animation times alone.
    std::int64_t m_lastRawTime = 0;
    // These point into m_keys; they are set by ApplyTime and cleared by anything that erases or
    // replaces keys.
    const KeyState* m_keyBefore = nullptr;
    const KeyState* m_keyAfter = nullptr;
    TState m_current;
    core::CTimer* m_timer;
};

}}} // namespace velm::misc::anim
