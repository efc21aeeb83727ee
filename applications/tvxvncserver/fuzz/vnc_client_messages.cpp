// Feeds a hostile client's bytes to the server's reader of one connection, byte by byte through
// the handshake and in pieces of changing size after it, through every state: version, security type, authentication
// (the first byte's bit 0 has the harness answer the challenge correctly, so the fuzzer reaches the messages after it;
// bit 1 starts the session as a refused address), initialisation, then the client's messages. Each update request is
// served as the server serves it: the tiles it names are taken and encoded in the encoding and pixel format the client
// chose, from a picture of solid areas, edges and noise. Oracles: nothing is read or written out of bounds (the
// sanitizers); a closed session takes nothing more; every rectangle handed out lies inside the picture; each encoder
// splits a box into pieces that fill it exactly and encodes each without failing.
#include "ClientSession.h"
#include "DirtyTiles.h"
#include "Encoders.h"
#include "VncAuth.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr int cWidth = 80;
constexpr int cHeight = 48;
char const cPassword[] = "fuzzpass";

std::vector<uint32_t> makePicture()
{
    std::vector<uint32_t> pixels(size_t(cWidth) * cHeight);
    uint32_t noise = 12345;
    for (int y = 0; y < cHeight; ++y) {
        for (int x = 0; x < cWidth; ++x) {
            noise = noise * 1103515245 + 12345;
            uint32_t pixel = 0x204060;
            if (x >= 20 && x < 40)
                pixel = (y / 3 + x / 5) % 2 ? 0xffffff : 0x000000;
            else if (x >= 40)
                pixel = noise >> 8 & 0xffffff;
            pixels[size_t(y) * cWidth + size_t(x)] = pixel;
        }
    }
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static std::vector<uint32_t> const picture = makePicture();
    bool const answer = data[0] & 1;
    bool const refused = data[0] & 2;
    vncserver::ClientSession::Challenge challenge {};
    for (size_t at = 0; at < challenge.size(); ++at)
        challenge[at] = uint8_t(at * 37 + size);

    vncserver::DirtyTiles tiles;
    std::map<int32_t, std::unique_ptr<vncserver::Encoder>> encoders;
    vncserver::JpegCache jpegs;
    vncserver::ClientSession* current = nullptr;
    std::string encoded;
    vncserver::ClientSession::Events events;
    events.screen = [&] {
        tiles.resize(cWidth, cHeight);
        return vncserver::Box { 0, 0, cWidth, cHeight };
    };
    events.updateRequest = [&](bool incremental, vncserver::Box const& area) {
        if (!incremental)
            tiles.add(area);
        vncserver::PixelTranslator const translator(current->format());
        vncserver::ClientEncodings const& chosen = current->encodings();
        std::unique_ptr<vncserver::Encoder>& encoder = encoders[chosen.preferred];
        if (!encoder)
            encoder = vncserver::makeEncoder(chosen.preferred);
        encoder->setLevel(chosen.compressLevel);
        encoder->setQuality(chosen.qualityLevel);
        encoder->setJpegCache(&jpegs);
        for (vncserver::Box const& box : tiles.take(area)) {
            check(box.left >= 0 && box.top >= 0 && box.right <= cWidth && box.bottom <= cHeight && !box.empty());
            long covered = 0;
            for (vncserver::Box const& piece : encoder->split(box)) {
                check(!piece.empty() && piece.intersected(box) == piece);
                covered += long(piece.width()) * piece.height();
                vncserver::PixelRect const pixels { picture.data() + size_t(piece.top) * cWidth + size_t(piece.left),
                    cWidth, piece.width(), piece.height() };
                encoded.clear();
                check(encoder->encode(pixels, piece, translator, encoded));
            }
            check(covered == long(box.width()) * box.height());
        }
    };
    vncserver::ClientSession session(events, cPassword, challenge);
    current = &session;
    session.start(refused ? "refused" : "");

    size_t at = 1;
    for (size_t piece = 1; at < size; piece = piece % 7 + 1) {
        if (answer && session.state() == vncserver::ClientSession::State::Authentication) {
            vncserver::ClientSession::Challenge response {};
            check(vncserver::vncAuthAnswer(challenge, cPassword, response));
            session.receive(reinterpret_cast<char const*>(response.data()), response.size());
            check(session.state() == vncserver::ClientSession::State::ClientInit);
        }
        // Byte by byte through the handshake, so that the answer comes where the challenge was.
        bool const handshake = session.state() != vncserver::ClientSession::State::Normal;
        size_t const length = handshake ? 1 : std::min(piece, size - at);
        bool const open = session.receive(reinterpret_cast<char const*>(data) + at, length);
        at += length;
        check(open == (session.state() != vncserver::ClientSession::State::Closed));
        if (!open) {
            check(!session.receive("x", 1));
            break;
        }
        // What the server said is sent away, as the server's loop does.
        check(session.output().size() < 4096);
        session.output().clear();
    }
    return 0;
}
