#!/usr/bin/env node
// Packaging tool: turns a site address into a configuration directory
// (quab.json, framework.json, icons) and builds the program from it, and
// optionally its install tree or its Debian package.
//
//   node tools/cli.js <site-url> --name <name> [options]
//   node tools/cli.js --make-icon <name> <out.png>
//   node tools/cli.js --make-tray-icon <out.png>
//   node tools/cli.js --help | -h
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');
const os = require('os');
const { spawnSync } = require('child_process');

const REPO = path.resolve(__dirname, '..');
const TRAY_FILE = 'pellimor_512.png';
const SIZE = 512;

class CliError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}
const usage = (message) => new CliError(2, message);

// ---- configuration texts -------------------------------------------------

const USER_AGENTS = {
  macos: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 Safari/605.1.15',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/147.0.0.0 Safari/537.36',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/147.0.0.0 Safari/537.36',
};

// Key order as in the shipped texts; the program's reader does not care.
function defaultWindow(url) {
  return {
    url, hide_title_bar: false, fullscreen: false, width: 1200, height: 780, resizable: true,
    url_type: 'web', always_on_top: false, dark_mode: false, activation_shortcut: '',
    disabled_web_shortcuts: false, hide_on_close: false, incognito: false, enable_wasm: false,
    enable_drag_drop: false, maximize: false, start_to_tray: false, force_internal_navigation: false,
    internal_url_regex: '', enable_find: false, new_window: false, hide_window_decorations: false,
    zoom: 100, min_width: 0, min_height: 0, ignore_certificate_errors: false,
  };
}

// window: WindowConfig overrides; app: QuabConfig overrides (user_agent_linux, system_tray, ...).
function siteConfig(name, url, window = {}, app = {}) {
  const { title, ...rest } = window;
  const win = { ...defaultWindow(url), ...rest };
  const windows = [title === undefined ? win : { url: win.url, title, ...win }];
  return {
    windows,
    user_agent: { ...USER_AGENTS, ...(app.user_agent_linux !== undefined && { linux: app.user_agent_linux }) },
    system_tray: app.system_tray ? { macos: true, linux: true, windows: true }
                                 : { macos: false, linux: false, windows: true },
    system_tray_path: `png/${name}_512.png`,
    proxy_url: app.proxy_url ?? '',
    multi_instance: !!app.multi_instance,
    multi_window: !!app.multi_window,
    inject: [],
  };
}

function identifierFor(name) {
  return 'com.quab.a' + crypto.createHash('sha256').update(name).digest('hex').slice(0, 6);
}

function frameworkConfig(name) {
  return {
    productName: name,
    mainBinaryName: `quab-${name}`,
    version: '1.0.0',
    identifier: identifierFor(name),
    bundle: {
      icon: [`png/${name}_512.png`],
      resources: [],
      linux: { deb: { depends: ['libwebkit2gtk-4.1-0', 'libgtk-3-0'], desktopTemplate: null } },
    },
  };
}

// ---- activation shortcut -------------------------------------------------

// The program's shortcut syntax: "+"-joined modifiers, then one key; names in any letter case.
const MODIFIERS = new Set(['ALT', 'OPTION', 'CONTROL', 'CTRL', 'SUPER', 'COMMAND', 'CMD', 'SHIFT',
  'COMMANDORCONTROL', 'COMMANDORCTRL', 'CMDORCTRL', 'CMDORCONTROL']);
