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

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Rectangle
except ImportError:
    # One line for undercover-levels to pass on, not a traceback.
    print("has no matplotlib: install the Debian package python3-matplotlib", file=sys.stderr)
    sys.exit(3)

# The game's camp colours (camp 0, camp 1) and the report's marks.
CAMP = ["#f29bb0", "#8fd19e"]
UNDERCOVER = "#1b1b1b"
CANDIDATE = "#d0021b"
HARD = "#8b1a10"
DPI = 90
# Chart text in points: at DPI 90 this is 12.5 px, the smallest text on the page.
SMALL = 10
# Hard levels named on the page for each configuration; levels.csv has them all.
HARD_NAMED = 200


def png(fig, tight=True):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=DPI, bbox_inches="tight" if tight else None)
    plt.close(fig)
    return "data:image/png;base64," + base64.b64encode(buf.getvalue()).decode("ascii")


def cell_text(cell):
    return "(%d,%d)" % (cell[0], cell[1])


def label(c):
    return "%dx%d, %d pass%s" % (c["size"], c["size"], c["passes"], "" if c["passes"] == 1 else "es")


def overview(configs):
    fig, ax = plt.subplots(figsize=(8, 3.4))
    labels = [label(c) for c in configs]
    shares = [100.0 * c["single_candidate_share"] for c in configs]
    bars = ax.bar(range(len(configs)), shares, color="#7a9cc6")
    for b, s in zip(bars, shares):
        ax.text(b.get_x() + b.get_width() / 2, s + 1, "%.0f%%" % s, ha="center", fontsize=SMALL)
    ax.set_xticks(range(len(configs)))
    ax.set_xticklabels(labels, rotation=30, ha="right", fontsize=SMALL)
    ax.set_ylim(0, 110)
    ax.set_ylabel("% solvable by deduction alone")
    ax.set_title("Levels that leave exactly one candidate")
    return png(fig)


def heat(ax, grid, title, total, bar_label):
    """Cells coloured by their share of `total`, in per cent, with a labelled bar."""
    size = len(grid)
    shares = [[100.0 * v / total if total else 0.0 for v in row] for row in grid]
    top = max(max(r) for r in shares) or 1.0
    im = ax.imshow(shares, origin="lower", cmap="magma_r", vmin=0, vmax=top)
    for y in range(size):
        for x in range(size):
            share = shares[y][x]
            ax.text(x, y, "%.1f%%" % share if size < 4 else "%.0f%%" % share, ha="center",
                    va="center", fontsize=SMALL, color="white" if share > 0.6 * top else "black")
    ax.set_xticks(range(size))
    ax.set_yticks(range(size))
    ax.set_xlabel("x")
    ax.set_ylabel("y (0 = bottom row)")
    ax.set_title(title, fontsize=SMALL + 1)
    bar = ax.figure.colorbar(im, ax=ax, fraction=0.046, pad=0.04)
    bar.set_label(bar_label, fontsize=SMALL)
    bar.ax.tick_params(labelsize=SMALL)


def heat_maps(configs, key, what, bar_label, total_of):
    """One heat map per configuration, side by side: sizes across, pass counts down."""
    sizes = sorted({c["size"] for c in configs})
    passes = sorted({c["passes"] for c in configs})
    fig, axes = plt.subplots(len(passes), len(sizes), figsize=(4.4 * len(sizes), 3.5 * len(passes)),
                             squeeze=False)
    for ax in axes.flat:
        ax.axis("off")
    for c in configs:
        ax = axes[passes.index(c["passes"])][sizes.index(c["size"])]
        ax.axis("on")
        heat(ax, c[key], "%s: %s" % (label(c), what), total_of(c), bar_label)
    fig.tight_layout()
    return png(fig)


