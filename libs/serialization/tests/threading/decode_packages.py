#!/usr/bin/env python3
"""Decodes one direction of a framing channel's byte stream, written from the wire format alone.

Every frame starts with a 4-byte big-endian word H. H < 2**24: a version 0 frame, H body bytes
follow. Top byte 1: a version 1 package (version, command, 16-bit payload length), a 2-byte
big-endian package id, then the payload. Commands: 0 whole body, 2 greeting request, 3 greeting
response (request id LE16, 1, seconds LE64, ms LE16), 4 slice that is not the last (2048 bytes),
5 last slice, 6 acknowledgement (acked id LE16, seconds LE64, ms LE16). A body is U (LE32), C
(LE32), level (1 byte), C bytes of XML (deflated with window bits 14 and a sync flush per part,
one stream per level, when --compressed and U > 35), then the binary part.

Prints one JSON object per line: greetings, responses, acknowledgements and messages (with the
lengths of their slices, the XML part as text and the binary part in hex).
"""
import json
import struct
import sys
import zlib


def decode(data, compressed):
    inflaters = {}
    joined = None
    slices = []
    at = 0
    out = []

    def message(body, pieces):
        u, c, level = struct.unpack_from('<IIB', body, 0)
        xml = body[9:9 + c]
        if compressed and u > 35:
            inflater = inflaters.setdefault(level, zlib.decompressobj(14))
            xml = inflater.decompress(xml)
        if len(xml) != u:
            raise ValueError('XML part of %d bytes announces %d' % (len(xml), u))
        out.append({'kind': 'message', 'level': level, 'slices': pieces, 'carried': c,
                    'xml': xml.decode('latin-1'), 'binary': body[9 + c:].hex()})

    while at + 4 <= len(data):
        (h,) = struct.unpack_from('>I', data, at)
        if h < 1 << 24:
            message(data[at + 4:at + 4 + h], [h])
            at += 4 + h
            continue
        if h >> 24 != 1:
            raise ValueError('unknown header %08x at %d' % (h, at))
        command, length = (h >> 16) & 0xFF, h & 0xFFFF
        (package_id,) = struct.unpack_from('>H', data, at + 4)
        payload = data[at + 6:at + 6 + length]
        if len(payload) != length:
            break
        at += 6 + length
        if command == 2:
            out.append({'kind': 'greeting', 'id': package_id, 'length': length})
        elif command == 3:
            request, one, seconds, ms = struct.unpack('<HBqH', payload)
            out.append({'kind': 'response', 'id': package_id, 'request': request, 'one': one, 'ms': ms})
        elif command == 6:
            acked, seconds, ms = struct.unpack('<HqH', payload)
            out.append({'kind': 'ack', 'id': package_id, 'acked': acked, 'ms': ms})
        elif command in (4, 5):
            out.append({'kind': 'data', 'id': package_id, 'command': command, 'length': length})
            joined = (joined or b'') + payload
            slices.append(length)
            if command == 5:
                message(joined, slices)
                joined, slices = None, []
        elif command == 0:
            message(payload, [length])
        else:
            raise ValueError('unknown command %d' % command)
    return out


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as capture:
        stream = capture.read()
    for record in decode(stream, '--compressed' in sys.argv[2:]):
        print(json.dumps(record))
