// The log cleaner on a text of one trigger repeated (the case that once grew with the square of
// the text), beside a plain scan of the same text: std::string::find of every marker the cleaner
// knows, each through the whole text. Texts of 1 MB and 4 MB.
#include "LogCleaner.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view cMarkers[] = { hx::cStringValueStartMarker, hx::cStringValueEndMarker,
    hx::cArrayValueStartMarker, hx::cArrayValueEndMarker, hx::cArrayValueStartMarkerQuoted,
    hx::cArrayValueEndMarkerQuoted, hx::cSerializableProxyLoginMarker, hx::cProxyPasswordInXmlConfigMarker,
    hx::cProxyPasswordCommandLineMarker, hx::cProxyPasswordInListMarker, hx::cObtainRootRightsInParseLogMarker,
    hx::cObtainRootRightsInXmlMarkerQuoted, hx::cObtainRootRightsMarker, hx::cInstallRemoteHostInParseLogMarker,
    hx::cInstallRemoteHostInXmlMarkerQuoted, hx::cGetCredentialPropertiesRequestMarker,
    hx::cOrderToJoinSessionRequestMarker, hx::cChangeProxyLoginRequestMarker, hx::cRefreshPortalLoginRequestMarker,
    hx::cPortalLoginAuthMarker, hx::cPortalLoginAuthStartPWMarker, hx::cPortalLoginAuthEndPWMarker,
    hx::cPortalLoginAuthJSONMarker, hx::cPortalLoginAuthJSONStartMarker, hx::cPortalLoginAuthJSONEndMarker,
    hx::cAccessPasswordCommandLineMarker, hx::cSettingsPasswordCommandLineMarker, hx::cEnableLogCommandLineMarker };

std::string repeatedTrigger(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += hx::cSerializableProxyLoginMarker;
    return text;
}

void CleanRepeatedTrigger(benchmark::State& state)
{
    std::string const text = repeatedTrigger(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hx::LogCleaner::cleanLogLine(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PlainScanOfEveryMarker(benchmark::State& state)
{
    std::string const text = repeatedTrigger(size_t(state.range(0)));
    for (auto _ : state) {
        size_t hits = 0;
        for (std::string_view marker : cMarkers)
            for (size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p + 1))
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(CleanRepeatedTrigger)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScanOfEveryMarker)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