def config_charts(c):
    fig, axes = plt.subplots(2, 1, figsize=(11, 7.6))
    bar_ax, strip_ax = axes
    cells = c["size"] * c["size"]

    # Every count from one to the largest seen (or to three), those without levels as 0.
    seen = {int(k): v for k, v in c["candidates"].items()}
    top = max(max(seen) if seen else 1, min(3, cells))
    ks = list(range(1, top + 1))
    vs = [100.0 * seen.get(k, 0) / c["levels"] for k in ks]
    bars = bar_ax.bar([str(k) for k in ks], vs, color=["#7a9cc6" if k < 3 else HARD for k in ks])
    for b, k, v in zip(bars, ks, vs):
        bar_ax.text(b.get_x() + b.get_width() / 2, v + 1, "%.1f%%" % v if seen.get(k) else "0",
                    ha="center", fontsize=SMALL)
    bar_ax.set_ylim(0, max(vs + [1]) * 1.18)
    bar_ax.set_xlabel("cells that could be the undercover (candidates)", fontsize=SMALL)
    bar_ax.set_ylabel("% of levels", fontsize=SMALL)
    bar_ax.set_title("Share of levels by candidate count", fontsize=SMALL + 1)
    bar_ax.tick_params(labelsize=SMALL)

    # Along the sequence: the share of each group's levels with more than one candidate,
    # and with three or more (the hard ones).
    strip = c["strip"]
    mids = [(b[0] + b[1]) / 2.0 for b in strip]
    multi = [100.0 * b[3] for b in strip]
    hard = [100.0 * b[5] for b in strip]
    strip_ax.fill_between(mids, multi, step="mid", color="#e0a96d", alpha=0.6, linewidth=0)
    strip_ax.plot(mids, multi, color="#b5651d", linewidth=0.8, drawstyle="steps-mid",
                  label="levels with more than one candidate")
    strip_ax.plot(mids, hard, color=HARD, linewidth=0.9, drawstyle="steps-mid",
                  label="levels with 3 or more candidates")
    strip_ax.set_xlabel("level", fontsize=SMALL)
    strip_ax.set_ylabel("% of the group", fontsize=SMALL)
    per = (strip[0][1] - strip[0][0] + 1) if strip else 1
    strip_ax.set_title("Along the level sequence (groups of %d level%s)" % (per, "" if per == 1 else "s"),
                       fontsize=SMALL + 1)
    strip_ax.set_ylim(0, 112)
    strip_ax.tick_params(labelsize=SMALL)
    strip_ax.legend(loc="upper right", fontsize=SMALL, ncol=2)
    fig.tight_layout()
    return png(fig)


def first_levels(c):
    """The first levels one by one, as a player meets them."""
    first = c["first_levels"]
    if not first:
        return None
    fig, ax = plt.subplots(figsize=(11, 3.2))
    lv = [f[0] for f in first]
    ks = [f[1] for f in first]
    colours = ["#7a9cc6" if k == 1 else "#e0a96d" if k == 2 else HARD for k in ks]
    ax.bar(lv, ks, width=0.85, color=colours, linewidth=0)
    mag = [(f[0], f[1]) for f in first if f[2]]
    if mag:
        ax.scatter([m[0] for m in mag], [m[1] + 0.25 for m in mag], s=9, color="#333333",
                   marker="o", label="has a magician")
        ax.legend(loc="upper right", fontsize=SMALL)
    ax.set_xlim(lv[0] - 1, lv[-1] + 1)
    ax.set_ylim(0, max(ks) + 1)
    ax.set_yticks(range(0, max(ks) + 1))
    ax.set_xlabel("level", fontsize=SMALL)
    ax.set_ylabel("candidates", fontsize=SMALL)
    ax.set_title("Levels %d to %d one by one (blue: one candidate, orange: two, dark red: three or more)"
                 % (lv[0], lv[-1]), fontsize=SMALL + 1)
    ax.tick_params(labelsize=SMALL)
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
            ax.text(ox + x + 0.47, oy + y + 0.47, str(count), ha="center", va="center", fontsize=SMALL)
            if (x, y) == tuple(b["undercover"]):
                ax.add_patch(Rectangle((ox + x + 0.05, oy + y + 0.05), 0.84, 0.84, fill=False,
                                       edgecolor=UNDERCOVER, linewidth=2.2))
            elif (x, y) in cands:
                ax.add_patch(Rectangle((ox + x + 0.05, oy + y + 0.05), 0.84, 0.84, fill=False,
                                       edgecolor=CANDIDATE, linewidth=1.6, linestyle="--"))
        ax.text(ox + size / 2.0, oy + size + 0.25, "level %d: %d cand." % (b["lv"], len(cands)),
                ha="center", va="bottom", fontsize=SMALL)
    ax.set_xlim(-0.3, cols * step_x - 0.5)
    ax.set_ylim(-(rows - 1) * step_y - 0.3, size + 0.9)
    ax.set_aspect("equal")
    return png(fig, tight=False)


def draw_config(c):
    return config_charts(c), first_levels(c), board_sheet(c)


def run_text(run, with_cell):
    if not run:
        return "none"
    text = "levels %d to %d (%d)" % (run["from"], run["to"], run["length"])
    if with_cell:
        text += ", cell " + cell_text(run["cell"])
    return text


# What the table and the overview read of a configuration; the strip and the boards
# are read again when its section is drawn.
TABLE_KEYS = ("size", "passes", "from", "to", "levels", "candidates", "single_candidate_share",
              "magician_share", "bottom_line_share", "longest_same_cell", "longest_multi_candidate",
              "undercover_cells", "magician_cells", "repeat_share", "expected_repeat_share",
              "single_without_magician", "magician_without_single", "board_fingerprint")


