#!/usr/bin/env python3
"""The third-party notices of what a build of the game carries, from its own link.

    notices.py --map LINK.map [--bundled DIR]... [--also NAME]... [--sources DIR]
               --version V --out NOTICES.txt [--copyright DEBIAN_COPYRIGHT]

LINK.map is the linker's map of the game (GNU ld's or wasm-ld's -Map): every static
archive it took members from is carried in the game, and so is every shared library
under a --bundled folder (shipped beside it); shared libraries elsewhere are the
system's. --also names what leaves no trace in a link: header-only libraries and the
font. Each is looked up in KNOWN below; the licence text is the Debian source package's
debian/copyright under --sources (the sources the scripts fetch), else the installed
/usr/share/doc/PACKAGE/copyright. A carried library with no entry is an error: the
notices would leave it out. --copyright also writes the Debian package's copyright file
(machine-readable) naming the same works.
"""
import argparse
import pathlib
import re
import subprocess
import sys

# name: (what it is, link pattern or None, Debian source package, installed doc package,
#        licence, the paths whose Files paragraphs are kept of a large copyright file,
#        with their licences' texts, or None for all of it)
KNOWN = {
    "SDL2": ("Simple DirectMedia Layer", r"libSDL2(-2\.0)?\.(a|so)", "libsdl2", "libsdl2-2.0-0",
             "Zlib", None),
    "SDL2_image": ("SDL2_image (with stb_image)", r"libSDL2_image(-2\.0)?\.(a|so)",
                   "libsdl2-image", "libsdl2-image-2.0-0", "Zlib", None),
    "SDL2_ttf": ("SDL2_ttf", r"libSDL2_ttf(-2\.0)?\.(a|so)", "libsdl2-ttf", "libsdl2-ttf-2.0-0",
                 "Zlib", None),
    "SDL2_mixer": ("SDL2_mixer", r"libSDL2_mixer(-2\.0)?\.(a|so)", "libsdl2-mixer",
                   "libsdl2-mixer-2.0-0", "Zlib", None),
    "FreeType": ("FreeType", r"libfreetype\.(a|so)", "freetype", "libfreetype6", "FTL", None),
    "HarfBuzz": ("HarfBuzz", r"libharfbuzz\.(a|so)", "harfbuzz", "libharfbuzz0b", "MIT", None),
    "SQLite": ("SQLite", r"libsqlite3\.(a|so)", "sqlite3", "libsqlite3-0", "public-domain", None),
    "libpng": ("libpng", r"libpng(16)?\.(a|so)", "libpng1.6", "libpng16-16", "libpng-2.0", None),
    "zlib": ("zlib", r"libz\.(a|so)", "zlib", "zlib1g", "Zlib", None),
    "nlohmann-json": ("JSON for Modern C++", None, "nlohmann-json3", "nlohmann-json3-dev", "MIT",
                      None),
    "CLI11": ("CLI11", None, "cli11", "libcli11-dev", "BSD-3-clause", None),
    "Noto Sans CJK": ("Noto Sans CJK SC, cut to the glyphs of the game's texts", None,
                      "fonts-noto-cjk", "fonts-noto-cjk", "OFL-1.1", None),
    "Emscripten runtime": (
        "Emscripten's runtime: its JavaScript support, musl libc, libc++, libc++abi, "
        "compiler-rt and emmalloc",
        r"/(emscripten|emcache)/.*/lib(c|c\+\+|c\+\+abi|compiler_rt|emmalloc|GL|html5|"
        r"stubs|sockets|noexit|dlmalloc|unwind|c\+\+-noexcept|c\+\+abi-noexcept|"
        r"standalonewasm|printf_long_double|bulkmemory|wasm_workers_stub|stb_image|"
        r"c-debug|c\+\+-debug|lz4|embind|al|fetch)[-\w.]*\.a",
        "emscripten", "emscripten", "MIT or NCSA",
        ("*", "system/lib/libc/musl", "system/lib/libcxx", "system/lib/libcxxabi",
         "system/lib/compiler-rt", "system/lib/emmalloc")),
}

