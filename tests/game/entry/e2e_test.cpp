// A whole game, played through kesta.exe's window with the mouse and keyboard:
// loading screen, main menu, a new player, the cut, the table, the finished
// puzzle's statistics and back to the menu; then what the game saved.
//
// The game runs from a copy of the data folder whose game.xml names a company
// of its own, so its user data lands in a fresh folder under the common
// application-data folder, and turns the `cheats` setting on, so that the
// cheat key finishes the puzzle.
//
// With KESTA_SCREENSHOTS set to a folder, the screens met on the way are kept
// there as BMP files (tools/screenshots turns them into the README's pictures).
#include <gtest/gtest.h>
#include <windows.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "graphics/image_readers.h"
#include "kesta_process.h"
#include "support/test_support.h"

namespace {

using kestatest::GameProcess;
using kestatest::Near;
using kestatest::Rgb;
using kestatest::Screenshot;

// A widget's rectangle in the game window's client area.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

// A settings file of the data folder: its windows and widgets placed by their x
// and y (the window settings by default), and plain values.
class DataFile {
public:
    explicit DataFile(const std::wstring& dataFolder, const std::wstring& file = L"\\properties\\gui\\windows.xml") {
        m_loaded = m_settings.LoadXml(dataFolder + file);
    }
    bool Loaded() const { return m_loaded; }
    // The widget of the window with those ids; the window's own x and y included.
    Box Widget(const std::wstring& window, const std::wstring& widget) const {
        Box box;
        const velm::core::CSettingsGroup* w =
            m_settings.GetChild(L"GUI").GetChildByAttributeRef(L"window", L"id", window, true);
        if (!w) return box;
        int wx = 0, wy = 0;
        w->ReadInt(L"x", wx);
        w->ReadInt(L"y", wy);
        if (const velm::core::CSettingsGroup* found = Find(*w, widget)) {
            found->ReadInt(L"x", box.x);
            found->ReadInt(L"y", box.y);
            found->ReadInt(L"width", box.w);
            found->ReadInt(L"height", box.h);
        }
        box.x += wx;
        box.y += wy;
        return box;
    }
    // A value of the first element of that tag anywhere in the file.
    std::wstring Value(const std::wstring& tag, const std::wstring& name) const {
        return m_settings.GetChild(tag, true).GetValue(name);
    }
    Box Window(const std::wstring& window) const {
        Box box;
        if (const velm::core::CSettingsGroup* w =
                m_settings.GetChild(L"GUI").GetChildByAttributeRef(L"window", L"id", window, true)) {
            w->ReadInt(L"width", box.w);
            w->ReadInt(L"height", box.h);
        }
        return box;
    }

private:
    static const velm::core::CSettingsGroup* Find(const velm::core::CSettingsGroup& group, const std::wstring& id) {
        for (const auto& child : group.GetChildren()) {
            if (child->GetValue(L"id") == id) return child.get();
            if (const velm::core::CSettingsGroup* inner = Find(*child, id)) return inner;
        }
        return nullptr;
    }
    velm::core::CSettings m_settings;
    bool m_loaded = false;
};

// A window centred on the 1024x768 client area, as the game places its dialogs.
Box Centred(Box size) {
    size.x = (1024 - size.w) / 2;
    size.y = (768 - size.h) / 2;
    return size;
}

// The XML file parses; its root element, or null.
std::unique_ptr<TiXmlDocument> ParseXml(const std::wstring& path, std::string& error) {
    std::string bytes;
    if (!testsupport::ReadBytes(path, bytes)) {
        error = "cannot read";
        return nullptr;
    }
    std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument());
    doc->Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc->Error() || !doc->RootElement()) {
        error = doc->ErrorDesc() ? doc->ErrorDesc() : "no root element";
        return nullptr;
    }
    return doc;
}

// Colours of our skin, as the screen shows them.
bool Amber(const Rgb& p) { return Near(p, 224, 167, 79, 40); }
bool Teal(const Rgb& p) { return p.g > p.r + 30 && p.b > p.r + 10; }
bool Cream(const Rgb& p) { return p.r > 220 && p.g > 210 && p.b > 180; }
bool DarkText(const Rgb& p) { return p.r < 140 && p.g < 110 && p.b < 80 && p.r > p.b; }
// A picture's pixel in a cream panel: well away from cream and from the panel's text.
bool PicturePixel(const Rgb& p) { return !Cream(p) && std::abs(p.r - 240) + std::abs(p.g - 228) + std::abs(p.b - 200) > 90; }

