// The misuse fuzzer over everything the engine registers for scripts (the
// tables velm and std): a few thousand generated calls over several seeds.
// tools/script_fuzz runs longer campaigns, the game's table included.
#include "bindings_fixture.h"
#include "support/script_fuzzer.h"

#include <cstdlib>

namespace {

using bindingstest::BindingsTest;

// Calls left out of the generated programs beyond the fuzzer's known faults,
// each with the reason.
std::set<std::string> LeftOut() {
    std::set<std::string> out = scriptfuzz::KnownFaults();
    return out;
}

std::string Describe(const scriptfuzz::Result& r) {
    std::ostringstream out;
    out << r.statements << " statements in " << r.programs << " programs over " << r.classes << " classes ("
        << r.methods << " method names) and " << r.functions << " functions; " << r.reports << " reports, "
        << r.luaErrors << " Lua errors";
    for (const std::string& f : r.failures) out << "\n" << f;
    return out.str();
}

} // namespace

TEST_F(BindingsTest, MisuseOfEveryRegisteredClassIsReportedAndNeverFatal) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        scriptfuzz::Options options;
        options.seed = seed;
        options.calls = 1200;
        options.skip = LeftOut();
        // VELM_FUZZ_TRACE=1 names each program and statement on standard error
        // as it runs, to find the one that took the run down.
        const char* trace = std::getenv("VELM_FUZZ_TRACE");
        if (trace && *trace && std::string(trace) != "0") options.trace = stderr;
        const scriptfuzz::Result result = scriptfuzz::RunCampaign(*host, options);
        EXPECT_TRUE(result.failures.empty()) << Describe(result);
        // The walk found the registrations, and refusals were reported.
        EXPECT_GT(result.classes, 100) << Describe(result);
        EXPECT_GT(result.functions, 5) << Describe(result);
        EXPECT_GT(result.reports, 100) << Describe(result);
        EXPECT_EQ(1200, result.statements);
    }
}
