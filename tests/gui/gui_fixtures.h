#pragma once
// Widgets that record what reaches them, a settings tree read from XML text,
// pictures without surfaces, and a fixture with a hand-moved clock that hears
// the widgets' sounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/image.h"
#include "gui/gui_services.h"
#include "gui/widget.h"
#include "gui/widget_sound.h"

namespace guitest {

using velm::misc::Vector;
using velm::gui::CBaseWidget;
using velm::gui::CWidget;
using velm::gui::CWidgetPtrT;

// Every handler call as one line: "<id> <event> <x>,<y> <b|d>", in call order.
typedef std::vector<std::string> EventLog;

class ProbeWidget : public CWidget {
public:
    explicit ProbeWidget(const std::wstring& id = std::wstring(), int layer = 0, int mask = 0)
        : CWidget(id, layer, mask) {}

    EventLog* log = nullptr;
    bool consume = false;       // mouse and key handlers report consumption
    Vector<float> preferred;    // GetPreferredSize
    int updates = 0;            // DoUpdate calls
    int draws = 0;              // DoDraw calls
    std::vector<bool> hiddenChanges, disabledChanges;
    std::vector<int> flagsSeenInHandlers;
    std::vector<Vector<float>> parentResizes;
    std::vector<std::wstring> actions;  // "action:senderId" seen here
    CWidget* focusRequest = nullptr;
    int focusRequests = 0;

    Vector<float> GetPreferredSize() const override { return preferred; }
    void DoUpdate() override { ++updates; }
    void DoDraw(velm::graphics::CRenderer& r) override { ++draws; CWidget::DoDraw(r); }
    void OnHiddenChanged(bool hidden) override {
        hiddenChanges.push_back(hidden);
        flagsSeenInHandlers.push_back(GetFlags());
    }
    void OnDisabledChanged(bool disabled) override {
        disabledChanges.push_back(disabled);
        flagsSeenInHandlers.push_back(GetFlags());
    }
    void OnParentResize(float w, float h) override {
        parentResizes.push_back(Vector<float>(w, h));
        CWidget::OnParentResize(w, h);
    }
    void OnChildAction(const std::wstring& action, CWidget* sender) override {
        actions.push_back(action + L":" + (sender ? sender->GetId() : L"-"));
        CWidget::OnChildAction(action, sender);
    }
    void SetChildFocused(CWidget* widget) override {
        ++focusRequests;
        focusRequest = widget;
        CWidget::SetChildFocused(widget);
    }

    bool OnChar(wchar_t c, int m, int d, bool b) override { return Key("char", b) | CWidget::OnChar(c, m, d, b); }
    bool OnKeyDown(int k, int m, int d, bool b) override { return Key("keydown", b) | CWidget::OnKeyDown(k, m, d, b); }
    bool OnKeyUp(int k, int m, int d, bool b) override { return Key("keyup", b) | CWidget::OnKeyUp(k, m, d, b); }
    bool OnMouseMove(const Vector<int>& p, int m, bool b) override {
        return Mouse("move", p, b) || CWidget::OnMouseMove(p, m, b);
    }
    bool OnMouseDown(const Vector<int>& p, MouseButtons k, int m, bool b) override {
        return Mouse("down", p, b) || CWidget::OnMouseDown(p, k, m, b);
    }
    bool OnMouseUp(const Vector<int>& p, MouseButtons k, int m, bool b) override {
        return Mouse("up", p, b) || CWidget::OnMouseUp(p, k, m, b);
    }
    bool OnDoubleClick(const Vector<int>& p, int m, bool b) override {
        return Mouse("dblclick", p, b) || CWidget::OnDoubleClick(p, m, b);
    }
    bool OnMouseWheel(const Vector<int>& p, int d, int m, bool b) override {
        return Mouse("wheel", p, b) || CWidget::OnMouseWheel(p, d, m, b);
    }

private:
    std::string Name() const { return std::string(GetId().begin(), GetId().end()); }
    bool Key(const char* what, bool b) {
        if (log) log->push_back(Name() + " " + what + (b ? " b" : " d"));
        return consume;
    }
    bool Mouse(const char* what, const Vector<int>& p, bool b) {
        if (log)
            log->push_back(Name() + " " + what + " " + std::to_string(p.X) + "," + std::to_string(p.Y) +
                           (b ? " b" : " d"));
        return consume;
    }
};
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

inline ProbePtr Probe(const std::wstring& id, int layer = 0, int mask = 0) {
    return ProbePtr(new ProbeWidget(id, layer, mask));
}

// A probe of the given rectangle.
inline ProbePtr Probe(const std::wstring& id, float x, float y, float w, float h, int mask = 0) {
    ProbePtr p(new ProbeWidget(id, 0, mask));
    p->SetOffset(x, y);
    p->SetSize(w, h);
    return p;
}

// The child ids front to back, joined by spaces.
inline std::string Order(const CBaseWidget& parent) {
    std::string out;
    for (const CWidgetPtrT& c : parent.GetChildren()) {
        if (!out.empty()) out += ' ';
        out.append(c->GetId().begin(), c->GetId().end());
    }
    return out;
}

// A settings tree parsed from XML text (the declaration is added).
inline std::unique_ptr<velm::core::CSettings> ParseSettings(const std::string& body) {
    std::unique_ptr<velm::core::CSettings> s(new velm::core::CSettings());
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
    s->ParseXml(text.data(), (int)text.size());
    return s;
}

// A texture of that size (no surface: nothing is drawn).
struct Picture {
    Picture(int w, int h) {
        texture.Width = w;
        texture.Height = h;
    }
    velm::graphics::CImage Image() const { return velm::graphics::CImage(&texture); }
    velm::graphics::CAnimatedTexture texture;
};

// Sounds (their names, in order) and the toolkit's timers on a clock moved by hand.
class SoundAndClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        velm::gui::SetTimeManager(&time);
        m_previousListener = velm::gui::SetWidgetSoundListener([this](const std::wstring& name) {
            if (!name.empty()) sounds.push_back(std::string(name.begin(), name.end()));
        });
    }
    void TearDown() override {
        velm::gui::SetWidgetSoundListener(m_previousListener);
        velm::gui::SetTimeManager(nullptr);
    }
    void Advance(double ms) {
        now += (std::int64_t)(ms * 1000);
        time.Update();
    }

    std::int64_t now = 0;
    velm::core::CTimeManager time{[this] { return now; }};
    std::vector<std::string> sounds;

private:
    velm::gui::WidgetSoundListener m_previousListener;
};

// Registers the probe kinds the layout tests build from XML ("probe_widget":
// its "pref_w" / "pref_h" attributes give its preferred size).
void RegisterProbeKinds();

} // namespace guitest
