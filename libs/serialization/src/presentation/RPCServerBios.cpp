/*
 * Answers a peer's questions about this server, writes peers' log lines into this process's log
 * and can forward this process's own lines. Each Request method looks something up and answers by
 * remotely invoking its Response partner, whose body here is empty. Write2Log passes a peer's text
 * through a level filter, a cap per time window and lineForLog before logging it. SendWrite2Log is
 * the sending half, called by the log's hooks while RedirectLog has it connected.
 */
#include "presentation/RPCServerBios.h"

#include "LogEvent.h"
#include "LogTiming.h"
#include "Reflection.h"
#include "presentation/LogText.h"
#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"
#include "presentation/SerializationContext.h"
#include "time/Time.h"

#include <sstream>

namespace sl {

std::string const RPCServerBios::cBiosSingletonInstanceName = "RpcServerBios";
std::string const RPCServerBios::cPingMethodName = "Ping";

void RPCServerBios::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_METHOD(type, RPCServerBios, RequestNamingPrefix, HOME_CHANNEL);
    SL_METHOD(type, RPCServerBios, ResponseNamingPrefix, REPLY_CHANNEL);
    SL_METHOD(type, RPCServerBios, RequestHasType, HOME_CHANNEL);
    SL_METHOD(type, RPCServerBios, ResponseHasType, REPLY_CHANNEL);
    SL_METHOD(type, RPCServerBios, RequestHasInstance, HOME_CHANNEL);
    SL_METHOD(type, RPCServerBios, ResponseHasInstance, REPLY_CHANNEL);
    SL_METHOD(type, RPCServerBios, Write2Log, HOME_CHANNEL);
    SL_METHOD(type, RPCServerBios, Ping, ALL_CHANNELS);
    SL_METHOD(type, RPCServerBios, PleaseDontCrash, HOME_CHANNEL);
    SL_STATIC_PROPERTY(type, RPCServerBios, cPingMethodName);
    SL_STATIC_PROPERTY(type, RPCServerBios, cBiosSingletonInstanceName);
    SL_PROPERTY(type, RPCServerBios, mVornaApplicationInitReady);
    SL_METHOD(type, RPCServerBios, OnVornaApplicationInitReady, ALL_SUBSCRIBERS);
}

RPCServerBios::RPCServerBios()
    : IExternizable(hx::Empty {})
{
    setUrpPath(cBiosSingletonInstanceName);
    // The type record is made before the server that makes this object is complete, so it also
    // outlives a server kept in a static.
    getTypeInfo();
}

RPCServerBios::~RPCServerBios()
{
    // The hook goes first: a line logged later in the destruction would otherwise call
    // SendWrite2Log on an object partly gone.
    hx::FullLog::GetLogEvent().disconnect(this, &RPCServerBios::SendWrite2Log);
    disconnect_all();
}

std::string RPCServerBios::PrefixFromId(int id)
{
    // Appended, not `"c" + ...`: GCC 12 at -O3 reports a false overlap (-Wrestrict) there.
    std::string prefix = "c";
    prefix += std::to_string(id);
    return prefix;
}

void RPCServerBios::RequestNamingPrefix()
{
    // Only a received request has a channel to name; a local call gets no answer.
    int32_t const channel = SerializationContext::PeekCurrentChannel();
    if (channel < 0)
        return;
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseNamingPrefix, PrefixFromId(channel));
}

void RPCServerBios::ResponseNamingPrefix(std::string const&)
{
}

void RPCServerBios::RequestHasType(std::string const& typeName)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    // Without a server the answer is still sent, as false, so the asking peer gets a response
    // either way.
    bool const known = server && server->getTypeRepository()->HasType(typeName);
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasType, typeName, known);
}

void RPCServerBios::ResponseHasType(std::string const&, bool)
{
}

void RPCServerBios::RequestHasInstance(std::string const& objectName)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    bool const exists = server && server->hasObject(objectName);
    std::string const type = server ? server->getXmlTypeOfObject(objectName) : std::string("unknown object");
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasInstance, objectName, type, exists);
}

void RPCServerBios::ResponseHasInstance(std::string const&, std::string const&, bool)
{
}

