// Fuzz target of the avatar service's reply, or of whoever answers in its place, as the avatar
// label decodes it. Whatever the bytes, nothing crashes, and a picture comes out only of 1 to
// cMaxAvatarSide pixels each way.
#include "hx_test/FuzzWorker.h"

#include "presentation/UI/Label_w_Gravatar.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The label reads no more.
    if (size > size_t(Label_w_Gravatar::cMaxAvatarBytes))
        return 0;
    QImage const picture
        = Label_w_Gravatar::decodeAvatar(QByteArray(reinterpret_cast<char const*>(data), qsizetype(size)));
    if (!picture.isNull()) {
        hx::test::fuzzRequire(picture.width() >= 1 && picture.width() <= Label_w_Gravatar::cMaxAvatarSide);
        hx::test::fuzzRequire(picture.height() >= 1 && picture.height() <= Label_w_Gravatar::cMaxAvatarSide);
    }
    return 0;
}
