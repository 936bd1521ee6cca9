// Times the first page load in Debian's chromium (headless, driven by playwright-core)
// against two servers of the same files: the dev server and a plain static file server.
//
//   node bench/page_load.mjs NUVRA_URL STATIC_URL RUNS [TREE_URL TOKEN]
//
// NUVRA_URL is the dev server's root; TOKEN, its secret, is sent as a bearer header.
//
// Each round opens a fresh browser context (empty cache) per server, in alternating order,
// loads the page to its load event, then reloads it once (the browser's cache is warm).
// The figure is the navigation entry's loadEventEnd. With TREE_URL it then times the
// /api/tree reply raw over loopback against compressing the same body with brotli and gzip
// (node's zlib, the same libraries), which tells whether compressing API replies pays.
import { createRequire } from "node:module";
import zlib from "node:zlib";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const [nuvraURL, staticURL, runsText, treeURL, token] = process.argv.slice(2);
const runs = Number(runsText || 15);
const apiRuns = 15;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (ms) => ms.toFixed(1).padStart(7);

// The dev server's token goes in a header, as the page's own requests send it, so that the
// page itself is timed without the one-time redirect that trades a token in the address for
// a cookie.
async function loadOnce(browser, url, headers = {}) {
  const context = await browser.newContext({ extraHTTPHeaders: headers });
  const page = await context.newPage();
  const loadEnd = () =>
    page.evaluate(
      () => performance.getEntriesByType("navigation")[0].loadEventEnd,
    );
  await page.goto(url, { waitUntil: "load" });
  const first = await loadEnd();
  await page.reload({ waitUntil: "load" });
  const again = await loadEnd();
  await context.close();
  return { first, again };
}

async function timePages() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  const times = {
    nuvra: { first: [], again: [] },
    static: { first: [], again: [] },
  };
  const nuvraHeaders = token ? { Authorization: `Bearer ${token}` } : {};
  const targets = [
    ["nuvra", nuvraURL, nuvraHeaders],
    ["static", staticURL, {}],
  ];
  // One warm-up load each, not counted: the first start of the browser's own machinery.
  for (const [, url, headers] of targets) await loadOnce(browser, url, headers);
  for (let i = 0; i < runs; i++) {
    const order = i % 2 ? [...targets].reverse() : targets;
    for (const [name, url, headers] of order) {
      const t = await loadOnce(browser, url, headers);
      times[name].first.push(t.first);
      times[name].again.push(t.again);
    }
  }
  await browser.close();

  console.log(`page load event, ms (median of ${runs}; fastest, slowest)`);
  for (const kind of ["first", "again"]) {
    for (const name of ["nuvra", "static"]) {
      const xs = times[name][kind];
      console.log(
        `  ${kind === "first" ? "empty cache" : "reload     "}  ${name.padEnd(6)} ${fmt(median(xs))}` +
          `  (${fmt(Math.min(...xs))}, ${fmt(Math.max(...xs))})`,
      );
    }
    const ratio = median(times.nuvra[kind]) / median(times.static[kind]);
    console.log(
      `  ${kind === "first" ? "empty cache" : "reload     "}  nuvra ÷ static: ${ratio.toFixed(2)}×`,
    );
  }
}

if (runs > 0) await timePages();

if (treeURL) {
  // Raw bytes over loopback, nothing decoded: the whole GET of the page's script as it is
  // and as its brotli twin (both made at build time, so no compressing in the request) shows
  // what the saved bytes are worth here; compressing an API reply costs at least the times
  // printed after it.
  const http = await import("node:http");
  const get = (url, headers) =>
    new Promise((resolve, reject) => {
      const t0 = performance.now();
      http
        .get(url, { headers }, (res) => {
          let n = 0;
          res.on("data", (c) => (n += c.length));
          res.on("end", () =>
            resolve({ ms: performance.now() - t0, bytes: n }),
          );
        })
        .on("error", reject);
    });
  const auth = { Authorization: `Bearer ${token}` };
  const medianGet = async (url, headers) => {
    const xs = [];
    let bytes = 0;
    for (let i = 0; i < apiRuns; i++) {
      const r = await get(url, headers);
      xs.push(r.ms);
      bytes = r.bytes;
    }
    return { ms: median(xs), bytes };
  };
  const index = await (await fetch(nuvraURL, { headers: auth })).text();
  const script = index.match(/\/assets\/[^"]+\.js/)?.[0];
  const base = new URL(treeURL).origin;
  if (script) {
    const raw = await medianGet(base + script, {
      ...auth,
      "Accept-Encoding": "identity",
    });
    const br = await medianGet(base + script, {
      ...auth,
      "Accept-Encoding": "br",
    });
    console.log(
      `loopback GET of the script: ${(raw.bytes / 1024).toFixed(1)} KB raw ${raw.ms.toFixed(2)} ms, ` +
        `${(br.bytes / 1024).toFixed(1)} KB brotli ${br.ms.toFixed(2)} ms`,
    );
  }
  const tree = await medianGet(treeURL, auth);
  const body = Buffer.from(
    await (await fetch(treeURL, { headers: auth })).arrayBuffer(),
  );
  const time = (f) => {
    const xs = [];
    let size = 0;
    for (let i = 0; i < apiRuns; i++) {
      const t0 = performance.now();
      size = f().length;
      xs.push(performance.now() - t0);
    }
    return { ms: median(xs), size };
  };
  const br = (q) => () =>
    zlib.brotliCompressSync(body, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: q,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length,
      },
    });
  console.log(
    `loopback GET of /api/tree: ${(body.length / 1024).toFixed(1)} KB raw ${tree.ms.toFixed(2)} ms; compressing it alone:`,
  );
  for (const [name, f] of [
    ["brotli q4", br(4)],
    ["brotli q11", br(11)],
    ["gzip 6", () => zlib.gzipSync(body, { level: 6 })],
    ["gzip 1", () => zlib.gzipSync(body, { level: 1 })],
  ]) {
    const r = time(f);
    console.log(
      `  ${name.padEnd(10)} ${r.ms.toFixed(2)} ms, to ${(r.size / 1024).toFixed(1)} KB`,
    );
  }
}
