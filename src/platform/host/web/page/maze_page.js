// The page around a program of the emulated PC. The program runs in a worker of its own (built
// with PROXY_TO_PTHREAD) and blocks there; this script, on the browser's main thread, hands it
// the keyboard and the mouse through a ring in the memory they share, draws the frames it
// publishes, sounds its bell and offers the files it writes. The word numbers are those of
// PageLink (web/page_link.h).
'use strict';

(function () {
  const W = {
    INPUT: 0, WRITTEN: 1, TAKEN: 2, FRAME_SEQ: 3, FRAME_ADDRESS: 4, FRAME_WIDTH: 5,
    FRAME_HEIGHT: 6, BELLS: 7, OFFERS: 8, OFFER_ADDRESS: 9, OPTIONS: 10, PAGE_WAKE: 11,
    FRAME_TAKEN: 12, FRAME_RECTS: 13, RECTS_ADDRESS: 14, BELL_ADDRESS: 15, BELL_SAMPLES: 16,
    BELL_RATE: 17, TITLES: 18, TITLE_ADDRESS: 19, RING: 32,
  };
  const RING_EVENTS = 256;
  const EVENT_WORDS = 16;
  const CODE_BYTES = 32;
  const KIND = { KEY_DOWN: 1, KEY_UP: 2, MOUSE: 3, BLUR: 4 };
  const MOD = {
    SHIFT: 1, CTRL: 2, ALT: 4, ALT_GRAPH: 8, CAPS_LOCK: 16, NUM_LOCK: 32, SCROLL_LOCK: 64,
  };
  const INTEGER_SCALE = 1;

  const body = document.body;
  const program = body.dataset.program;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const offersLine = document.getElementById('offers');
  const consoleText = document.getElementById('console');
  const fullscreenButton = document.getElementById('fullscreen');

  // What the tests (and a curious player, in the console) can see of the page.
  const state = {
    program, running: false, ended: false, exitStatus: null, frames: 0, bells: 0, tones: 0,
    offers: [], sent: 0, dropped: 0,
  };
  window.mazePage = state;

  let link = 0;  // word index of the link in the memory
  let placed = { x: 0, y: 0, width: 0, height: 0 };  // the picture in the stage, device pixels
  let image = null;
  let drawnSeq = -1;
  let bellsSeen = 0;
  let offersSeen = 0;
  let titlesSeen = 0;
  let wakeSeen = -1;
  let buttons = 0;
  let audio = null;
  let bellTone = null;
  let bellEnds = 0;
  let quietTimer = 0;

  function setStatus(text) { statusLine.textContent = text; }

  function words() { return Module.HEAP32; }

  // One event into the ring; the program's sleep ends at the notify.
  function send(kind, fields, code) {
    if (!link || state.ended) return;
    const h32 = words();
    const written = Atomics.load(h32, link + W.WRITTEN);
    const taken = Atomics.load(h32, link + W.TAKEN);
    if (((written - taken) >>> 0) >= RING_EVENTS) {
      ++state.dropped;
      return;
    }
    const at = link + W.RING + ((written >>> 0) % RING_EVENTS) * EVENT_WORDS;
    h32[at] = kind;
    h32[at + 1] = fields.modifiers || 0;
    h32[at + 2] = fields.repeat ? 1 : 0;
    h32[at + 3] = fields.text || 0;
    h32[at + 4] = fields.x || 0;
    h32[at + 5] = fields.y || 0;
    h32[at + 6] = fields.buttons || 0;
    h32[at + 7] = 0;
    const bytes = Module.HEAPU8;
    const codeAt = (at + 8) * 4;
    for (let i = 0; i < CODE_BYTES; ++i) {
      bytes[codeAt + i] = code && i < code.length && i < CODE_BYTES - 1 ? code.charCodeAt(i) : 0;
    }
    Atomics.store(h32, link + W.WRITTEN, (written + 1) | 0);
    Atomics.add(h32, link + W.INPUT, 1);
    Atomics.notify(h32, link + W.INPUT);
    ++state.sent;
  }

  function modifiersOf(e) {
    let m = 0;
    if (e.shiftKey) m |= MOD.SHIFT;
    if (e.ctrlKey) m |= MOD.CTRL;
    if (e.altKey) m |= MOD.ALT;
    if (e.getModifierState) {
      if (e.getModifierState('AltGraph')) m |= MOD.ALT_GRAPH;
      if (e.getModifierState('CapsLock')) m |= MOD.CAPS_LOCK;
      if (e.getModifierState('NumLock')) m |= MOD.NUM_LOCK;
      if (e.getModifierState('ScrollLock')) m |= MOD.SCROLL_LOCK;
    }
    return m;
  }

  // The character the key types, if it types one ("Dead", "Enter" and the like type none).
  function textOf(e) {
    const chars = Array.from(e.key || '');
    return chars.length === 1 ? chars[0].codePointAt(0) : 0;
  }

  function isAltEnter(e) {
    return (e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey && !e.ctrlKey;
  }

  // Keys that stay the browser's: its own fullscreen, its tools, and the system key's shortcuts.
  function browsersKey(e) {
    return e.code === 'F11' || e.code === 'F12' || e.metaKey;
  }

  window.addEventListener('keydown', (e) => {
    startAudio();
    if (isAltEnter(e)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (browsersKey(e) || !state.running) return;
    e.preventDefault();
    send(KIND.KEY_DOWN, { modifiers: modifiersOf(e), repeat: e.repeat, text: textOf(e) }, e.code);
  });
  window.addEventListener('keyup', (e) => {
    if (isAltEnter(e) || browsersKey(e) || !state.running) return;
    e.preventDefault();
    send(KIND.KEY_UP, { modifiers: modifiersOf(e) }, e.code);
  });
  window.addEventListener('blur', () => send(KIND.BLUR, {}, ''));

  // A point of the page to a pixel of the screen, clamped to it (the bars count as the nearest
  // edge): the window's own mapping (OutputToScreen), in the program.
  function screenPoint(e) {
    const ratio = window.devicePixelRatio || 1;
    const r = stage.getBoundingClientRect();
    const packed = Module._maze_screen_point(
      Math.floor((e.clientX - r.left) * ratio), Math.floor((e.clientY - r.top) * ratio),
      placed.x, placed.y, placed.width, placed.height, canvas.width, canvas.height);
    return { x: packed & 0xFFFF, y: packed >>> 16 };
  }

  function sendMouse(e) {
    if (!link) return;
    const p = screenPoint(e);
    send(KIND.MOUSE, { x: p.x, y: p.y, buttons }, '');
  }

  stage.addEventListener('mousedown', (e) => {
    startAudio();
    stage.focus();
    e.preventDefault();
    buttons = e.buttons & 7;
    sendMouse(e);
  });
  window.addEventListener('mouseup', (e) => {
    if (!buttons) return;
    buttons = e.buttons & 7;
    sendMouse(e);
  });
  window.addEventListener('mousemove', (e) => {
    // Outside the picture area only a held button keeps the mouse the program's.
    if (!buttons && !stage.contains(e.target)) return;
    sendMouse(e);
  });
  stage.addEventListener('contextmenu', (e) => e.preventDefault());

  // Where the picture goes in an output of ow x oh device pixels, for a screen of sw x sh: its
  // 4:3 area as large as fits, centred; with wholeMultiples, the largest whole multiple that fits
  // (an output smaller than the area gets it shrunk). The window's own rules (PlacePicture), in
  // the program.
  function placePicture(ow, oh, sw, sh, wholeMultiples) {
    const at = Module._maze_place_picture(ow, oh, sw, sh, wholeMultiples ? 1 : 0) >>> 2;
    const h32 = words();
    return { x: h32[at], y: h32[at + 1], width: h32[at + 2], height: h32[at + 3] };
  }
  state.placePicture = placePicture;

  function layout() {
    if (!link) return;  // the program places the picture once it is loaded
    const ratio = window.devicePixelRatio || 1;
    const ow = Math.round(stage.clientWidth * ratio);
    const oh = Math.round(stage.clientHeight * ratio);
    const whole = (Atomics.load(words(), link + W.OPTIONS) & INTEGER_SCALE) !== 0;
    placed = placePicture(ow, oh, canvas.width, canvas.height, whole);
    canvas.style.left = placed.x / ratio + 'px';
    canvas.style.top = placed.y / ratio + 'px';
    canvas.style.width = placed.width / ratio + 'px';
    canvas.style.height = placed.height / ratio + 'px';
  }
  new ResizeObserver(layout).observe(stage);
  window.addEventListener('resize', layout);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    stage.focus();
  }
  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', layout);

  // Audio may start only after the player did something on the page. It runs only while a bell
  // sounds: a running context keeps the browser's audio threads busy, bell or not.
  function startAudio() {
    if (audio) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context();
    audio.suspend();
  }

  function quietAudio() {
    quietTimer = 0;
    if (audio && audio.state === 'running' && audio.currentTime >= bellEnds) audio.suspend();
  }

  // The program's tone (BellTone, the window's), made into the page's sound once.
  function tone() {
    if (!bellTone) {
      const h32 = words();
      const samples = Atomics.load(h32, link + W.BELL_SAMPLES);
      const rate = Atomics.load(h32, link + W.BELL_RATE);
      if (!samples || !rate) return null;
      const at = Atomics.load(h32, link + W.BELL_ADDRESS) >>> 1;
      const pcm = Module.HEAP16.subarray(at, at + samples);
      bellTone = audio.createBuffer(1, samples, rate);
      const out = bellTone.getChannelData(0);
      for (let i = 0; i < samples; ++i) out[i] = pcm[i] / 32768;
    }
    return bellTone;
  }

  function ring() {
    ++state.bells;
    if (!audio || state.ended) return;
    if (audio.state !== 'running') {
      audio.resume().then(sound, () => {});
      return;
    }
    sound();
  }

  function sound() {
    const buffer = tone();
    if (!buffer) return;
    const now = audio.currentTime;
    // Bells in quick succession (a wall bumped again and again) do not pile up behind each other.
    if (bellEnds - now > buffer.duration / 2) return;
    const start = Math.max(now, bellEnds);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(start);
    bellEnds = start + buffer.duration;
    ++state.tones;
    clearTimeout(quietTimer);
    quietTimer = setTimeout(quietAudio, (bellEnds - now) * 1000 + 100);
  }

  // A file the program wrote, offered as a download (the screenshot key's BMP).
  function offer(path) {
    let bytes;
    try {
      bytes = Module.FS.readFile(path);
    } catch (err) {
      return;
    }
    const name = path.split('/').pop();
    const type = /\.bmp$/i.test(name) ? 'image/bmp' : 'application/octet-stream';
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const previous = state.offers.find((o) => o.name === name);
    if (previous) URL.revokeObjectURL(previous.url);
    state.offers = state.offers.filter((o) => o.name !== name);
    state.offers.push({ name, path, size: bytes.length, url });
    offersLine.textContent = '';
    for (const o of state.offers) {
      const a = document.createElement('a');
      a.href = o.url;
      a.download = o.name;
      a.textContent = 'Download ' + o.name;
      offersLine.appendChild(a);
    }
  }

  // The program's new frame, if there is one: the rectangles that changed are copied from its
  // picture into the canvas's, and the frame is handed back, after which the program may change
  // the picture again. A new size (or the first frame) is copied whole.
  function draw() {
    const h32 = words();
    const seq = Atomics.load(h32, link + W.FRAME_SEQ);
    if (seq === drawnSeq) return;
    const width = Atomics.load(h32, link + W.FRAME_WIDTH);
    const height = Atomics.load(h32, link + W.FRAME_HEIGHT);
    const address = Atomics.load(h32, link + W.FRAME_ADDRESS) >>> 0;
    const count = Atomics.load(h32, link + W.FRAME_RECTS);
    const rects = Atomics.load(h32, link + W.RECTS_ADDRESS) >>> 2;
    if (width <= 0 || height <= 0) return;
    const bytes = Module.HEAPU8;
    if (canvas.width !== width || canvas.height !== height || !image) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
      image.data.set(bytes.subarray(address, address + width * height * 4));
      context.putImageData(image, 0, 0);
      layout();
    } else {
      const data = image.data;
      for (let i = 0; i < count; ++i) {
        const x = h32[rects + 4 * i], y = h32[rects + 4 * i + 1];
        const w = h32[rects + 4 * i + 2], h = h32[rects + 4 * i + 3];
        for (let row = y; row < y + h; ++row) {
          const at = (row * width + x) * 4;
          data.set(bytes.subarray(address + at, address + at + w * 4), at);
        }
        context.putImageData(image, 0, 0, x, y, w, h);
      }
    }
    drawnSeq = seq;
    Atomics.store(h32, link + W.FRAME_TAKEN, seq);
    ++state.frames;
  }

  function poll() {
    const h32 = words();
    const bells = Atomics.load(h32, link + W.BELLS);
    for (; bellsSeen !== bells; bellsSeen = (bellsSeen + 1) | 0) ring();
    const offers = Atomics.load(h32, link + W.OFFERS);
    if (offers !== offersSeen) {
      offersSeen = offers;
      offer(Module.UTF8ToString(Atomics.load(h32, link + W.OFFER_ADDRESS) >>> 0));
    }
    const titles = Atomics.load(h32, link + W.TITLES);
    if (titles !== titlesSeen) {
      titlesSeen = titles;
      document.title = Module.UTF8ToString(Atomics.load(h32, link + W.TITLE_ADDRESS) >>> 0);
    }
  }

  // Between frames the page sleeps on the link's wake word, which the program moves with each
  // frame, bell and offer: an idle page does nothing. A browser without Atomics.waitAsync looks
  // at every animation frame instead.
  function animate() {
    poll();
    draw();
    if (state.ended) return;
    if (!Atomics.waitAsync) {
      requestAnimationFrame(animate);
      return;
    }
    const h32 = words();
    const seen = Atomics.load(h32, link + W.PAGE_WAKE);
    if (seen !== wakeSeen) {
      wakeSeen = seen;  // more came while this frame was drawn
      requestAnimationFrame(animate);
      return;
    }
    const wait = Atomics.waitAsync(h32, link + W.PAGE_WAKE, seen);
    (wait.async ? wait.value : Promise.resolve()).then(() => {
      wakeSeen = Atomics.load(h32, link + W.PAGE_WAKE);
      requestAnimationFrame(animate);
    });
  }

  function showConsole(text) {
    consoleText.hidden = false;
    consoleText.textContent += text + '\n';
    consoleText.scrollTop = consoleText.scrollHeight;
  }

  // The program's words: the page's own options, then those of the address (?args=8, or
  // ?args=--integer-scale+8), then the page's command tail unless the address gave one.
  function programArguments() {
    const own = (body.dataset.args || '').split(' ').filter(Boolean);
    const asked = (new URLSearchParams(location.search).get('args') || '')
      .split(/\s+/).filter(Boolean);
    const tail = (body.dataset.tail || '').split(' ').filter(Boolean);
    const hasTail = asked.some((w) => !w.startsWith('--'));
    return own.concat(asked, hasTail ? [] : tail);
  }

  function ended(status) {
    if (state.ended) return;
    poll();
    draw();
    state.ended = true;
    state.running = false;
    state.exitStatus = status;
    setStatus(program + ' has ended (exit status ' + status + '). Reload the page to start it again.');
  }

  if (typeof SharedArrayBuffer === 'undefined' || !window.crossOriginIsolated) {
    setStatus('This page needs a cross-origin isolated server (make web-serve) to run.');
    window.Module = { noInitialRun: true, arguments: [] };
    return;
  }

  window.Module = {
    arguments: programArguments(),
    print: showConsole,
    printErr: (text) => {
      console.warn(text);
      showConsole(text);
    },
    preRun: [() => Module.FS.mkdir('/dos')],
    onRuntimeInitialized: () => {
      link = Module._maze_web_link() >>> 2;
      state.running = true;
      setStatus('Running.');
      stage.focus();
      layout();
      requestAnimationFrame(animate);
    },
    onExit: ended,
    onAbort: (what) => {
      state.ended = true;
      state.running = false;
      setStatus(program + ' stopped: ' + what);
    },
  };
})();
