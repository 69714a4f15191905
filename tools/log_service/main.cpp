// log_service: a logging service for development. Run it, start the game under the same
// Wine prefix (or on the same Windows machine), and every record scrolls by.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/log_service/log_service.h"

namespace ls = velm::platform::logservice;

namespace {

// Set by the console handler, which Windows calls on a separate thread, and read by the polling
// loop; the interlocked write keeps it a single atomic store.
volatile LONG g_stop = 0;

// Returning TRUE for every event stops the default handler from ending the process, so the loop
// can finish and write its "-- stopped" line.
BOOL WINAPI OnConsoleEvent(DWORD) {
    InterlockedExchange(&g_stop, 1);
    return TRUE;
}

// Calls the converter twice, first to size the buffer and then to fill it; an empty or
// unconvertible string gives an empty result. The length is passed explicitly, so no terminating
// null is added.
std::string ToUtf8(const std::wstring& s) {
    if (s.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), (int)s.size(), &out[0], n, nullptr, nullptr);
    return out;
}

// The same two-call pattern as ToUtf8, decoding from the system ANSI code page.
std::wstring FromAnsi(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), &out[0], n);
    return out;
}

void Usage() {
    std::fputs(
        "usage: log_service [--mailslot NAME] [--out FILE] [--quiet] [--max-records N]\n"
        "  Shows the log records of every program that logs through the velm logging client.\n"
        "  --mailslot NAME   listen on \\\\.\\mailslot\\NAME (default velm_logging_service_mailslot)\n"
        "  --out FILE        also append every line to FILE (UTF-8)\n"
        "  --quiet           print nothing on the console\n"
        "  --max-records N   exit after N records (for scripts)\n"
        "  Stop it with Ctrl+C.\n",
        stdout);
}

// Sends each line to the console, to the file, or to both, flushing after every write so a line
// shows up at once.
struct Output {
    bool quiet = false;
    FILE* file = nullptr;

    void Line(const std::wstring& text) {
        // Lines go out as UTF-8 bytes; the console is switched to the UTF-8 code page so it
        // displays them correctly.
        std::string utf8 = ToUtf8(text) + "\n";
        if (!quiet) {
            std::fwrite(utf8.data(), 1, utf8.size(), stdout);
            std::fflush(stdout);
        }
        if (file) {
            std::fwrite(utf8.data(), 1, utf8.size(), file);
            std::fflush(file);
        }
    }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mailslot = ls::DefaultMailslotName;
    std::wstring outPath;
    Output out;
    // -1 means no limit; only RecordReceived events count toward the limit.
    long long maxRecords = -1;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == L"--mailslot" && hasValue) {
            mailslot = argv[++i];
        } else if (a == L"--out" && hasValue) {
            outPath = argv[++i];
        } else if (a == L"--quiet") {
            out.quiet = true;
        } else if (a == L"--max-records" && hasValue) {
            wchar_t* end = nullptr;
            maxRecords = std::wcstoll(argv[++i], &end, 10);
            // Rejects trailing characters and any value below 1; an empty value leaves end at the
            // start, parses to 0 and is rejected too.
            if (!end || *end || maxRecords < 1) {
                std::fputs("log_service: --max-records needs a positive number\n", stderr);
                return 2;
            }
        } else if (a == L"--help" || a == L"-h" || a == L"/?") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "log_service: unknown or incomplete argument \"%ls\"\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (mailslot.empty()) {
        std::fputs("log_service: the mailslot name is empty\n", stderr);
        return 2;
    }
    SetConsoleOutputCP(CP_UTF8);
    if (!outPath.empty()) {
        // Appends in binary mode so each "\n" is written as is, with no CRLF translation, and
        // earlier output is kept.
        out.file = _wfopen(outPath.c_str(), L"ab");
        if (!out.file) {
            std::fprintf(stderr, "log_service: cannot open \"%ls\" for writing\n", outPath.c_str());
            return 1;
        }
    }

    ls::CService service(mailslot);
    std::wstring error;
    // On failure Start fills error, and the log file, if one was opened, is closed before exiting
    // with 1.
    if (!service.Start(error)) {
        std::fprintf(stderr, "log_service: %ls\n", error.c_str());
        if (out.file) std::fclose(out.file);
        return 1;
    }
    // The handler is installed only after the service has started; Ctrl+C before this point ends
    // the process in the default way.
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    out.Line(L"-- listening on " + service.Path() + L" (Ctrl+C stops)");

    long long records = 0;
    auto sink = [&](const ls::Event& e) {
        std::wstring pid = std::to_wstring(e.processId);
        switch (e.kind) {
        case ls::Event::Registered: {
            std::wstring recipients;
            for (const auto& r : e.registration.recipients)
                recipients += (recipients.empty() ? L"" : L", ") + FromAnsi(r);
            out.Line(L"-- process " + pid + L" registered (recipients: " + recipients + L")");
            break;
        }
        case ls::Event::HelloReceived:
            out.Line(L"-- process " + pid + L" is project \"" + e.hello.project + L"\" on " + e.hello.computer);
            break;
        case ls::Event::RecordReceived:
            out.Line(ls::FormatRecord(e.project, e.processId, e.record));
            ++records;
            break;
        case ls::Event::ClientGone:
            out.Line(L"-- process " + pid + L" ended");
            break;
        case ls::Event::Error:
            out.Line(L"-- process " + pid + L": " + FromAnsi(e.error));
            break;
        }
    };
    while (!g_stop && (maxRecords < 0 || records < maxRecords)) service.Poll(100, sink);
    out.Line(L"-- stopped");
    if (out.file) std::fclose(out.file);
    return 0;
}
