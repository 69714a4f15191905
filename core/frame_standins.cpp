// Stand-ins for services the frame drives; see core/frame_standins.h.
#include "core/frame_standins.h"

#include <tinyxml.h>

#include <cstdio>

#include "core/application.h"

namespace velm { namespace standin {

namespace {

std::wstring FromUtf8(const char* text) {
    if (!text || !*text) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(n - 1);
    return out;
}

void CopyElement(const TiXmlElement& element, CSettingsGroup& group) {
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        group.SetValue(FromUtf8(a->Name()), FromUtf8(a->Value()));
    for (const TiXmlElement* c = element.FirstChildElement(); c; c = c->NextSiblingElement())
        CopyElement(*c, group.AddChild(FromUtf8(c->Value())));
}

} // namespace

const CSettingsGroup& CSettingsGroup::GetChild(const std::wstring& tag) const {
    static const CSettingsGroup empty;
    for (const auto& child : m_children)
        if (child->m_tag == tag) return *child;
    return empty;
}

std::wstring CSettingsGroup::GetValue(const std::wstring& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::wstring() : it->second;
}

void CSettingsGroup::ReadString(const std::wstring& name, std::wstring& value) const {
    auto it = m_values.find(name);
    if (it != m_values.end()) value = it->second;
}

CSettingsGroup& CSettingsGroup::AddChild(const std::wstring& tag) {
    m_children.push_back(std::make_shared<CSettingsGroup>(tag));
    return *m_children.back();
}

bool CSettings::LoadXml(const std::wstring& path) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    TiXmlDocument document;
    bool ok = document.LoadFile(file, TIXML_ENCODING_UTF8);
    std::fclose(file);
    if (!ok) return false;
    for (const TiXmlElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement())
        CopyElement(*e, AddChild(FromUtf8(e->Value())));
    return true;
}

void CResourceManager::LoadResource(const CSettingsGroup& element) {
    if (OnLoadResource) OnLoadResource(element);
}

CRenderer::CRenderer(core::CApplication*) {}

bool CRenderer::InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    m_fullscreen = fullscreen;
    m_bpp32 = bpp32;
    m_width = width;
    m_height = height;
    UpdateLetterbox();
    return !m_failInit;
}

void CRenderer::SetSourceResolution(int width, int height) {
    m_source = misc::Vector<int>(width, height);
    UpdateLetterbox();
}

void CRenderer::UpdateLetterbox() {
    m_scale = misc::Vector<float>(1.0f, 1.0f);
    m_offset = misc::Vector<float>();
    if (m_source.X <= 0 || m_source.Y <= 0 || m_width == 0 || m_height == 0) return;
    float sourceAspect = (float)m_source.X / (float)m_source.Y;
    float aspect = (float)m_width / (float)m_height;
    if (aspect > sourceAspect) {
        int w = (int)((float)m_height * sourceAspect);
        m_offset.X = (float)(((int)m_width - w) / 2);
        m_scale = misc::Vector<float>((float)w / (float)m_source.X, (float)m_height / (float)m_source.Y);
    } else {
        int h = (int)((float)m_width / sourceAspect);
        m_offset.Y = (float)(((int)m_height - h) / 2);
        m_scale = misc::Vector<float>((float)m_width / (float)m_source.X, (float)h / (float)m_source.Y);
    }
}

misc::Rect<float> CRenderer::GetActiveRect() const {
    return misc::Rect<float>(m_offset.X, m_offset.Y, (float)m_width - 2 * m_offset.X,
                             (float)m_height - 2 * m_offset.Y);
}

void CRenderer::RenderFilledPoly4(const misc::Poly<4>& poly, const graphics::Color&) {
    m_filledPolys.push_back(poly);
}

void CWindowManager::Update() {
    if (m_pending) {
        m_main = m_pending;
        m_pending.reset();
    }
}

void CWindowManager::WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (OnMessage) OnMessage(message);
}

CCursor& CCursor::Instance() {
    static CCursor cursor;
    return cursor;
}

void RegisterStandardWidgets() {}


}} // namespace velm::standin
