// A long campaign of the script misuse fuzzer: every class and free function of
// the tables velm, std and kesta, with a seed and a count from the command line.
//
//   script_fuzz.exe [--seed N] [--count N] [--per-program N] [--seeds K] [--trace] [--skip NAME]...
//
// --seeds K runs K campaigns, seeds N to N+K-1. It prints one line per campaign
// and exits with 1 when a campaign found a fault (the faults are printed).
// --skip NAME leaves a class, a "Class.Method" or a free function out.
// --trace writes every program and each statement's number as it starts to
// standard error, so the statement that took a run down is the last one named,
// and the Lua error of each statement that ended in one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "bindings/bindings.h"
#include "core/frame/application.h"
#include "game/script_registration.h"
#include "lua/lua_host.h"
#include "platform/error_report.h"
#include "support/script_fuzzer.h"

int main(int argc, char** argv) {
    velm::platform::SetHeadless(true);
    unsigned long seed = 1, seeds = 1;
    int count = 100000, perProgram = 40;
    bool trace = false;
    std::set<std::string> skip;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seed") && more) {
            seed = std::strtoul(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--count") && more) {
            count = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--per-program") && more) {
            perProgram = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--skip") && more) {
            skip.insert(argv[++i]);
        } else if (!std::strcmp(argv[i], "--trace")) {
            trace = true;
        } else if (!std::strcmp(argv[i], "--seeds") && more) {
            seeds = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: script_fuzz [--seed N] [--count N] [--per-program N] [--seeds K] [--trace] [--skip NAME]...\n");
            return 2;
        }
    }
    if (count <= 0 || perProgram <= 0 || seeds == 0) {
        std::fprintf(stderr, "script_fuzz: counts must be positive\n");
        return 2;
    }
    int failed = 0;
    for (unsigned long k = 0; k < seeds; ++k) {
        // A fresh application and host for each campaign, as the game makes them.
        std::unique_ptr<velm::core::CApplication> app(new velm::core::CApplication());
        std::unique_ptr<velm::lua::CLua> host(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*host);
        kesta::RegisterScriptBindings(*host);
        scriptfuzz::Options options;
        options.seed = (std::uint32_t)(seed + k);
        options.calls = count;
        options.statementsPerProgram = perProgram;
        options.roots = {"velm", "std", "kesta"};
        if (trace) options.trace = stderr;
        options.skip.insert(skip.begin(), skip.end());
        const scriptfuzz::Result r = scriptfuzz::RunCampaign(*host, options);
        std::printf("seed %u: %d statements in %d programs, %d classes, %d functions, %ld reports, %d Lua errors, %d "
                    "faults\n",
                    options.seed, r.statements, r.programs, r.classes, r.functions, r.reports, r.luaErrors,
                    (int)r.failures.size());
        for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
        std::fflush(stdout);
        if (!r.failures.empty()) ++failed;
        host.reset();
        app.reset();
    }
    return failed ? 1 : 0;
}
