#pragma once
// Lays text out in a rectangle (lines, word wrap, alignment, kerning) and hands every placed
// line and character to a chain of walk modules that draw or measure.
#include <cstdint>
#include <vector>

#include "graphics/font.h"
#include "graphics/renderer.h"
#include "misc/geometry.h"

namespace velm { namespace graphics {

class CTextRender {
public:
    // Layout flags.
    enum Flags {
        FlagPlain = 0x1,         // no alignment, no word wrap
        FlagNoWrap = 0x2,
        FlagNoWrapAlt = 0x4,
        FlagWordWrap = 0x8,
        FlagLeft = 0x20,
        FlagCenterH = 0x40,
        FlagRight = 0x80,
        FlagTop = 0x100,
        FlagCenterV = 0x200,
        FlagBottom = 0x400,
        FlagUnderline = 0x800,
        FlagsHorizontal = FlagLeft | FlagCenterH | FlagRight,
        FlagsVertical = FlagTop | FlagCenterV | FlagBottom,
        FlagsAlignment = 0x7E0,
    };

    struct WalkContext {
        const CFont* Font = nullptr;
        const wchar_t* Text = nullptr;
        int Length = 0;
        const misc::Rect<int>* Rect = nullptr;  // layout rectangle: Bounds while walking
        misc::Rect<int> Bounds;                   // the caller's rectangle held within reach of int sums
        int Flags = 0;
        const Color* TextColor = nullptr;
        const Color* BackColor = nullptr;
        const Color* SelectedTextColor = nullptr;
        const Color* SelectionColor = nullptr;
        int SelectionStart = -1, SelectionEnd = -1;  // inclusive
        float LineHeight = 0;
    };

    // One placed character; X and Top are relative to the layout rectangle's top-left corner.
    struct CharRecord {
        wchar_t Char;
        int Index;
        int X;
        int Top;
        const CFont::CGlyph* Glyph;
    };

    // Every operation returns false to stop the walk.
    struct WalkModule {
        virtual ~WalkModule() {}
        virtual bool OnBegin(WalkContext& context) { (void)context; return true; }
        virtual bool OnLineBegin(WalkContext& context, int line, int top) {
            (void)context; (void)line; (void)top;
            return true;
        }
        virtual bool OnLine(WalkContext& context, int line, int top, int left, int width) {
            (void)context; (void)line; (void)top; (void)left; (void)width;
            return true;
        }
        virtual bool OnChar(WalkContext& context, const CharRecord& c) { (void)context; (void)c; return true; }
        virtual bool OnEnd(WalkContext& context) { (void)context; return true; }
    };

    // Gathers glyph quads per texture surface and draws them page by page at the end.
    struct WalkModuleNormalRender : WalkModule {
        static const int kMaxPages = 16;
        struct Page {
            IDirectDrawSurface7* Surface = nullptr;
            std::vector<TLVertex> Vertices;
        };
        bool OnBegin(WalkContext& context) override;
        bool OnLine(WalkContext& context, int line, int top, int left, int width) override;
        bool OnChar(WalkContext& context, const CharRecord& c) override;
        bool OnEnd(WalkContext& context) override;
        CRenderBatch* Batch = nullptr;
        CRenderer::CStateStack* StateStack = nullptr;
        CRenderer* Renderer = nullptr;
        Page Pages[kMaxPages];
        int PageCount = 0;
        std::uint32_t NormalColor = 0, SelectedColor = 0;

    private:
        std::vector<TLVertex> m_glyph;
    };

    // Boxes behind the selected characters, one per run on a line.
    struct WalkModuleSelectionRender : WalkModule {
        bool OnBegin(WalkContext& context) override;
        bool OnLine(WalkContext& context, int line, int top, int left, int width) override;
        bool OnChar(WalkContext& context, const CharRecord& c) override;
        bool OnEnd(WalkContext& context) override;
        void Flush(WalkContext& context);
        CRenderer* Renderer = nullptr;
        bool Pending = false;
        float BoxX = 0, BoxY = 0, BoxWidth = 0, BoxHeight = 0;
    };

    struct WalkModuleUnderlineRender : WalkModule {
        bool OnLine(WalkContext& context, int line, int top, int left, int width) override;
        CRenderer* Renderer = nullptr;
    };

    struct WalkModuleCharPosCalculator : WalkModule {
        bool OnChar(WalkContext& context, const CharRecord& c) override;
        misc::Rect<int>* Result = nullptr;
        int Target = 0;
    };

    struct WalkModuleHitTester : WalkModule {
        bool OnChar(WalkContext& context, const CharRecord& c) override;
        float BestDistance = 1000000.0f;
        bool Exact = false;
        bool* LeftHalf = nullptr;
        bool* UpperHalf = nullptr;
        int* Index = nullptr;
        const misc::Vector<int>* Point = nullptr;
    };

    struct WalkModuleTextSizeCalculator : WalkModule {
        bool OnLine(WalkContext& context, int line, int top, int left, int width) override;
        misc::Vector<int>* Result = nullptr;
    };

    // How a line measured from some position ends.
    enum LineEnd { LineEndText, LineEndFeed, LineEndWrap };

    struct LineMeasure {
        int Width;
        int Consumed;  // characters the line takes, a closing line feed or wrapping space included
        LineEnd End;
    };

    static const int kMaxModules = 8;

    CTextRender();
    ~CTextRender();
    CTextRender(const CTextRender&) = delete;
    CTextRender& operator=(const CTextRender&) = delete;

    // Draws a text; the selection runs from selectionStart to selectionEnd inclusive (-1: none).
    bool RenderText(CRenderer* renderer, CRenderer::CStateStack* stateStack, const CFont* font, const wchar_t* text,
                    const misc::Rect<int>* rect, int flags, int length, const Color& textColor, const Color& backColor,
                    const Color& selectedTextColor, const Color& selectionColor, int selectionStart,
                    int selectionEnd);
    bool CalculateCharPos(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                          int index, misc::Rect<int>& out);
    bool HitTest(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                 const misc::Vector<int>& point, bool exact, int& outIndex, bool& outLeftHalf, bool& outUpperHalf);
    bool CalculateTextSize(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                           misc::Vector<int>& out);

    // Walks a text with one caller's module (for measuring of its own).
    bool WalkWith(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                  WalkModule* module);

    // Checks and normalises layout flags (logs and fails on contradictory ones).
    static bool ValidateFlags(int& flags);
    // One line of text from `start`, for the font, flags and layout width of the context.
    static LineMeasure MeasureLine(const WalkContext& context, int start);
    // Lines the layout makes of the context's text (at least one).
    static int CountLines(const WalkContext& context);

private:
    // Fills the context's common part; false (logged) on a null text or bad flags.
    bool Prepare(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length);
    void ClearModules() { m_activeCount = 0; }
    void AddModule(WalkModule* module);
    bool Walk();

    WalkContext* m_context;
    WalkModuleNormalRender* m_normal;
    WalkModuleSelectionRender* m_selection;
    WalkModuleCharPosCalculator* m_charPos;
    WalkModuleHitTester* m_hitTester;
    WalkModuleTextSizeCalculator* m_textSize;
    WalkModuleUnderlineRender* m_underline;
    WalkModule* m_active[kMaxModules];
    int m_activeCount;
};

}} // namespace velm::graphics
