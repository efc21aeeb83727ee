// A picture host for tests of requests that must reach it as sent: a peer script for pythonPeer
// (Peers.h) that reads each request through TLS with the certificate sys.argv[2] and key
// sys.argv[3], appends its head (request line and headers) to the file sys.argv[4] and answers
// with the picture sys.argv[5].
#pragma once

namespace hx::test {

inline constexpr char const* cHttpsPictureHost = R"(import ssl
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
with open(sys.argv[5], 'rb') as f:
    picture = f.read()
while True:
    peer, _ = listener.accept()
    try:
        connection = context.wrap_socket(peer, server_side=True)
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = connection.recv(65536)
            if not chunk:
                break
            head += chunk
        with open(sys.argv[4], 'ab') as f:
            f.write(head.split(b'\r\n\r\n')[0] + b'\r\n\r\n')
        connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: '
            + str(len(picture)).encode() + b'\r\n\r\n' + picture)
        connection.close()
    except OSError:
        peer.close()
)";

} // namespace hx::test
