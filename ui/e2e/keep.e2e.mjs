// Narrowing and keeping findings, on a fixture home with a fresh project and
// one untouched for months: the age filter shows only the old project's
// clutter and unticks what it hides; "Keep this" on a finding puts the keep
// mark into the folder, and a rescan no longer offers it; an exclusion pattern
// then tells what it kept out. The tests run in order on one server and page.

import fs from 'node:fs';
import path from 'node:path';
import { expect, expectEqual, waitFor, writeFile, writeProgram } from './harness.mjs';

const DAY = 86400;

/**
 * On top of the base home (whose ~/dev/app is fresh): ~/dev/attic, last
 * touched 200 days ago, with node_modules and build output of its own.
 */
export function fixture(suite) {
  const h = (p) => path.join(suite.home, p);
  writeFile(h('dev/attic/package.json'), '{"name":"attic"}\n');
  for (let i = 0; i < 4; i++) writeFile(h(`dev/attic/node_modules/dep${i}/index.js`), 128 * 1024);
  writeFile(h('dev/attic/dist/bundle.js'), 512 * 1024);
  const old = Date.now() / 1000 - 200 * DAY;
  fs.utimesSync(h('dev/attic'), old, old);
  // git knows nothing here, so project activity comes from folder times.
  writeProgram(path.join(suite.bin, 'git'), 'exit 1');
}

const text = (loc) => loc.innerText().then((t) => t.replace(/\s+/g, ' ').trim());

const finding = (page, key) => page.locator('#find-' + key);
const head = (page, key) => finding(page, key).locator('button.head');
/** The rows of an open finding ticked by the checkbox of this name. */
const row = (page, key, label) =>
  finding(page, key)
    .locator('li.frow')
    .filter({ has: page.getByRole('checkbox', { name: label, exact: true }) });

/** Opens a finding unless it is open. */
async function open(page, key) {
  if ((await head(page, key).getAttribute('aria-expanded')) !== 'true')
    await head(page, key).click();
}

/** Presses Rescan and waits until the new scan has ended with its report. */
async function rescan(s) {
  const before = (await s.server.get('/api/status')).scannedAt;
  await s.page.getByRole('button', { name: /^\s*Rescan\s*$/ }).click();
  await waitFor(
    async () => {
      const st = await s.server.get('/api/status');
      return st.status === 'done' && st.scannedAt !== before && st.hasCleanup;
    },
    'the rescan to end',
    60_000,
  );
}

