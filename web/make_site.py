#!/usr/bin/env python3
"""Puts the web site together around the game's build output.

    make_site.py GAME_DIR OUT_DIR

GAME_DIR holds undercover.js, undercover.wasm and undercover.data (the link of the web
preset), and undercover.late.json: the files no first frame shows, by their place in the
game's file system, which the page downloads after that frame (each at the same path
on the site). Written into OUT_DIR: index.html with its scripts (web/glue.js, web/a11y.js)
inlined (fewer requests, and a page the offline worker can keep whole), the manifest and the icons rendered from
web/icons/icon.svg, sw.js with the precache list (each file with a hash of its
content), and beside every file its gzip and Brotli forms for a server to send as they
are. GAME_DIR's third_party_notices.txt (from the game's link) goes beside the page,
which links it, and into the precache, so it reads offline too. Prints the sizes.
"""
import gzip
import hashlib
import json
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
GAME_FILES = ["undercover.js", "undercover.wasm", "undercover.data"]
# Linked from the page and kept offline; no frame needs it.
NOTICES = "third_party_notices.txt"
# Home-screen icons: Chromium asks for 192 and 512; phones for 180 (apple-touch-icon).
ICONS = [("icon-192.png", 192), ("icon-512.png", 512), ("apple-touch-icon.png", 180)]
MASKABLE = ("icon-maskable-512.png", 512)
COMPRESSIBLE = {".txt", ".html", ".js", ".wasm", ".data", ".webmanifest", ".json", ".svg", ".wav", ".otf"}


def rev(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()[:16]


def render(svg: pathlib.Path, size: int, out: pathlib.Path, pad: float = 0.0) -> None:
    """The icon at size x size; pad > 0 draws it smaller on its own background."""
    if pad == 0:
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(svg), "-o", str(out)],
                       check=True)
        return
    # Maskable: a mask may cut anything outside the central 80 % circle, so the
    # drawing shrinks to fit inside it, on the same background colour.
    inner = round(size * (1 - 2 * pad))
    src = svg.read_text(encoding="utf-8")
    body = src[src.index(">", src.index("<svg")) + 1:src.rindex("</svg>")]
    wrapped = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
               f'viewBox="0 0 {size} {size}"><rect width="{size}" height="{size}" fill="#f4e9d0"/>'
               f'<g transform="translate({(size - inner) / 2} {(size - inner) / 2}) '
               f'scale({inner / 512})">{body}</g></svg>')
    tmp = out.with_suffix(".svg.tmp")
    tmp.write_text(wrapped, encoding="utf-8")
    try:
        render(tmp, size, out)
    finally:
        tmp.unlink()


def compress(f: pathlib.Path) -> tuple[int, int]:
    if shutil.which("zopfli"):
        gz = subprocess.run(["zopfli", "-c", str(f)], check=True, capture_output=True).stdout
    else:
        gz = gzip.compress(f.read_bytes(), compresslevel=9, mtime=0)
    f.with_name(f.name + ".gz").write_bytes(gz)
    br = len(gz)
    if shutil.which("brotli"):
        out = f.with_name(f.name + ".br")
        subprocess.run(["brotli", "-f", "-q", "11", "-o", str(out), str(f)], check=True)
        br = out.stat().st_size
    return len(gz), br


