#!/usr/bin/python3
# Lists a compound file through olefile, strict about defects:
#   storage <path> <clsid>
#   stream <path> <size> <crc-32 of the bytes>
#   prop <path> <id> <value>        (with "props" as second argument)
import sys
import zlib

import olefile


def show(v):
    if isinstance(v, bytes):
        return "bytes:" + v.hex()
    if isinstance(v, list):
        return "[" + ",".join(show(x) for x in v) + "]"
    return repr(v)


def main():
    ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
    print("root %s" % (ole.root.clsid or "-"))
    for path in sorted(ole.listdir(streams=True, storages=True)):
        name = "/".join(path)
        if ole.get_type(path) == olefile.STGTY_STORAGE:
            print("storage %s %s" % (name, ole.getclsid(path) or "-"))
        else:
            data = ole.openstream(path).read()
            print("stream %s %d %08x" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF))
            if len(sys.argv) > 2 and path[-1].startswith("\x05"):
                props = ole.getproperties(path, convert_time=False, no_conversion=None)
                for pid in sorted(props):
                    print("prop %s %d %s" % (name, pid, show(props[pid])))
    ole.close()


main()
