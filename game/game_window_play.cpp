// Stand-ins for the play operations (picking up, dragging, joining, hints, the
// held set): the window's input goes to the engine's handling and the tools.
// The real operations replace this file.
#include "game/game_window.h"

namespace kesta {

void CGameWindow::OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) {
    if (action == L"pressed" && sender && sender->GetId() == L"over_sizeable_options") ShowOptions();
    if (action == L"color_select") UpdateBackground();
    OnToolAction(action, sender);
    velm::gui::CWindow::OnChildAction(action, sender);
}

bool CGameWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    return velm::gui::CWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CGameWindow::OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) {
    return velm::gui::CWindow::OnMouseMove(position, modifiers, broadcast);
}

bool CGameWindow::OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                              bool broadcast) {
    return velm::gui::CWindow::OnMouseDown(position, button, modifiers, broadcast);
}

bool CGameWindow::OnMouseUp(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                            bool broadcast) {
    return velm::gui::CWindow::OnMouseUp(position, button, modifiers, broadcast);
}

bool CGameWindow::OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) {
    return velm::gui::CWindow::OnDoubleClick(position, modifiers, broadcast);
}

void CGameWindow::CheckBorderComplete(CCompositePuzzlePieceWidget&, bool) {}

void CGameWindow::ShowHintCell(const velm::misc::Vector<int>&, bool) {}

void CGameWindow::ArriveGroups(const PieceWidgetListT&) {}

} // namespace kesta
