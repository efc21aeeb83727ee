"""Reads the data areas of a recording movie with zlib and struct alone and prints one line an entry:

  entry <area> <time ms> <xml length> <xml sha256> <binary length> <binary sha256 or ->
  blocks <area> <count>

Arguments: the movie, then the meta area's offset and size, then the stream area's offset and size.
Each block (0x0C, U29 length, one zlib stream) is inflated by a decompressor of its own; the meta
area ends at its marker 0x01. Fails when a block does not inflate alone, an entry does not read to
its block's end, an area does not end where its size says, or a time decreases within an area.
"""
import hashlib
import struct
import sys
import zlib


def u29(data, at):
    value = 0
    for i in range(3):
        byte = data[at]
        at += 1
        if not byte & 0x80:
            return (value << 7) | byte, at
        value = (value << 7) | (byte & 0x7F)
    return (value << 8) | data[at], at + 1


def counted(data, at, marker):
    if data[at] != marker:
        raise ValueError("marker %#x where %#x belongs at %d" % (data[at], marker, at))
    header, at = u29(data, at + 1)
    if not header & 1:
        raise ValueError("a reference at %d" % at)
    n = header >> 1
    if at + n > len(data):
        raise ValueError("a value runs past its end at %d" % at)
    return data[at:at + n], at + n


def entries(name, block):
    at = 0
    while at < len(block):
        if block[at] != 0x08 or block[at + 1] != 0x01:
            raise ValueError("no date at %d" % at)
        time = struct.unpack_from(">d", block, at + 2)[0]
        at += 10
        xml, at = counted(block, at, 0x0B)
        binary = b""
        if at < len(block) and block[at] == 0x0C:
            binary, at = counted(block, at, 0x0C)
        yield time, xml, binary


def area(name, data, has_marker):
    at = 0
    blocks = 0
    last = None
    while at < len(data):
        if has_marker and data[at] == 0x01:
            at += 1
            break
        deflated, at = counted(data, at, 0x0C)
        inflater = zlib.decompressobj(14)
        block = inflater.decompress(deflated)
        if not inflater.eof or inflater.unused_data:
            raise ValueError("%s block %d is not one whole zlib stream" % (name, blocks))
        blocks += 1
        for time, xml, binary in entries(name, block):
            if last is not None and time < last:
                raise ValueError("%s time %d after %d" % (name, time, last))
            last = time
            print("entry", name, int(time), len(xml), hashlib.sha256(xml).hexdigest(), len(binary),
                  hashlib.sha256(binary).hexdigest() if binary else "-")
    if at != len(data):
        raise ValueError("%s ends at %d of %d" % (name, at, len(data)))
    print("blocks", name, blocks)


def read_areas(args, read):
    """Calls read(name, data, has_marker) for the meta and the stream area the arguments name."""
    path = args[0]
    meta_offset, meta_size, stream_offset, stream_size = map(int, args[1:5])
    with open(path, "rb") as movie:
        data = movie.read()
    read("meta", data[meta_offset:meta_offset + meta_size], True)
    read("stream", data[stream_offset:stream_offset + stream_size], False)


if __name__ == "__main__":
    read_areas(sys.argv[1:], area)
