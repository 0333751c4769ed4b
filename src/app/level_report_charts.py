#!/usr/bin/env python3
"""Draws the level report of `undercover-levels --report DIR`.

usage: level_report_charts.py DATA.jsonl INDEX.html

DATA.jsonl is what undercover-levels measured: a first line {"from", "to"}, then one line
per configuration (its summary.json entry plus the candidate strip and the first boards).
It is read twice, the table first and then one configuration after another, so memory
stays that of a few configurations however many there are. INDEX.html is written
self-contained, section by section: the charts are inline PNG images, so the page can be
mailed or opened from anywhere.
"""

import base64
import collections
import html
import io
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

try:
    import matplotlib
except ImportError:
    # One line for undercover-levels to pass on, not a traceback.
    print("has no matplotlib: install the Debian package python3-matplotlib", file=sys.stderr)
    sys.exit(3)

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import Rectangle  # noqa: E402

# The game's camp colours (camp 0, camp 1) and the report's marks.
CAMP = ["#f29bb0", "#8fd19e"]
UNDERCOVER = "#1b1b1b"
CANDIDATE = "#d0021b"
DPI = 90


def png(fig, tight=True):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=DPI, bbox_inches="tight" if tight else None)
    plt.close(fig)
    return "data:image/png;base64," + base64.b64encode(buf.getvalue()).decode("ascii")


def cell_text(cell):
    return "(%d,%d)" % (cell[0], cell[1])


def overview(configs):
    fig, ax = plt.subplots(figsize=(8, 3.2))
    labels = ["%dx%d, %d pass%s" % (c["size"], c["size"], c["passes"], "" if c["passes"] == 1 else "es")
              for c in configs]
    shares = [100.0 * c["single_candidate_share"] for c in configs]
    bars = ax.bar(range(len(configs)), shares, color="#7a9cc6")
    for b, s in zip(bars, shares):
        ax.text(b.get_x() + b.get_width() / 2, s + 1, "%.0f%%" % s, ha="center", fontsize=8)
    ax.set_xticks(range(len(configs)))
    ax.set_xticklabels(labels, rotation=30, ha="right", fontsize=8)
    ax.set_ylim(0, 110)
    ax.set_ylabel("% solvable by deduction alone")
    ax.set_title("Levels that leave exactly one candidate")
    return png(fig)


def heat(ax, grid, title, total):
    size = len(grid)
    im = ax.imshow(grid, origin="lower", cmap="magma_r", vmin=0)
    for y in range(size):
        for x in range(size):
            v = grid[y][x]
            share = 100.0 * v / total if total else 0.0
            ax.text(x, y, "%.1f%%" % share, ha="center", va="center", fontsize=8,
                    color="white" if v > 0.6 * max(max(r) for r in grid) else "black")
    ax.set_xticks(range(size))
    ax.set_yticks(range(size))
    ax.set_xlabel("x")
    ax.set_ylabel("y (0 = bottom row)")
    ax.set_title(title, fontsize=10)
    ax.figure.colorbar(im, ax=ax, fraction=0.046, pad=0.04)