const KEYS = new Set([
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').flatMap((c) => [c, `KEY${c}`]),
  ...[...Array(10).keys()].flatMap((d) => [`${d}`, `DIGIT${d}`, `NUMPAD${d}`, `NUM${d}`]),
  ...[...Array(24).keys()].map((n) => `F${n + 1}`),
  'BACKQUOTE', '`', 'BACKSLASH', '\\', 'BRACKETLEFT', '[', 'BRACKETRIGHT', ']', 'COMMA', ',', 'EQUAL', '=',
  'MINUS', '-', 'PERIOD', '.', 'QUOTE', "'", 'SEMICOLON', ';', 'SLASH', '/', 'PAUSE', 'PAUSEBREAK',
  'BACKSPACE', 'CAPSLOCK', 'ENTER', 'SPACE', 'TAB', 'DELETE', 'END', 'HOME', 'INSERT', 'PAGEDOWN', 'PAGEUP',
  'PRINTSCREEN', 'SCROLLLOCK', 'ARROWDOWN', 'DOWN', 'ARROWLEFT', 'LEFT', 'ARROWRIGHT', 'RIGHT', 'ARROWUP', 'UP',
  'NUMLOCK', 'NUMPADADD', 'NUMADD', 'NUMPADPLUS', 'NUMPLUS', 'NUMPADDECIMAL', 'NUMDECIMAL', 'NUMPADDIVIDE',
  'NUMDIVIDE', 'NUMPADENTER', 'NUMENTER', 'NUMPADEQUAL', 'NUMEQUAL', 'NUMPADMULTIPLY', 'NUMMULTIPLY',
  'NUMPADSUBTRACT', 'NUMSUBTRACT', 'ESCAPE', 'ESC', 'AUDIOVOLUMEDOWN', 'VOLUMEDOWN', 'AUDIOVOLUMEUP', 'VOLUMEUP',
  'AUDIOVOLUMEMUTE', 'VOLUMEMUTE', 'MEDIAPLAY', 'MEDIAPAUSE', 'MEDIAPLAYPAUSE', 'MEDIASTOP', 'MEDIATRACKNEXT',
  'MEDIATRACKPREV', 'MEDIATRACKPREVIOUS',
]);
// Unicode White_Space, as the program trims: String.prototype.trim differs (U+0085, U+FEFF).
const WHITE = '\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000';
const trimWhite = (text) => text.replace(new RegExp(`^[${WHITE}]+|[${WHITE}]+$`, 'g'), '');
const asciiUpper = (text) => text.replace(/[a-z]/g, (c) => c.toUpperCase());

// The program's error text for a shortcut it would refuse, or null; the empty text sets none.
function shortcutError(text) {
  const unknown = (name) => `unknown key "${name}"`;
  if (text === '') return null;
  if (!text.includes('+')) return KEYS.has(asciiUpper(text)) ? null : unknown(text);
  let key = false;
  for (const raw of text.split('+')) {
    const piece = trimWhite(raw);
    if (piece === '') return `empty key or modifier name in "${text}"`;
    if (key) return `"${text}" must end with its one key, after the modifiers`;
    if (MODIFIERS.has(asciiUpper(piece))) continue;
    if (!KEYS.has(asciiUpper(piece))) return unknown(piece);
    key = true;
  }
  return key ? null : `"${text}" names modifiers but no key`;
}

// ---- command line ---------------------------------------------------------

function pixels(min) {
  return (value, option) => {
    if (!/^\d+(\.\d+)?$/.test(value) || Number(value) < min)
      throw usage(`${option}: expected a number of pixels, at least ${min}, got '${value}'`);
    return Number(value);
  };
}
const asText = (value) => value;
const asPath = (value, option) => {
  if (value === '') throw usage(`${option}: expected a path`);
  return path.resolve(value);
};

