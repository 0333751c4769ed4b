// The page around the game's canvas: its place on the screen and the safe area handed
// to the game, the loading indicator, and saves kept in IndexedDB.
'use strict';

var Module = (function () {
  const page = {};
  const CANVAS_W = 1080;
  const CANVAS_H = 1920;
  const SAVE_DIR = '/save';
  const canvas = document.getElementById('canvas');
  const safeProbe = document.getElementById('safe');
  const loading = document.getElementById('loading');
  const statusText = document.getElementById('status');

  // Full width on a screen taller than 9:16 (the extra height is background), full
  // height on a wider one. Centred in the safe band when it fits there.
  let screenVersion = 0;
  function layout() {
    const vw = document.documentElement.clientWidth || window.innerWidth;
    const vh = window.innerHeight;
    const cs = getComputedStyle(safeProbe);
    const inset = {
      t: parseFloat(cs.paddingTop) || 0, r: parseFloat(cs.paddingRight) || 0,
      b: parseFloat(cs.paddingBottom) || 0, l: parseFloat(cs.paddingLeft) || 0,
    };
    let w = vw;
    let h = (w * CANVAS_H) / CANVAS_W;
    if (h > vh) {
      h = vh;
      w = (h * CANVAS_W) / CANVAS_H;
    }
    const left = (vw - w) / 2;
    const band = vh - inset.t - inset.b;
    const top = h <= band ? inset.t + (band - h) / 2 : (vh - h) / 2;
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    // The part of the canvas no notch or bar covers, in canvas pixels, y up.
    const k = CANVAS_W / w;
    const x0 = Math.max(left, inset.l), x1 = Math.min(left + w, vw - inset.r);
    const y0 = Math.max(top, inset.t), y1 = Math.min(top + h, vh - inset.b);
    page.ucScreen = {
      version: ++screenVersion, w: CANVAS_W, h: CANVAS_H,
      x: (x0 - left) * k, y: (top + h - y1) * k,
      sw: Math.max(0, x1 - x0) * k, sh: Math.max(0, y1 - y0) * k,
    };
  }
  // Before the game's own resize handler, which reads the canvas's new CSS size.
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);

  // No scrolling, zooming or text selection on the page; the canvas takes every touch.
  const stop = (e) => e.preventDefault();
  document.addEventListener('touchmove', stop, { passive: false });
  document.addEventListener('gesturestart', stop, { passive: false });
  document.addEventListener('dblclick', stop, { passive: false });

  // Saves: the save folder lives on IndexedDB. A write marks it dirty; the writes of a
  // frame go to IndexedDB together after that frame, and again when the page hides.
  let dirty = false;
  let syncing = false;
  function inSaves(path) {
    return typeof path === 'string' && (path === SAVE_DIR || path.startsWith(SAVE_DIR + '/'));
  }
  function watchWrites(FS) {
    const mark = (name, pathOf) => {
      const inner = FS[name];
      FS[name] = function () {
        if (inSaves(pathOf.apply(null, arguments))) dirty = true;
        return inner.apply(this, arguments);
      };
    };
    const streamPath = (stream) => stream && stream.path;
    mark('write', streamPath);
    mark('ftruncate', (fd) => { const s = FS.getStream(fd); return s && s.path; });
    mark('truncate', (path) => (typeof path === 'string' ? path : streamPath(path)));
    mark('unlink', (path) => path);
    mark('rmdir', (path) => path);
    mark('rename', (from, to) => (inSaves(from) ? from : to));
  }
  function flushSaves() {
    if (!dirty || syncing) return;
    dirty = false;
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) {
        dirty = true;
        console.error('saves: IndexedDB write failed: ' + err);
      }
      if (dirty) setTimeout(flushSaves, 0);
    });
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushSaves();
  });
  window.addEventListener('pagehide', flushSaves);
  // For tests and the curious: true while a save has not reached IndexedDB.
  window.ucSavesPending = () => dirty || syncing;

  // Test hooks from the address: ?trace writes the play trace to the console,
  // ?scene=NAME starts another scene.
  const query = new URLSearchParams(location.search);
  const args = [];
  if (query.has('trace')) args.push('--trace', '/dev/stdout');
  if (query.get('scene')) args.push('--scene', query.get('scene'));

  // Play without a network after the first load (sw.js keeps the files).
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('page: no offline copy: ' + e));
    });
  }

  let frames = 0;
  layout();
  return Object.assign(page, {
    canvas: canvas,
    arguments: args,
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(SAVE_DIR);
      FS.mount(FS.filesystems.IDBFS, {}, SAVE_DIR);
      Module.addRunDependency('ucSaves');
      FS.syncfs(true, (err) => {
        if (err) console.error('saves: cannot read IndexedDB: ' + err);
        watchWrites(FS);
        Module.removeRunDependency('ucSaves');
      });
      Module.ENV.UC_SAVE_DIR = SAVE_DIR;
      Module.ENV.UC_ASSETS = '/assets';
      Module.ENV.UC_GENERATED_ASSETS = '/generated';
      Module.ENV.UC_FONT = '/fonts/ui-sc.otf';
    }],
    postMainLoop: function () {
      if (++frames === 1) {
        loading.classList.add('gone');
        window.ucFirstFrame = true;
        console.log('page: first frame drawn');
      }
      flushSaves();
    },
    setStatus: function (text) {
      // "Downloading data... (12/345)" while the data file loads.
      const m = /\((\d+)\/(\d+)\)/.exec(text || '');
      statusText.textContent = m ? '加载中… ' + Math.floor((100 * m[1]) / m[2]) + '%' : '加载中…';
    },
    onAbort: function (what) {
      loading.classList.remove('gone');
      document.getElementById('spinner').style.display = 'none';
      statusText.textContent = '出错了，请刷新页面重试';
      console.error('page: the game stopped: ' + what);
    },
  });
})();