// The middle of the amber (primary) button in the area, found by its pixels: spots
// solidly amber over 36x12 pixels (a picture's yellow flowers are smaller); x < 0 without one.
POINT AmberButton(const Screenshot& s, const Box& area) {
    long long sx = 0, sy = 0, n = 0;
    for (int y = area.y; y < area.y + area.h; y += 4)
        for (int x = area.x; x < area.x + area.w; x += 4) {
            bool solid = true;
            for (int j = 0; j <= 12 && solid; j += 6)
                for (int i = 0; i <= 36 && solid; i += 6) solid = Amber(s.At(x + i, y + j));
            if (solid) {
                sx += x + 18;
                sy += y + 6;
                ++n;
            }
        }
    if (n < 4) return POINT{-1, -1};
    return POINT{(LONG)(sx / n), (LONG)(sy / n)};
}

bool Inside(const Box& b, int x, int y) { return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h; }

// A picture of the catalogue, or a thumbnail, and where it lies on the screen.
struct Picture {
    std::wstring file;
    Box place;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
    Rgb At(int x, int y) const {
        const uint32_t v = pixels[size_t(y - place.y) * size_t(place.w) + size_t(x - place.x)];
        return Rgb{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }
};

// The catalogue's pictures, or their thumbnails (named by the picture they stand
// for), read from the data folder and placed at (0, 0).
std::vector<Picture> ReadPictures(const std::wstring& dataFolder, bool thumbnails) {
    std::vector<Picture> pictures;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dataFolder + L"\\pictures\\*.jpg").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return pictures;
    const std::wstring small = L"_small.jpg";
    do {
        const std::wstring name = fd.cFileName;
        const bool thumbnail = name.size() > small.size() && name.compare(name.size() - small.size(), small.size(), small) == 0;
        if (thumbnail != thumbnails) continue;
        velm::graphics::ImageBuffer image;
        if (!velm::graphics::LoadImageFile(dataFolder + L"\\pictures\\" + name, false, &image)) continue;
        Picture p;
        p.file = thumbnail ? name.substr(0, name.size() - small.size()) + L".jpg" : name;
        p.place = {0, 0, image.width, image.height};
        p.pixels.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
        image.Free();
        pictures.push_back(std::move(p));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return pictures;
}

// Every picture of the catalogue, centred on the ghost's place.
std::vector<Picture> CataloguePictures(const std::wstring& dataFolder, const Box& ghost) {
    std::vector<Picture> pictures = ReadPictures(dataFolder, false);
    for (Picture& p : pictures) p.place = {ghost.x - p.place.w / 2, ghost.y - p.place.h / 2, p.place.w, p.place.h};
    return pictures;
}

// The picture (its file) whose thumbnail the menu's box about `inside`, a point near
// the box's top left, shows. Each thumbnail is scaled as the menu scales it (its longer
// side to `boxSize`) and laid with its top left at every place up to `reach` pixels
// above and left of the point; where it fits the screen best, its points (clear of the
// piece count in the box's bottom right) differ from the screen's by some mean. The
// closest thumbnail must fit well and clearly better than any other; else empty, and
// `why` says how they fared.
std::wstring ShownPicture(const Screenshot& s, POINT inside, int boxSize, const std::vector<Picture>& thumbnails,
                          std::string& why) {
    const int reach = 32;
    std::vector<std::pair<double, std::wstring>> fits;
    for (const Picture& t : thumbnails) {
        const int longer = std::max(t.place.w, t.place.h);
        const int w = t.place.w * boxSize / longer, h = t.place.h * boxSize / longer;
        std::vector<POINT> points;
        for (int v = 4; v < h - 4; v += 8)
            for (int u = 4; u < w - 4; u += 8)
                if (u < w - 72 || v < h - 28) points.push_back(POINT{u, v});
        double best = 1e9;
        for (int y = inside.y - reach; y <= inside.y; ++y)
            for (int x = inside.x - reach; x <= inside.x; ++x) {
                if (x < 0 || y < 0 || x + w > s.Width() || y + h > s.Height()) continue;
                long long sum = 0;
                for (const POINT& q : points) {
                    const Rgb a = s.At(x + q.x, y + q.y);
                    const Rgb b = t.At(q.x * t.place.w / w, q.y * t.place.h / h);
                    sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                }
                best = std::min(best, double(sum) / double(3 * points.size()));
            }
        fits.emplace_back(best, t.file);
    }
    std::sort(fits.begin(), fits.end());
    for (const auto& f : fits) why += std::string(f.second.begin(), f.second.end()) + " " + std::to_string(int(f.first)) + " ";
    if (fits.empty() || fits[0].first > 20 || (fits.size() > 1 && fits[1].first < 2 * fits[0].first + 10)) return L"";
    return fits[0].second;
}

// Whether the finished picture lies whole on the table: many points of it, clear of
// the panels over the table, show the picture file's pixels, the lines between the
// pieces included (the level win's clean copy hides them). Its blink adds a copy of
// the picture at up to `blinkAlpha`; its sparkles and stars move, so over a few
// screens in a row, each mostly right, every point must have been right once.
class WholePicture {
public:
    WholePicture(std::vector<Picture> pictures, const std::vector<Box>& covered, int blinkAlpha)
        : m_pictures(std::move(pictures)), m_blinkAlpha(blinkAlpha) {
        for (const Picture& p : m_pictures) {
            std::vector<POINT> points;
            for (int y = std::max(p.place.y, kEdge); y < std::min(p.place.y + p.place.h, 768 - kEdge); y += kStep)
                for (int x = std::max(p.place.x, kEdge); x < std::min(p.place.x + p.place.w, 1024 - kEdge); x += kStep)
                    if (std::none_of(covered.begin(), covered.end(), [&](const Box& b) { return Inside(b, x, y); }))
                        points.push_back(POINT{x, y});
            m_points.push_back(points);
        }
        m_recent.resize(m_pictures.size());
    }
    size_t Pictures() const { return m_pictures.size(); }