// Every option once: [option, where, key, value form (null for a switch), parse, what it does].
// Switches set their key to true; the help text is made from this table.
const OPTIONS = [
  ['--title', 'window', 'title', '<text>', asText, 'window title (default: the product name)'],
  ['--width', 'window', 'width', '<px>', pixels(1), 'window width in logical pixels (default 1200)'],
  ['--height', 'window', 'height', '<px>', pixels(1), 'window height in logical pixels (default 780)'],
  ['--min-width', 'window', 'min_width', '<px>', pixels(0), 'minimum width; 0 for none (default 0)'],
  ['--min-height', 'window', 'min_height', '<px>', pixels(0), 'minimum height; 0 for none (default 0)'],
  ['--zoom', 'window', 'zoom', '<percent>', (t, o) => {
    if (!/^\d+$/.test(t) || Number(t) < 1 || Number(t) > 0xffffffff) throw usage(`${o}: expected a whole percentage, got '${t}'`);
    return Number(t);
  }, 'page zoom as a whole percentage (default 100)'],
  ['--activation-shortcut', 'window', 'activation_shortcut', '<keys>', (t, o) => {
    const error = shortcutError(t);
    if (error) throw usage(`${o}: ${error}`);
    return t;
  }, 'global show/hide shortcut: modifiers, then one key, joined by "+"\n' +
     '(e.g. Ctrl+Shift+K); modifiers Ctrl, Alt, Shift, Super, CmdOrCtrl;\n' +
     'keys A-Z, 0-9, F1-F24, Num0-Num9, Space, Enter, Tab, Esc, Up, Down,\n' +
     'Left, Right, Home, End, PageUp, PageDown, Insert, Delete, Backspace\n' +
     "and ` - = [ ] ; ' , . / \\; names in any letter case"],
  ['--internal-url-regex', 'window', 'internal_url_regex', '<regex>', (t, o) => {
    try { new RegExp(t); } catch (e) { throw usage(`${o}: not a valid regular expression: ${e.message}`); }
    return t;
  }, 'addresses that stay in the app (a JavaScript regular expression)'],
  ['--fullscreen', 'window', 'fullscreen', null, null, 'start in fullscreen'],
  ['--maximize', 'window', 'maximize', null, null, 'start maximized'],
  ['--hide-title-bar', 'window', 'hide_title_bar', null, null, 'hide the title bar (macOS only)'],
  ['--hide-window-decorations', 'window', 'hide_window_decorations', null, null, 'no window decorations'],
  ['--dark-mode', 'window', 'dark_mode', null, null, 'dark window theme'],
  ['--always-on-top', 'window', 'always_on_top', null, null, 'keep the window above others'],
  ['--incognito', 'window', 'incognito', null, null, 'keep no site data between runs'],
  ['--enable-wasm', 'window', 'enable_wasm', null, null, 'WebAssembly-related browser features'],
  ['--enable-drag-drop', 'window', 'enable_drag_drop', null, null, 'native file drag-and-drop handler'],
  ['--new-window', 'window', 'new_window', null, null, 'let pages open windows of their own'],
  ['--start-to-tray', 'window', 'start_to_tray', null, null, 'start hidden in the tray (with --system-tray)'],
  ['--hide-on-close', 'window', 'hide_on_close', null, null, 'closing the window hides it'],
  ['--disabled-web-shortcuts', 'window', 'disabled_web_shortcuts', null, null, "turn off the page's keyboard shortcuts"],
  ['--force-internal-navigation', 'window', 'force_internal_navigation', null, null, 'open every link inside the app'],
  ['--enable-find', 'window', 'enable_find', null, null, 'find-in-page panel'],
  ['--ignore-certificate-errors', 'window', 'ignore_certificate_errors', null, null, 'accept invalid TLS certificates'],
  ['--user-agent', 'app', 'user_agent_linux', '<text>', asText, 'user agent on Linux (default: a desktop Chrome one)'],
  ['--proxy-url', 'app', 'proxy_url', '<url>', (t, o) => {
    try { new URL(t); } catch { throw usage(`${o}: not an absolute URL: '${t}'`); }
    return t;
  }, 'proxy for the web view, e.g. socks5://127.0.0.1:1080'],
  ['--system-tray', 'app', 'system_tray', null, null, 'tray icon with a menu'],
  ['--multi-instance', 'app', 'multi_instance', null, null, 'every start is a program of its own'],
  ['--multi-window', 'app', 'multi_window', null, null, 'a second start opens another window'],
  ['--name', 'tool', 'name', '<name>', asText, "the product name: lower-case letters, digits and '-' (required)"],
  ['--config-dir', 'tool', 'configDir', '<dir>', asPath, 'where <name>/ is written (default <repo>/config)'],
  ['--build-dir', 'tool', 'buildDir', '<dir>', asPath, 'where the program is built (default <repo>/build-<name>)'],
  ['--install', 'tool', 'install', '<prefix>', asPath, 'also install program, desktop entry, icons, metainfo into <prefix>'],
  ['--deb', 'tool', 'deb', null, null, 'also build the Debian package (in <build-dir>/packages/)'],
  ['--no-build', 'tool', 'noBuild', null, null, 'only write the configuration directory'],
  ['--force', 'tool', 'force', null, null, 'write into an existing configuration directory'],
  ['--help', 'tool', 'help', null, null, 'this text (also -h)'],
];
const OPTION = Object.fromEntries(OPTIONS.map(([option, where, key, form, parse, help]) =>
  [option, { where, key, form, parse, help }]));

