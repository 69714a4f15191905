#pragma once
// The failures of one window's or widget's script handlers that were reported:
// each distinct text once per handler, so a new failure is still seen while a
// handler that fails the same way every frame stays quiet.
#include <string>
#include <utility>
#include <vector>

namespace velm { namespace gui {

class CScriptReports {
public:
    // Distinct texts shown per handler; a handler whose text changes every
    // call would otherwise report every frame.
    static constexpr size_t MaxTextsPerHandler = 8;

    // True when the handler's text is new (it is noted): it is to be shown.
    // With `single`, any earlier text of the handler counts as the same one.
    bool Note(unsigned handler, const std::string& text, bool single = false) {
        size_t count = 0;
        for (const auto& seen : m_seen) {
            if (seen.first != handler) continue;
            if (single || seen.second == text || ++count >= MaxTextsPerHandler) return false;
        }
        m_seen.emplace_back(handler, text);
        return true;
    }
    bool HasReported(unsigned handler) const {
        for (const auto& seen : m_seen)
            if (seen.first == handler) return true;
        return false;
    }
    void Clear() { m_seen.clear(); }

private:
    std::vector<std::pair<unsigned, std::string>> m_seen;
};

}} // namespace velm::gui
