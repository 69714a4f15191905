#pragma once
// misc sits below the logging client, so it reports through this seam; the
// logging client plugs its "misc" channel in. With nothing plugged in, records
// are dropped.
namespace velm { namespace misc {

enum LogLevels { LogTrace = 0, LogInfo = 10, LogWarning = 20, LogError = 30 };

typedef void (*LogSinkT)(int level, const wchar_t* text);
// Returns the sink it replaces.
LogSinkT SetLogSink(LogSinkT sink);

void LogString(int level, const wchar_t* text);
// printf-style; wide strings are written %ls.
void LogFormat(int level, const wchar_t* format, ...);

}} // namespace velm::misc
