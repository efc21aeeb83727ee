// Fuzz target of a posting's text as any participant of a chat may write it, turned into what the
// chat list shows. Whatever the input holds, nothing crashes, and:
//   - the safe text holds no "<", ">" or '"', and every "&" opens "&amp;", "&lt;", "&gt;" or "&quot;";
//   - with emoticon pictures in it, every "<" opens one of the fifteen picture tags.
#include "hx_test/FuzzWorker.h"

#include "presentation/UI/ChatBase.h"
#include "presentation/UI/EmoticonsProvider.h"

#include <QString>

#include <cstdint>
#include <string>

namespace {

using hx::test::fuzzRequire;

bool opensEscape(std::string const& text, size_t at)
{
    for (char const* escape : { "&amp;", "&lt;", "&gt;", "&quot;" })
        if (text.compare(at, std::char_traits<char>::length(escape), escape) == 0)
            return true;
    return false;
}

bool opensPicture(QString const& text, qsizetype at)
{
    for (int index = 0; index < EmoticonsProvider::cCount; ++index)
        if (text.mid(at).startsWith(EmoticonsProvider::imageName(index)))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const posted(reinterpret_cast<char const*>(data), size);
    std::string const safe = ChatBase::safeText(posted);
    for (size_t at = 0; at < safe.size(); ++at) {
        fuzzRequire(safe[at] != '<' && safe[at] != '>' && safe[at] != '"');
        if (safe[at] == '&')
            fuzzRequire(opensEscape(safe, at));
    }
    QString shown = QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
    EmoticonsProvider::toImage(shown);
    for (qsizetype at = shown.indexOf('<'); at >= 0; at = shown.indexOf('<', at + 1))
        fuzzRequire(opensPicture(shown, at));
    return 0;
}