export const tests = [
  {
    name: 'a scan finds the clutter of both projects',
    async run(s) {
      const { page } = s;
      await page.goto(s.base + '/');
      await page.getByRole('button', { name: 'Start the first scan' }).click();
      await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor({ timeout: 30_000 });
      await page.getByRole('tab', { name: /Cleanup/ }).click();
      await finding(page, 'nodeModules').waitFor();
      expect(
        (await text(head(page, 'nodeModules'))).includes('2 node_modules folders'),
        'node_modules finding',
      );
      expect(
        (await text(head(page, 'artifacts'))).includes('2 piles of build output'),
        'build output finding',
      );
    },
  },

  {
    name: 'the age filter shows only the project untouched for 90 days and unticks the rest',
    async run(s) {
      const { page } = s;
      await open(page, 'nodeModules');
      for (const label of ['app', 'attic'])
        await row(page, 'nodeModules', label).getByRole('checkbox').click();
      const bar = page.getByRole('region', { name: 'Selection' });
      expect(/^2 items · /.test(await text(bar)), 'bar: ' + (await text(bar)));

      const ages = page.getByRole('group', { name: 'Projects untouched for' });
      const choice = (name) => ages.getByRole('button', { name, exact: true });
      expectEqual(await choice('any time').getAttribute('aria-pressed'), 'true', 'any at first');
      // Chosen from the keyboard.
      await choice('90 days').focus();
      await page.keyboard.press('Enter');
      expectEqual(await choice('90 days').getAttribute('aria-pressed'), 'true', '90 chosen');
      await page.getByRole('status').filter({ hasText: '1 newer project hidden' }).waitFor();

      expect(
        (await text(head(page, 'nodeModules'))).includes('1 node_modules folder'),
        'one node_modules folder left',
      );
      expectEqual(await row(page, 'nodeModules', 'app').count(), 0, 'the fresh project hidden');
      expectEqual(await row(page, 'nodeModules', 'attic').count(), 1, 'the old project shown');
      expect(
        (await text(head(page, 'artifacts'))).includes('1 pile of build output'),
        'one pile of build output left',
      );
      // The hidden row left the selection: the bar counts what can be seen.
      expect(/^1 item · /.test(await text(bar)), 'bar: ' + (await text(bar)));
      await s.shot('age-90');

      // Back to every project: the fresh one shows again, unticked.
      await choice('any time').click();
      await row(page, 'nodeModules', 'app').waitFor();
      expectEqual(
        await row(page, 'nodeModules', 'app').getByRole('checkbox').getAttribute('aria-checked'),
        'false',
        'the fresh project is not ticked again',
      );
      expectEqual(await page.getByRole('status').filter({ hasText: 'hidden' }).count(), 0, 'none');
      await page.getByRole('button', { name: 'Clear' }).click();
      await bar.waitFor({ state: 'detached' });
    },
  },

  {
    name: 'a kept finding is gone after a rescan, and the mark lies in its folder',
    async run(s) {
      const { page } = s;
      const folder = path.join(s.home, 'dev/attic/node_modules');
      await open(page, 'nodeModules');
      await row(page, 'nodeModules', 'attic').getByRole('button', { name: 'Keep this' }).click();
      await page
        .getByRole('status')
        .filter({ hasText: 'Kept — NUVRA will never offer it.' })
        .waitFor();
      expect(fs.existsSync(path.join(folder, '.nuvrakeep')), 'the keep mark in ' + folder);

      await rescan(s);
      const report = await s.server.get('/api/cleanup');
      expectEqual(
        (report.nodeModules ?? []).map((it) => it.path),
        [path.join(s.home, 'dev/app/node_modules')],
        'node_modules the service offers',
      );
      await waitFor(
        async () => (await text(head(page, 'nodeModules'))).includes('1 node_modules folder'),
        'the node_modules finding without the kept folder',
      );
      await open(page, 'nodeModules');
      await row(page, 'nodeModules', 'app').waitFor();
      expectEqual(await row(page, 'nodeModules', 'attic').count(), 0, 'the kept folder offered');
      // The rest of the old project is still offered.
      await open(page, 'artifacts');
      await finding(page, 'artifacts').getByText('~/dev/attic/dist').waitFor();
      await s.shot('kept-after-rescan');
    },
  },

  {
    name: 'an exclusion pattern tells what it kept out of the last scan',
    async run(s) {
      const { page } = s;
      const openDrawer = async () => {
        await page.getByRole('button', { name: 'Settings — scan roots & more' }).click();
        const drawer = page.getByRole('dialog', { name: 'Settings' });
        await drawer.getByRole('button', { name: 'Save changes' }).waitFor();
        return drawer;
      };
      const note = (drawer) => drawer.locator('li').filter({ hasText: 'dist/' }).locator('.roots');

      let drawer = await openDrawer();
      const field = drawer.getByLabel('New exclusion pattern');
      await waitFor(async () => !(await field.isDisabled()), 'the settings to arrive');
      await field.fill('dist/');
      await field.press('Enter');
      // Added since the last scan: only where it will be matched.
      expect(
        /^matched under ~/.test(await text(note(drawer))),
        'before: ' + (await text(note(drawer))),
      );
      await drawer.getByRole('button', { name: 'Save changes' }).click();
      await drawer.waitFor({ state: 'detached' });

      await rescan(s);
      drawer = await openDrawer();
      // Both projects' build output, under the developer folder that holds them (or the home).
      await waitFor(
        async () => /^kept out 2 folders under ~(\/dev)?$/.test(await text(note(drawer))),
        'the pattern to tell what it kept out',
      );
      await s.shot('exclusion-kept-out');
    },
  },
];
