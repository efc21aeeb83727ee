"""Reads an SWF file with Debian's yaswfp and prints what a test compares, one item a line:

  header <signature> <version> <file length> <frame count>
  tag <name> <body length>            (every tag up to End, in file order)
  binary <character id>               (after each DefineBinaryData)
  link <character id> <class name>    (after SymbolClass, each link in order)
  end <offset after End> <file size>
  class <name> <super name>           (each class of each DoABC tag, read by the ABC reader below)

The ABC reader follows the published AVM2 file format and walks the whole file (constant pool,
methods, metadata, instances, classes, scripts, method bodies); it fails unless the data end exactly
where the format says.
"""
import struct
import sys

from yaswfp import swfparser


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def u8(self):
        value = self.data[self.at]
        self.at += 1
        return value

    def u16(self):
        value = struct.unpack_from("<H", self.data, self.at)[0]
        self.at += 2
        return value

    def u30(self):
        value = 0
        for shift in range(0, 35, 7):
            byte = self.u8()
            value |= (byte & 0x7F) << shift
            if not byte & 0x80:
                return value
        raise ValueError("u30 longer than five bytes")

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("read past the end")
        value = self.data[self.at:self.at + n]
        self.at += n
        return value


def read_traits(r):
    for _ in range(r.u30()):
        r.u30()
        kind = r.u8()
        base = kind & 0x0F
        if base in (0, 6):  # slot, const
            r.u30()
            r.u30()
            if r.u30():
                r.u8()
        elif base in (1, 2, 3, 4, 5):  # method, getter, setter, class, function
            r.u30()
            r.u30()
        else:
            raise ValueError("trait kind %d" % base)
        if kind & 0x40:  # metadata
            for _ in range(r.u30()):
                r.u30()


def read_abc(data):
    r = Reader(data)
    minor, major = r.u16(), r.u16()
    if (major, minor) != (46, 16):
        raise ValueError("ABC version %d.%d" % (major, minor))
    for _ in range(max(r.u30() - 1, 0)):
        r.u30()
    for _ in range(max(r.u30() - 1, 0)):
        r.u30()
    r.take(8 * max(r.u30() - 1, 0))
    strings = [""]
    for _ in range(max(r.u30() - 1, 0)):
        strings.append(r.take(r.u30()).decode("utf-8"))
    namespaces = [""]
    for _ in range(max(r.u30() - 1, 0)):
        r.u8()
        namespaces.append(strings[r.u30()])
    for _ in range(max(r.u30() - 1, 0)):
        for _ in range(r.u30()):
            r.u30()
    multinames = [None]
    for _ in range(max(r.u30() - 1, 0)):
        kind = r.u8()
        if kind in (0x07, 0x0D):  # QName
            ns, name = r.u30(), r.u30()
            package = namespaces[ns]
            multinames.append((package + ":" if package else "") + strings[name])
        elif kind in (0x0F, 0x10):  # RTQName
            multinames.append(strings[r.u30()])
        elif kind in (0x11, 0x12):  # RTQNameL
            multinames.append(None)
        elif kind in (0x09, 0x0E):  # Multiname
            multinames.append(strings[r.u30()])
            r.u30()
        elif kind in (0x1B, 0x1C):  # MultinameL
            r.u30()
            multinames.append(None)
        else:
            raise ValueError("multiname kind %#x" % kind)
    method_count = r.u30()
    for _ in range(method_count):
        params = r.u30()
        r.u30()
        for _ in range(params):
            r.u30()
        r.u30()
        flags = r.u8()
        if flags & 0x08:
            for _ in range(r.u30()):
                r.u30()
                r.u8()
        if flags & 0x80:
            for _ in range(params):
                r.u30()
    for _ in range(r.u30()):
        r.u30()
        items = r.u30()
        for _ in range(2 * items):
            r.u30()
    class_count = r.u30()
    classes = []
    for _ in range(class_count):
        name, super_name = r.u30(), r.u30()
        flags = r.u8()
        if flags & 0x08:
            r.u30()
        for _ in range(r.u30()):
            r.u30()
        if r.u30() >= method_count:
            raise ValueError("instance initializer out of range")
        read_traits(r)
        classes.append((multinames[name], multinames[super_name]))
    for _ in range(class_count):
        if r.u30() >= method_count:
            raise ValueError("class initializer out of range")
        read_traits(r)
    for _ in range(r.u30()):
        r.u30()
        read_traits(r)
    for _ in range(r.u30()):
        if r.u30() >= method_count:
            raise ValueError("method body for no method")
        for _ in range(4):
            r.u30()
        r.take(r.u30())
        for _ in range(r.u30()):
            for _ in range(5):
                r.u30()
        read_traits(r)
    if r.at != len(data):
        raise ValueError("%d bytes after the ABC data" % (len(data) - r.at))
    return classes


def main(path):
    with open(path, "rb") as source:
        size = len(source.read())
        source.seek(0)
        parsed = swfparser.SWFParser(source)
        end = source.tell()
    header = parsed.header
    print("header", header.Signature, header.Version, header.FileLength, header.FrameCount)
    for tag in parsed.tags:
        payload = getattr(tag, "raw_payload", None)
        print("tag", tag.name, len(payload) if payload is not None else "-")
        if tag.name == "DefineBinaryData":
            print("binary", struct.unpack_from("<H", payload)[0])
        if tag.name == "SymbolClass":
            body = Reader(payload)
            for _ in range(body.u16()):
                character = body.u16()
                name_end = payload.index(b"\0", body.at)
                print("link", character, body.take(name_end - body.at).decode("utf-8"))
                body.take(1)
            if body.at != len(payload):
                raise ValueError("%d bytes after the links" % (len(payload) - body.at))
        if tag.name == "DoABC":
            data = payload
            body = Reader(data)
            body.take(4)
            while body.u8() != 0:
                pass
            for name, super_name in read_abc(data[body.at:]):
                print("class", name, super_name)
    print("end", end, size)


if __name__ == "__main__":
    main(sys.argv[1])
