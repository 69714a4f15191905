#pragma once
// A clip object that draws a text with a font inside a bound rectangle,
// optionally over a nine-part back image, stretched over its contour. The
// contour follows the size of the text when it is laid out again.
#include <string>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "misc/anim/clip_object.h"
#include "misc/string_table.h"

namespace velm { namespace misc { namespace anim {

class CTextObject : public CClipObject {
public:
    enum TextFlags {
        TextFlagJustificationLeft = 1,
        TextFlagJustificationHCenter = 2,
        TextFlagJustificationRight = 4,
        TextFlagJustificationTop = 8,
        TextFlagJustificationVCenter = 16,
        TextFlagJustificationBottom = 32,
        TextFlagAnchorLeft = 64,
        TextFlagAnchorHCenter = 128,
        TextFlagAnchorRight = 256,
        TextFlagAnchorTop = 512,
        TextFlagAnchorVCenter = 1024,
        TextFlagAnchorBottom = 2048,
        TextFlagWordBreak = 4096,
    };
    static constexpr int kDefaultTextFlags = TextFlagJustificationHCenter | TextFlagJustificationVCenter |
                                         TextFlagAnchorHCenter | TextFlagAnchorVCenter | TextFlagWordBreak;

    CTextObject();
    CTextObject(const CTextObject& o) = default;
    CTextObject& operator=(const CTextObject& o) = delete;

    static const char* GetClassType() { return "text"; }
    // The layout flags of the text renderer for these text flags.
    static int GetRenderFlags(int textFlags);
    // Scales the location's contour by (sx, sy), keeping the edges or centres the
    // anchor flags name in place; the position keeps its relative place in it.
    static void Scale(Location& location, float sx, float sy, int flags);

    void Draw(graphics::CRenderer* renderer) const override;
    Vector<float> GetPos() const override { return m_location.Pos; }
    void SetRawPos(const Vector<float>& pos) override { m_location.Pos = pos; }
    void SetPoly(const velm::misc::Poly<4>& poly) override { m_location.Contour = poly; }
    velm::misc::Poly<4> GetPoly() const override { return m_location.Contour; }
    void ResetPoly() override;
    void SetAngle(float angle) override { m_location.Angle = angle; }
    float GetAngle() const override { return m_location.Angle; }
    void SetColor(const graphics::Color& color) override { m_color = color; }
    graphics::Color GetColor() const override { return m_color; }
    void SetAdditiveBlend(bool additive) override { m_additive = additive; }
    bool IsAdditiveBlend() const override { return m_additive; }
    int GetFlipFlags() const override { return m_flipFlags; }
    void SetFlipFlags(int flags) override { m_flipFlags = flags; }
    Location GetLocation() const override { return m_location; }
    void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) override;
    void SaveAttributes(CXmlElement& element) const override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CTextObject(*this); }

    void SetText(const std::wstring& text);
    std::wstring GetText() const { return m_text.GetText(); }
    void SetFont(const graphics::CFont* font) { m_font = font; }
    // The resource manager's font of that id, kept only when found; returns what was found.
    const graphics::CFont* SetFont(const std::wstring& id);
    const graphics::CFont* GetFont() const { return m_font; }
    std::wstring GetFontId() const { return m_font ? m_font->Id : std::wstring(); }
    void SetBackImage(const graphics::CAnimatedTexture* image) { m_backImage = image; }
    void SetBackImage(const std::string& id);
    const graphics::CAnimatedTexture* GetBackImage() const { return m_backImage; }
    const std::string& GetBackImageId() const { return m_backImageId; }
    void SetBackColor(const graphics::Color& color) { m_backColor = color; }
    const graphics::Color& GetBackColor() const { return m_backColor; }
    void SetTextFlags(int flags) { m_textFlags = flags; }
    int GetTextFlags() const { return m_textFlags; }
    void AddTextFlags(int flags) { m_textFlags |= flags; }
    void RemTextFlags(int flags) { m_textFlags &= ~flags; }
    void SetBoundRect(const Rect<float>& rect, bool rescale);
    const Rect<float>& GetBoundRect() const { return m_bound; }
    void UpdateSize();
    // The drawing transform from bound-rectangle units to the clip; false when
    // the bound rectangle has no area (nothing is drawn then).
    bool GetDrawMatrix(Matrix<float>& out) const;

private:
    Location m_location;
    graphics::Color m_color = graphics::Color(255, 255, 255, 255);
    bool m_additive = false;
    int m_flipFlags = 0;
    const graphics::CFont* m_font = nullptr;
    CLocalString m_text;
    int m_textFlags = kDefaultTextFlags;
    Rect<float> m_bound;
    const graphics::CAnimatedTexture* m_backImage = nullptr;
    std::string m_backImageId;
    graphics::Color m_backColor = graphics::Color(255, 255, 255, 255);
};

}}} // namespace velm::misc::anim
