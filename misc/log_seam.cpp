#include "misc/log_seam.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <vector>

namespace velm { namespace misc {

namespace {
std::atomic<LogSinkT> g_sink{nullptr};
}

LogSinkT SetLogSink(LogSinkT sink) { return g_sink.exchange(sink); }

void LogString(int level, const wchar_t* text) {
    if (LogSinkT sink = g_sink.load()) sink(level, text ? text : L"");
}

void LogFormat(int level, const wchar_t* format, ...) {
    LogSinkT sink = g_sink.load();
    if (!sink || !format) return;
    std::vector<wchar_t> buffer(512);
    for (;;) {
        va_list args;
        va_start(args, format);
        int n = vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0 && (std::size_t)n < buffer.size()) break;
        if (buffer.size() >= (1u << 20)) break;  // give up growing; the text is cut
        buffer.resize(buffer.size() * 2);
    }
    buffer.back() = L'\0';
    sink(level, buffer.data());
}

}} // namespace velm::misc