function usageText() {
  const width = Math.max(...OPTIONS.map(([option, , , form]) => option.length + (form ? form.length + 1 : 0))) + 4;
  const group = (where, title) => [`${title}:`, ...OPTIONS.filter((o) => o[1] === where).map(([option, , , form, , help]) => {
    const head = `  ${option}${form ? ` ${form}` : ''}`;
    return head.padEnd(width) + help.split('\n').join('\n' + ' '.repeat(width));
  })].join('\n');
  return `usage: node tools/cli.js <site-url> --name <name> [options]
       node tools/cli.js --make-icon <name> <out.png>
       node tools/cli.js --make-tray-icon <out.png>

Writes <config-dir>/<name>/ (quab.json, framework.json, png/) and builds quab-<name> in <build-dir>.
Every option is checked before anything is written. Options take their value as the next
argument or after '=' (--title=Mail; use '=' for a value that starts with '--').
Progress goes to standard error, one line per stage; standard output gets one line per result:
the configuration directory (--no-build) or the program, then the install prefix and the package.

${group('window', 'window')}

${group('app', 'program')}

${group('tool', 'tool')}

exit status:
  0  done
  1  a build, install or packaging step failed, or a file could not be written; what this run
     created (configuration directory, build directory, install prefix) is removed again
  2  usage error: nothing was written
`;
}

function parseArgs(argv) {
  const out = { window: {}, app: {}, tool: {}, positional: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '-h') { out.tool.help = true; continue; }
    if (!arg.startsWith('--')) { out.positional.push(arg); continue; }
    const eq = arg.indexOf('=');
    const option = eq < 0 ? arg : arg.slice(0, eq);
    const entry = OPTION[option];
    if (!entry) throw usage(`unknown option ${option} (see --help)`);
    if (!entry.form) {
      if (eq >= 0) throw usage(`${option} takes no value`);
      out[entry.where][entry.key] = true;
      continue;
    }
    let value;
    if (eq >= 0) value = arg.slice(eq + 1);
    else if (i + 1 < argv.length && !argv[i + 1].startsWith('--')) value = argv[++i];
    else throw usage(`${option} needs a value ${entry.form} (write ${option}=<value> for one that starts with '--')`);
    out[entry.where][entry.key] = entry.parse(value, option);
  }
  return out;
}

function checkUrl(text) {
  let url;
  try { url = new URL(text); } catch { url = null; }
  if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname)
    throw usage(`not an absolute http or https address: '${text}'`);
  return url.href;
}

function checkName(name) {
  if (name === undefined) throw usage('--name <name> is required');
  if (!/^[a-z0-9][a-z0-9-]*$/.test(name) || name.length > 64)
    throw usage(`bad name '${name}': use lower-case letters, digits and '-' (up to 64, not starting with '-')`);
  // "pellimor" would overwrite the tray image; "embed" clashes with the build helper quab-embed.
  if (name === 'pellimor' || name === 'embed') throw usage(`the name '${name}' is reserved`);
  return name;
}

// ---- files and build ------------------------------------------------------

function writeConfigDir(dir, name, url, window, app) {
  fs.mkdirSync(path.join(dir, 'png'), { recursive: true });
  const json = (value) => JSON.stringify(value, null, 2) + '\n';
  fs.writeFileSync(path.join(dir, 'quab.json'), json(siteConfig(name, url, window, app)));
  fs.writeFileSync(path.join(dir, 'framework.json'), json(frameworkConfig(name)));
  fs.writeFileSync(path.join(dir, 'png', `${name}_512.png`), makeIcon(name));
  const shippedTray = path.join(REPO, 'config', 'orvanta', 'png', TRAY_FILE);
  const tray = path.join(dir, 'png', TRAY_FILE);
  if (fs.existsSync(shippedTray)) fs.copyFileSync(shippedTray, tray);
  else fs.writeFileSync(tray, makeTrayIcon());
}