def compact(script):
    """A script as the page carries it: without its comment lines, indentation and empty
    lines (4.5 KB less as sent, on the first frame's path). The scripts have no template
    literals, block comments or continued strings, whose lines this would change."""
    lines = (line.strip() for line in script.split("\n"))
    return "\n".join(line for line in lines if line and not line.startswith("//")) + "\n"


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    game, site = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    if site.exists():
        shutil.rmtree(site)
    site.mkdir(parents=True)
    for name in GAME_FILES:
        shutil.copyfile(game / name, site / name)
    late_list = game / "undercover.late.json"
    late_files = json.loads(late_list.read_text(encoding="utf-8")) if late_list.exists() else {}
    late = []
    for path, source in sorted(late_files.items()):
        url = path.lstrip("/")
        if not path.startswith("/") or ".." in pathlib.PurePosixPath(url).parts:
            print(f"make_site: {late_list}: {path} is not a place in the game's files",
                  file=sys.stderr)
            return 1
        (site / url).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, site / url)
        late.append(url)

    # The notices of what the game carries, made from the web build's own link.
    notices = game / NOTICES
    if not notices.is_file():
        print(f"make_site: no {notices} (the game's link makes it)", file=sys.stderr)
        return 1
    shutil.copyfile(notices, site / NOTICES)

    svg = HERE / "icons" / "icon.svg"
    for name, size in ICONS:
        render(svg, size, site / name)
    render(svg, MASKABLE[1], site / MASKABLE[0], pad=0.08)
    shutil.copyfile(HERE / "manifest.webmanifest", site / "manifest.webmanifest")

    # The page: the glue inline, with the sizes of what it loads (for its progress).
    sizes = {name: (site / name).stat().st_size for name in GAME_FILES}
    page = (HERE / "index.html").read_text(encoding="utf-8")
    # The page's scripts inline, in their order; the glue first learns the sizes.
    known = {"sizes": sizes, "late": late}
    for script, before in (("glue.js", "var ucSite = " + json.dumps(known) + ";\n"),
                           ("a11y.js", "")):
        tag = f'<script src="{script}"></script>'
        if tag not in page:
            print(f"make_site: web/index.html has no {tag}", file=sys.stderr)
            return 1
        text = compact((HERE / script).read_text(encoding="utf-8"))
        if "`" in text or "/*" in text:
            print(f"make_site: web/{script} holds a template literal or a block comment, "
                  "whose lines the page's compacting would change", file=sys.stderr)
            return 1
        page = page.replace(tag, "<script>\n" + before + text + "</script>")
    (site / "index.html").write_text(page, encoding="utf-8")

    # The offline worker's list: what the game needs to start, and what the browser
    # asks for around it (kept when first asked for). The version follows the content.
    # The page is listed by the address a visit navigates to ("./", the scope), not as
    # index.html: the worker's install then finds it in the HTTP cache instead of
    # fetching the page a second time under another name.
    core = ["index.html"] + GAME_FILES + late + [NOTICES]
    extra = ["manifest.webmanifest"] + [n for n, _ in ICONS] + [MASKABLE[0]]
    files = [{"url": "./" if n == "index.html" else n, "rev": rev((site / n).read_bytes()),
              "core": n in core} for n in core + extra]
    version = rev("".join(f["url"] + f["rev"] for f in files).encode())
    sw = (HERE / "sw.js").read_text(encoding="utf-8")
    marker = "const SITE = null;"
    if marker not in sw:
        print(f"make_site: web/sw.js has no {marker}", file=sys.stderr)
        return 1
    sw = sw.replace(marker, "const SITE = " + json.dumps({"version": version, "files": files}) + ";")
    (site / "sw.js").write_text(sw, encoding="utf-8")

    print(f"web: site version {version} in {site}:")
    totals = [0, 0, 0]
    first_frame = set(core) - set(late) - {NOTICES}
    load = [0, 0]
    for f in sorted(p for p in site.rglob("*") if p.is_file()):
        if f.suffix in (".gz", ".br"):
            continue
        name = f.relative_to(site).as_posix()
        raw = f.stat().st_size
        gz, br = compress(f) if f.suffix in COMPRESSIBLE else (raw, raw)
        for i, v in enumerate((raw, gz, br)):
            totals[i] += v
        if name in first_frame:
            load[0] += gz
            load[1] += br
        print(f"  {name:38} {raw:9} bytes {gz:9} gzip {br:9} brotli")
    print(f"  {'total':38} {totals[0]:9} bytes {totals[1]:9} gzip {totals[2]:9} brotli")
    print(f"  {'what the first frame needs':38} {'':15} {load[0]:9} gzip {load[1]:9} brotli")
    return 0


if __name__ == "__main__":
    sys.exit(main())
