// Networking under load: Base64 of 32 MiB (time and peak memory), download
// throughput of a 20 MB body from the local HTTP server, and the frame time of a
// window while a download and a mail run in the background.
// Usage: bench_net [servers.txt]   (the listing tests/servers/net_servers.py writes;
// default tests\work\net\servers.txt, so run it from build/test after starting the servers)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer.h"
#include "gui/http_client.h"
#include "gui/smtp_client.h"
#include "gui/widget.h"
#include "misc/base64.h"

using namespace velm;

namespace {

size_t PagefileUsage(bool peak)
{
    // The counters are zeroed first, so if GetProcessMemoryInfo fails both readings come back as
    // 0.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return peak ? counters.PeakPagefileUsage : counters.PagefileUsage;
}

// Reads whitespace-separated name and port pairs, such as "http 8080" then "smtp 2525", and
// returns the port of the first pair whose name matches. It returns 0 when the file is missing,
// when the name is absent, or when a pair fails to parse, because that failure ends the loop.
int Port(const std::string& listing, const std::string& name)
{
    std::ifstream in(listing);
    std::string key;
    int port = 0;
    while (in >> key >> port)
        if (key == name) return port;
    return 0;
}

class Root : public gui::CBaseWidget {
public:
    Root() : CBaseWidget(L"root") {}
    misc::Vector<float> GetAbsPos(bool) const override { return misc::Vector<float>(); }
    // Counts every action a child reports; the total is printed as the number of notices.
    void OnChildAction(const std::wstring&, gui::CWidget*) override { ++notices; }
    int notices = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // The optional first argument replaces the default listing path, which is relative to the
    // working directory.
    const std::string listing = argc > 1 ? argv[1] : "tests\\work\\net\\servers.txt";

    {
        // 32 << 20 is 33,554,432 bytes.
        const size_t size = 32u << 20;
        std::string input(size, '\0');
        // Fills the input with bytes 24 to 31 of a multiplied index, so the data varies instead of
        // being one repeated byte.
        for (size_t i = 0; i < size; ++i) input[i] = static_cast<char>(i * 2654435761u >> 24);
        // Read after the input exists, so the difference from the peak counts only what Encode
        // adds.
        const size_t before = PagefileUsage(false);
        misc::CBase64 encoder;
        std::string out;
        const double start = bench::NowMs();
        encoder.Encode(out, input.data(), static_cast<int>(input.size()), 76);
        const double ms = bench::NowMs() - start;
        // The peak covers the whole process lifetime, so it includes the input; the subtraction in
        // the print is clamped to 0 when the peak has not risen.
        const size_t peak = PagefileUsage(true);
        // The rate is 32 * 1000 / ms, so 200 ms prints 160 MB/s.
        std::printf("Base64 of 32 MiB in 76-character lines: %.0f ms (%.0f MB/s), %lu characters, "
                    "peak memory above the input: %.1f MiB\n",
                    ms, 32.0 * 1000.0 / ms, (unsigned long)out.size(), (double)(peak > before ? peak - before : 0) / (1 << 20));
    }

    const int http = Port(listing, "http");
    const int smtp = Port(listing, "smtp");
    // Both servers must be listed. Otherwise only the Base64 figure is printed, and the run still
    // exits with 0.
    if (http == 0 || smtp == 0) {
        std::printf("no servers listed in %s: start tests/servers/net_servers.py first for the network figures\n",
                    listing.c_str());
        return 0;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"velm_bench_net\\";
    // 20971520 is 20 << 20, the body size requested from the server.
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(http) + L"/length?n=20971520";

    {
        boost::intrusive_ptr<gui::CSocketHTTPClient> client(new gui::CSocketHTTPClient(L"bench", false));
        const double start = bench::NowMs();
        client->Get(url, folder + L"download.bin", false);
        const double ms = bench::NowMs() - start;
        // The state is printed beside the timing so a failed download shows next to its figure.
        std::printf("download of 20 MB over the socket client: %.0f ms, %.1f MB/s (state %d)\n", ms,
                    20.0 * 1000.0 / ms, client->GetState());
    }

    bench::Host host;
    host.window = bench::MakeWindow(L"net bench");
    graphics::CRenderer renderer(&host);
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fprintf(stderr, "renderer set-up failed\n");
        return 1;
    }
    renderer.SetSourceResolution(1024, 768);
    {
        // 10 << 20 bytes of 'm', written to disk before Send below names the file as the
        // attachment.
        std::string attachment(10u << 20, 'm');
        HANDLE file = CreateFileW((folder + L"attachment.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, attachment.data(), static_cast<DWORD>(attachment.size()), &written, nullptr);
        CloseHandle(file);
    }
    boost::intrusive_ptr<Root> root(new Root);
    boost::intrusive_ptr<gui::CSocketHTTPClient> download(new gui::CSocketHTTPClient(L"download", false));
    boost::intrusive_ptr<gui::CSMTPClient> mail(new gui::CSMTPClient(L"mail"));
    mail->SetPort(smtp);
    // The clients become children of root, whose Update and Render each frame calls, and whose
    // OnChildAction counts their notices.
    root->AddWidget(download);
    root->AddWidget(mail);
    std::vector<double> idle, busy;
    // Pending window messages are handled before the clock starts, so they stay out of the frame
    // time. A frame whose BeginScene fails still records the time taken by Update.
    auto frame = [&](std::vector<double>& into) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const double start = bench::NowMs();
        root->Update();
        if (renderer.BeginScene()) {
            root->Render(renderer);
            renderer.EndScene();
        }
        into.push_back(bench::NowMs() - start);
    };
    std::vector<double> warmUp;
    // The 30 warm-up frames are discarded; the 120 idle frames give the baseline median.
    for (int i = 0; i < 30; ++i) frame(warmUp);
    for (int i = 0; i < 120; ++i) frame(idle);
    download->Get(url, folder + L"background.bin", true);
    mail->Send(L"127.0.0.1", L"bench@mail.test", L"bench@mail.test", L"bench", L"bench", folder + L"attachment.bin");
    const double start = bench::NowMs();
    while ((download->IsBusy() || mail->IsBusy()) && bench::NowMs() - start < 120000) frame(busy);
    // busy is empty when both transfers end before the first frame; the worst time then prints as
    // 0.
    std::printf("frame without transfers: median %.3f ms; with a 20 MB download and a mail with 10 MiB attached: "
                "median %.3f ms, worst %.3f ms over %lu frames (%.0f ms), %d notices; states %d and %d\n",
                bench::Median(idle), bench::Median(busy), busy.empty() ? 0.0 : *std::max_element(busy.begin(), busy.end()),
                (unsigned long)busy.size(), bench::NowMs() - start, root->notices, download->GetState(), mail->GetState());
    // The children are detached before root and the clients go out of scope.
    root->RemoveAllWidgets();
    DeleteFileW((folder + L"download.bin").c_str());
    DeleteFileW((folder + L"background.bin").c_str());
    DeleteFileW((folder + L"attachment.bin").c_str());
    // RemoveDirectoryW succeeds only on an empty folder, which is why the three files are deleted
    // first.
    RemoveDirectoryW(folder.c_str());
    return 0;
}