def passes_text(ps):
    ps = sorted(ps)
    words = [str(p) for p in ps]
    return (", ".join(words[:-1]) + " and " + words[-1]) if len(words) > 1 else words[0]


def findings(table):
    """What the figures show, in sentences, each found from the data."""
    said = []
    by_size = collections.defaultdict(list)
    for c in table:
        by_size[c["size"]].append(c)
    for size, cs in sorted(by_size.items()):
        prints = collections.defaultdict(list)
        for c in cs:
            prints[c["board_fingerprint"]].append(c["passes"])
        for ps in prints.values():
            if len(ps) > 1:
                said.append("On %dx%d boards the number of attack passes changes nothing but the "
                            "counts: with %s passes every level from %d to %d has the same camps, "
                            "undercover, magician and candidates." % (size, size, passes_text(ps),
                                                                      cs[0]["from"], cs[0]["to"]))
    # The same finding on several pass counts of one size is said once for all of them.
    grouped = collections.OrderedDict()

    def note(c, key, text):
        grouped.setdefault((c["size"], key, text), []).append(c["passes"])

    for c in table:
        single = c["candidates"].get("1", 0)
        if c["single_without_magician"] == 0 and c["magician_without_single"] == 0 and single:
            note(c, "iff", "a level has exactly one candidate exactly when it has a magician")
        elif c["magician_without_single"] == 0 and c["magician_share"] > 0:
            note(c, "mag", "every level with a magician has exactly one candidate")
        elif c["single_without_magician"] == 0 and single:
            note(c, "single", "every level with exactly one candidate has a magician")
        got, expect = c["repeat_share"], c["expected_repeat_share"]
        if c["levels"] >= 1000 and expect > 0 and abs(got / expect - 1) > 0.1:
            note(c, "repeat", "the undercover sits on the previous level's cell on %.1f%% of levels, "
                 "where its cell shares alone predict %.1f%% (%.2f times %s)" % (
                     100 * got, 100 * expect, got / expect,
                     "as often" if got > expect else "the expected rate"))
    for (size, _, text), ps in grouped.items():
        said.append("On %dx%d boards with %s pass%s %s." % (
            size, size, passes_text(ps), "" if ps == [1] else "es", text))
    if len(table) > 1:
        hardest = min(table, key=lambda c: c["single_candidate_share"])
        easiest = max(table, key=lambda c: c["single_candidate_share"])
        said.append("Deduction alone settles the most levels on %s (%.1f%%) and the fewest on %s (%.1f%%)."
                    % (label(easiest), 100 * easiest["single_candidate_share"], label(hardest),
                       100 * hardest["single_candidate_share"]))
    return said


def progress(done, total):
    sys.stdout.write("progress %d %d\n" % (done, total))
    sys.stdout.flush()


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


def section_id(c):
    return "s%dp%d" % (c["size"], c["passes"])


def section_name(c):
    return "%dx%d board, %d attack pass%s" % (c["size"], c["size"], c["passes"],
                                             "" if c["passes"] == 1 else "es")


def hard_list(c):
    levels = c["hard_levels"]
    if not levels:
        return "<p>No level has 3 or more candidates.</p>\n"
    named = ", ".join(str(lv) for lv in levels[:HARD_NAMED])
    more = (" &hellip; and %d more" % (len(levels) - HARD_NAMED)) if len(levels) > HARD_NAMED else ""
    return ("<p class='hard'><strong>%d hard level%s</strong> (3 or more candidates, %.1f%% of levels): "
            "%s%s. Every level, with its candidates, is in <a href='levels.csv'>levels.csv</a>.</p>\n"
            % (len(levels), "" if len(levels) == 1 else "s", 100.0 * len(levels) / c["levels"],
               named, more))