def config_charts(c):
    fig, axes = plt.subplots(2, 2, figsize=(11, 7.5))
    (bar_ax, strip_ax), (uc_ax, mg_ax) = axes

    counts = sorted((int(k), v) for k, v in c["candidates"].items())
    ks = [k for k, _ in counts]
    vs = [100.0 * v / c["levels"] for _, v in counts]
    bars = bar_ax.bar([str(k) for k in ks], vs, color="#7a9cc6")
    for b, v in zip(bars, vs):
        bar_ax.text(b.get_x() + b.get_width() / 2, v + 1, "%.1f%%" % v, ha="center", fontsize=8)
    bar_ax.set_ylim(0, max(vs + [1]) * 1.15)
    bar_ax.set_xlabel("cells that could be the undercover")
    bar_ax.set_ylabel("% of levels")
    bar_ax.set_title("Share of levels by candidate count", fontsize=10)

    # Hard stretches: how many levels of each group leave more than one candidate, and
    # the groups where some level leaves three or more.
    strip = c["strip"]
    mids = [(b[0] + b[1]) / 2.0 for b in strip]
    multi = [100.0 * b[3] for b in strip]
    strip_ax.fill_between(mids, multi, step="mid", color="#e0a96d", alpha=0.6, linewidth=0)
    strip_ax.plot(mids, multi, color="#b5651d", linewidth=0.8, drawstyle="steps-mid",
                  label="levels with more than one candidate")
    hard = [(m, 103) for m, b in zip(mids, strip) if b[4] >= 3]
    if hard:
        strip_ax.scatter([h[0] for h in hard], [h[1] for h in hard], s=6, color=CANDIDATE, marker="v",
                         label="a level with 3 or more candidates")
    strip_ax.set_xlabel("level")
    strip_ax.set_ylabel("% of the group")
    per = (strip[0][1] - strip[0][0] + 1) if strip else 1
    strip_ax.set_title("Along the level sequence (groups of %d level%s)" % (per, "" if per == 1 else "s"),
                       fontsize=10)
    strip_ax.set_ylim(0, 112)
    strip_ax.legend(loc="lower right", fontsize=7)

    heat(uc_ax, c["undercover_cells"], "Where the undercover sits", c["levels"])
    magicians = sum(sum(r) for r in c["magician_cells"])
    heat(mg_ax, c["magician_cells"], "Where the magician sits (%.1f%% of levels have one)"
         % (100.0 * c["magician_share"]), magicians)
    fig.tight_layout()
    return png(fig)


