// Stand-ins for services the frame drives; see core/frame/frame_standins.h.
#include "core/frame/frame_standins.h"

#include <cstdio>

#include "core/frame/application.h"

namespace velm { namespace standin {

// SetMainWindow only stores a pending window, and the switch happens here, so GetMainWindow keeps
// returning the old window until the next Update; a null pending window changes nothing.
void CWindowManager::Update() {
    if (m_pending) {
        m_main = m_pending;
        m_pending.reset();
    }
}

// Only the message code reaches OnMessage; with no handler set, messages are dropped.
void CWindowManager::WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (OnMessage) OnMessage(message);
}

CCursor& CCursor::Instance() {
    static CCursor cursor;
    return cursor;
}

void RegisterStandardWidgets() {}


}} // namespace velm::standin