def write_page(path, out):
    with open(path, encoding="utf-8") as f:
        head = json.loads(next(f))
    table = [{k: c[k] for k in TABLE_KEYS} for c in configurations(path)]
    # The overview, the two heat-map sheets, then each configuration.
    total = 3 + len(table)
    progress(0, total)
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
        "margin:0 4px 0 12px;vertical-align:-1px}nav ol{columns:2}.hard{font-size:14px;"
        "overflow-wrap:anywhere}dt{font-weight:600}</style></head><body>",
        "<h1>Level report: levels %d to %d</h1>" % (head["from"], head["to"]),
        "<p>Each level's board as the game sets it up, analysed as a player sees it: a cell is a "
        "<em>candidate</em> (a suspect) when some choice of attacks gives exactly the shown counts "
        "with that cell as the undercover. One candidate means the level is solvable by deduction "
        "alone; with more the player has to guess. Every level with its candidates is listed in "
        "<a href='levels.csv'>levels.csv</a>, the figures for programs in "
        "<a href='summary.json'>summary.json</a>.</p>",
        "<nav><h2 id='contents'>Contents</h2><ol><li><a href='#findings'>Findings</a></li>"
        "<li><a href='#overview'>All configurations</a></li><li><a href='#cells'>Where the undercover "
        "and the magician sit</a></li>"
        + "".join("<li><a href='#%s'>%s</a></li>" % (section_id(c), html.escape(section_name(c)))
                  for c in table) + "</ol></nav>",
    ]) + "\n")
    said = findings(table)
    w("<h2 id='findings'>Findings</h2>\n")
    w("<ul>%s</ul>\n" % "".join("<li>%s</li>" % html.escape(x) for x in said) if said
      else "<p>Nothing stands out in these figures.</p>\n")
    w("<h2 id='overview'>All configurations</h2>\n")
    w("<img alt='Share of single-candidate levels per configuration' src='%s'>\n" % overview(table))
    progress(1, total)
    w("<table><tr><th>board</th><th>passes</th><th>one candidate</th><th>magician</th>"
      "<th>bottom-row line</th><th>undercover on the previous level's cell</th>"
      "<th>longest run on one cell</th><th>longest run with more than one candidate</th></tr>\n")
    for c in table:
        w("<tr><td>%dx%d</td><td>%d</td><td>%.1f%%</td><td>%.1f%%</td><td>%.1f%%</td>"
          "<td>%.1f%% (expected %.1f%%)</td><td>%s</td><td>%s</td></tr>\n"
          % (c["size"], c["size"], c["passes"], 100 * c["single_candidate_share"],
             100 * c["magician_share"], 100 * c["bottom_line_share"], 100 * c["repeat_share"],
             100 * c["expected_repeat_share"],
             html.escape(run_text(c["longest_same_cell"], True)),
             html.escape(run_text(c["longest_multi_candidate"], False))))
    w("</table>\n<dl><dt>one candidate</dt><dd>levels solvable by deduction alone.</dd>"
      "<dt>magician</dt><dd>levels with a magician: the undercover's last victim, who "
      "destroys the whole board when accused, which ends the level too.</dd>"
      "<dt>bottom-row line</dt><dd>levels where a bottom-row block that is not the undercover "
      "gets the joke line &ldquo;卧底，就是卧在底下&hellip;&rdquo; (the undercover lies at the "
      "bottom), a false lead.</dd>"
      "<dt>undercover on the previous level's cell</dt><dd>how often the undercover stays where "
      "it was on the level before; expected is the rate if each level drew its cell "
      "independently with the shares of the heat map below.</dd></dl>\n")
    w("<h2 id='cells'>Where the undercover and the magician sit</h2>\n")
    w("<p>Each cell's share of the levels; the board as the player sees it, bottom row at the "
      "bottom.</p>\n")
    w("<img alt='Where the undercover sits, per configuration' src='%s'>\n"
      % heat_maps(table, "undercover_cells", "undercover", "% of levels", lambda c: c["levels"]))
    progress(2, total)
    w("<img alt='Where the magician sits, per configuration' src='%s'>\n"
      % heat_maps(table, "magician_cells", "magician", "% of levels with a magician",
                  lambda c: sum(sum(r) for r in c["magician_cells"])))
    progress(3, total)
    # The configurations are drawn side by side, one process each.
    workers = max(1, min(len(table), os.cpu_count() or 1))
    for n, (c, (charts, first, sheet)) in enumerate(drawn_in_order(path, workers)):
        name = section_name(c)
        w("<h2 id='%s'>%s</h2>\n" % (section_id(c), html.escape(name)))
        w(hard_list(c))
        w("<img alt='Charts of the %s' src='%s'>\n" % (html.escape(name), charts))
        if first:
            w("<h3>The first %d levels, as a player meets them</h3>\n" % len(c["first_levels"]))
            w("<img alt='The first levels of the %s' src='%s'>\n" % (html.escape(name), first))
        if sheet:
            w("<h3>The first %d boards</h3>\n" % len(c["boards"]))
            w("<p class='key'>Each cell shows its attack count.<span style='background:%s'></span>camp 0"
              "<span style='background:%s'></span>camp 1<span style='border:2px solid %s'></span>the undercover"
              "<span style='border:2px dashed %s'></span>another candidate</p>\n"
              % (CAMP[0], CAMP[1], UNDERCOVER, CANDIDATE))
            w("<img alt='The first boards of the %s' src='%s'>\n" % (html.escape(name), sheet))
        progress(4 + n, total)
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
