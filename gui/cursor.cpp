/*
 * Keeps the one process-wide cursor and shows its kind either as a system cursor or as an image
 * that Draw paints. SetPosition and SetCursor only store values; UpdateCursor makes the kind
 * visible, and in custom mode points m_current into m_images, the image Draw uses.
 * EnableCustomCursors rebuilds m_images and so re-points or drops m_current.
 */
#include "gui/cursor.h"

#include <windows.h>

namespace velm { namespace gui {

namespace {

// Made on the first Instance call; nothing here frees it.
CCursor* s_instance = nullptr;

// Both tables are indexed by kind 0..2; KindNone has no entry in either.
const wchar_t* const kImageIds[] = {L"gui_cursors_pointer", L"gui_cursors_hand", L"gui_cursors_text"};
const LPCWSTR kSystemCursors[] = {IDC_ARROW, IDC_HAND, IDC_IBEAM};

bool IsKnownKind(int kind) { return kind >= CCursor::KindArrow && kind <= CCursor::KindNone; }

} // namespace

CCursor* CCursor::Instance() {
    if (!s_instance) s_instance = CreateInstance();
    return s_instance;
}

CCursor* CCursor::CreateInstance() { return new CCursor(); }

CCursor::CCursor() {}

void CCursor::SetCursor(int kind) { m_kind = IsKnownKind(kind) ? kind : KindArrow; }

void CCursor::SetPosition(const misc::Vector<int>& point) {
    m_position = point;
    m_kind = KindArrow;
}

void CCursor::UpdateCursor() {
    if (m_custom) {
        ::SetCursor(nullptr);
        // KindNone has no image, so m_current becomes null and Draw paints nothing.
        auto it = m_images.find(m_kind);
        m_current = it == m_images.end() ? nullptr : &it->second;
        return;
    }
    // Any other kind is 0..2, because SetCursor maps unknown values to the arrow, so it is a valid
    // index into the system table.
    if (m_kind == KindNone) {
        ::SetCursor(nullptr);
        return;
    }
    ::SetCursor(LoadCursorW(nullptr, kSystemCursors[m_kind]));
}

void CCursor::EnableCustomCursors(bool on) {
    m_custom = on;
    // The table is emptied whichever way the switch goes.
    m_images.clear();
    if (!on) {
        // The images' textures may go with the resources they came from.
        m_current = nullptr;
        return;
    }
    for (int kind = KindArrow; kind <= KindText; ++kind) {
        graphics::CImage image(kImageIds[kind]);
        const misc::Rect<float>& rect = image.GetRect();
        // Example: a 32 by 24 image is moved by -16, -12, so its centre lands on the pointer.
        image.SetTransformationMatrix(misc::MatrixTranslation(-rect.Width / 2, -rect.Height / 2));
        m_images.emplace(kind, image);
    }
    // The current image pointed into the old table.
    if (m_current) {
        auto it = m_images.find(m_kind);
        m_current = it == m_images.end() ? nullptr : &it->second;
    }
}

void CCursor::Draw(graphics::CRenderer* renderer) {
    if (!m_custom || !m_current || !renderer) return;
    // The zero-size rectangle only gives the pointer's position; the centring comes from the
    // image's matrix.
    m_current->Draw(renderer, misc::Rect<float>((float)m_position.X, (float)m_position.Y, 0, 0));
}

}} // namespace velm::gui