# Parts of the toolchain that are not carried works with a notice to give: GCC's runtime
# (its licence's exception asks none) and glibc's start files.
TOOLCHAIN = re.compile(r"/(libstdc\+\+|libgcc|libgcc_eh|libgcc_s|libc_nonshared|libatomic|"
                       r"libm|libmvec|libc|libpthread|libdl|librt)(\.so[.\d]*|\.a)$|/crt\w*\.o$")


def linked(map_text):
    """The archives and shared libraries the map names."""
    found = set()
    for m in re.finditer(r"(/[^\s():]+\.(?:a|so(?:\.[\d.]+)?))(?=[\s():]|$)", map_text):
        found.add(m.group(1))
    return found


def version_of(key, sources):
    _, _, src, doc, _, _ = KNOWN[key]
    if sources:
        for d in sorted(pathlib.Path(sources).glob(src + "-[0-9]*")):
            if d.is_dir():
                return d.name[len(src) + 1:], d / "debian" / "copyright"
    v = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", doc], capture_output=True,
                       text=True)
    return (v.stdout.strip() or "unknown"), None


def copyright_text(key, path):
    doc = KNOWN[key][3]
    for p in (path, pathlib.Path("/usr/share/doc") / doc / "copyright"):
        if p and p.is_file():
            text = p.read_text(encoding="utf-8", errors="replace")
            keep = KNOWN[key][5]
            if keep:
                # A large file: its header, the paragraphs of the parts carried, and the
                # texts of their licences.
                paras = text.split("\n\n")
                files = [x for x in paras if x.startswith("Files:") and
                         (field(x, "Files").split() or [""])[0].startswith(keep)]
                names = {n.strip("() ,") for x in files
                         for n in re.split(r"\s+(?:and|or)\s+", field(x, "License").split("\n")[0])}
                text = "\n\n".join(x for i, x in enumerate(paras)
                                   if i == 0 or x in files or (x.startswith("License:") and
                                   x.split("\n")[0][len("License:"):].strip() in names))
            return text.strip() + "\n"
    sys.exit(f"notices: no copyright file for {key}: {path or ''} /usr/share/doc/{doc}/copyright")


def field(text, name):
    """The first value of a DEP-5 field, with its continuation lines."""
    m = re.search(rf"^{name}:[ \t]*(.*(?:\n[ \t]+.*)*)", text, re.M)
    return m.group(1).strip() if m else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--map", required=True)
    ap.add_argument("--bundled", action="append", default=[])
    ap.add_argument("--also", action="append", default=[])
    ap.add_argument("--sources")
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--copyright")
    ap.add_argument("--bindir", default="bin", help="where the package installs the programs")
    a = ap.parse_args()
    ours = [pathlib.Path(p).resolve() for p in a.bundled]
    carried, unknown = set(a.also), []
    for lib in sorted(linked(pathlib.Path(a.map).read_text(encoding="utf-8", errors="replace"))):
        shared = ".so" in pathlib.Path(lib).name
        path = pathlib.Path(lib)
        if shared and not any(path.resolve().is_relative_to(b) for b in ours):
            continue  # the system's, a dependency
        if TOOLCHAIN.search(lib) or re.search(r"/libuc_[\w]+\.a$", lib):
            continue  # the toolchain's runtime, or the game's own layers
        key = next((k for k, v in KNOWN.items() if v[1] and re.search(v[1], lib)), None)
        if key:
            carried.add(key)
        else:
            unknown.append(lib)
    for name in sorted(set(a.also) - set(KNOWN)):
        unknown.append(name)
    if unknown:
        sys.exit("notices: the game carries what the notices have no entry for (scripts/notices.py "
                 "KNOWN): " + ", ".join(unknown))
    order = [k for k in KNOWN if k in carried]
    rule = "=" * 78
    parts = [f"Third-party notices of undercover {a.version}\n\n"
             "The game carries these works of others, each under the licence its copyright\n"
             "notice below gives:\n\n"]
    entries = []
    for k in order:
        version, path = version_of(k, a.sources)
        text = copyright_text(k, path)
        entries.append((k, version, text))
        parts.append(f"  {k} {version} ({KNOWN[k][4]})\n")
    for k, version, text in entries:
        parts.append(f"\n{rule}\n{k} {version}: {KNOWN[k][0]}\n"
                     f"(Debian source package {KNOWN[k][2]}; its copyright file)\n{rule}\n\n{text}")
    pathlib.Path(a.out).write_text("".join(parts), encoding="utf-8")
    if a.copyright:
        write_copyright(a.copyright, entries, a.bindir or "bin")
    return 0


