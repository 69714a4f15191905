#pragma once
// The play screen's tests on the device: the game's services over a real
// renderer, a resource manager making device surfaces, a hand-moved clock, the
// standard and sizing widget kinds, settings parsed from the test's own text,
// and a test picture cut into pieces.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/play_flow.h"
#include "game/puzzle.h"
#include "game/sizing_widgets.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "gui/gui_services.h"
#include "gui/widget_factory.h"
#include "gui/window_manager.h"
#include "support/device_fixture.h"

namespace tabletest {

inline std::uint32_t PicturePixel(int x, int y) {
    return 0xFF000000u | (std::uint32_t((40 + x * 3) & 0xFF) << 16) | (std::uint32_t((30 + y * 4) & 0xFF) << 8) | 0x60u;
}

// The play screen of the settings' layout, the stack's main window after its first frame.
inline void ShowGameWindow(velm::gui::CWindowManager& manager, const boost::intrusive_ptr<kesta::CGameWindow>& window) {
    window->Load(kesta::GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"),
                 kesta::GetGUITemplatesSettings());
    manager.SetMainWindow(window);
    manager.Update();
}

// The groups of the container (the table or the pocket), front first, each named by the first
// cell it holds.
inline std::vector<std::string> GroupOrder(velm::gui::CBaseWidget& container) {
    container.SortWidgets(false);  // as the next frame draws them
    std::vector<std::string> names;
    for (const velm::gui::CWidgetPtrT& c : container.GetChildren())
        if (auto* w = dynamic_cast<kesta::CCompositePuzzlePieceWidget*>(c.get())) {
            const kesta::CPuzzlePiece& p = *w->GetPiece()->GetAt(0);
            names.push_back(std::to_string(p.GetColumn()) + "," + std::to_string(p.GetRow()));
        }
    return names;
}

// The game kept as leaving the table keeps it, the window gone and the layout read back: the
// puzzle is ready for a new table.
template <class Window>
void LeaveTable(boost::intrusive_ptr<Window>& window, velm::gui::CWindowManager& manager, kesta::CPuzzle& puzzle) {
    window->KeepGame();
    manager.Clear();
    window.reset();
    ASSERT_TRUE(puzzle.LoadLayout());
}

class TableFixture : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        m_factory.reset(new velm::core::CRendererSurfaceFactory(&R()));
        m_resources.SetSurfaceFactory(m_factory.get());
        kesta::SetResourceManager(&m_resources);
        velm::graphics::CImage::SetResourceManager(&m_resources);
        velm::graphics::CImage::SetTimeManager(&m_time);
        kesta::SetTimeManager(&m_time);
        velm::gui::SetTimeManager(&m_time);
        velm::gui::SetRenderer(&R());
        R().SetSourceResolution(1024, 768);
        velm::gui::RegisterStandardWidgets();
        kesta::RegisterSizingWidgets();
    }
    // The test's windows and puzzle must be gone before.
    void TearDown() override {
        m_puzzle.reset();
        kesta::SetPlayFlow(nullptr);
        velm::gui::SetRenderer(nullptr);
        velm::gui::SetTimeManager(nullptr);
        kesta::SetTimeManager(nullptr);
        velm::graphics::CImage::SetTimeManager(nullptr);
        velm::graphics::CImage::SetResourceManager(nullptr);
        kesta::SetResourceManager(nullptr);
        kesta::SetSettingsRoot(nullptr);
        if (m_picture) m_picture->RemoveUse();
        m_picture = nullptr;
    }

    // The settings of xml with some texts replaced (each pair: what, by what).
    void Settings(const char* xml, const std::vector<std::pair<std::string, std::string>>& changes = {}) {
        std::string text = std::string("<?xml version=\"1.0\"?>") + xml;
        for (const auto& c : changes) {
            const size_t at = text.find(c.first);
            ASSERT_NE(at, std::string::npos) << c.first;
            text.replace(at, c.first.size(), c.second);
        }
        kesta::SetSettingsRoot(nullptr);
        m_tree.reset(new velm::core::CSettings());
        ASSERT_TRUE(m_tree->ParseXml(text.data(), int(text.size())));
        kesta::SetSettingsRoot(&m_tree->GetFirstChild());
    }

    void Advance(double ms) {
        m_now += std::int64_t(ms * 1000);
        m_time.Update();
    }

    // A w x h picture of PicturePixel, on the device alone as a loaded picture is.
    velm::graphics::CSurface* MakePicture(int w, int h) {
        m_picture = m_resources.CreateSurface(unsigned(w), unsigned(h), velm::graphics::CSurface::PF_A8R8G8B8, false);
        m_picture->AddUse();
        m_picture->CreateBuffer();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) m_picture->GetBuffer()[y * w + x] = PicturePixel(x, y);
        m_picture->CommitBits();
        m_picture->DropBuffer();
        return m_picture;
    }

    // Registers the image file of the folder under the id, as the game's resource lists do.
    void LoadImageResource(const std::wstring& folder, const std::string& id, const std::string& file) {
        wchar_t previous[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(folder.c_str());
        velm::core::CSettings resources;
        const std::string xml =
            "<?xml version=\"1.0\"?><Resources><image id=\"" + id + "\" file=\"" + file + "\"/></Resources>";
        ASSERT_TRUE(resources.ParseXml(xml.data(), int(xml.size())));
        m_resources.LoadResources(resources.GetChild(L"Resources"));
        SetCurrentDirectoryW(previous);
        ASSERT_TRUE(m_resources.GetTexture(std::wstring(id.begin(), id.end())));
    }

    std::unique_ptr<velm::core::CSettings> m_tree;
    std::int64_t m_now = 0;
    velm::core::CTimeManager m_time{[this] { return m_now; }};
    std::unique_ptr<velm::core::CRendererSurfaceFactory> m_factory;
    velm::core::CResourceManager m_resources;
    velm::graphics::CSurface* m_picture = nullptr;
    kesta::CPuzzlePtr m_puzzle;
};

} // namespace tabletest
