#!/usr/bin/env python3
"""Writes a download zip whose bytes depend on the files' contents alone, and SHA256SUMS beside it.

    make-zip.py [--no-sums] OUT.zip FILE...

The files go in at the top level in the order given, with one fixed time (SOURCE_DATE_EPOCH when
set, else 1980-01-01, the earliest a zip can hold), no owner and one mode, so one commit
gives the same zip wherever and whenever it is built. SHA256SUMS in OUT.zip's folder lists the
zip in the format `sha256sum -c` reads; it is printed as well. With --no-sums (the test kit, which
is no download) it is left alone.
"""
import hashlib
import os
import pathlib
import sys
import time
import zipfile


def fixed_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        return (1980, 1, 1, 0, 0, 0)
    return time.gmtime(max(int(epoch), 315532800))[:6]


def main(argv):
    if argv[1:2] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    sums = "--no-sums" not in argv[1:2]
    if not sums:
        argv = argv[:1] + argv[2:]
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = pathlib.Path(argv[1])
    files = [pathlib.Path(name) for name in argv[2:]]
    when = fixed_time()
    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for file in files:
            entry = zipfile.ZipInfo(file.name, date_time=when)
            entry.create_system = 0  # MS-DOS, as zips made on Windows: no Unix owner
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, file.read_bytes(), compresslevel=9)
    partial.replace(out)
    if not sums:
        return 0

    digest = hashlib.sha256(out.read_bytes()).hexdigest()
    sums = f"{digest}  {out.name}\n"
    (out.parent / "SHA256SUMS").write_text(sums, newline="\n")
    print(f"{out.parent / 'SHA256SUMS'}:\n{sums}", end="")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
