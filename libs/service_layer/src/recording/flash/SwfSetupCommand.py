#!/usr/bin/env python3
"""Writes SwfSetupCommand.cpp: the DoABC tag of the recording movie's loader, assembled by hand.

The ABC (version 46.16) defines the document class flash_player_trailhut (a Sprite whose
constructor adds a Loader and loads the embedded player, the bytes bound to
flash_player_trailhut_RawBytes2) and the byte-array classes flash_player_trailhut_RawBytes1 to 3
that the movie's SymbolClass tag binds to its DefineBinaryData tags. The movie writer's offsets
count on the tag's fixed size, so an unused string constant pads it to exactly 5940 bytes.

Run from anywhere: python3 SwfSetupCommand.py  (rewrites SwfSetupCommand.cpp beside it).
"""
import os
import struct

TAG_SIZE = 5940
DOABC = 82
FLAGS_LAZY_INITIALIZE = 1
FRAME_NAME = b"frame1"

# Namespace and multiname kinds, opcodes and trait kinds of the published ABC format.
PACKAGE_NAMESPACE = 0x16
QNAME = 0x07
CLASS_SEALED = 0x01
TRAIT_CLASS = 4
OP = {
    "getlocal0": 0xD0, "getlocal1": 0xD1, "setlocal1": 0xD5, "pushscope": 0x30, "popscope": 0x1D,
    "getscopeobject": 0x65, "getlex": 0x60, "newclass": 0x58, "initproperty": 0x68, "returnvoid": 0x47,
    "constructsuper": 0x49, "findpropstrict": 0x5D, "constructprop": 0x4A, "callpropvoid": 0x4F,
    "coerce": 0x80,
}

DOCUMENT = "flash_player_trailhut"
ASSETS = [DOCUMENT + "_RawBytes1", DOCUMENT + "_RawBytes2", DOCUMENT + "_RawBytes3"]
PLAYER_ASSET = ASSETS[1]
SPRITE_CHAIN = [("", "Object"), ("flash.events", "EventDispatcher"), ("flash.display", "DisplayObject"),
                ("flash.display", "InteractiveObject"), ("flash.display", "DisplayObjectContainer"),
                ("flash.display", "Sprite")]
BYTE_ARRAY_CHAIN = [("", "Object"), ("flash.utils", "ByteArray")]


