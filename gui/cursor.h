#pragma once
// The application's mouse cursor, one for the process. Widgets choose its kind
// while they handle a mouse move; the window stack stores the pointer's
// position before the widgets see the move and applies the kind after it.
// The cursor is either the system cursor of the kind, or an image of the kind
// drawn centred on the pointer as the last thing of every frame.
#include <map>

#include "graphics/image.h"
#include "misc/geometry.h"

namespace velm { namespace gui {

class CCursor {
public:
    enum Kinds { KindArrow = 0, KindHand = 1, KindText = 2, KindNone = 3 };

    // The one cursor, made on first use.
    static CCursor* Instance();
    static CCursor* CreateInstance();

    CCursor();
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // Takes effect at the next UpdateCursor. A kind outside 0..3 is the arrow.
    void SetCursor(int kind);
    int GetCursor() const { return m_kind; }

    // The pointer in picture coordinates; setting it also resets the kind to
    // the arrow (every mouse move starts from the arrow).
    const misc::Vector<int>& GetPosition() const { return m_position; }
    void SetPosition(const misc::Vector<int>& point);

    // Shows the kind: the system cursor, or (custom cursors on) no system
    // cursor and the kind's image from the next Draw on.
    void UpdateCursor();

    // On: the images "gui_cursors_pointer", "gui_cursors_hand" and
    // "gui_cursors_text" are (re)made, each centred on the pointer. Off drops
    // them, whose textures may go with their resources; the system cursor
    // returns at the next UpdateCursor.
    void EnableCustomCursors(bool on);
    bool IsCustomCursorsEnabled() const { return m_custom; }

    // Draws the current image at the pointer (custom cursors only).
    void Draw(graphics::CRenderer* renderer);

    // The image drawn for the current kind; null when none.
    const graphics::CImage* GetCurrentImage() const { return m_current; }

private:
    int m_kind = KindNone;
    const graphics::CImage* m_current = nullptr;
    bool m_custom = false;
    std::map<int, graphics::CImage> m_images;
    misc::Vector<int> m_position;
};

}} // namespace velm::gui
