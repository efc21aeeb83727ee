// The parameters of the user objects' remote functions as any caller may send them: identities,
// file lists, system accounts and numbers, and the existing-files answer a caller reads back. The
// first byte chooses the function; the rest is the parameter text. Oracle: a text that reads
// writes and reads back to the same values.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/user/FileExistence.h"
#include "domainmodel/user/User.h"
#include "rpc/ArgCoding.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using application::dm::CompanyAccountNameIdentity;
using application::dm::FileExistence;
using application::dm::InquiryIdentity;
using application::dm::SessionIdentity;
using application::dm::UserIdentity;
using hx::test::fuzzRequire;
using service::SystemAccount;
using Files = std::vector<std::string>;

bool sameValue(SystemAccount const& a, SystemAccount const& b)
{
    return a.mUserName == b.mUserName && a.mPassword == b.mPassword && a.mDomain == b.mDomain;
}
template <class V> bool sameValue(V const& a, V const& b)
{
    return a == b;
}
bool sameValue(FileExistence::List const& a, FileExistence::List const& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i] || !b[i] || a[i]->mLocalPath != b[i]->mLocalPath || a[i]->mRequestedPath != b[i]->mRequestedPath
            || a[i]->mExists != b[i]->mExists || a[i]->mIsNoDirectory != b[i]->mIsNoDirectory)
            return false;
    return true;
}

template <class... V> void decode(std::string const& text)
{
    std::tuple<V...> values;
    if (!service::middleware::detail::readArgs(text, values))
        return;
    std::string const again
        = std::apply([](V const&... read) { return service::middleware::encodeArgs(read...); }, values);
    std::tuple<V...> back;
    fuzzRequire(service::middleware::detail::readArgs(again, back));
    // A password read is trimmed, so the second round is compared with the first one's writing.
    std::string const third
        = std::apply([](V const&... read) { return service::middleware::encodeArgs(read...); }, back);
    fuzzRequire(third == again);
    std::apply(
        [&](V const&... first) {
            std::apply([&](V const&... second) { fuzzRequire((sameValue(first, second) && ...)); }, back);
        },
        values);
}

void decodeCall(uint8_t function, std::string const& text)
{
    switch (function % 8) {
    case 0:
        decode<InquiryIdentity>(text);
        break;
    case 1:
        decode<UserIdentity, SessionIdentity, Files>(text);
        break;
    case 2:
        decode<Files>(text);
        break;
    case 3:
        decode<SystemAccount>(text);
        break;
    case 4:
        decode<SystemAccount, CompanyAccountNameIdentity>(text);
        break;
    case 5:
        decode<SystemAccount, uint32_t>(text);
        break;
    case 6:
        decode<InquiryIdentity, UserIdentity>(text);
        break;
    default:
        decode<FileExistence::List>(text);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    hx::test::runOn(hx::test::fuzzWorker("user calls"), [&] { decodeCall(data[0], text); });
    return 0;
}