    // Takes one more screen; true once some picture is whole over the recent screens.
    bool Add(const Screenshot& s) {
        bool whole = false;
        for (size_t i = 0; i < m_pictures.size(); ++i) {
            const std::vector<POINT>& points = m_points[i];
            if (points.size() < 1000) continue;
            std::vector<char> shown(points.size());
            for (size_t k = 0; k < points.size(); ++k)
                shown[k] = Shows(s.At(points[k].x, points[k].y), m_pictures[i].At(points[k].x, points[k].y));
            const double share = double(std::count(shown.begin(), shown.end(), 1)) / double(points.size());
            m_bestScreen = std::max(m_bestScreen, share);
            std::deque<std::vector<char>>& recent = m_recent[i];
            // A screen far from the picture (pieces still moving, a twinkle over a
            // piece) starts the run again.
            if (share < kSteady) recent.clear();
            else recent.push_back(shown);
            if (recent.size() > kScreens) recent.pop_front();
            size_t count = 0;
            for (size_t k = 0; k < points.size(); ++k)
                for (const std::vector<char>& r : recent)
                    if (r[k]) {
                        ++count;
                        break;
                    }
            m_best = std::max(m_best, double(count) / double(points.size()));
            whole = whole || (recent.size() == kScreens && double(count) >= kWhole * double(points.size()));
        }
        return whole;
    }
    // The largest share of points shown so far by one screen; by a run of screens.
    double BestScreen() const { return m_bestScreen; }
    double BestRun() const { return m_best; }

private:
    static constexpr int kStep = 6;            // pixels between sampled points
    static constexpr int kEdge = 48;           // the window's frame and the progress text
    static constexpr size_t kScreens = 6;      // screens in a row
    static constexpr double kSteady = 0.9;     // each shows this share of the points
    static constexpr double kWhole = 0.995;    // and together nearly all

    bool Shows(const Rgb& s, const Rgb& p) const {
        auto close = [&](int sc, int pc) { return sc >= pc - 24 && sc <= pc + pc * m_blinkAlpha / 255 + 24; };
        return close(s.r, p.r) && close(s.g, p.g) && close(s.b, p.b);
    }