// One line per stage on standard error; standard output carries only the results.
function progress(text) {
  process.stderr.write(`cli.js: ${text}\n`);
}

// The tools' own output is shown only when they fail.
function run(command, args) {
  const result = spawnSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 256 * 1024 * 1024 });
  if (result.error) throw new CliError(1, `cannot run ${command}: ${result.error.message}`);
  if (result.status !== 0) {
    const output = Buffer.concat([result.stdout, result.stderr]).toString().split('\n').slice(-60).join('\n');
    process.stderr.write(output.endsWith('\n') ? output : output + '\n');
    throw new CliError(1, `build failed: ${command} ${args.join(' ')} exited with status ${result.status ?? result.signal}`);
  }
}

function build(plan) {
  const { buildDir, binary } = plan;
  const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);
  progress(`configuring ${buildDir}`);
  run('cmake', ['-S', REPO, '-B', buildDir, `-DQUAB_DELIVERABLES=${plan.configDir}`,
    '-DQUAB_BUILD_TESTS=OFF', '-DQUAB_BUILD_BENCH=OFF']);
  progress(`building ${binary}`);
  run('cmake', ['--build', buildDir, '--target', binary, '-j', jobs]);
  const program = path.join(buildDir, binary);
  if (!fs.existsSync(program)) throw new CliError(1, `build failed: ${program} was not produced`);
  const results = [program];
  if (plan.install) {
    progress(`installing into ${plan.install}`);
    run('cmake', ['--install', buildDir, '--component', binary, '--prefix', plan.install]);
    results.push(plan.install);
  }
  if (plan.deb) {
    progress(`packaging ${binary}`);
    run('cmake', ['--build', buildDir, '--target', `${binary}-deb`]);
    const packages = path.join(buildDir, 'packages');
    const deb = fs.readdirSync(packages).find((f) => f.startsWith(`${binary}_`) && f.endsWith('.deb'));
    if (!deb) throw new CliError(1, `build failed: no package in ${packages}`);
    results.push(path.join(packages, deb));
  }
  return results;
}

// The nearest directory of a path that does not exist yet: what creating it would create.
function firstMissing(dir) {
  let missing = null;
  for (let d = dir; !fs.existsSync(d); d = path.dirname(d)) missing = d;
  return missing;
}

// ---- icons ----------------------------------------------------------------

