// Every benchmark runs against a temporary settings root, so none reads or writes the user's
// documents or starts a fetch unless it asks for one.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchsupport::createSettingsRoot();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsupport::removeSettingsRoot();
    return 0;
}