def write_copyright(path, entries, bindir):
    """The Debian package's copyright file: the game's own files, the font's, and the
    programs with the libraries compiled into them; then the licences' texts."""
    ours = "2026-2027 The undercover developers"
    texts = {"all-rights-reserved": " The game's own code, pictures, sounds and texts. All rights\n"
             " reserved by the undercover developers."}
    font, libs = [], []
    for k, version, text in entries:
        paras = text.split("\n\n")
        main_para = next((p for p in paras if p.startswith("Files: *")), paras[0])
        holders = [x.strip() for x in (field(main_para, "Copyright") or "").splitlines() if x.strip()]
        licence = field(main_para, "License").split("\n")[0] or KNOWN[k][4]
        (font if k == "Noto Sans CJK" else libs).append((k, version, holders, licence))
        for p in paras:
            if p.startswith("License:") and "\n" in p:
                name = p.split("\n")[0][len("License:"):].strip()
                texts.setdefault(name, p.split("\n", 1)[1].rstrip())
        inline = field(main_para, "License")
        if "\n" in inline:
            texts.setdefault(licence, "\n".join(" " + x.strip() if x.strip() else " ."
                                               for x in inline.split("\n")[1:]))
    out = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
           "Upstream-Name: undercover\n"
           "Comment: The notices of every work the programs carry, with the Debian copyright\n"
           " files in full: /usr/share/doc/undercover/third_party_notices.txt\n\n"
           f"Files: *\nCopyright: {ours}\nLicense: all-rights-reserved\n"]
    if libs:
        holders = [ours] + [h for _, _, hs, _ in libs for h in hs]
        names = ", ".join(f"{k} {v}" for k, v, _, _ in libs)
        licences = " and ".join(["all-rights-reserved"] +
                                sorted({lic for *_, lic in libs if lic != "public-domain"}) +
                                (["public-domain"] if any(l == "public-domain" for *_, l in libs) else []))
        out.append(f"\nFiles: usr/{bindir}/*\nComment: compiled in: {names}\n"
                   "Copyright: " + "\n ".join(holders) + f"\nLicense: {licences}\n")
    for k, version, hs, licence in font:
        out.append(f"\nFiles: usr/share/undercover/fonts/*\nComment: {k} {version}\n"
                   "Copyright: " + "\n ".join(hs or ["Adobe"]) + f"\nLicense: {licence}\n")
    used = {"all-rights-reserved"}
    for *_, lic in libs + font:
        used |= {n.strip("() ,") for n in re.split(r"\s+(?:and|or)\s+", lic)}
    for name in sorted(used):
        body = texts.get(name) or (" The author disclaims copyright to this source code."
                                   if name == "public-domain" else None)
        if body is None:
            sys.exit(f"notices: no text of the licence {name} in its copyright file")
        body = "\n".join(x if x.startswith(" ") else " " + x for x in body.splitlines())
        out.append(f"\nLicense: {name}\n{body}\n")
    pathlib.Path(path).write_text("".join(out), encoding="utf-8")


if __name__ == "__main__":
    sys.exit(main())
