// The accessible mirror of the game beside the canvas, for screen readers: the texts the
// screen shows (a tutorial page, the level plate, the end window), the board as a grid
// of buttons named by camp and count, the game's other buttons, and a live region that
// reads each line of dialogue and each text that comes into view. The game hands over
// what changed after each frame (Module.ucA11yTexts, Module.ucA11yItems,
// Module.ucA11ySay); a button taps its target through Module._uc_a11y_tap. Hidden from
// sight, not from assistive technology.
'use strict';

(function () {
  const style = document.createElement('style');
  style.textContent = '.uc-sr { position: absolute; width: 1px; height: 1px; margin: -1px;' +
    ' padding: 0; border: 0; overflow: hidden; clip: rect(0 0 0 0); clip-path: inset(50%);' +
    ' white-space: nowrap; }';
  document.head.appendChild(style);

  const root = document.createElement('div');
  root.id = 'uc-a11y';
  root.className = 'uc-sr';
  const shown = document.createElement('div');
  shown.setAttribute('role', 'group');
  shown.setAttribute('aria-label', '画面');
  const buttons = document.createElement('div');
  buttons.setAttribute('role', 'group');
  buttons.setAttribute('aria-label', '按钮');
  const board = document.createElement('div');
  board.setAttribute('role', 'grid');
  board.setAttribute('aria-label', '棋盘');
  const live = document.createElement('div');
  live.id = 'uc-live';
  live.setAttribute('aria-live', 'polite');
  // Lines are added, never replaced: each is read after the one before it.
  live.setAttribute('aria-atomic', 'false');
  live.setAttribute('aria-relevant', 'additions');
  root.append(shown, buttons, board, live);
  document.body.appendChild(root);
  // Keys pressed on the mirror are the mirror's: the game's own keyboard focus (SDL
  // listens on the window) must not act on them a second time.
  for (const type of ['keydown', 'keyup', 'keypress'])
    root.addEventListener(type, (e) => e.stopPropagation());

  // Buttons are kept by cell or name from one list to the next, so a screen reader's
  // place survives a change of the board; a button whose name alone changed (the sound
  // switch's state) keeps its place too.
  let kept = new Map();
  let keptTop = [];  // the last list's buttons outside the grid, in order
  const keyOf = (item) => (item.row >= 0 ? item.row + ',' + item.col : 'b:' + item.name);
  function button(item, index, topIndex, names) {
    const key = keyOf(item);
    let b = kept.get(key);
    if (!b && item.row < 0) {
      const was = keptTop[topIndex];
      if (was && !names.has(was.dataset.key)) b = was;
    }
    if (!b) {
      b = document.createElement('button');
      b.type = 'button';
      b.addEventListener('click', () => {
        if (Module._uc_a11y_tap) Module._uc_a11y_tap(Number(b.dataset.index));
      });
    }
    if (b.textContent !== item.name) b.textContent = item.name;
    b.dataset.index = index;
    b.dataset.key = key;
    return [key, b];
  }

  Module.ucA11yItems = function (json) {
    const items = JSON.parse(json);
    const now = new Map();
    const top = [];
    const rows = [];
    const names = new Set(items.map(keyOf));
    items.forEach((item, index) => {
      const [key, b] = button(item, index, top.length, names);
      now.set(key, b);
      if (item.row < 0) {
        top.push(b);
        return;
      }
      const row = rows[item.row] || (rows[item.row] = []);
      let cell = b.parentElement;
      if (!cell || cell.getAttribute('role') !== 'gridcell') {
        cell = document.createElement('div');
        cell.setAttribute('role', 'gridcell');
        cell.appendChild(b);
      }
      row.push(cell);
    });
    // Children are replaced only where they changed: a node taken out loses the focus.
    const place = (parent, children) => {
      const same = parent.children.length === children.length &&
        children.every((c, i) => parent.children[i] === c);
      if (!same) parent.replaceChildren(...children);
    };
    const rowEls = [...board.children];
    const dense = rows.filter(Boolean);
    dense.forEach((cells, i) => {
      let r = rowEls[i];
      if (!r) {
        r = document.createElement('div');
        r.setAttribute('role', 'row');
        board.appendChild(r);
      }
      place(r, cells);
    });
    for (const r of rowEls.slice(dense.length)) r.remove();
    place(buttons, top);
    kept = now;
    keptTop = top;
  };

  // A line stays in the region for at least kHold ms, so a screen reader still busy
  // with the one before finds it there; older lines go as new ones come.
  const kHold = 10000;
  const said = [];  // [text, when] of the lines said within kHold
  function say(text) {
    const now = Date.now();
    while (said.length && now - said[0][1] > kHold) said.shift();
    said.push([text, now]);
    for (const p of [...live.children])
      if (now - Number(p.dataset.at) > kHold) p.remove();
    const p = document.createElement('p');
    p.dataset.at = now;
    p.textContent = text;
    live.appendChild(p);
  }
  Module.ucA11ySay = say;

  // The screen's texts. What comes into view and stays (kSettle ms: a page that slid
  // past, a line being typed, do not count) is read out once, less what the game said
  // already (a dialogue line, the end text).
  const kSettle = 300;
  let settled = [];
  let settling = 0;
  Module.ucA11yTexts = function (json) {
    const texts = JSON.parse(json);
    const ps = texts.map((t, i) => {
      const p = shown.children[i] || document.createElement('p');
      if (p.textContent !== t) p.textContent = t;
      return p;
    });
    if (ps.length !== shown.children.length || ps.some((p, i) => shown.children[i] !== p))
      shown.replaceChildren(...ps);
    clearTimeout(settling);
    settling = setTimeout(() => {
      const before = new Set(settled);
      settled = texts;
      const fresh = [];
      for (const t of texts) {
        // Already read: a line the game said, or the start of one still being typed.
        if (before.has(t) || said.some(([line]) => line.startsWith(t))) continue;
        let rest = t;
        for (const [line] of said) if (line && rest.includes(line)) rest = rest.replace(line, '');
        rest = rest.trim();
        if (rest) fresh.push(rest);
      }
      if (fresh.length) say(fresh.join('\n'));
    }, kSettle);
  };
})();
