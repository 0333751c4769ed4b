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
  // What fails for want of the network or of storage is tried again after a second,
  // then twice as long each time, at most every 30 s.
  const RETRY_FIRST_MS = 1000;
  const RETRY_MAX_MS = 30000;
  const nextRetry = (ms) => Math.min(2 * ms, RETRY_MAX_MS);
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
  // The save folder lives on IndexedDB, which takes a moment to write. So whenever the
  // game syncs a file there (the save store does at every save) and at the end of every
  // frame that wrote into it, the files it changed go into a journal in localStorage
  // (synchronous: on disk when the sync returns), and the folder is synced to
  // IndexedDB; once a sync holding the journal's last entry is done the journal goes.
  // At start a journal still there is newer than IndexedDB and is replayed.
  // When neither keeps a write (site data blocked, or both failing in play) the folder
  // refuses writes: the game's save store then holds its values and says that progress
  // cannot be saved, as on a full disk, and writes them once one keeps again.
  const JOURNAL = 'undercover-journal';
  const PROBE = 'undercover-probe';
  const EIO = 29;  // Emscripten's libc numbers its errors as WASI does
  let changed = new Set();
  let journalSeq = 0;
  let dirty = false;
  let syncing = false;
  let owner = false;
  // Whether IndexedDB and the journal took their last write; a folder IndexedDB could not
  // read is never synced over it (the sync would remove what was not read). While the
  // journal fails, a sync of the game's waits for IndexedDB to take one first.
  const keeps = { db: true, journal: true };
  let dbRead = false;
  let dbProven = true;
  let lost = false;
  let running = false;  // the game's code may be called
  let retryTimer = 0;
  let retryIn = RETRY_FIRST_MS;
  // Site data blocked makes every touch of localStorage and sessionStorage throw (in
  // Firefox also of IndexedDB, the Cache Storage and the worker).
  function reach(get) {
    try {
      return get() || null;
    } catch (e) {
      return null;
    }
  }
  const storage = (name) => reach(() => window[name]);
  function localStore() {
    const ls = storage('localStorage');
    if (!ls) throw new Error('this page may not use localStorage');
    return ls;
  }
  function inSaves(path) {
    return typeof path === 'string' && (path === SAVE_DIR || path.startsWith(SAVE_DIR + '/'));
  }
  // What each way of keeping the saves did with its last write; the game is told when
  // both fail and when one keeps again.
  function kept(way, ok, why) {
    if (keeps[way] === ok) return;
    keeps[way] = ok;
    if (way === 'journal' && !ok) dbProven = false;
    const name = way === 'db' ? 'IndexedDB' : 'the journal in localStorage';
    if (!ok) console.warn('saves: ' + name + ' fails: ' + why);
    else console.log('saves: ' + name + ' takes writes again');
    if (lost === (!keeps.db && !keeps.journal)) return;
    lost = !lost;
    window.ucSavesLost = lost;
    if (lost) {
      console.error('saves: neither IndexedDB nor localStorage keeps them: progress cannot be ' +
                    'saved in this browser');
      retryLater();
    } else {
      retryIn = RETRY_FIRST_MS;
    }
    tellGame();
  }
  // After the call that got here (it may be the store's own write): the store is told,
  // and writes what it held when the saves are kept again.
  function tellGame() {
    queueMicrotask(() => {
      if (running && Module._uc_page_saves_kept) Module._uc_page_saves_kept(lost ? 0 : 1);
    });
  }
  // While a write is not kept: IndexedDB and the journal are tried again, less and less
  // often.
  function retryLater() {
    if (retryTimer) return;
    retryTimer = setTimeout(() => {
      retryTimer = 0;
      if (records) {
        recordsRetry();
      } else {
        if (!keeps.journal) journal();
        flushSaves();
      }
      if (lost) retryLater();
    }, retryIn);
    retryIn = nextRetry(retryIn);
  }
  function watchWrites(FS) {
    // What changes a file's bytes is refused while nothing keeps them.
    const mark = (name, refusable, pathsOf) => {
      const inner = FS[name];
      FS[name] = function () {
        for (const p of pathsOf.apply(null, arguments)) {
          if (!inSaves(p)) continue;
          if (lost && refusable) throw new FS.ErrnoError(EIO);
          changed.add(p);
        }
        return inner.apply(this, arguments);
      };
    };
    const pathOf = (s) => (typeof s === 'string' ? s : s && s.path);
    mark('write', true, (stream) => [pathOf(stream)]);
    mark('ftruncate', true, (fd) => { const s = FS.getStream(fd); return [s && s.path]; });
    mark('truncate', true, (path) => [pathOf(path)]);
    mark('unlink', false, (path) => [path]);
    mark('rmdir', false, (path) => [path]);
    mark('rename', false, (from, to) => [from, to]);
    // A sync of a file in the folder: its changes go into the journal now. Without the
    // journal it takes only when IndexedDB has taken a sync since (the write reaches it
    // a moment later); else it fails, so the store holds its values, and IndexedDB is
    // tried at once.
    const synced = () => {
      if (!owner || journal() || (keeps.db && dbProven)) return 0;
      flushSaves();
      return EIO;
    };
    const open = FS.open;
    FS.open = function () {
      const stream = open.apply(this, arguments);
      if (inSaves(stream.path) && stream.stream_ops)
        stream.stream_ops = Object.assign(Object.create(stream.stream_ops), { fsync: synced });
      return stream;
    };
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
  // A journal in localStorage (this one, or the records' journal below).
  function readJournal(key = JOURNAL, field = 'files') {
    const ls = storage('localStorage');
    try {
      const j = JSON.parse((ls && ls.getItem(key)) || 'null');
      return j && typeof j.seq === 'number' && j[field] ? j : null;
    } catch (e) {
      console.error('saves: the journal in localStorage is unreadable: ' + e);
      return null;
    }
  }
  function removeJournal() {
    try {
      localStore().removeItem(JOURNAL);
    } catch (e) {}
  }
  // What changed since the last entry goes into the journal; whether it took. After a
  // failure it starts again from every file of the folder: IndexedDB may lack some.
  function journal() {
    const FS = Module.FS;
    const afresh = !keeps.journal;
    if (afresh) {
      const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
          const p = dir + '/' + name;
          if (name === '.' || name === '..') continue;
          if (FS.isDir(FS.stat(p).mode)) walk(p);
          else changed.add(p);
        }
      };
      walk(SAVE_DIR);
    }
    if (!changed.size) return keeps.journal;
    const j = (!afresh && readJournal()) || { seq: journalSeq, files: {} };
    for (const p of changed) {
      let node = null;
      try { node = FS.lookupPath(p).node; } catch (e) {}
      if (!node) j.files[p] = null;  // removed
      else if (FS.isFile(node.mode)) j.files[p] = toBase64(FS.readFile(p));
    }
    changed.clear();
    j.seq = journalSeq = Math.max(journalSeq, j.seq) + 1;
    dirty = true;
    return putJournal(JOURNAL, j);
  }
  // Writes a journal into localStorage; whether it took (if not, IndexedDB alone keeps
  // the saves, a moment later).
  function putJournal(key, j) {
    try {
      localStore().setItem(key, JSON.stringify(j));
      kept('journal', true);
    } catch (e) {
      kept('journal', false, String(e));
    }
    return keeps.journal;
  }
  // What a write to IndexedDB did; whether it took. One that did ends an outage's
  // waiting, and lets the game's writes through again while the journal fails.
  function dbTook(err) {
    kept('db', !err, err);
    if (err) return false;
    if (!lost) retryIn = RETRY_FIRST_MS;
    if (!dbProven) {
      dbProven = true;
      tellGame();
    }
    return true;
  }
  // End of a frame: what it wrote into the journal, then to IndexedDB.
  function journalFrame() {
    if (!owner) return;
    if (changed.size) journal();
    flushSaves();
  }
  function flushSaves() {
    if (!dirty || syncing || !owner || !dbRead) return;
    dirty = false;
    syncing = true;
    const upTo = journalSeq;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (!dbTook(err)) {
        dirty = true;
        retryLater();
        return;
      }
      const j = readJournal();
      if (j && j.seq <= upTo) removeJournal();
      if (dirty) setTimeout(flushSaves, 0);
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
  // At start: the folder read from IndexedDB (none at all, where IDBFS would abort the
  // game), then whether localStorage takes the journal.
  function readSaves(FS, done) {
    const db = storage('indexedDB');
    const read = (err) => {
      savesRead(FS, err);
      done();
    };
    if (!db) read('this browser gives no IndexedDB');
    else FS.syncfs(true, read);
  }
  function savesRead(FS, err) {
    dbRead = !err;
    if (err) kept('db', false, 'cannot read it: ' + err);
    try {
      localStore().setItem(PROBE, '1');
      localStore().removeItem(PROBE);
    } catch (e) {
      kept('journal', false, String(e));
    }
    replayJournal(FS);
  }
  const flushAny = () => (records ? recordsFlush() : flushSaves());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushAny();
  });
  window.addEventListener('pagehide', flushAny);
  // For tests and the curious: true while a save has not reached IndexedDB.
  window.ucSavesPending = () =>
    records ? records.syncing || records.unsynced.size > 0 : dirty || syncing || changed.size > 0;
  window.ucSavesLost = false;

  // ---- Saves as records -------------------------------------------------------------
  // A game built with the store on the browser's storage (no SQLite, no IDBFS) keeps
  // each value as a record: opaque bytes under an id, made by the game
  // (src/engine/save_web.cpp). A group the store writes goes into a journal in
  // localStorage at once (synchronous: on disk when the store's write returns) and into
  // IndexedDB in one transaction; once IndexedDB has every entry of the journal, the
  // journal goes. At start IndexedDB's records are read and a journal still there is put
  // over them. The earlier site's save file (IDBFS's database under the folder's name,
  // and the journal of its files) is handed to the game once, which carries its values
  // over and marks that it did.
  const RECORDS_DB = 'undercover-saves';
  const RECORDS_JOURNAL = 'undercover-saves-journal';
  const CARRIED = 'Ag==';  // the id of the game's mark (the byte 2), in base64
  let records = null;  // the state of this way of keeping the saves, once it is in use
  const recordsJournal = () => readJournal(RECORDS_JOURNAL, 'records');
  // The entries not in IndexedDB yet go into the journal; whether it took. After a
  // failure it starts again from every record: IndexedDB may lack some.
  function recordsWriteJournal() {
    const entries = keeps.journal ? records.unsynced : records.all;
    const j = (keeps.journal && recordsJournal()) || { seq: records.seq, records: {} };
    for (const [id, r] of entries) j.records[id] = toBase64(r);
    j.seq = records.seq = Math.max(records.seq, j.seq) + 1;
    return putJournal(RECORDS_JOURNAL, j);
  }
  // One transaction with what IndexedDB lacks (none: a probe that it takes writes).
  function recordsFlush() {
    if (records.syncing || !owner || !records.db) return;
    if (!records.unsynced.size && keeps.db) return;
    const batch = new Map(records.unsynced);
    const upTo = records.seq;
    records.unsynced.clear();
    records.syncing = true;
    const done = (err) => {
      records.syncing = false;
      if (!dbTook(err)) {
        for (const [id, r] of batch) if (!records.unsynced.has(id)) records.unsynced.set(id, r);
        retryLater();
        return;
      }
      const j = recordsJournal();
      if (j && j.seq <= upTo && !records.unsynced.size) {
        try { localStore().removeItem(RECORDS_JOURNAL); } catch (e) {}
      }
      if (records.unsynced.size) setTimeout(recordsFlush, 0);
    };
    try {
      // Strict: complete once on the disk, as the journal is dropped then.
      const tx = records.db.transaction('records', 'readwrite', { durability: 'strict' });
      const os = tx.objectStore('records');
      for (const [id, r] of batch) os.put(r, id);
      tx.oncomplete = () => done(null);
      tx.onabort = tx.onerror = () => done(String(tx.error || 'the transaction failed'));
    } catch (e) {
      done(String(e));
    }
  }
  // The game's write of one group: frames of (id, record). Kept when the journal takes
  // it, or, while the journal fails, when IndexedDB has taken a write since; else it is
  // refused and IndexedDB is tried at once.
  function recordsCommit(bytes) {
    if (!owner) return 0;
    for (let at = 0; at + 4 <= bytes.length;) {
      const take = () => {
        const n = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24);
        const b = bytes.subarray(at + 4, at + 4 + n);
        at += 4 + n;
        return b;
      };
      const id = toBase64(take());
      const r = take().slice();
      records.all.set(id, r);
      records.unsynced.set(id, r);
    }
    const ok = recordsWriteJournal() || (keeps.db && dbProven && !!records.db);
    setTimeout(recordsFlush, 0);
    return ok ? 1 : 0;
  }
  function recordsRetry() {
    if (!keeps.journal) recordsWriteJournal();
    if (records.db) recordsFlush();
    else recordsOpenDb(recordsFlush);
  }
  function recordsOpenDb(done) {
    const idb = storage('indexedDB');
    if (!idb) {
      kept('db', false, 'this browser gives no IndexedDB');
      return done();
    }
    let req;
    try {
      req = idb.open(RECORDS_DB, 1);
    } catch (e) {
      kept('db', false, String(e));
      return done();
    }
    req.onupgradeneeded = () => req.result.createObjectStore('records');
    req.onerror = () => {
      kept('db', false, 'cannot open it: ' + req.error);
      done();
    };
    req.onsuccess = () => {
      records.db = req.result;
      done();
    };
  }
  // Every record in IndexedDB; none when it cannot be read.
  function recordsRead(done) {
    if (!records.db) return done();
    try {
      const os = records.db.transaction('records', 'readonly').objectStore('records');
      const keysReq = os.getAllKeys();
      const valuesReq = os.getAll();
      valuesReq.onsuccess = () => {
        keysReq.result.forEach((id, i) => records.all.set(id, new Uint8Array(valuesReq.result[i])));
        done();
      };
      valuesReq.onerror = () => {
        kept('db', false, 'cannot read it: ' + valuesReq.error);
        done();
      };
    } catch (e) {
      kept('db', false, 'cannot read it: ' + e);
      done();
    }
  }
  // The earlier site's save file and its WAL: IDBFS's database (never made here when
  // absent), with its journal's files over them.
  function recordsReadOld(done) {
    const idb = storage('indexedDB');
    const file = SAVE_DIR + '/save.sqlite3';
    const found = {};
    const withJournal = () => {
      const j = readJournal();
      if (j) for (const side of ['', '-wal']) {
        const data = j.files[file + side];
        if (data === null) delete found[side];
        else if (typeof data === 'string') found[side] = fromBase64(data);
      }
      if (found['']) records.old = [found[''], found['-wal'] || new Uint8Array(0)];
      done();
    };
    if (!idb) return withJournal();
    let req;
    try {
      req = idb.open(SAVE_DIR);
    } catch (e) {
      return withJournal();
    }
    req.onupgradeneeded = () => req.transaction.abort();
    req.onerror = withJournal;
    req.onsuccess = () => {
      const db = req.result;
      try {
        const os = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA');
        let left = 2;
        for (const side of ['', '-wal']) {
          const get = os.get(file + side);
          get.onsuccess = () => {
            if (get.result && get.result.contents) found[side] = new Uint8Array(get.result.contents);
            if (--left === 0) { db.close(); withJournal(); }
          };
          get.onerror = () => { if (--left === 0) { db.close(); withJournal(); } };
        }
      } catch (e) {
        db.close();
        withJournal();
      }
    };
  }
  // At start, before the game's store opens: IndexedDB's records, the journal's over
  // them, and the earlier site's file while it is not carried over (read meanwhile, so a
  // first visit waits for one database, not two in turn).
  function recordsStart(done) {
    records = { all: new Map(), unsynced: new Map(), seq: 0, syncing: false, db: null, old: null,
                out: null };
    let left = 2;
    const both = () => {
      if (--left) return;
      if (records.all.has(CARRIED)) records.old = null;
      done();
    };
    recordsReadOld(both);
    recordsOpenDb(() => recordsRead(() => {
      try {
        localStore().setItem(PROBE, '1');
        localStore().removeItem(PROBE);
      } catch (e) {
        kept('journal', false, String(e));
      }
      const j = recordsJournal();
      if (j) {
        records.seq = j.seq;
        for (const [id, r] of Object.entries(j.records)) {
          const bytes = fromBase64(r);
          records.all.set(id, bytes);
          records.unsynced.set(id, bytes);
        }
        console.log('saves: ' + Object.keys(j.records).length + ' record(s) from the journal');
      }
      both();
    }));
  }
  function framed(list) {
    let n = 0;
    for (const b of list) n += 4 + b.length;
    const out = new Uint8Array(n);
    let at = 0;
    for (const b of list) {
      out[at] = b.length & 255; out[at + 1] = (b.length >> 8) & 255;
      out[at + 2] = (b.length >> 16) & 255; out[at + 3] = (b.length >>> 24) & 255;
      out.set(b, at + 4);
      at += 4 + b.length;
    }
    return out;
  }
  // What the game's store calls (src/engine/save_web.cpp): size(which) readies a buffer
  // (0 every record, 1 and 2 the earlier file and its WAL, 3 whether there is one) and
  // gives its length, take copies it into the game's memory.
  page.ucStore = {
    size(which) {
      if (which === 0) {
        const list = [];
        for (const [id, r] of records.all) list.push(fromBase64(id), r);
        records.out = framed(list);
      } else if (which === 3) {
        records.out = new Uint8Array(records.old ? 1 : 0);
      } else {
        records.out = records.old ? records.old[which - 1] : new Uint8Array(0);
      }
      return records.out.length;
    },
    take(heap, at) {
      heap.set(records.out, at);
      records.out = null;
    },
    commit: recordsCommit,
  };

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
        else refused(e);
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
      const ss = storage('sessionStorage');
      try {
        if (ss) ss.setItem(TAKE_OVER, '1');
      } catch (e) {}
      location.reload();
    });
  }
  // Resolves once this tab owns the saves. With site data blocked the lock is refused as
  // well: such a page plays as one without Web Locks (it keeps nothing anyway).
  function becomeOwner() {
    if (!navigator.locks) return Promise.resolve();
    const ss = storage('sessionStorage');
    if (ss && ss.getItem(TAKE_OVER)) {
      ss.removeItem(TAKE_OVER);
      return own({ steal: true });
    }
    const refused = (e) => (e && e.name === 'SecurityError') || new Promise((ready) => {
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
    });
    return own({ ifAvailable: true }).catch(refused);
  }

  // ---- Loading --------------------------------------------------------------------
  // The page fetches the game's files itself: on a first visit (no offline worker yet)
  // it keeps what it downloaded, so the worker installs from that instead of fetching
  // everything a second time. The wasm compiles while it streams in.
  const PAGE_CACHE = 'undercover-page';
  const worker = reach(() => navigator.serviceWorker);
  const firstVisit = !(worker && worker.controller);
  const cacheStorage = storage('caches');
  const keep = firstVisit && cacheStorage ? cacheStorage.open(PAGE_CACHE).catch(() => null)
                                          : Promise.resolve(null);
  const total = GAME_FILES.reduce((n, f) => n + (site.sizes[f] || 0), 0);
  let received = 0;
  const keeping = [];
  // A bar rather than a changing number: the text is painted once, not at every chunk
  // (Lighthouse takes the last text painted as the page's largest content), and moving
  // the bar needs no layout.
  const bar = document.getElementById('bar');
  const fill = document.getElementById('fill');
  let shownPercent = -1;
  function progress() {
    if (total <= 0) return;
    const percent = Math.min(99, Math.floor((100 * received) / total));
    if (percent === shownPercent) return;
    shownPercent = percent;
    fill.style.transform = 'scaleX(' + percent / 100 + ')';
    bar.setAttribute('aria-valuenow', String(percent));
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
  // The downloads start once the loading screen is painted: painted first, it is the
  // page's first and largest content (Lighthouse would otherwise count the downloads
  // under way before its paint as what that paint waited for). A hidden page paints
  // nothing, so it does not wait; nor does one whose frame is late.
  const painted = new Promise((go) => {
    if (document.visibilityState !== 'visible') return go();
    requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, 100);
  });
  const later = (name, type) => painted.then(() => download(name, type));
  const wasm = later('undercover.wasm', 'application/wasm')
                   .then((res) => WebAssembly.compileStreaming(res))
                   .then((m) => { mark('wasm compiled'); return m; });
  const data = later('undercover.data', 'application/octet-stream').then((r) => r.arrayBuffer())
                   .then((b) => { mark('data'); return b; });
  const script = later('undercover.js', 'text/javascript').then((r) => r.text())
                     .then((t) => { mark('script'); return t; });
  let dataBuffer = null;

  // ---- Drawing, readied during the download -----------------------------------------
  // The game's renderer makes a WebGL context on the canvas and then enables every
  // extension the browser offers but the debugging ones (Emscripten's GL layer), which
  // takes a phone most of a second. Done now, it overlaps the download, and the game's
  // own calls get the same context (a canvas keeps its first one; the attributes are
  // those the renderer asks for) with its extensions already on.
  // Without WebGL (turned off, a blocklisted GPU) nothing can be drawn: the page says so
  // at once, and the game is not started.
  let noWebGL = false;
  // One step a task, so the downloads' streams are read in between.
  setTimeout(() => {
    let gl = null;
    try {
      gl = canvas.getContext('webgl', { alpha: false, depth: true, stencil: false,
                                        antialias: false });
    } catch (e) {}
    if (!gl) return cannotDraw();
    const exts = (gl.getSupportedExtensions() || [])
                     .filter((e) => !e.includes('lose_context') && !e.includes('debug'));
    const next = () => {
      if (!exts.length) return mark('drawing ready');
      gl.getExtension(exts.shift());
      setTimeout(next, 0);
    };
    next();
  }, 0);

  function cannotDraw() {
    if (noWebGL) return;
    noWebGL = true;
    window.ucNoWebGL = true;
    mark('no webgl');
    loading.classList.add('gone');
    document.getElementById('no-webgl').classList.add('shown');
    console.error('page: this browser gives no WebGL context: the game cannot be drawn');
  }

  function failed(what) {
    loading.classList.remove('gone');
    document.getElementById('spinner').style.display = 'none';
    document.getElementById('bar').style.display = 'none';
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
      // A game whose store keeps records has no IDBFS.
      const asRecords = !FS.filesystems.IDBFS;
      FS.mkdir(SAVE_DIR);
      if (!asRecords) FS.mount(FS.filesystems.IDBFS, {}, SAVE_DIR);
      Module.addRunDependency('ucSaves');
      Module.addRunDependency('ucSprites');
      Promise.all(packageSprites).then(() => {
        mark('sprites decoded');
        Module.removeRunDependency('ucSprites');
      });
      becomeOwner().then(() => {
        owner = true;
        const ready = () => {
          mark('saves read');
          Module.removeRunDependency('ucSaves');
        };
        if (asRecords) {
          recordsStart(ready);
          return;
        }
        readSaves(FS, () => {
          watchWrites(FS);
          ready();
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
    // The game's first frame is drawn into its canvas texture and shown by the second
    // (two tasks: the drawing, then the browser's first commit of the canvas).
    postMainLoop: function () {
      if (++frames === 2) {
        loading.classList.add('gone');
        window.ucFirstFrame = true;
        mark('first frame');
        console.log('page: first frame drawn; ' + JSON.stringify(times));
        loadLate().then(registerWorker);
      }
      if (records) {
        if (records.unsynced.size) recordsFlush();
      } else {
        journalFrame();
      }
    },
    postRun: [function () {
      running = true;
      if (lost) tellGame();
    }],
    // The game ended before its first frame: a WebGL context it could not make, or another
    // failure.
    quit: (status, toThrow) => {
      if (status !== 0 && frames < 2) {
        let gl = null;
        try { gl = canvas.getContext('webgl'); } catch (e) {}
        if (!gl) cannotDraw();
        else failed('the game ended with status ' + status);
      }
      throw toThrow;
    },
    setStatus: function () {},
    onAbort: failed,
  });

  // ---- Sprites, decoded by the browser ------------------------------------------------
  // The game carries no PNG decoder: the page decodes each sprite file off the main
  // thread (createImageBitmap). Those of the data package start as soon as it and the
  // game's script (which lists the package's files) are here, while the wasm still
  // downloads, and the game waits for them (its first frame draws them); each late one
  // is decoded before it counts as arrived. The game takes the pixels when it first
  // draws the sprite (src/engine/sdl/web_sprites.cpp); a file it asks for that was not
  // decoded is decoded then, and the frames wake when it is done.
  const SPRITE_DIRS = ['/assets/sprites', '/generated/sprites'];
  const sprites = new Map();
  const packageSprites = [];
  function decodeSprite(path, bytes) {
    const entry = { pending: true };
    sprites.set(path, entry);
    return createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                             { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
        .then((bitmap) => Object.assign(entry, { pending: false, bitmap: bitmap,
                                                 w: bitmap.width, h: bitmap.height }))
        .catch((e) => Object.assign(entry, { pending: false,
                                             error: 'the browser cannot decode it (' + e + ')' }))
        .then(() => { if (running) wake(); });  // before the game runs there is none to wake
  }
  function decodeFile(path) {
    let bytes;
    try {
      bytes = Module.FS.readFile(path);
    } catch (e) {
      return Promise.resolve();
    }
    return decodeSprite(path, bytes);
  }
  function decodePackageSprites(script, buffer) {
    const listed = /loadPackage\((\{"files":\[.*?\][^)]*\})\)/.exec(script);
    let files = [];
    try { files = JSON.parse(listed[1]).files; } catch (e) {}
    for (const f of files)
      if (f.filename.endsWith('.png') && SPRITE_DIRS.some((d) => f.filename.startsWith(d + '/')))
        packageSprites.push(decodeSprite(f.filename, new Uint8Array(buffer, f.start, f.end - f.start)));
  }
  page.ucSprite = (path) => {
    if (!sprites.has(path)) decodeFile(path);
    return sprites.get(path);
  };
  // Its straight (not premultiplied) RGBA pixels; the page's copy goes.
  page.ucSpritePixels = (path) => {
    const s = sprites.get(path);
    sprites.delete(path);
    const c = document.createElement('canvas');
    c.width = s.w;
    c.height = s.h;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(s.bitmap, 0, 0);
    s.bitmap.close();
    return ctx.getImageData(0, 0, s.w, s.h).data;
  };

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
    if (frames < 2) lateInFirstFrame.push(path);
    return true;
  };
  const TYPES = { png: 'image/png', wav: 'audio/wav', otf: 'font/otf' };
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
              if (path.endsWith('.png')) decodeFile(path).then(settle);
              else settle();
            })
            .catch((e) => {
              if (e.status >= 400 && e.status < 500) {
                console.error('page: cannot load ' + url + ': ' + e.message);
                settle();
                return;
              }
              if (tries === 1) console.warn('page: ' + url + ' not loaded (' + e + '); trying again');
              const timer = setTimeout(attempt, wait);
              wait = nextRetry(wait);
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
    if (noWebGL) return;
    dataBuffer = buffer;
    decodePackageSprites(text, buffer);
    const s = document.createElement('script');
    s.textContent = text;
    mark('script runs');
    document.body.appendChild(s);
  }).catch((e) => failed('cannot load the game: ' + e));
  return page;
})();
