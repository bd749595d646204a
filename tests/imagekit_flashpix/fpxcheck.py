#!/usr/bin/python3
# Lists a FlashPix file through olefile: storages with class ids, streams with sizes, and the
# properties of every property set.
import struct
import sys

import olefile

VT_R4, VT_UI4, VT_VECTOR = 4, 19, 0x1000


def raw_values(data):
    """Values of the types olefile leaves out (floats and vectors), read from the section."""
    out = {}
    offset = struct.unpack_from("<I", data, 44)[0]
    count = struct.unpack_from("<I", data, offset + 4)[0]
    for i in range(count):
        pid, at = struct.unpack_from("<II", data, offset + 8 + 8 * i)
        at += offset
        vt = struct.unpack_from("<I", data, at)[0] & 0xFFFF
        if vt == VT_R4:
            out[pid] = struct.unpack_from("<f", data, at + 4)[0]
        elif vt in (VT_VECTOR | VT_R4, VT_VECTOR | VT_UI4):
            n = struct.unpack_from("<I", data, at + 4)[0]
            fmt = "<%d%s" % (n, "f" if vt & 0xFFF == VT_R4 else "I")
            out[pid] = list(struct.unpack_from(fmt, data, at + 8))
    return out


def show(v):
    if isinstance(v, bytes):
        t = v.rstrip(b"\0")
        if t and all(32 <= c < 127 for c in t):
            return "text:" + t.decode("ascii")
        return "bytes:%d:%s" % (len(v), v[:16].hex())
    if isinstance(v, list):
        return "[" + ",".join(show(x) for x in v) + "]"
    if isinstance(v, float):
        return "%g" % v
    return repr(v)


def main():
    ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
    print("root %s" % (ole.root.clsid or "-"))
    for path in sorted(ole.listdir(streams=True, storages=True)):
        name = "/".join(p.replace("\x05", "#").replace("\x01", "!") for p in path)
        if ole.get_type(path) == olefile.STGTY_STORAGE:
            print("storage %s %s" % (name, ole.getclsid(path) or "-"))
            continue
        data = ole.openstream(path).read()
        print("stream %s %d" % (name, len(data)))
        if path[-1].startswith("\x05"):
            props = ole.getproperties(path, convert_time=False, no_conversion=None)
            for pid, value in raw_values(data).items():
                if props.get(pid) is None:
                    props[pid] = value
            for pid in sorted(props):
                print("prop %s %d %s" % (name, pid, show(props[pid])))
    ole.close()


main()
