// The end-to-end harness: a temporary home folder with a small fixture, the
// NUVRA executable in development-server mode on a free loopback port, and
// Debian's Chromium driven headless by playwright-core. Nothing here touches
// the real home folder; every suite gets its own home, server and browser
// profile, all removed afterwards.

import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const UI_DIR = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
export const SHOTS = path.join(UI_DIR, 'e2e', 'screenshots');
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
export const NUVRA_BIN = path.resolve(UI_DIR, process.env.NUVRA_BIN || '../build/nuvra');

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Writes a file with the given text, or with that many random bytes (random,
 * so that it takes real disk blocks).
 */
export function writeFile(file, content = '') {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, typeof content === 'number' ? randomBytes(content) : content);
}

/** Writes an executable shell script. */
export function writeProgram(file, body) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '#!/bin/sh\n' + body + '\n', { mode: 0o755 });
}

/**
 * A home folder a developer might have: a project with node_modules under
 * ~/dev (so ~/dev is a developer folder and a scan root), documents,
 * downloads, caches in ~/Library and a few dozen small folders.
 */
export function baseFixture(home) {
  const MB = 1 << 20;
  writeFile(path.join(home, 'dev/app/package.json'), '{"name":"app"}\n');
  for (let i = 0; i < 12; i++)
    writeFile(path.join(home, `dev/app/node_modules/pkg${i}/index.js`), 96 * 1024);
  writeFile(path.join(home, 'dev/app/dist/bundle.js'), MB);
  writeFile(path.join(home, 'Documents/report.pdf'), 3 * MB);
  writeFile(path.join(home, 'Documents/notes/todo.txt'), 4096);
  writeFile(path.join(home, 'Downloads/installer.dmg'), 6 * MB);
  writeFile(path.join(home, 'Library/Caches/com.example.app/cache.db'), 2 * MB);
  writeFile(path.join(home, 'Library/Logs/app.log'), 256 * 1024);
  for (let i = 0; i < 40; i++) writeFile(path.join(home, `Pictures/trip-${i}/img.jpg`), 64 * 1024);
}

/** A free loopback TCP port. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * The dev-mode secret of every server the harness starts: written into the
 * home's settings folder before the start (unless one is there), sent as a
 * bearer token by `Server.get` and by any `fetch` of the server's address
 * from a test, and set as the page's cookie in the suite's browser, so that
 * tests talk to the service as the browser NUVRA opened does.
 */
export const DEV_TOKEN = '0123456789abcdef'.repeat(4);
export const TOKEN_COOKIE = 'nuvra-token';

function seedToken(home) {
  const dir = path.join(home, '.local', 'state', 'nuvra');
  const file = path.join(dir, 'dev-token');
  if (fs.existsSync(file)) return;
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(file, DEV_TOKEN + '\n', { mode: 0o600 });
}

// Requests from the tests themselves carry the token when they go to a server
// of this harness and name no authorization of their own.
const servers = new Set();
const plainFetch = globalThis.fetch;
globalThis.fetch = (input, init = {}) => {
  const url = String(input instanceof Request ? input.url : input);
  if (![...servers].some((base) => url.startsWith(base + '/'))) return plainFetch(input, init);
  const headers = new Headers(
    init.headers ?? (input instanceof Request ? input.headers : undefined),
  );
  if (!headers.has('authorization')) headers.set('authorization', 'Bearer ' + DEV_TOKEN);
  return plainFetch(input, { ...init, headers });
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `fn` until it returns a truthy value or `ms` pass; throws `what` on time-out. */
export async function waitFor(fn, what, ms = 10_000, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(every);
  }
}

export function expect(cond, message) {
  if (!cond) throw new Error(message);
}

export function expectEqual(got, want, what) {
  const g = JSON.stringify(got);
  const w = JSON.stringify(want);
  if (g !== w) throw new Error(`${what}: got ${g}, want ${w}`);
}

/** A program of the system, from its own folders only (never a suite's fake bin). */
function systemProgram(name) {
  for (const dir of ['/usr/bin', '/bin', '/usr/sbin', '/sbin']) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not here
    }
  }
  throw new Error(`e2e: no ${name} program in the system's folders`);
}

// Binds the table ($2) over the mount table of this shell ($$), which exec
// then hands on to the program ("$@"), keeping the pid.
const BIND_TABLE = [
  'mount=$1 table=$2; shift 2',
  '"$mount" --bind "$table" /proc/$$/mountinfo || {',
  '  echo "e2e: could not give the service a mount table of its own" >&2; exit 125; }',
  'exec "$@"',
].join('\n');

/**
 * The command and arguments that run `program args` in a private mount
 * namespace whose mount table is the file `table`, so that the program sees
 * none of this machine's volumes (and never counts or empties their trash
 * folders). Root makes the namespace itself; another user first becomes root
 * of a user namespace for the bind, then maps itself back to its own ids in a
 * nested one, so that the program holds only the user's rights.
 */
function inPrivateMounts(table, program, args) {
  const unshare = systemProgram('unshare');
  const root = process.getuid() === 0;
  return [
    unshare,
    [
      ...(root ? [] : ['--map-root-user']),
      ...['--mount', '--propagation', 'private'],
      ...[systemProgram('sh'), '-c', BIND_TABLE, 'sh', systemProgram('mount'), table],
      ...(root
        ? []
        : [unshare, `--map-user=${process.getuid()}`, `--map-group=${process.getgid()}`]),
      program,
      ...args,
    ],
  ];
}

