// The page around the game's canvas: its place on the screen and the safe area handed
// to the game, loading the game, the save folder (IndexedDB with a journal in
// localStorage), one tab owning the saves, and the offline copy. make_site.py inlines
// this file into index.html, after `ucSite` (the sizes of the files it loads, and the
// files it loads after the first frame).
'use strict';

var Module = (function () {
  const page = {};
  const CANVAS_W = 1080;
  const CANVAS_H = 1920;
  const SAVE_DIR = '/save';
  const GAME_FILES = ['undercover.js', 'undercover.wasm', 'undercover.data'];
  const canvas = document.getElementById('canvas');
  const safeProbe = document.getElementById('safe');
  const loading = document.getElementById('loading');
  const statusText = document.getElementById('status');
  const elsewhere = document.getElementById('elsewhere');
  const site = window.ucSite || { sizes: {}, late: [] };
  // When each step of the start was done, in ms since the navigation (for the bench).
  const times = (window.ucTimes = {});
  const mark = (what) => { times[what] = Math.round(performance.now()); };

  // ---- Place on the screen --------------------------------------------------------
  // The canvas fills the viewport. The game's canvas is 1080 wide on a screen taller
  // than 9:16 and 1920 high on a wider one, growing in the other direction (the
  // engine lays the scenes out in it: the background and a window's dim fill it, the
  // top strip keeps to the top of the safe area, the board stays centred). The part
  // no notch or bar covers goes to the game too, in canvas pixels with y up.
  let screenVersion = 0;
  function layout() {
    const vw = document.documentElement.clientWidth || window.innerWidth;
    const vh = window.innerHeight;
    const cs = getComputedStyle(safeProbe);
    const inset = {
      t: parseFloat(cs.paddingTop) || 0, r: parseFloat(cs.paddingRight) || 0,
      b: parseFloat(cs.paddingBottom) || 0, l: parseFloat(cs.paddingLeft) || 0,
    };
    let w = CANVAS_W, h = CANVAS_H;
    if (vh * CANVAS_W > vw * CANVAS_H) h = Math.round((CANVAS_W * vh) / vw);
    else if (vh * CANVAS_W < vw * CANVAS_H) w = Math.round((CANVAS_H * vw) / vh);
    canvas.style.width = vw + 'px';
    canvas.style.height = vh + 'px';
    const kx = w / vw, ky = h / vh;
    page.ucScreen = {
      version: ++screenVersion, w: w, h: h, x: inset.l * kx, y: inset.b * ky,
      sw: Math.max(0, vw - inset.l - inset.r) * kx, sh: Math.max(0, vh - inset.t - inset.b) * ky,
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

  // ---- Frugal when still ----------------------------------------------------------
  // With nothing due the game stops its frames until its next due time
  // (src/engine/sdl/web_page.cpp); input brings them back at once.
  const wake = () => { if (Module._uc_page_wake) Module._uc_page_wake(); };
  for (const type of ['pointerdown', 'pointermove', 'touchstart', 'mousedown', 'keydown', 'click',
                      'wheel', 'resize', 'visibilitychange', 'focus'])
    window.addEventListener(type, wake, { capture: true, passive: true });

  // ---- Sound ------------------------------------------------------------------------
  // The game opens its sound at its first clip, which a touch brings. Browsers (iOS's
  // above all) let sound start only inside an input's own handler, so the context the
  // game's sound will use is made there, and rests until a clip resumes it.
  const unlockSound = () => {
    if (!window.AudioContext || (page.SDL2 && page.SDL2.audioContext)) return;
    const audio = new AudioContext();
    audio.suspend().catch(() => {});
    page.SDL2 = Object.assign(page.SDL2 || {}, { audioContext: audio });
  };
  for (const type of ['pointerdown', 'touchend', 'keydown'])
    window.addEventListener(type, unlockSound, { capture: true, passive: true });

  // ---- Saves ----------------------------------------------------------------------
  // The save folder lives on IndexedDB, which takes a moment to write. So at the end of
  // every frame that wrote into it, the files it changed go into a journal in
  // localStorage (synchronous: on disk before the next frame), and the folder is synced
  // to IndexedDB; once a sync holding the journal's last entry is done the journal
  // goes. At start a journal still there is newer than IndexedDB and is replayed.
  const JOURNAL = 'undercover-journal';
  let changed = new Set();
  let journalSeq = 0;
  let dirty = false;
  let syncing = false;
  let owner = false;
  function inSaves(path) {
    return typeof path === 'string' && (path === SAVE_DIR || path.startsWith(SAVE_DIR + '/'));
  }
  function watchWrites(FS) {
    const mark = (name, pathsOf) => {
      const inner = FS[name];
      FS[name] = function () {
        for (const p of pathsOf.apply(null, arguments)) if (inSaves(p)) changed.add(p);
        return inner.apply(this, arguments);
      };
    };
    const pathOf = (s) => (typeof s === 'string' ? s : s && s.path);
    mark('write', (stream) => [pathOf(stream)]);
    mark('ftruncate', (fd) => { const s = FS.getStream(fd); return [s && s.path]; });
    mark('truncate', (path) => [pathOf(path)]);
    mark('unlink', (path) => [path]);
    mark('rmdir', (path) => [path]);
    mark('rename', (from, to) => [from, to]);
  }
  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function fromBase64(text) {
    const s = atob(text);
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }
  function readJournal() {
    try {
      const j = JSON.parse(localStorage.getItem(JOURNAL) || 'null');
      return j && typeof j.seq === 'number' && j.files ? j : null;
    } catch (e) {
      console.error('saves: the journal in localStorage is unreadable: ' + e);
      return null;
    }
  }
  // End of a frame: what it wrote into the journal, then to IndexedDB.
  function journalFrame() {
    if (!changed.size || !owner) return;
    const FS = Module.FS;
    const j = readJournal() || { seq: journalSeq, files: {} };
    for (const p of changed) {
      let node = null;
      try { node = FS.lookupPath(p).node; } catch (e) {}
      if (!node) j.files[p] = null;  // removed
      else if (FS.isFile(node.mode)) j.files[p] = toBase64(FS.readFile(p));
    }
    changed.clear();
    j.seq = journalSeq = Math.max(journalSeq, j.seq) + 1;
    try {
      localStorage.setItem(JOURNAL, JSON.stringify(j));
    } catch (e) {
      console.error('saves: cannot write the journal (' + e + '); IndexedDB only');
    }
    dirty = true;
    flushSaves();
  }
  function flushSaves() {
    if (!dirty || syncing || !owner) return;
    dirty = false;
    syncing = true;
    const upTo = journalSeq;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) {
        dirty = true;
        console.error('saves: IndexedDB write failed: ' + err);
      } else {
        const j = readJournal();
        if (j && j.seq <= upTo) localStorage.removeItem(JOURNAL);
      }
      if (dirty) setTimeout(flushSaves, err ? 1000 : 0);
    });
  }
  // Replays a journal left by a page that stopped before IndexedDB had its writes.
  function replayJournal(FS) {
    const j = readJournal();
    if (!j) return;
    journalSeq = j.seq;
    let n = 0;
    for (const [p, data] of Object.entries(j.files)) {
      if (!inSaves(p)) continue;
      try {
        if (data === null) {
          try { FS.unlink(p); } catch (e) {}
        } else {
          FS.mkdirTree(p.slice(0, p.lastIndexOf('/')));
          FS.writeFile(p, fromBase64(data));
        }
        n++;
      } catch (e) {
        console.error('saves: cannot replay ' + p + ' from the journal: ' + e);
      }
    }
    console.log('saves: replayed ' + n + ' file(s) from the journal');
    dirty = true;
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushSaves();
  });
  window.addEventListener('pagehide', flushSaves);
  // For tests and the curious: true while a save has not reached IndexedDB.
  window.ucSavesPending = () => dirty || syncing || changed.size > 0;

  // ---- One owner ------------------------------------------------------------------
  // Two tabs of the site would each write their own copy of the saves over the other's.
  // The tab holding the lock owns them; another one says the game is open elsewhere and
  // offers to take over (it then reads the saves afresh, journal included).
  const LOCK = 'undercover-saves';
  const TAKE_OVER = 'undercover-take-over';
  function showElsewhere(onTake) {
    elsewhere.classList.add('shown');
    loading.classList.add('gone');
    const button = document.getElementById('take-over');
    button.onclick = () => {
      button.onclick = null;
      onTake();
    };
  }
  function own(options) {
    return new Promise((granted, refused) => {
      navigator.locks.request(LOCK, options, (lock) => {
        if (!lock) {
          refused();
          return;
        }
        granted();
        return new Promise(() => {});  // held as long as the page lives
      }).catch((e) => {
        if (e.name !== 'AbortError') console.error('saves: lock: ' + e);
        if (owner) lostOwnership();
        else refused();
      });
    });
  }
  function lostOwnership() {
    owner = false;
    Module.ucStopped = true;
    if (Module.pauseMainLoop) Module.pauseMainLoop();
    console.log('saves: another tab took the game over');
    window.ucElsewhere = true;
    showElsewhere(() => {
      sessionStorage.setItem(TAKE_OVER, '1');
      location.reload();
    });
  }
  // Resolves once this tab owns the saves.
  function becomeOwner() {
    if (!navigator.locks) return Promise.resolve();
    if (sessionStorage.getItem(TAKE_OVER)) {
      sessionStorage.removeItem(TAKE_OVER);
      return own({ steal: true });
    }
    return own({ ifAvailable: true }).catch(() => new Promise((ready) => {
      console.log('saves: the game is open in another tab');
      window.ucElsewhere = true;
      const waiting = new AbortController();
      const start = () => {
        elsewhere.classList.remove('shown');
        loading.classList.remove('gone');
        window.ucElsewhere = false;
        ready();
      };
      // The other tab closing hands the saves over by itself.
      own({ signal: waiting.signal }).then(start, () => {});
      showElsewhere(() => {
        waiting.abort();
        own({ steal: true }).then(start);
      });
    }));
  }

  // ---- Loading --------------------------------------------------------------------
  // The page fetches the game's files itself: on a first visit (no offline worker yet)
  // it keeps what it downloaded, so the worker installs from that instead of fetching
  // everything a second time. The wasm compiles while it streams in.
  const PAGE_CACHE = 'undercover-page';
  const firstVisit = !(navigator.serviceWorker && navigator.serviceWorker.controller);
  const keep = firstVisit && window.caches ? caches.open(PAGE_CACHE).catch(() => null)
                                           : Promise.resolve(null);
  const total = GAME_FILES.reduce((n, f) => n + (site.sizes[f] || 0), 0);
  let received = 0;
  const keeping = [];
  function progress() {
    if (total > 0)
      statusText.textContent = '加载中… ' + Math.min(99, Math.floor((100 * received) / total)) + '%';
  }
  function download(name, type) {
    return fetch(name).then((res) => {
      if (!res.ok) throw Object.assign(new Error(name + ': HTTP ' + res.status), { status: res.status });
      const counted = res.body.pipeThrough(new TransformStream({
        transform(chunk, out) {
          received += chunk.byteLength;
          progress();
          out.enqueue(chunk);
        },
      }));
      const [use, copy] = counted.tee();
      const headers = { 'Content-Type': type };
      keeping.push(keep.then((cache) => cache && cache.put(name, new Response(copy, { headers })))
                       .catch((e) => console.warn('page: cannot keep ' + name + ': ' + e)));
      return new Response(use, { headers });
    });
  }
  const wasm = download('undercover.wasm', 'application/wasm')
                   .then((res) => WebAssembly.compileStreaming(res))
                   .then((m) => { mark('wasm compiled'); return m; });
  const data = download('undercover.data', 'application/octet-stream').then((r) => r.arrayBuffer())
                   .then((b) => { mark('data'); return b; });
  const script = download('undercover.js', 'text/javascript').then((r) => r.text())
                     .then((t) => { mark('script'); return t; });
  let dataBuffer = null;

  // ---- Drawing, readied during the download -----------------------------------------
  // The game's renderer makes a WebGL context on the canvas and then enables every
  // extension the browser offers but the debugging ones (Emscripten's GL layer), which
  // takes a phone most of a second. Done now, it overlaps the download, and the game's
  // own calls get the same context (a canvas keeps its first one; the attributes are
  // those the renderer asks for) with its extensions already on.
  // One step a task, so the downloads' streams are read in between.
  setTimeout(() => {
    const gl = canvas.getContext('webgl', { alpha: false, depth: true, stencil: false,
                                            antialias: false });
    if (!gl) return;
    const exts = (gl.getSupportedExtensions() || [])
                     .filter((e) => !e.includes('lose_context') && !e.includes('debug'));
    const next = () => {
      if (!exts.length) return mark('drawing ready');
      gl.getExtension(exts.shift());
      setTimeout(next, 0);
    };
    next();
  }, 0);

  function failed(what) {
    loading.classList.remove('gone');
    document.getElementById('spinner').style.display = 'none';
    statusText.textContent = '出错了，请刷新页面重试';
    console.error('page: the game stopped: ' + what);
  }

  // Test hooks from the address: ?trace writes the play trace to the console,
  // ?scene=NAME starts another scene.
  const query = new URLSearchParams(location.search);
  const args = [];
  if (query.has('trace')) args.push('--trace', '/dev/stdout');
  if (query.get('scene')) args.push('--scene', query.get('scene'));

  let frames = 0;
  layout();
  Object.assign(page, {
    canvas: canvas,
    arguments: args,
    getPreloadedPackage: () => dataBuffer,
    instantiateWasm: (imports, done) => {
      wasm.then((m) => WebAssembly.instantiate(m, imports).then((i) => done(i, m)))
          .catch((e) => failed('cannot start the wasm: ' + e));
      return {};
    },
    preRun: [function () {
      mark('runtime');
      const FS = Module.FS;
      FS.mkdir(SAVE_DIR);
      FS.mount(FS.filesystems.IDBFS, {}, SAVE_DIR);
      Module.addRunDependency('ucSaves');
      becomeOwner().then(() => {
        owner = true;
        FS.syncfs(true, (err) => {
          if (err) console.error('saves: cannot read IndexedDB: ' + err);
          mark('saves read');
          replayJournal(FS);
          watchWrites(FS);
          Module.removeRunDependency('ucSaves');
          flushSaves();
        });
      });
      Module.ENV.UC_SAVE_DIR = SAVE_DIR;
      Module.ENV.UC_ASSETS = '/assets';
      Module.ENV.UC_GENERATED_ASSETS = '/generated';
      // The cut of the scenes' texts first; the whole cut comes after the first frame.
      Module.ENV.UC_FONT = '/fonts/ui-sc-first.otf';
      Module.ENV.UC_FULL_FONT = '/fonts/ui-sc.otf';
    }],
    postMainLoop: function () {
      if (++frames === 1) {
        loading.classList.add('gone');
        window.ucFirstFrame = true;
        mark('first frame');
        console.log('page: first frame drawn; ' + JSON.stringify(times));
        loadLate().then(registerWorker);
      }
      journalFrame();
    },
    setStatus: function () {},
    onAbort: failed,
  });

  // ---- What no first frame shows ----------------------------------------------------
  // Downloaded once the first frame is drawn, into the game's file system at the path
  // the site has it under. Until a file is there the game skips it quietly (it asks
  // Module.ucArriving; a window whose art is on its way waits for it) and the frames
  // wake when it comes. A file that cannot be had now (the network gone) is tried again
  // for as long as the page is open: later each time, and at once when the browser
  // says the network is back. Only a file the site does not have (an HTTP 4xx answer)
  // is dropped from the list, so the game names it as missing.
  const arriving = new Set((site.late || []).map((url) => '/' + url));
  const lateInFirstFrame = (window.ucLateInFirstFrame = []);
  page.ucArriving = (path) => {
    if (!arriving.has(path)) return false;
    if (frames === 0) lateInFirstFrame.push(path);
    return true;
  };
  const TYPES = { png: 'image/png', wav: 'audio/wav', otf: 'font/otf' };
  const RETRY_FIRST_MS = 1000;
  const RETRY_MAX_MS = 30000;
  // The next try of each file waiting for one, to run at once when the network is back.
  const retries = new Map();
  window.addEventListener('online', () => {
    for (const now of Array.from(retries.values())) now();
  });
  function loadLate() {
    const one = (url) => new Promise((done) => {
      const path = '/' + url;
      const type = TYPES[url.slice(url.lastIndexOf('.') + 1)] || 'application/octet-stream';
      let tries = 0;
      let wait = RETRY_FIRST_MS;
      const settle = () => {
        arriving.delete(path);
        wake();
        done();
      };
      const attempt = () => {
        retries.delete(url);
        tries++;
        download(url, type)
            .then((res) => res.arrayBuffer())
            .then((bytes) => {
              const FS = Module.FS;
              FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
              FS.writeFile(path, new Uint8Array(bytes));
              if (tries > 1) console.log('page: ' + url + ' loaded at try ' + tries);
              settle();
            })
            .catch((e) => {
              if (e.status >= 400 && e.status < 500) {
                console.error('page: cannot load ' + url + ': ' + e.message);
                settle();
                return;
              }
              if (tries === 1) console.warn('page: ' + url + ' not loaded (' + e + '); trying again');
              const timer = setTimeout(attempt, wait);
              wait = Math.min(2 * wait, RETRY_MAX_MS);
              retries.set(url, () => {
                clearTimeout(timer);
                attempt();
              });
            });
      };
      attempt();
    });
    return Promise.all((site.late || []).map(one)).then(() => {
      mark('late files');
      window.ucLateDone = true;
    });
  }

  // The offline copy, once the game runs and every late file is here (so its install
  // finds them all kept above and downloads nothing twice).
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !location.protocol.startsWith('http')) return;
    Promise.all(keeping).then(() => navigator.serviceWorker.register('sw.js'))
        .catch((e) => console.warn('page: no offline copy: ' + e));
  }

  // The game's script runs once its data is here (it reads it at once).
  Promise.all([script, data]).then(([text, buffer]) => {
    dataBuffer = buffer;
    const s = document.createElement('script');
    s.textContent = text;
    mark('script runs');
    document.body.appendChild(s);
  }).catch((e) => failed('cannot load the game: ' + e));
  return page;
})();
