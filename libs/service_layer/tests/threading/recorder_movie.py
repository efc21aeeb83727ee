"""Lists what a recording holds, for the recorder's tests: one line a block and one an entry,

  block <area> <offset of the block in its area>
  entry <area> <time ms> <binary length> <xml text, line feeds as \\n>
  binary <the binary part as text, NULs dropped> (meta entries only: the records are text)

Arguments as movie_areas.py (the movie, then offset and size of the meta and the stream area),
whose reader it uses, so the same faults fail it.
"""
import sys
import zlib

import movie_areas


def text(data):
    return data.decode("utf-8", "replace").replace("\\", "\\\\").replace("\n", "\\n").replace("\0", "")


def area(name, data, has_marker):
    at = 0
    while at < len(data):
        if has_marker and data[at] == 0x01:
            return
        print("block", name, at)
        deflated, at = movie_areas.counted(data, at, 0x0C)
        block = zlib.decompressobj(14).decompress(deflated)
        for time, xml, binary in movie_areas.entries(name, block):
            print("entry", name, int(time), len(binary), text(xml))
            if has_marker and binary:
                print("binary", name, text(binary))


if __name__ == "__main__":
    movie_areas.read_areas(sys.argv[1:], area)