// A window opens with the first text after the previous one ran out, not on fixed clock steps.
// Texts 1 to 20 of a window return true, text 21 raises the count to 21 and writes the notice, and
// from text 22 on the count stands still and the text is refused silently.
bool RPCServerBios::takeWrite2LogLine()
{
    uint64_t const now = remoteTimeMs();
    uint32_t lines;
    {
        std::lock_guard<std::mutex> lock(mWrite2LogMutex);
        // A window opened at 5000 still covers 5999 and ends at 6000; a clock that went back opens
        // a new one too.
        if (now < mWrite2LogWindowStart || now - mWrite2LogWindowStart >= cWrite2LogWindowMs) {
            mWrite2LogWindowStart = now;
            mWrite2LogLines = 0;
        }
        // Counts no further than one past the cap, so the notice below is written once a window.
        if (mWrite2LogLines <= cWrite2LogLinesPerWindow)
            ++mWrite2LogLines;
        else
            return false;
        lines = mWrite2LogLines;
    }
    // The mutex is released before the notice is logged, so it covers only the window's start and
    // count, and other threads do not wait for the logging.
    if (lines <= cWrite2LogLinesPerWindow)
        return true;
    HX_LOG(LogError) << "Write2Log: more than " << cWrite2LogLinesPerWindow << " peer lines within "
                     << cWrite2LogWindowMs << " ms; the rest of them is dropped" << std::endl;
    return false;
}

void RPCServerBios::Write2Log(LOGGING_LEVEL level, std::string const& received)
{
    // Dropped before the cap is asked, so info and verbose lines use up none of the window's 20.
    if (level == LogInfo || level == LogVerbose)
        return;
    if (!takeWrite2LogLine())
        return;
    std::string const prefix = PrefixFromId(SerializationContext::PeekCurrentChannel());
    std::string const text = lineForLog(received);
    switch (level) {
    case LogException:
        HX_LOG(LogException) << prefix << ":" << text << std::endl;
        return;
    case LogProfile:
        HX_LOG(LogProfile) << prefix << ":" << text << std::endl;
        return;
    case LogError:
        break;
    default:
        // The level comes from the peer and may match none of the cases; such a line is written as
        // an error together with its number.
        HX_LOG(LogError) << "(unknown log id " << int32_t(level) << "): " << prefix << ":" << text << std::endl;
        return;
    }
    HX_LOG(LogError) << prefix << ":" << text << std::endl;
    HX_LOG(LogProfile) << "(RPCServerBios at " << hx::time::time_qs() << "qs)" << std::endl;
    // Searched in the received text, as lineForLog may have cut the mark off. fetch_add returns
    // the count before adding: marked texts 1 to 64 see 0 to 63 and pass, the 65th sees 64 and
    // adds no timing point. Texts without a mark are not counted.
    bool const marks = received.find(hx::START_UP_FLASH) != std::string::npos;
    if (!marks || mStartUpMarks.fetch_add(1) >= cMaxStartUpMarks)
        return;
    // A finishing text is recognised only if it also holds START_UP_FLASH; besides adding its
    // point it writes out both timing logs.
    if (received.find(hx::FINISH_START_UP_FLASH) != std::string::npos) {
        hx::addLogTiming(hx::START_UP_FLASH, "", 1, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, 74) + " - " + text);
        std::ostringstream dumps;
        hx::DumpTiming(dumps, hx::START_UP, "");
        hx::DumpTiming(dumps, hx::START_UP_FLASH, "");
        HX_LOG(LogProfile) << dumps.str() << std::endl;
    } else {
        hx::addLogTiming(hx::START_UP_FLASH, "", 1, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, 85) + " - " + text);
    }
}

void RPCServerBios::Ping()
{
}

void RPCServerBios::PleaseDontCrash()
{
    // The shared empty clip region of bitmaps is a function-local static here, made safely on its
    // first use on any thread: there is nothing to make in advance.
}

void RPCServerBios::OnVornaApplicationInitReady(bool ready)
{
    mVornaApplicationInitReady = ready;
}

// Sends whatever level it is given; the receiving Write2Log is what drops info and verbose.
void RPCServerBios::SendWrite2Log(LOGGING_LEVEL level, std::string const& text)
{
    remoteInvoke(AddressLabel(), &RPCServerBios::Write2Log, level, text);
}

void RPCServerBios::RedirectLog(bool on)
{
    hx::LogEventType& hooks = hx::FullLog::GetLogEvent();
    // Disconnecting first serves both cases: for off the work is then done, and for on no second
    // connection can arise.
    hooks.disconnect(this, &RPCServerBios::SendWrite2Log);
    if (on)
        hooks.connect(this, &RPCServerBios::SendWrite2Log);
}

} // namespace sl
