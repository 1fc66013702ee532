#!/usr/bin/env python3
"""Writes the small GIF fixtures of the animated picture's tests (run in this folder)."""
import struct

PALETTE = [(255, 255, 255), (255, 0, 0), (0, 160, 0), (0, 0, 255)]


def lzw(pixels):
    # Minimum code size 2: clear 4, end 5; a clear before every pixel keeps codes 3 bits wide.
    bits, nbits, out = 0, 0, bytearray()
    for code in [c for p in pixels for c in (4, p)] + [5]:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([2])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def gce(delay, disposal):
    return b"\x21\xF9\x04" + bytes([disposal << 2]) + struct.pack("<H", delay) + b"\x00\x00"


def image(w, h, colour, left=0, top=0):
    return (b"\x2C" + struct.pack("<HHHH", left, top, w, h) + b"\x00" + lzw([colour] * (w * h)))


def gif(w, h, blocks):
    head = b"GIF89a" + struct.pack("<HH", w, h) + bytes([0xF1, 0, 0])
    table = b"".join(bytes(c) for c in PALETTE)
    return head + table + b"".join(blocks) + b"\x3B"


NETSCAPE = b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
COMMENT = b"\x21\xFE\x05hello\x00"

FIXTURES = {
    # Three frames, delays 10, 2 and 20 hundredths, after a loop and a comment extension.
    "anim3.gif": gif(8, 8, [NETSCAPE, COMMENT,
                            gce(10, 1), image(8, 8, 1),
                            gce(2, 1), image(8, 8, 2),
                            gce(20, 1), image(8, 8, 3)]),
    # One frame.
    "single.gif": gif(8, 8, [gce(10, 0), image(8, 8, 3)]),
    # The second frame has no graphic control extension.
    "nogce.gif": gif(8, 8, [gce(5, 0), image(8, 8, 1), image(8, 8, 2)]),
}

for name, data in FIXTURES.items():
    with open(name, "wb") as f:
        f.write(data)
