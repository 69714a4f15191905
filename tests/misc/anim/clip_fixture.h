#pragma once
// Clips on a time manager with a hand-driven clock, key sounds collected instead
// of played, and particle templates of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "misc/anim/clip_services.h"

namespace cliptest {

// The services clips use, set while this lives.
class ClipWorld {
public:
    // Set in the constructor, so that objects the fixtures hold are made on this time manager.
    ClipWorld() {
        velm::misc::anim::ClipServices s;
        s.TimeManager = &m_time;
        s.Settings = &m_settings;
        s.PlaySound = [this](const std::wstring& name) { m_played.push_back(name); };
        velm::misc::anim::SetClipServices(s);
    }
    virtual ~ClipWorld() { velm::misc::anim::SetClipServices(velm::misc::anim::ClipServices()); }
    ClipWorld(const ClipWorld&) = delete;
    ClipWorld& operator=(const ClipWorld&) = delete;

    // Images and fonts come from this resource manager.
    void SetResources(velm::core::CResourceManager* resources) {
        velm::misc::anim::ClipServices s = velm::misc::anim::GetClipServices();
        s.Resources = resources;
        velm::misc::anim::SetClipServices(s);
    }

    // One frame of the time manager, ms later.
    void Advance(double ms) {
        m_now += std::int64_t(ms * 1000.0);
        m_time.Update();
    }

    // A document with the UTF-8 declaration the writer puts first.
    static std::string Doc(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body; }

    // Adds the elements of a document to the settings that hold the particle templates.
    void AddSettings(const std::string& xml) { EXPECT_TRUE(m_settings.ParseXml(xml.data(), int(xml.size()))); }

    static std::unique_ptr<velm::core::CSettings> Parse(const std::string& xml) {
        std::unique_ptr<velm::core::CSettings> s(new velm::core::CSettings());
        EXPECT_TRUE(s->ParseXml(xml.data(), int(xml.size()))) << xml;
        return s;
    }

    std::int64_t m_now = 0;
    velm::core::CTimeManager m_time{[this] { return m_now; }};
    velm::core::CSettings m_settings;
    std::vector<std::wstring> m_played;
};

class ClipFixture : public ::testing::Test, public ClipWorld {};

} // namespace cliptest
