/*
 * Forwards log records to one sink held in an atomic pointer, formatting printf-style texts into a
 * growing wide buffer first; with no sink set, each call returns without formatting.
 */
#include "misc/log_seam.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <vector>

namespace velm { namespace misc {

namespace {
std::atomic<LogSinkT> g_sink{nullptr};

void LogFormatList(int channel, int level, const wchar_t* format, va_list list) {
    LogSinkT sink = g_sink.load();
    if (!sink || !format) return;
    std::vector<wchar_t> buffer(512);
    for (;;) {
        va_list args;
        va_copy(args, list);
        // vswprintf returns a negative count when the buffer is too small, so the loop doubles the
        // buffer from 512 up to 1048576 wide characters. Each pass takes a fresh va_copy because a
        // va_list can be consumed only once.
        int n = vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0 && (std::size_t)n < buffer.size()) break;
        if (buffer.size() >= (1u << 20)) break;  // give up growing; the text is cut
        buffer.resize(buffer.size() * 2);
    }
    buffer.back() = L'\0';
    sink(channel, level, buffer.data());
}
} // namespace

LogSinkT SetLogSink(LogSinkT sink) { return g_sink.exchange(sink); }

void LogString(int level, const wchar_t* text) {
    if (LogSinkT sink = g_sink.load()) sink(LogChannelMisc, level, text ? text : L"");
}

void LogFormat(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatList(LogChannelMisc, level, format, args);
    va_end(args);
}

void LogFormatOn(int channel, int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatList(channel, level, format, args);
    va_end(args);
}

}} // namespace velm::misc
