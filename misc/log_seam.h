#pragma once
// misc sits below the logging client, so it reports through this seam; the
// logging client plugs its channels in. With nothing plugged in, records are
// dropped.
namespace velm { namespace misc {

enum LogLevels { LogTrace = 0, LogInfo = 10, LogWarning = 20, LogError = 30 };

// The logging client's channels a record of misc may go to.
enum LogChannels { LogChannelMisc = 0, LogChannelCore = 1 };

typedef void (*LogSinkT)(int channel, int level, const wchar_t* text);
// Returns the sink it replaces.
LogSinkT SetLogSink(LogSinkT sink);

// On the "misc" channel.
void LogString(int level, const wchar_t* text);
// printf-style; wide strings are written %ls. On the "misc" channel.
void LogFormat(int level, const wchar_t* format, ...);
// The same on another channel.
void LogFormatOn(int channel, int level, const wchar_t* format, ...);

}} // namespace velm::misc
