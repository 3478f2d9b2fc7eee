#!/usr/bin/env python3
"""Copies a Standard MIDI File without the notes of General MIDI's percussion channel (10).

    midi-without-drums.py IN.mid OUT.mid

Every other event is kept at its time: the delta time of a dropped note moves to the next event
kept. Events are written with their status byte each time (no running status), which every
reader takes.
"""
import struct
import sys

PERCUSSION = 9  # channel 10, counted from 0


def read_varlen(data, pos):
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos


def write_varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def data_length(status):
    return 1 if status & 0xF0 in (0xC0, 0xD0) else 2


def filter_track(data):
    out = bytearray()
    pos, running, carried = 0, None, 0
    while pos < len(data):
        delta, pos = read_varlen(data, pos)
        carried += delta
        start = pos
        if data[pos] == 0xFF:  # meta event
            length, pos = read_varlen(data, pos + 2)
            pos += length
            event = data[start:pos]
        elif data[pos] in (0xF0, 0xF7):  # system exclusive
            length, pos = read_varlen(data, pos + 1)
            pos += length
            event = data[start:pos]
            running = None
        else:
            if data[pos] & 0x80:
                running = data[pos]
                pos += 1
            if running is None:
                sys.exit("midi-without-drums: running status without a status byte")
            values = data[pos:pos + data_length(running)]
            pos += len(values)
            if running & 0x0F == PERCUSSION and running & 0xF0 in (0x80, 0x90):
                continue
            event = bytes([running]) + values
        out += write_varlen(carried) + event
        carried = 0
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    if data[:4] != b"MThd":
        sys.exit("midi-without-drums: not a Standard MIDI File: " + sys.argv[1])
    header_length = struct.unpack(">I", data[4:8])[0]
    out = bytearray(data[:8 + header_length])
    pos = 8 + header_length
    while pos + 8 <= len(data):
        kind, length = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"MTrk":
            chunk = filter_track(chunk)
        out += kind + struct.pack(">I", len(chunk)) + chunk
        pos += 8 + length
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