def board_sheet(c):
    # One axes for the whole sheet: an axes per board costs seconds per sheet.
    boards = c["boards"]
    if not boards:
        return None
    size = c["size"]
    cols = 6
    rows = (len(boards) + cols - 1) // cols
    step_x, step_y = size + 0.8, size + 1.3
    fig = plt.figure(figsize=(cols * 1.75, rows * 1.95))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.axis("off")
    for n, b in enumerate(boards):
        ox, oy = (n % cols) * step_x, -(n // cols) * step_y
        cands = {tuple(x) for x in b["candidates"]}
        for i, (camp, count) in enumerate(zip(b["camps"], b["counts"])):
            x, y = i % size, i // size
            ax.add_patch(Rectangle((ox + x, oy + y), 0.94, 0.94, facecolor=CAMP[camp % 2], edgecolor="none"))
            ax.text(ox + x + 0.47, oy + y + 0.47, str(count), ha="center", va="center", fontsize=9)
            if (x, y) == tuple(b["undercover"]):
                ax.add_patch(Rectangle((ox + x + 0.05, oy + y + 0.05), 0.84, 0.84, fill=False,
                                       edgecolor=UNDERCOVER, linewidth=2.2))
            elif (x, y) in cands:
                ax.add_patch(Rectangle((ox + x + 0.05, oy + y + 0.05), 0.84, 0.84, fill=False,
                                       edgecolor=CANDIDATE, linewidth=1.6, linestyle="--"))
        ax.text(ox + size / 2.0, oy + size + 0.25, "level %d: %d cand." % (b["lv"], len(cands)),
                ha="center", va="bottom", fontsize=8)
    ax.set_xlim(-0.3, cols * step_x - 0.5)
    ax.set_ylim(-(rows - 1) * step_y - 0.3, size + 0.9)
    ax.set_aspect("equal")
    return png(fig, tight=False)


def draw_config(c):
    return config_charts(c), board_sheet(c)


def run_text(run, with_cell):
    if not run:
        return "none"
    text = "levels %d to %d (%d)" % (run["from"], run["to"], run["length"])
    if with_cell:
        text += ", cell " + cell_text(run["cell"])
    return text


# What the table and the overview read of a configuration; the strip and the boards
# are read again when its section is drawn.
TABLE_KEYS = ("size", "passes", "levels", "single_candidate_share", "magician_share",
              "bottom_line_share", "longest_same_cell", "longest_multi_candidate")


def configurations(path):
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            if line.strip():
                yield json.loads(line)


def drawn_in_order(path, workers):
    """Each configuration with its drawings, in file order; at most a few at a time."""
    if workers == 1:
        for c in configurations(path):
            yield c, draw_config(c)
        return
    with ProcessPoolExecutor(workers) as pool:
        waiting = collections.deque()
        for c in configurations(path):
            waiting.append((c, pool.submit(draw_config, c)))
            if len(waiting) >= 2 * workers:
                c0, drawn = waiting.popleft()
                yield c0, drawn.result()
        while waiting:
            c0, drawn = waiting.popleft()
            yield c0, drawn.result()


def write_page(path, out):
    with open(path, encoding="utf-8") as f:
        head = json.loads(next(f))
    table = [{k: c[k] for k in TABLE_KEYS} for c in configurations(path)]
    w = out.write
    w("\n".join([
        "<!doctype html><html lang='en'><head><meta charset='utf-8'>",
        "<meta name='viewport' content='width=device-width, initial-scale=1'>",
        "<title>Level report: levels %d to %d</title>" % (head["from"], head["to"]),
        "<style>body{font:15px/1.45 system-ui,sans-serif;margin:24px auto;max-width:1040px;"
        "padding:0 16px;color:#222;background:#fdfaf3}h1{font-size:24px}h2{margin-top:40px;"
        "border-top:1px solid #ddd;padding-top:16px}img{max-width:100%;height:auto}"
        "table{border-collapse:collapse;margin:8px 0}td,th{border:1px solid #ddd;padding:4px 10px;"
        "text-align:left}th{background:#f1ead8}.key span{display:inline-block;width:12px;height:12px;"
        "margin:0 4px 0 12px;vertical-align:-1px}</style></head><body>",
        "<h1>Level report: levels %d to %d</h1>" % (head["from"], head["to"]),
        "<p>Each level's board as the game sets it up, analysed as a player sees it: a cell is a "
        "<em>candidate</em> when some choice of attacks gives exactly the shown counts with that "
        "cell as the undercover. One candidate means the level is solvable by deduction alone.</p>",
        "<img alt='Share of single-candidate levels per configuration' src='%s'>" % overview(table),
        "<table><tr><th>board</th><th>passes</th><th>one candidate</th><th>magician</th>"
        "<th>bottom-row line</th><th>longest run on one cell</th><th>longest run with more than one candidate</th></tr>",
    ]) + "\n")
    for c in table:
        w("<tr><td>%dx%d</td><td>%d</td><td>%.1f%%</td><td>%.1f%%</td><td>%.1f%%</td><td>%s</td><td>%s</td></tr>\n"
          % (c["size"], c["size"], c["passes"], 100 * c["single_candidate_share"],
             100 * c["magician_share"], 100 * c["bottom_line_share"],
             html.escape(run_text(c["longest_same_cell"], True)),
             html.escape(run_text(c["longest_multi_candidate"], False))))
    w("</table>\n")
    # The configurations are drawn side by side, one process each.
    workers = max(1, min(len(table), os.cpu_count() or 1))
    for c, (charts, sheet) in drawn_in_order(path, workers):
        name = "%dx%d board, %d attack pass%s" % (c["size"], c["size"], c["passes"], "" if c["passes"] == 1 else "es")
        w("<h2 id='s%dp%d'>%s</h2>\n" % (c["size"], c["passes"], html.escape(name)))
        w("<img alt='Charts of the %s' src='%s'>\n" % (html.escape(name), charts))
        if sheet:
            w("<h3>The first %d boards</h3>\n" % len(c["boards"]))
            w("<p class='key'>Each cell shows its attack count.<span style='background:%s'></span>camp 0"
              "<span style='background:%s'></span>camp 1<span style='border:2px solid %s'></span>the undercover"
              "<span style='border:2px dashed %s'></span>another candidate</p>\n"
              % (CAMP[0], CAMP[1], UNDERCOVER, CANDIDATE))
            w("<img alt='The first boards of the %s' src='%s'>\n" % (html.escape(name), sheet))
    w("</body></html>\n")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: level_report_charts.py DATA.jsonl INDEX.html\n")
        return 2
    try:
        with open(argv[2], "w", encoding="utf-8") as out:
            write_page(argv[1], out)
    except OSError as e:
        # One line: the caller gives the last line as the reason.
        sys.stderr.write("cannot write %s: %s\n" % (os.path.basename(e.filename or argv[2]),
                                                     e.strerror or e))
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except KeyboardInterrupt:
        sys.exit(130)
