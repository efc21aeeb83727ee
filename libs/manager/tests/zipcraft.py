"""Makes the odd zip archives the zip tests need, with the standard library only.

    python3 zipcraft.py FOLDER KIND...      (writes FOLDER/KIND.zip for each kind)
KINDS: escapes (entries leaving the folder, among good ones), link (a link entry),
huge (an entry declaring more bytes than any cap), short (an entry declaring more bytes than it
holds), crc (an entry whose bytes do not match its checksum), three (three 1000-byte entries),
comment (an archive comment), modes (entries with Unix modes 0755 and 0644).
"""
import struct
import sys
import zipfile


def entry(name, mode=0o644):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
    info.external_attr = mode << 16
    info.create_system = 3
    return info


def patch_sizes(path, name, size):
    """Sets the declared uncompressed size of one entry in both headers."""
    data = bytearray(open(path, "rb").read())
    encoded = name.encode()
    # (signature, offset of the name length, offset of the name, offset of the size)
    for signature, length_at, name_at, size_at in ((b"PK\x03\x04", 26, 30, 22), (b"PK\x01\x02", 28, 46, 24)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from("<H", data, at + length_at)[0]
            if bytes(data[at + name_at:at + name_at + length]) == encoded:
                struct.pack_into("<I", data, at + size_at, size)
            at = data.find(signature, at + 4)
    open(path, "wb").write(bytes(data))


def make(out, kind):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        if kind == "escapes":
            z.writestr(entry("first.txt"), "one")
            z.writestr(entry("../x"), "evil")
            z.writestr(entry("/abs"), "evil")
            z.writestr(entry("a/../../y"), "evil")
            z.writestr(entry("sub\\..\\..\\w"), "evil")
            z.writestr(entry("last.txt"), "two")
        elif kind == "link":
            z.writestr(entry("ln", 0o120777), "/etc/passwd")
            z.writestr(entry("plain.txt"), "plain")
        elif kind in ("huge", "short"):
            z.writestr(entry("big"), "abc")
            z.writestr(entry("after.txt"), "after")
        elif kind == "crc":
            z.writestr(entry("bad"), "checksummed")
        elif kind == "three":
            for name in ("1", "2", "3"):
                z.writestr(entry(name), name * 1000)
        elif kind == "comment":
            z.writestr(entry("f"), "x")
            z.comment = b"version=1.2.3"
        elif kind == "modes":
            z.writestr(entry("run.sh", 0o755), "#!/bin/sh\n")
            z.writestr(entry("read.me", 0o644), "text")
        else:
            raise SystemExit("unknown kind " + kind)
    if kind == "huge":
        patch_sizes(out, "big", 0x7FFFFFFF)
    elif kind == "short":
        patch_sizes(out, "big", 100)
    elif kind == "crc":
        data = bytearray(open(out, "rb").read())
        at = data.find(b"checksummed")
        data[at] ^= 0x20
        open(out, "wb").write(bytes(data))


for kind in sys.argv[2:]:
    make(sys.argv[1] + "/" + kind + ".zip", kind)
