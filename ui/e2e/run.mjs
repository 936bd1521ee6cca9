// Runs every e2e/*.e2e.mjs suite against the NUVRA executable (NUVRA_BIN,
// default ../build/nuvra) and Debian's Chromium. A suite module exports
// `tests` (a list of { name, run(suite) }, run in order, sharing one
// server, home folder and browser page) and may export `fixture(suite)` to
// add files or fake programs before the server starts. Prints one line per
// test and then "N passed, N failed"; exits non-zero when any test failed.

import fs from 'node:fs';
import path from 'node:path';
import { baseFixture, CHROMIUM, NUVRA_BIN, Suite, UI_DIR } from './harness.mjs';

function finish(passed, failed) {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

if (!fs.existsSync(NUVRA_BIN)) {
  console.error(
    `e2e: no NUVRA executable at ${NUVRA_BIN} — build it first (ninja -C build nuvra) or point NUVRA_BIN at one`,
  );
  finish(0, 1);
}
if (!fs.existsSync(CHROMIUM)) {
  console.error(`e2e: no Chromium at ${CHROMIUM} — install it with scripts/setup.sh --tests`);
  finish(0, 1);
}

const only = process.argv[2];
const dir = path.join(UI_DIR, 'e2e');
const files = fs
  .readdirSync(dir)
  .filter((f) => f.endsWith('.e2e.mjs') && (!only || f.includes(only)))
  .sort();

let passed = 0;
let failed = 0;
// A stray rejection (a request handler that outlived its test) fails the
// test that is running instead of ending the run.
let stray = null;
process.on('unhandledRejection', (e) => (stray ??= e));
for (const file of files) {
  const mod = await import(path.join(dir, file));
  const suite = new Suite(file.replace(/\.e2e\.mjs$/, ''));
  try {
    baseFixture(suite.home);
    await mod.fixture?.(suite);
    await suite.start();
  } catch (e) {
    console.log(`FAIL ${suite.name}: could not start — ${e.message}`);
    failed += mod.tests.length;
    await suite.close();
    continue;
  }
  for (const t of mod.tests) {
    const started = Date.now();
    suite.errors.length = 0;
    stray = null;
    try {
      await t.run(suite);
      if (stray) throw stray;
      if (suite.errors.length) throw new Error('page errors:\n  ' + suite.errors.join('\n  '));
      passed++;
      console.log(`ok   ${suite.name}: ${t.name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(
        `FAIL ${suite.name}: ${t.name}\n     ${String(e.stack || e)
          .split('\n')
          .join('\n     ')}`,
      );
      await suite.shot('failed-' + t.name.replace(/\W+/g, '-')).catch(() => {});
    }
  }
  await suite.close();
}
finish(passed, failed);