    std::vector<Picture> m_pictures;
    std::vector<std::vector<POINT>> m_points;
    std::vector<std::deque<std::vector<char>>> m_recent;
    int m_blinkAlpha = 0;
    double m_best = 0, m_bestScreen = 0;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        kestatest::EndStaleGames(5000);
        ASSERT_TRUE(m_folder.Ready()) << "the data folder is copied";
        m_data = m_folder.Path();
        m_saves = m_folder.CompanyFolder() + L"\\Kesta\\saves";
        wchar_t shots[MAX_PATH] = L"";
        if (GetEnvironmentVariableW(L"KESTA_SCREENSHOTS", shots, MAX_PATH)) m_shots = shots;
    }

    // Keeps the screen under that name when screenshots are asked for.
    void Keep(const Screenshot& shot, const wchar_t* name) {
        if (!m_shots.empty()) shot.SaveBmp(m_shots + L"\\" + name + L".bmp");
    }

    // Waits for a screen for which the test holds and the picture has settled
    // (windows fade in); the last screenshot is kept in `shot`.
    bool WaitForScreen(HWND window, DWORD timeoutMs, const std::function<bool(const Screenshot&)>& test,
                       std::unique_ptr<Screenshot>& shot) {
        auto take = [&] {
            shot.reset(new Screenshot(window));
            return shot->Width() == 1024 && shot->Height() == 768 && test(*shot);
        };
        if (!kestatest::WaitUntil(timeoutMs, 50, take)) {
            if (shot) Keep(*shot, L"failed");
            return false;
        }
        // Settled: two screenshots a short while apart agree in most sampled pixels.
        for (int attempt = 0; attempt < 40; ++attempt) {
            Sleep(120);
            std::unique_ptr<Screenshot> next(new Screenshot(window));
            int same = 0, all = 0;
            for (int y = 4; y < 768; y += 24)
                for (int x = 4; x < 1024; x += 24) {
                    const Rgb a = shot->At(x, y), b = next->At(x, y);
                    ++all;
                    same += Near(a, b.r, b.g, b.b, 6);
                }
            const bool settled = same * 100 >= all * 97;
            shot = std::move(next);
            if (settled) break;
        }
        return test(*shot);
    }

    testsupport::PrivateDataFolder m_folder{"Kesta end to end", {{"cheats", "true"}}};
    std::wstring m_data, m_saves, m_shots;
};

