// Plays what a relay (or whatever answers on its port) may send back to route detection's direct
// probe: the input is cut at each byte 0x01 into pieces delivered one per read, an empty piece
// being one silent wait, and the peer closes after the last. Oracles: the probe ends; it counts as
// found exactly when the text it read before giving up (at the fifth silent wait) held both "OK"
// and the relay's token, anywhere (a read of at most 999 bytes is text up to its first zero byte);
// it never waits more than the script and its five silent waits (and one read per 999 bytes); it
// sent exactly the request.
#include "hx_test/FakeSocketInterface.h"
#include "transport/detection/DetectInternetSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

SmartPtr<sl::SocketInterface> gSocket;

SmartPtr<sl::SocketInterface> makeSocket()
{
    return gSocket;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::vector<hx::test::FakeSocketInterface::Step> script;
    std::string text;
    std::string textBeforeGivingUp;
    int silences = 0;
    size_t start = 0;
    for (;;) {
        size_t end = input.find('\x01', start);
        std::string piece = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        script.push_back(
            { piece.empty() ? hx::test::FakeSocketInterface::Silence : hx::test::FakeSocketInterface::Data, piece });
        for (size_t read = 0; read < piece.size(); read += 999) {
            std::string const chunk = piece.substr(read, 999);
            text += chunk.substr(0, chunk.find('\0'));
        }
        if (piece.empty())
            ++silences;
        if (silences < 5)
            textBeforeGivingUp = text;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    script.push_back({ hx::test::FakeSocketInterface::Close, "" });
    auto* fake = new hx::test::FakeSocketInterface(script);
    gSocket = fake;
    sl::SocketInterface::pushCreateSocketWrapperMethod(&makeSocket);
    SmartPtr<sl::DetectInternetSettings> detector(new sl::DetectInternetSettings());
    sl::SocketInterface::popCreateSocketWrapperMethod();

    sl::Route route;
    route.mUrl = sl::Url("urp://192.0.2.1:16501");
    std::string address;
    bool found = detector->checkForDirectConnection(route, address);
    bool const answered = textBeforeGivingUp.find("OK") != std::string::npos
        && textBeforeGivingUp.find(sl::DetectInternetSettings::cRelayAnswerToken) != std::string::npos;
    if (found != answered)
        std::abort();
    // A piece takes one read per 999 bytes.
    if (fake->mReadWaits > static_cast<int>(script.size() + size / 999) + 6 || fake->mSent != "DETECT RELAY\r\n\r\n")
        std::abort();
    gSocket = nullptr;
    return 0;
}