def u30(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


class Pool:
    def __init__(self):
        self.strings = []
        self.namespaces = []
        self.multinames = []

    def string(self, text):
        if text not in self.strings:
            self.strings.append(text)
        return self.strings.index(text) + 1

    def namespace(self, package):
        key = (PACKAGE_NAMESPACE, self.string(package))
        if key not in self.namespaces:
            self.namespaces.append(key)
        return self.namespaces.index(key) + 1

    def qname(self, package, name):
        key = (self.namespace(package), self.string(name))
        if key not in self.multinames:
            self.multinames.append(key)
        return self.multinames.index(key) + 1

    def encode(self, padding):
        out = bytearray()
        out += u30(0) + u30(0) + u30(0)  # no ints, uints, doubles
        strings = self.strings + ([padding] if padding is not None else [])
        out += u30(len(strings) + 1)
        for text in strings:
            data = text.encode("utf-8")
            out += u30(len(data)) + data
        out += u30(len(self.namespaces) + 1)
        for kind, name in self.namespaces:
            out += bytes([kind]) + u30(name)
        out += u30(0)  # no namespace sets
        out += u30(len(self.multinames) + 1)
        for ns, name in self.multinames:
            out += bytes([QNAME]) + u30(ns) + u30(name)
        return bytes(out)


def code(*instructions):
    out = bytearray()
    for instruction in instructions:
        name, *operands = instruction if isinstance(instruction, tuple) else (instruction,)
        out.append(OP[name])
        for operand in operands:
            out += u30(operand)
    return bytes(out)


def build_abc(padding):
    pool = Pool()
    pool.string("")  # the public namespace's name
    document = pool.qname("", DOCUMENT)
    assets = [pool.qname("", name) for name in ASSETS]
    sprite_chain = [pool.qname(package, name) for package, name in SPRITE_CHAIN]
    byte_array_chain = [pool.qname(package, name) for package, name in BYTE_ARRAY_CHAIN]
    loader = pool.qname("flash.display", "Loader")
    add_child = pool.qname("", "addChild")
    load_bytes = pool.qname("", "loadBytes")
    player = assets[ASSETS.index(PLAYER_ASSET)]

    # (max_stack, local_count, init_scope_depth, max_scope_depth, code) per method, in method order.
    bodies = []
    # The document class: scopes are the global object and its six bases when the class is made.
    sprite_depth = 1 + 1 + len(SPRITE_CHAIN)
    bodies.append((2, 2, sprite_depth + 1, sprite_depth + 2, code(
        "getlocal0", "pushscope", "getlocal0", ("constructsuper", 0),
        ("findpropstrict", loader), ("constructprop", loader, 0), ("coerce", loader), "setlocal1",
        "getlocal0", "getlocal1", ("callpropvoid", add_child, 1),
        "getlocal1", ("findpropstrict", player), ("constructprop", player, 0), ("callpropvoid", load_bytes, 1),
        "returnvoid")))
    bodies.append((1, 1, sprite_depth, sprite_depth + 1, code("getlocal0", "pushscope", "returnvoid")))
    byte_array_depth = 1 + 1 + len(BYTE_ARRAY_CHAIN)
    for _ in ASSETS:
        bodies.append((1, 1, byte_array_depth + 1, byte_array_depth + 2, code(
            "getlocal0", "pushscope", "getlocal0", ("constructsuper", 0), "returnvoid")))
        bodies.append((1, 1, byte_array_depth, byte_array_depth + 1, code("getlocal0", "pushscope", "returnvoid")))

    classes = [(document, sprite_chain)] + [(asset, byte_array_chain) for asset in assets]
    script = [("getlocal0",), ("pushscope",)]
    for index, (name, chain) in enumerate(classes):
        script.append(("getscopeobject", 0))
        for base in chain:
            script += [("getlex", base), ("pushscope",)]
        script += [("getlex", chain[-1]), ("newclass", index)]
        script += [("popscope",)] * len(chain)
        script.append(("initproperty", name))
    script.append(("returnvoid",))
    bodies.append((2, 1, 1, 1 + 1 + len(SPRITE_CHAIN), code(*script)))

    out = bytearray(struct.pack("<HH", 16, 46))
    out += pool.encode(padding)
    out += u30(len(bodies))
    for _ in bodies:
        out += u30(0) + u30(0) + u30(0) + bytes([0])  # no parameters, any type, no name, no flags
    out += u30(0)  # no metadata
    out += u30(len(classes))
    for index, (name, chain) in enumerate(classes):
        out += u30(name) + u30(chain[-1]) + bytes([CLASS_SEALED]) + u30(0) + u30(2 * index) + u30(0)
    for index in range(len(classes)):
        out += u30(2 * index + 1) + u30(0)
    script_method = len(bodies) - 1
    out += u30(1) + u30(script_method) + u30(len(classes))
    for index, (name, _) in enumerate(classes):
        out += u30(name) + bytes([TRAIT_CLASS]) + u30(index + 1) + u30(index)
    out += u30(len(bodies))
    for method, (max_stack, locals_, init_depth, max_depth, body) in enumerate(bodies):
        out += u30(method) + u30(max_stack) + u30(locals_) + u30(init_depth) + u30(max_depth)
        out += u30(len(body)) + body + u30(0) + u30(0)
    return bytes(out)


def build_tag():
    prefix = struct.pack("<I", FLAGS_LAZY_INITIALIZE) + FRAME_NAME + b"\0"
    body_size = TAG_SIZE - 6
    abc_size = body_size - len(prefix)
    # The padding's own length field grows with it: try lengths until the sizes meet.
    bare = len(build_abc(""))
    for length in range(abc_size - bare, -1, -1):
        abc = build_abc("-" * length)
        if len(abc) == abc_size:
            break
    else:
        raise SystemExit("no padding gives the tag size")
    tag = struct.pack("<HI", DOABC << 6 | 0x3F, body_size) + prefix + abc
    assert len(tag) == TAG_SIZE
    return tag


def write_source(tag, path):
    lines = []
    for at in range(0, len(tag), 16):
        lines.append("    " + ", ".join("0x%02X" % byte for byte in tag[at:at + 16]) + ",")
    text = (
        "// Generated by SwfSetupCommand.py from its hand-assembled loader; do not edit.\n"
        '#include "recording/flash/SwfRecords.h"\n\n'
        "namespace flash {\n\n"
        "// clang-format off\n"
        "unsigned char const mEncodeSetupCommand[cEncodeSetupCommandSize] = {\n"
        + "\n".join(lines) + "\n"
        "};\n"
        "// clang-format on\n\n"
        "} // namespace flash\n")
    with open(path, "w") as out:
        out.write(text)


if __name__ == "__main__":
    write_source(build_tag(), os.path.join(os.path.dirname(os.path.abspath(__file__)), "SwfSetupCommand.cpp"))
