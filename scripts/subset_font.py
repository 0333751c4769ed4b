#!/usr/bin/env python3
"""Cuts the UI font down to the characters the game's texts use.

Every character outside ASCII found in the given folders' scene files and sources is
kept, with printable ASCII and common Chinese punctuation, so the shipped font holds
only what the texts need; the game falls back to the full font for anything else.
"""
import argparse
import pathlib
import sys

from fontTools import subset

EXTS = {".json", ".cpp", ".h", ".txt"}
ALWAYS = "".join(chr(c) for c in range(0x20, 0x7F)) + "，。？！、；：（）《》「」『』“”‘’…—·～【】0123456789"


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--font", required=True)
    ap.add_argument("--index", type=int, default=0)
    ap.add_argument("--out", required=True)
    ap.add_argument("--horizontal", action="store_true",
                    help="keep only the layout features a shaper applies to horizontal text by "
                         "default (composition, ligatures, kerning) and drop the vertical tables: "
                         "the web build measures with exactly these")
    ap.add_argument("--exts", default=",".join(sorted(EXTS)),
                    help="the kinds of file whose characters are kept (default: %(default)s)")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    chars = set(ALWAYS)
    exts = set(args.exts.split(","))
    for folder in args.folders:
        for f in pathlib.Path(folder).rglob("*"):
            if f.suffix in exts and f.is_file():
                chars.update(c for c in f.read_text(encoding="utf-8", errors="ignore") if ord(c) >= 0x80)
    chars.discard("\ufeff")
    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    text_file = out.with_suffix(".chars.txt")
    text_file.write_text("".join(sorted(chars)), encoding="utf-8")
    layout = (["--layout-features=ccmp,liga,kern", "--drop-tables+=GDEF,BASE,VORG,vhea,vmtx",
               "--desubroutinize"]
              if args.horizontal else ["--layout-features=*"])
    subset.main([
        args.font,
        f"--font-number={args.index}",
        f"--text-file={text_file}",
        f"--output-file={out}",
        *layout,
        "--no-hinting",
    ])
    print(f"subset font: {len(chars)} characters -> {out} ({out.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