TEST_F(EndToEnd, NewPlayerCutsPlaysAndFinishesAPuzzleAndTheGameSavesIt) {
    DataFile layout(m_data);
    ASSERT_TRUE(layout.Loaded());
    const Box play = layout.Widget(L"main_menu_window", L"play");
    const Box cutButton = layout.Widget(L"main_menu_window", L"cut");
    const Box greeting = layout.Widget(L"main_menu_window", L"welcome_label");
    const Box tabs = layout.Widget(L"main_menu_window", L"puzzle_manager_tab");
    const Box preview = layout.Widget(L"cut_window", L"image");
    const Box slider = layout.Widget(L"cut_window", L"difficulty_slider");
    const Box cut = layout.Widget(L"cut_window", L"cut");
    const Box progress = Centred(layout.Window(L"main_menu_progress"));
    const Box statistics = Centred(layout.Window(L"game_statistics"));
    const Box dock = layout.Widget(L"game_window", L"mac_os_panel");
    ASSERT_GT(play.w, 0);
    ASSERT_GT(slider.w, 0);

    GameProcess game(m_data);
    ASSERT_NE(game.window, nullptr) << "the game window appeared";
    const HWND window = game.window;

    auto isMenu = [&](const Screenshot& s) {
        return s.Count(play.x, play.y, play.w, play.h, 3, Amber) * 3 > (play.w / 3) * (play.h / 3) &&
               s.Count(cutButton.x, cutButton.y, cutButton.w, cutButton.h, 3, Teal) * 3 >
                   (cutButton.w / 3) * (cutButton.h / 3);
    };
    auto greetingInk = [&](const Screenshot& s) { return s.Count(greeting.x, greeting.y, greeting.w, greeting.h, 1, DarkText); };

    // The loading screen comes before the menu: the logo on its own, no menu buttons.
    bool loadingSeen = false;
    std::unique_ptr<Screenshot> shot;
    ASSERT_TRUE(kestatest::WaitUntil(90000, 30, [&] {
        shot.reset(new Screenshot(window));
        if (shot->Width() != 1024 || shot->Height() != 768) return false;
        if (isMenu(*shot)) return true;
        const int logo = shot->Count(312, 284, 400, 200, 4, [](const Rgb& p) { return p.r + p.g + p.b > 60; });
        if (!loadingSeen && logo > 400 && shot->Count(play.x, play.y, play.w, play.h, 3, Amber) == 0) {
            loadingSeen = true;
            Keep(*shot, L"loading");
        }
        return false;
    })) << "the main menu appears";
    EXPECT_TRUE(loadingSeen) << "the loading screen was shown";

    // The main menu: the greeting and the catalogue's boxes in the cream tab panel.
    ASSERT_TRUE(WaitForScreen(window, 20000, isMenu, shot));
    Keep(*shot, L"main_menu");
    EXPECT_GT(greetingInk(*shot), 30) << "the greeting is written";
    const Screenshot menuShot = *shot;  // the greeting before a player exists
    const Box panel = {tabs.x, tabs.y + 40, 680, 340};
    EXPECT_GT(shot->Count(panel.x, panel.y, panel.w, panel.h, 4, Cream), 1000) << "the catalogue panel is drawn";
    // A box: the first spot of picture, solid for a few pixels around, from the panel's top left.
    int boxX = -1, boxY = -1;
    for (int y = panel.y + 8; y < panel.y + panel.h - 8 && boxX < 0; y += 4)
        for (int x = panel.x + 8; x < panel.x + panel.w - 8 && boxX < 0; x += 4)
            if (shot->Count(x, y, 24, 24, 4, PicturePixel) == 36) {
                boxX = x + 12;
                boxY = y + 12;
            }
    ASSERT_GE(boxX, 0) << "a picture box is shown";
    EXPECT_GT(shot->Count(panel.x, panel.y, panel.w, panel.h, 4, PicturePixel), 2000) << "the boxes show pictures";
    // The picture of that box is the one the table must show at the end.
    const int boxSize = _wtoi(DataFile(m_data, L"\\properties\\constants.xml").Value(L"puzzle_widget", L"max_size").c_str());
    std::string fits;
    const std::wstring chosen = ShownPicture(*shot, POINT{boxX, boxY}, boxSize, ReadPictures(m_data, true), fits);
    ASSERT_FALSE(chosen.empty()) << "the box shows a thumbnail of the catalogue: " << fits;

    // A box is chosen and the cut window asked for: with no player yet, the new-player
    // dialog comes first and takes a typed name.
    kestatest::Click(window, boxX, boxY);
    Sleep(200);
    const std::unique_ptr<Screenshot> menu = std::move(shot);
    kestatest::Click(window, cutButton.CenterX(), cutButton.CenterY());
    // Wherever the dialog lies, it covers a part of the menu other than the lit button.
    ASSERT_TRUE(WaitForScreen(window, 20000, [&](const Screenshot& s) {
        int changed = 0;
        for (int y = 0; y < 768; y += 8)
            for (int x = 0; x < 1024; x += 8) {
                if (y >= cutButton.y - 8 && y < cutButton.y + cutButton.h + 8) continue;
                const Rgb a = s.At(x, y), b = menu->At(x, y);
                changed += !Near(a, b.r, b.g, b.b, 24);
            }
        return changed > 100;
    }, shot)) << "the new-player dialog opens";
    Keep(*shot, L"new_player");
    kestatest::TypeText(window, L"Tester");
    Sleep(200);
    kestatest::PressKey(window, VK_RETURN);

    // The cut window: the chosen picture with the cut drawn over it, the amber "Cut".
    auto isCutWindow = [&](const Screenshot& s) {
        return s.Count(cut.x, cut.y, cut.w, cut.h, 3, Amber) * 3 > (cut.w / 3) * (cut.h / 3) &&
               s.Count(preview.x, preview.y, preview.w, preview.h, 6, PicturePixel) > 1500;
    };
    ASSERT_TRUE(WaitForScreen(window, 20000, isCutWindow, shot)) << "the cut window opens";
    // The greeting's text changes (its length may go either way).
    int greetingChanged = 0;
    for (int y = greeting.y; y < greeting.y + greeting.h; ++y)
        for (int x = greeting.x; x < greeting.x + greeting.w; ++x)
            greetingChanged += DarkText(shot->At(x, y)) != DarkText(menuShot.At(x, y));
    EXPECT_GT(greetingChanged, 20) << "the greeting names the new player";
    // The fewest pieces: the slider's left end. The preview loses most of its cut lines.
    const std::unique_ptr<Screenshot> proposed = std::move(shot);
    kestatest::Click(window, slider.x + 2, slider.CenterY());
    ASSERT_TRUE(WaitForScreen(window, 20000, [&](const Screenshot& s) {
        int changed = 0;
        for (int y = preview.y; y < preview.y + preview.h; y += 4)
            for (int x = preview.x; x < preview.x + preview.w; x += 4) {
                const Rgb a = s.At(x, y), b = proposed->At(x, y);
                changed += !Near(a, b.r, b.g, b.b, 40);
            }
        return isCutWindow(s) && changed > 300;
    }, shot)) << "the preview shows the smaller grid";
    Keep(*shot, L"cut_window");

    // Cutting: the progress window with its bar, then the table.
    kestatest::Click(window, cut.CenterX(), cut.CenterY());
    // The progress window lies over the cut window's picture: a cream box with its bar.
    bool progressSeen = false;
    const Box inner = {progress.x + 12, progress.y + 12, progress.w - 24, progress.h - 24};
    auto isProgress = [&](const Screenshot& s) {
        const int samples = (inner.w / 4) * (inner.h / 4);
        return s.Count(inner.x, inner.y, inner.w, inner.h, 4, Cream) * 10 > samples * 6 &&
               s.Count(inner.x, inner.y, inner.w, inner.h, 4, DarkText) > 10;
    };
    auto isTable = [&](const Screenshot& s) {
        return !isCutWindow(s) && !isMenu(s) && s.Count(dock.x, dock.y, dock.w, dock.h, 4, [](const Rgb& p) {
            return p.r + p.g + p.b > 30;
        }) > 500;
    };
    ASSERT_TRUE(kestatest::WaitUntil(60000, 10, [&] {
        Screenshot s(window);
        if (s.Width() != 1024) return false;
        if (!progressSeen && isProgress(s)) {
            progressSeen = true;
            Keep(s, L"cutting");
        }
        return isTable(s);
    })) << "the game window opens";
    EXPECT_TRUE(progressSeen) << "the cutting progress was shown";
    ASSERT_TRUE(WaitForScreen(window, 20000, isTable, shot));

    // A new player is shown how to play once the pieces have landed: "Got it!" closes it.
    const Box middle = {200, 150, 624, 500};
    ASSERT_TRUE(WaitForScreen(window, 60000, [&](const Screenshot& s) { return AmberButton(s, middle).x >= 0; }, shot))
        << "the first game's help is shown";
    Keep(*shot, L"help");
    const POINT gotIt = AmberButton(*shot, middle);
    auto helpClosed = [&](const Screenshot& s) { return isTable(s) && AmberButton(s, middle).x < 0; };
    kestatest::Click(window, gotIt.x, gotIt.y);
    if (!WaitForScreen(window, 8000, helpClosed, shot)) {
        ADD_FAILURE() << "the help's button does not close it";
        kestatest::PressKey(window, VK_RETURN);  // goes on to see the rest
    }
    ASSERT_TRUE(WaitForScreen(window, 20000, helpClosed, shot)) << "the help closes";
    Keep(*shot, L"game");

    // The cheat key puts the puzzle together where the ghost shows it; the picture is
    // compared with its file, around the panels over the table and the magnifier,
    // which follows the pointer into the top left corner.
    const Box ghost = layout.Widget(L"game_window", L"ghost");
    const Box magnifier = layout.Widget(L"game_window", L"magnifier_toolbar");
    const POINT corner = {2, 2};
    std::vector<Box> covered = {{corner.x - magnifier.w / 2, corner.y - magnifier.h / 2, magnifier.w, magnifier.h}};
    for (const wchar_t* id : {L"image_toolbar", L"pocket", L"mac_os_panel"}) {
        const Box b = layout.Widget(L"game_window", id);
        covered.push_back({b.x - 12, b.y - 12, b.w + 24, b.h + 24});
    }
    int blinkAlpha = 0;
    {
        const DataFile constants(m_data, L"\\properties\\constants.xml");
        blinkAlpha = std::max(_wtoi(constants.Value(L"blink", L"start_color_alpha").c_str()),
                              _wtoi(constants.Value(L"blink", L"end_color_alpha").c_str()));
    }
    std::vector<Picture> pictures = CataloguePictures(m_data, ghost);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [&](const Picture& p) { return p.file != chosen; }),
                   pictures.end());
    WholePicture whole(pictures, covered, blinkAlpha);
    ASSERT_EQ(whole.Pictures(), 1u) << "the chosen picture is read";
    kestatest::MoveMouse(window, corner.x, corner.y);
    Sleep(200);
    kestatest::PressKey(window, 'W');
    const bool isWhole = kestatest::WaitUntil(30000, 100, [&] {
        shot.reset(new Screenshot(window));
        return shot->Width() == 1024 && shot->Height() == 768 && whole.Add(*shot);
    });
    if (shot) Keep(*shot, isWhole ? L"whole" : L"failed");
    ASSERT_TRUE(isWhole) << "the chosen picture (" << std::string(chosen.begin(), chosen.end())
                         << ") is whole: at best " << whole.BestScreen() * 100 << "% of its points in one screen, "
                         << whole.BestRun() * 100 << "% over a run of screens";
    // The statistics follow the win, their title at the top of the centred window,
    // the amber "Play again" beside the teal "Other puzzle".
    const Box lower = {statistics.x, statistics.y + statistics.h / 2, statistics.w, statistics.h / 2};
    auto isStatistics = [&](const Screenshot& s) {
        return s.Count(statistics.x + 40, statistics.y + 12, statistics.w - 80, 30, 4, Cream) > 200 &&
               AmberButton(s, lower).x >= 0 && s.Count(lower.x, lower.y, lower.w, lower.h, 4, Teal) > 100;
    };
    // The celebration goes on until the player clicks the table (left of where the
    // statistics open: the magnifier follows the mouse and would hide their buttons).
    bool statisticsShown = false;
    for (int attempt = 0; attempt < 10 && !statisticsShown; ++attempt) {
        kestatest::Click(window, 150, 600);
        statisticsShown = WaitForScreen(window, 5000, isStatistics, shot);
    }
    ASSERT_TRUE(statisticsShown) << "a click on the whole picture opens the statistics";
    Keep(*shot, L"complete");
    const POINT again = AmberButton(*shot, lower);
    int teal = again.x;
    while (teal < statistics.x + statistics.w && !(Teal(shot->At(teal, again.y)) && Teal(shot->At(teal + 8, again.y))))
        ++teal;
    ASSERT_LT(teal, statistics.x + statistics.w) << "the second button is beside the first";
    kestatest::Click(window, teal + 60, again.y);
    ASSERT_TRUE(WaitForScreen(window, 30000, isMenu, shot)) << "back in the main menu";
    Keep(*shot, L"main_menu");

    ASSERT_TRUE(game.Close(30000)) << "the game ends when its window is closed";
    DWORD code = 12345;
    GetExitCodeProcess(game.pi.hProcess, &code);
    EXPECT_EQ(code, 0u);

    // What the game kept: the players, the player's four files and the one record.
    std::string error;
    std::unique_ptr<TiXmlDocument> profiles = ParseXml(m_saves + L"\\profiles.xml", error);
    ASSERT_TRUE(profiles) << "profiles.xml: " << error;
    std::vector<std::wstring> folders;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((m_saves + L"\\profile *").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    ASSERT_EQ(folders.size(), 1u) << "one player's folder";
    for (const wchar_t* name : {L"options.xml", L"hints.xml", L"puzzles.xml", L"state.xml"}) {
        const std::wstring path = m_saves + L"\\" + folders[0] + L"\\" + name;
        EXPECT_TRUE(ParseXml(path, error)) << std::string(path.begin(), path.end()) << ": " << error;
    }
    std::unique_ptr<TiXmlDocument> records = ParseXml(m_saves + L"\\records.xml", error);
    ASSERT_TRUE(records) << "records.xml: " << error;
    int count = 0;
    for (const TiXmlElement* r = records->RootElement()->FirstChildElement("record"); r; r = r->NextSiblingElement("record"))
        ++count;
    EXPECT_EQ(count, 1) << "one finished puzzle";
    std::string profilesText;
    testsupport::ReadBytes(m_saves + L"\\profiles.xml", profilesText);
    EXPECT_NE(profilesText.find("Tester"), std::string::npos) << "the typed name is kept";
}

} // namespace
