#!/usr/bin/env node
// Packaging tool: turns a site address into a configuration directory
// (quab.json, framework.json, icons) and builds the program from it.
//
//   node tools/cli.js <site-url> --name <name> [options]
//   node tools/cli.js --make-icon <name> <out.png>
//   node tools/cli.js --make-tray-icon <out.png>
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

const USAGE = `usage: node tools/cli.js <site-url> --name <name> [options]
       node tools/cli.js --make-icon <name> <out.png>
       node tools/cli.js --make-tray-icon <out.png>

Writes <config-dir>/<name>/ (quab.json, framework.json, png/) and builds quab-<name>.

window:   --title <text>  --width <px>  --height <px>  --min-width <px>  --min-height <px>
          --zoom <percent>  --fullscreen  --maximize  --hide-title-bar  --hide-window-decorations
          --dark-mode  --always-on-top  --incognito  --enable-wasm  --enable-drag-drop  --new-window
          --start-to-tray  --hide-on-close  --disabled-web-shortcuts  --activation-shortcut <keys>
          --force-internal-navigation  --internal-url-regex <re>  --enable-find
          --ignore-certificate-errors
program:  --user-agent <text>  --proxy-url <url>  --system-tray  --multi-instance  --multi-window
tool:     --config-dir <dir> (default <repo>/config)  --build-dir <dir> (default <repo>/build-<name>)
          --no-build  --force (write into an existing directory)  --help
`;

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

// ---- command line ---------------------------------------------------------

const WINDOW_SWITCHES = {
  '--fullscreen': 'fullscreen', '--maximize': 'maximize', '--hide-title-bar': 'hide_title_bar',
  '--hide-window-decorations': 'hide_window_decorations', '--dark-mode': 'dark_mode',
  '--always-on-top': 'always_on_top', '--incognito': 'incognito', '--enable-wasm': 'enable_wasm',
  '--enable-drag-drop': 'enable_drag_drop', '--new-window': 'new_window',
  '--start-to-tray': 'start_to_tray', '--hide-on-close': 'hide_on_close',
  '--disabled-web-shortcuts': 'disabled_web_shortcuts',
  '--force-internal-navigation': 'force_internal_navigation', '--enable-find': 'enable_find',
  '--ignore-certificate-errors': 'ignore_certificate_errors',
};
const APP_SWITCHES = {
  '--system-tray': 'system_tray', '--multi-instance': 'multi_instance', '--multi-window': 'multi_window',
};
const TOOL_SWITCHES = { '--no-build': 'noBuild', '--force': 'force', '--help': 'help' };

function pixels(min) {
  return (value, option) => {
    if (!/^\d+(\.\d+)?$/.test(value) || Number(value) < min)
      throw usage(`${option}: expected a number of pixels, at least ${min}, got '${value}'`);
    return Number(value);
  };
}
const asText = (value) => value;

// option -> [where, key, parse]
const VALUE_OPTIONS = {
  '--title': ['window', 'title', asText],
  '--width': ['window', 'width', pixels(1)],
  '--height': ['window', 'height', pixels(1)],
  '--min-width': ['window', 'min_width', pixels(0)],
  '--min-height': ['window', 'min_height', pixels(0)],
  '--zoom': ['window', 'zoom', (t, o) => {
    if (!/^\d+$/.test(t) || Number(t) < 1 || Number(t) > 0xffffffff) throw usage(`${o}: expected a whole percentage, got '${t}'`);
    return Number(t);
  }],
  '--activation-shortcut': ['window', 'activation_shortcut', asText],
  '--internal-url-regex': ['window', 'internal_url_regex', (t, o) => {
    try { new RegExp(t); } catch (e) { throw usage(`${o}: not a valid regular expression: ${e.message}`); }
    return t;
  }],
  '--user-agent': ['app', 'user_agent_linux', asText],
  '--proxy-url': ['app', 'proxy_url', (t, o) => {
    try { new URL(t); } catch { throw usage(`${o}: not an absolute URL: '${t}'`); }
    return t;
  }],
  '--name': ['tool', 'name', asText],
  '--config-dir': ['tool', 'configDir', (t) => path.resolve(t)],
  '--build-dir': ['tool', 'buildDir', (t) => path.resolve(t)],
};

function parseArgs(argv) {
  const out = { window: {}, app: {}, tool: {}, positional: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (!arg.startsWith('--')) { out.positional.push(arg); continue; }
    const eq = arg.indexOf('=');
    const option = eq < 0 ? arg : arg.slice(0, eq);
    const switchKey = WINDOW_SWITCHES[option] ?? APP_SWITCHES[option] ?? TOOL_SWITCHES[option];
    if (switchKey) {
      if (eq >= 0) throw usage(`${option} takes no value`);
      const where = WINDOW_SWITCHES[option] ? 'window' : APP_SWITCHES[option] ? 'app' : 'tool';
      out[where][switchKey] = true;
      continue;
    }
    const target = VALUE_OPTIONS[option];
    if (!target) throw usage(`unknown option ${option} (see --help)`);
    let value;
    if (eq >= 0) value = arg.slice(eq + 1);
    else if (i + 1 < argv.length && !argv[i + 1].startsWith('--')) value = argv[++i];
    else throw usage(`${option} needs a value (write ${option}=<value> for one that starts with '--')`);
    const [where, key, parse] = target;
    out[where][key] = parse(value, option);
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

function writeConfigDir(dir, name, url, window, app, force) {
  if (fs.existsSync(dir) && !force) throw usage(`${dir} already exists (use --force to write into it)`);
  if (fs.existsSync(dir) && !fs.statSync(dir).isDirectory()) throw usage(`${dir} exists and is not a directory`);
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

function run(command, args) {
  // cmake's own output goes to stderr so that stdout carries only the result.
  const result = spawnSync(command, args, { stdio: ['ignore', 2, 2] });
  if (result.error) throw new CliError(1, `cannot run ${command}: ${result.error.message}`);
  if (result.status !== 0) throw new CliError(1, `build failed: ${command} ${args.join(' ')} exited with status ${result.status ?? result.signal}`);
}

function build(configDir, buildDir, binary) {
  const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);
  run('cmake', ['-S', REPO, '-B', buildDir, `-DQUAB_DELIVERABLES=${configDir}`,
    '-DQUAB_BUILD_TESTS=OFF', '-DQUAB_BUILD_BENCH=OFF']);
  run('cmake', ['--build', buildDir, '--target', binary, '-j', jobs]);
  const program = path.join(buildDir, binary);
  if (!fs.existsSync(program)) throw new CliError(1, `build failed: ${program} was not produced`);
  return program;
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
  if (args.tool.help) { process.stdout.write(USAGE); return; }
  if (args.positional.length !== 1)
    throw usage(args.positional.length ? `unexpected argument '${args.positional[1]}'` : 'missing <site-url> (see --help)');
  const url = checkUrl(args.positional[0]);
  const name = checkName(args.tool.name);
  const configDir = path.join(args.tool.configDir ?? path.join(REPO, 'config'), name);
  // CMake would read a ';' as a list separator.
  if (!args.tool.noBuild && configDir.includes(';')) throw usage(`cannot build from a path that holds ';': ${configDir}`);
  writeConfigDir(configDir, name, url, args.window, args.app, args.tool.force);
  if (args.tool.noBuild) { console.log(configDir); return; }
  console.log(build(configDir, args.tool.buildDir ?? path.join(REPO, `build-${name}`), `quab-${name}`));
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

module.exports = { makeIcon, makeTrayIcon, encodePng, crc32, siteConfig, frameworkConfig, identifierFor, parseArgs, main };
