// The accessible mirror of the game beside the canvas, for screen readers: the board as
// a grid of buttons named by camp and count, the game's other buttons, and a live
// region that reads each line of dialogue. The game hands over what changed after
// each frame (Module.ucA11yItems, Module.ucA11ySay); a button taps its target through
// Module._uc_a11y_tap. Hidden from sight, not from assistive technology.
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
  const buttons = document.createElement('div');
  buttons.setAttribute('role', 'group');
  buttons.setAttribute('aria-label', '按钮');
  const board = document.createElement('div');
  board.setAttribute('role', 'grid');
  board.setAttribute('aria-label', '棋盘');
  const live = document.createElement('div');
  live.id = 'uc-live';
  live.setAttribute('aria-live', 'polite');
  live.setAttribute('aria-atomic', 'true');
  root.append(buttons, board, live);
  document.body.appendChild(root);
  // Keys pressed on the mirror are the mirror's: the game's own keyboard focus (SDL
  // listens on the window) must not act on them a second time.
  for (const type of ['keydown', 'keyup', 'keypress'])
    root.addEventListener(type, (e) => e.stopPropagation());

  // Buttons are kept by cell or name from one list to the next, so a screen reader's
  // place survives a change of the board.
  let kept = new Map();
  function button(item, index) {
    const key = item.row >= 0 ? item.row + ',' + item.col : 'b:' + item.name;
    let b = kept.get(key);
    if (!b) {
      b = document.createElement('button');
      b.type = 'button';
      b.addEventListener('click', () => {
        if (Module._uc_a11y_tap) Module._uc_a11y_tap(Number(b.dataset.index));
      });
    }
    if (b.textContent !== item.name) b.textContent = item.name;
    b.dataset.index = index;
    return [key, b];
  }

  Module.ucA11yItems = function (json) {
    const items = JSON.parse(json);
    const now = new Map();
    const top = [];
    const rows = [];
    items.forEach((item, index) => {
      const [key, b] = button(item, index);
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
  };

  // Every line once: the region is emptied first, so a line said again is read again.
  Module.ucA11ySay = function (text) {
    live.textContent = '';
    setTimeout(() => { live.textContent = text; }, 30);
  };
})();