const CRC_TABLE = Int32Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; k++) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
  return n;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) crc = CRC_TABLE[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

// 8-bit RGBA, straight alpha; every row uses the "sub" filter, which suits smooth fills.
function encodePng(width, height, rgba) {
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (stride + 1);
    raw[row] = 1;
    for (let i = 0; i < stride; i++)
      raw[row + 1 + i] = (rgba[y * stride + i] - (i >= 4 ? rgba[y * stride + i - 4] : 0)) & 0xff;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Signed distances in pixels (negative inside); coverage of 0.5 - d gives a one-pixel soft edge.
const len = (x, y) => Math.hypot(x, y);
const coverage = (d) => Math.min(1, Math.max(0, 0.5 - d));
function roundBox(x, y, half, r) {
  const qx = Math.abs(x) - half + r, qy = Math.abs(y) - half + r;
  return len(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
}
function segment(x, y, ax, ay, bx, by, r) {
  const dx = bx - ax, dy = by - ay;
  const t = Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return len(x - ax - t * dx, y - ay - t * dy) - r;
}
const ring = (x, y, r, w) => Math.abs(len(x, y) - r) - w;
const rotate = (x, y, t) => [x * Math.cos(t) - y * Math.sin(t), x * Math.sin(t) + y * Math.cos(t)];

// Marks on a tile centred at 0,0: each returns layers [distance, opacity] drawn in order.
const MARKS = [
  (x, y) => [[ring(x, y, 118, 20), 1], [ring(x, y, 70, 9), 0.55], [len(x, y) - 34, 1]],
  (x, y, h) => [-76, 0, 76].map((bx, i) => {
    const length = 70 + (h[9 + i] % 130);
    return [segment(x, y, bx, 100 - length, bx, 100, 26), i === 1 ? 1 : 0.8];
  }),
  (x, y, h) => {
    const t = (h[9] / 256) * 2 * Math.PI;
    return [[ring(x, y, 128, 10), 0.55], [len(x, y) - 66, 1], [len(x - 128 * Math.cos(t), y - 128 * Math.sin(t)) - 30, 1]];
  },
  (x, y, h) => {
    [x, y] = rotate(x, y, (h[9] % 4) * Math.PI / 2);
    const chevron = (o) => Math.min(segment(x, y, o - 50, -100, o + 50, 0, 24), segment(x, y, o + 50, 0, o - 50, 100, 24));
    return [[chevron(-40), 0.55], [chevron(40), 1]];
  },
  (x, y) => {
    const [u, v] = rotate(x, y, Math.PI / 4);
    return [[Math.abs(roundBox(u, v, 104, 30)) - 18, 1], [len(x, y) - 36, 1]];
  },
  (x, y) => [0, 1, 2].map((k) => {
    const t = -Math.PI / 2 + k * 2 * Math.PI / 3;
    return [len(x - 52 * Math.cos(t), y - 52 * Math.sin(t)) - 78, 0.5];
  }),
  (x, y) => [
    [Math.max(len(x, y + 4) - 112, y + 4), 1],
    [segment(x, y, -128, 44, 128, 44, 18), 1],
    [segment(x, y, -68, 100, 68, 100, 18), 0.7],
  ],
  (x, y, h) => {
    const special = h[9] % 4;
    return [[-58, -58], [58, -58], [-58, 58], [58, 58]].map(([cx, cy], i) =>
      i === special ? [len(x - cx, y - cy) - 46, 1] : [roundBox(x - cx, y - cy, 46, 16), 0.7]);
  },
];

function hsl(h, s, l) {
  const f = (n) => {
    const k = (n + h / 30) % 12;
    return l - s * Math.min(l, 1 - l) * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)].map((c) => Math.round(c * 255));
}

// Paints into straight-alpha RGBA; layer(x, y) returns [r, g, b, a] per pixel centre, a in 0..1.
function paint(layer) {
  const out = Buffer.alloc(SIZE * SIZE * 4);
  for (let py = 0; py < SIZE; py++) for (let px = 0; px < SIZE; px++) {
    const [r, g, b, a] = layer(px + 0.5 - SIZE / 2, py + 0.5 - SIZE / 2);
    const o = (py * SIZE + px) * 4;
    out[o] = r; out[o + 1] = g; out[o + 2] = b; out[o + 3] = Math.round(a * 255);
  }
  return out;
}

// Draws colour c with opacity a over [r, g, b, a] (straight alpha).
function over(dst, c, a) {
  const outA = a + dst[3] * (1 - a);
  if (outA <= 0) return [0, 0, 0, 0];
  const mix = (i) => Math.round((c[i] * a + dst[i] * dst[3] * (1 - a)) / outA);
  return [mix(0), mix(1), mix(2), outA];
}

// The product icon: a rounded tile in a colour of the name's hash with one of eight marks.
function makeIcon(name) {
  const h = crypto.createHash('sha256').update(String(name)).digest();
  const hue = ((h[2] << 8) | h[3]) % 360;
  const light = hue > 40 && hue < 200 ? 0.40 : 0.50;  // yellows and greens need more depth under white
  const top = hsl(hue, 0.62, light + 0.08), bottom = hsl((hue + 18) % 360, 0.66, light - 0.08);
  const mark = MARKS[h[8] % MARKS.length];
  return encodePng(SIZE, SIZE, paint((x, y) => {
    const shadowD = roundBox(x, y - 8, 212, 92);
    let px = [0, 0, 0, 0.22 * Math.min(1, Math.max(0, (18 - shadowD) / 30)) ** 2];
    const tile = coverage(roundBox(x, y, 212, 92));
    if (tile > 0) {
      const t = Math.min(1, Math.max(0, (x + y + 424) / 848));
      px = over(px, top.map((c, i) => c + (bottom[i] - c) * t), tile);
      for (const [d, alpha] of mark(x, y, h)) {
        const a = coverage(d) * alpha * tile;
        if (a > 0) px = over(px, [255, 255, 255], a);
      }
    }
    return px;
  }));
}

// The tray image: a light window glyph on a dark disc, legible on light and dark panels.
function makeTrayIcon() {
  const light = [236, 239, 244];
  return encodePng(SIZE, SIZE, paint((x, y) => {
    let px = over([0, 0, 0, 0], [38, 43, 52], coverage(len(x, y) - 236));
    const frame = roundBox(x, y, 142, 40);
    const glyph = Math.min(Math.abs(frame + 17) - 17, Math.max(frame, y + 64),
      segment(x, y, -72, 10, 72, 10, 19), segment(x, y, -72, 72, 16, 72, 19));
    return over(px, light, coverage(glyph));
  }));
}

// ---- entry ----------------------------------------------------------------

function main(argv) {
  if (argv[0] === '--make-icon' || argv[0] === '--make-tray-icon') {
    const icon = argv[0] === '--make-icon';
    if (argv.length !== (icon ? 3 : 2)) throw usage(`usage: ${argv[0]} ${icon ? '<name> ' : ''}<out.png>`);
    fs.writeFileSync(argv[argv.length - 1], icon ? makeIcon(argv[1]) : makeTrayIcon());
    return;
  }
  const args = parseArgs(argv);
  if (args.tool.help) { process.stdout.write(usageText()); return; }
  const plan = checkPlan(args);
  // Whatever this run creates goes again when a later stage fails, so a retry needs no --force.
  const created = [plan.configDir, ...(plan.noBuild ? [] : [plan.buildDir, plan.install])]
    .filter(Boolean).map(firstMissing).filter(Boolean);
  try {
    progress(`writing ${plan.configDir}`);
    writeConfigDir(plan.configDir, plan.name, plan.url, args.window, args.app);
    const results = plan.noBuild ? [plan.configDir] : build(plan);
    for (const result of results) console.log(result);
  } catch (e) {
    for (const dir of created) fs.rmSync(dir, { recursive: true, force: true });
    throw e;
  }
}

// Everything the run will do, checked before anything is written.
function checkPlan(args) {
  if (args.positional.length !== 1)
    throw usage(args.positional.length ? `unexpected argument '${args.positional[1]}'` : 'missing <site-url> (see --help)');
  const url = checkUrl(args.positional[0]);
  const name = checkName(args.tool.name);
  const configDir = path.join(args.tool.configDir ?? path.join(REPO, 'config'), name);
  const { noBuild, install, deb, force } = args.tool;
  if (noBuild && (install || deb)) throw usage(`${install ? '--install' : '--deb'} needs the build that --no-build skips`);
  if (fs.existsSync(configDir) && !force) throw usage(`${configDir} already exists (use --force to write into it)`);
  if (fs.existsSync(configDir) && !fs.statSync(configDir).isDirectory()) throw usage(`${configDir} exists and is not a directory`);
  // CMake would read a ';' as a list separator.
  if (!noBuild && configDir.includes(';')) throw usage(`cannot build from a path that holds ';': ${configDir}`);
  const buildDir = args.tool.buildDir ?? path.join(REPO, `build-${name}`);
  return { url, name, configDir, buildDir, binary: `quab-${name}`, noBuild, install, deb };
}

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (e) {
    // Usage and build errors, and file-system errors (they carry a code), end in one line.
    if (!(e instanceof CliError) && !e.code) throw e;
    process.stderr.write(`cli.js: ${e.message}\n`);
    process.exitCode = e instanceof CliError ? e.status : 1;
  }
}

module.exports = { makeIcon, makeTrayIcon, encodePng, crc32, siteConfig, frameworkConfig, identifierFor, parseArgs,
  shortcutError, main };