/**
 * Throws, with the reason, unless a program started by inPrivateMounts with
 * the empty file `table` sees an empty mount table: the service is never run
 * against this machine's volumes instead. Asked once per run.
 */
let privateMountsWork = false;
function checkPrivateMounts(table) {
  if (privateMountsWork) return;
  const [cmd, args] = inPrivateMounts(table, systemProgram('wc'), ['-c', '/proc/self/mountinfo']);
  const r = spawnSync(cmd, args, {
    encoding: 'utf8',
    timeout: 30_000,
    env: { PATH: '/usr/bin:/bin' },
  });
  if (r.error || r.status !== 0 || !r.stdout.startsWith('0 ')) {
    throw new Error(
      "e2e: cannot start NUVRA in a private mount namespace, and it is not run against this machine's volumes " +
        `instead: the probe ended with status ${r.status} and saw "${r.stdout ?? ''}": ` +
        (r.error?.message ?? r.stderr.trim()),
    );
  }
  privateMountsWork = true;
}

/** The service of one suite: the process, its address and its output. */
export class Server {
  /** `table`: an empty file, the mount table the service is given. */
  constructor(home, env, table) {
    this.home = home;
    this.env = env;
    this.table = table;
    this.output = '';
    this.exit = null;
  }

  async start() {
    seedToken(this.home);
    checkPrivateMounts(this.table);
    const port = await freePort();
    const [cmd, args] = inPrivateMounts(this.table, NUVRA_BIN, [
      '-dev-server',
      '-no-open',
      '-port',
      String(port),
    ]);
    // exec keeps the pid: this.proc is the service itself once it runs.
    this.proc = spawn(cmd, args, {
      cwd: path.dirname(this.home),
      env: this.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.exited = new Promise((resolve) => {
      this.proc.on('exit', (code, signal) => {
        this.exit = { code, signal };
        resolve(this.exit);
      });
    });
    this.proc.stdout.on('data', (d) => (this.output += d));
    this.proc.stderr.on('data', (d) => (this.output += d));
    // Dev mode takes the first free port of ten from the one asked for; the
    // banner names the one it took.
    const url = await waitFor(
      () => {
        if (this.exit) throw new Error('nuvra exited at start-up:\n' + this.output);
        const m = /http:\/\/localhost:(\d+)/.exec(this.output);
        return m && `http://127.0.0.1:${m[1]}`;
      },
      'the dev-server banner',
      15_000,
    );
    this.base = url;
    servers.add(url);
    await waitFor(
      async () => (await this.get('/api/status').catch(() => null))?.status,
      'the status endpoint',
    );
    return this;
  }

  async get(p) {
    const res = await fetch(this.base + p);
    return res.json();
  }

  /** Ends the process (by its id) if it still runs. */
  async stop() {
    servers.delete(this.base);
    if (!this.proc || this.exit) return;
    this.proc.kill('SIGTERM');
    const t = setTimeout(() => !this.exit && this.proc.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(t);
  }
}

/** Everything a suite's tests use. */
export class Suite {
  constructor(name) {
    this.name = name;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvra-e2e-'));
    this.home = path.join(this.dir, 'home');
    this.bin = path.join(this.dir, 'bin');
    fs.mkdirSync(this.home);
    fs.mkdirSync(this.bin);
  }

  async start() {
    const env = { ...process.env, HOME: this.home, PATH: this.bin + ':' + process.env.PATH };
    delete env.XDG_CONFIG_HOME;
    delete env.XDG_DATA_HOME;
    delete env.XDG_CACHE_HOME;
    delete env.XDG_STATE_HOME;
    delete env.XDG_RUNTIME_DIR;
    // No trash folder of this machine's volumes is ever counted or emptied here.
    const table = path.join(this.dir, 'mountinfo');
    fs.writeFileSync(table, '');
    this.server = await new Server(this.home, env, table).start();
    this.base = this.server.base;
    this.context = await chromium.launchPersistentContext(path.join(this.dir, 'profile'), {
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width: 1280, height: 860 },
      deviceScaleFactor: 1,
    });
    await this.context.addCookies([
      { name: TOKEN_COOKIE, value: DEV_TOKEN, url: this.base, httpOnly: true, sameSite: 'Strict' },
    ]);
    this.page = this.context.pages()[0] ?? (await this.context.newPage());
    this.page.setDefaultTimeout(10_000);
    this.errors = [];
    this.page.on('pageerror', (e) => this.errors.push(String(e)));
    // Uncaught errors and failed loads fail a test; an API error reply is an
    // answer the page handles, not a fault.
    this.page.on('console', (m) => {
      const url = m.location().url ?? '';
      if (m.type() === 'error' && !url.includes('/api/')) this.errors.push(`${m.text()} (${url})`);
    });
    return this;
  }

  /** Saves a screenshot of the whole window as screenshots/<suite>-<name>.png. */
  async shot(name) {
    fs.mkdirSync(SHOTS, { recursive: true });
    await this.page.screenshot({ path: path.join(SHOTS, `${this.name}-${name}.png`) });
  }

  async close() {
    await this.context?.close().catch(() => {});
    await this.server?.stop();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}
