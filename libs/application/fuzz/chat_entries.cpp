// Fuzz target of what other processes write into a chat's record on the server, and of the
// parameters of a replica's log event. The first byte chooses: 0 the record, read from keys and
// values the input holds (a line holds a key, a tab and its value); 1 a log event's parameters.
// Whatever the input holds, nothing crashes, and:
//   - every posting of the record, written back under its own key, reads again to the same text;
//   - a log event that reads is written back and reads again to the same id and tokens.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/LogEvent.h"
#include "rpc/ArgCoding.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace {

using application::dm::ChatRecordOnServer;
using application::dm::LogEvent;
using hx::test::fuzzRequire;

void record(std::string const& text)
{
    application::dm::ServerDO::Values values;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string const line = text.substr(start, end - start);
        size_t const tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    SmartPtr<ChatRecordOnServer> rows(new ChatRecordOnServer());
    rows->setIdentity("ChatRecordOnServer~f");
    rows->combine(values, "1.0");
    auto const& read = rows->getRecord();
    fuzzRequire(read.size() <= values.size());
    SmartPtr<ChatRecordOnServer> again(new ChatRecordOnServer());
    for (auto const& [key, posting] : read) {
        fuzzRequire(bool(posting));
        again->append(posting);
    }
    for (std::string const& key : again->get()) {
        SmartPtr<application::dm::Posting> const reread = ChatRecordOnServer::postingFromText(again->get(key));
        fuzzRequire(reread && application::dm::storedText(*reread) == again->get(key));
    }
}

void logEvent(std::string const& text)
{
    std::tuple<LogEvent> read;
    if (!service::middleware::detail::readArgs(text, read))
        return;
    LogEvent const& event = std::get<0>(read);
    std::tuple<LogEvent> again;
    fuzzRequire(service::middleware::detail::readArgs(service::middleware::encodeArgs(event), again));
    fuzzRequire(std::get<0>(again).id == event.id && std::get<0>(again).tokens == event.tokens);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    hx::test::runOn(hx::test::fuzzWorker("chat entries"), [&] {
        if (data[0] % 2 == 0)
            record(text);
        else
            logEvent(text);
    });
    return 0;
}
