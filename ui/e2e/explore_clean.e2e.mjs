// The whole loop on a fixture home: scan, explore the disk map, queue a
// folder, go through the findings, tick rows, move them to the Trash, watch
// the clean bar, read the outcome, see the tree and the findings shrink and
// the Trash finding appear, then empty the Trash. The tests run in order on
// one server and page.

import fs from 'node:fs';
import path from 'node:path';
import { expect, expectEqual, waitFor, writeFile, writeProgram } from './harness.mjs';

const MB = 1 << 20;
const DAY = 86400;

/**
 * On top of the base home: a project untouched for 400 days next to the
 * fresh one, a package cache the catalogue knows (one no owning tool cleans), a big film, an installer, and
 * a folder of old exports to pick from the disk map (many small files, which
 * the clean measures again before trashing).
 */
export function fixture(suite) {
  const h = (p) => path.join(suite.home, p);
  writeFile(h('dev/old-shop/package.json'), '{"name":"old-shop"}\n');
  for (let i = 0; i < 8; i++)
    writeFile(h(`dev/old-shop/node_modules/dep${i}/index.js`), 256 * 1024);
  const old = Date.now() / 1000 - 400 * DAY;
  fs.utimesSync(h('dev/old-shop'), old, old);
  writeFile(h('.bun/install/cache/blob'), 24 * MB);
  writeFile(h('Movies/holiday.mov'), 260 * MB);
  writeFile(h('Downloads/setup.deb'), 12 * MB);
  for (let d = 0; d < 40; d++) {
    for (let i = 0; i < 200; i++)
      writeFile(h(`Documents/old-exports/batch-${d}/part-${i}.csv`), 3000);
  }
  writeFile(h('Documents/old-exports/archive.zip'), 24 * MB);
  // git knows nothing here, so project activity comes from folder times.
  writeProgram(path.join(suite.bin, 'git'), 'exit 1');
}

const text = (loc) => loc.innerText().then((t) => t.replace(/\s+/g, ' ').trim());

/** The folder list's row of the child with this name. */
const listRow = (page, name) =>
  page.locator('.side .row', { has: page.locator('.name', { hasText: new RegExp(`^${name}$`) }) });

/** Dimmed and total arcs of the chart (dimming is drawn on each sector's group). */
const arcCounts = (page) =>
  page.evaluate(() => {
    const arcs = [...document.querySelectorAll('svg[role=img] .arcs path')];
    const dim = arcs.filter((a) => getComputedStyle(a.parentElement).opacity !== '1');
    return { all: arcs.length, dim: dim.length };
  });

export const tests = [
  {
    name: 'a first scan ends on the disk map of the home folder',
    async run(s) {
      const { page } = s;
      await page.goto(s.base + '/');
      await page.getByRole('button', { name: 'Start the first scan' }).click();
      const chart = page.getByRole('img', {
        name: 'Disk usage sunburst — the folder list beside it holds the same data',
      });
      await chart.waitFor({ timeout: 30_000 });
      await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor({ timeout: 30_000 });
      await page.getByRole('heading', { name: /^Inside ~/ }).waitFor();
      expectEqual(
        await page.getByRole('navigation', { name: 'Folders zoomed into' }).innerText(),
        '~',
        'breadcrumbs',
      );
      const side = page.locator('.side');
      for (const name of ['Movies', 'Documents', 'dev']) {
        await side.locator('.name', { hasText: new RegExp(`^${name}$`) }).waitFor();
      }
      // The hub names the folder; at the root there is nowhere to go up. (The pointer
      // is moved off the chart first: the chart may have appeared under the place
      // where the start button was clicked, and a hovered sector names itself.)
      await page.mouse.move(0, 0);
      await waitFor(async () => (await svgText(page, '.hubname')) === '~', 'hub name ~');
      expect(/^\d+ MB$/.test(await svgText(page, '.hubsize')), 'hub size');
      expectEqual(await svgText(page, '.hubcap'), '', 'no caption at the root');
      await page.getByText('of this can go.', { exact: false }).waitFor();
      await s.shot('01-explore');
    },
  },

  {
    name: 'hovering dims the other sectors; zoom, breadcrumbs and the hub move through folders',
    async run(s) {
      const { page } = s;
      const row = (name) => listRow(page, name);

      // Zoom through the list, go up through the hub and the breadcrumbs.
      const crumbs = page.getByRole('navigation', { name: 'Folders zoomed into' });
      await row('Documents').locator('button.main').click();
      await waitFor(async () => (await text(crumbs)) === '~ Documents', 'crumbs ~ › Documents');
      await page.getByRole('heading', { name: /^Inside Documents/ }).waitFor();
      expectEqual(await svgText(page, '.hubname'), 'Documents', 'hub name');
      expectEqual(await svgText(page, '.hubcap'), 'click to go up', 'hub caption');
      await row('old-exports').locator('button.main').click();
      await waitFor(async () => (await text(crumbs)) === '~ Documents old-exports', 'deeper');
      await s.shot('02-zoomed');
      await page.getByRole('button', { name: 'Go up a folder' }).click();
      await waitFor(async () => (await text(crumbs)) === '~ Documents', 'up via the hub');
      await row('old-exports').locator('button.main').click();
      await crumbs.getByRole('button', { name: '~' }).click();
      await waitFor(async () => (await text(crumbs)) === '~', 'back at the root');

      // A row under the pointer dims every arc outside its sector.
      await row('Movies').hover();
      await waitFor(async () => (await arcCounts(page)).dim > 0, 'dimmed arcs');
      const counts = await arcCounts(page);
      expect(counts.dim < counts.all, `some arcs stay lit: ${JSON.stringify(counts)}`);
      await s.shot('03-hover-row');
      await page.mouse.move(5, 500);
      await waitFor(async () => (await arcCounts(page)).dim === 0, 'full opacity again');

      // An arc under the pointer becomes the hub's subject and shows its path.
      const box = await page.locator('svg[role=img]').boundingBox();
      // Just clockwise of the top, in the middle of the first ring: the largest folder.
      const at = await chartPoint(page, -Math.PI / 2 + 0.05, 113);
      await page.mouse.move(at.x, at.y);
      const tip = page.locator('.tip');
      await tip.waitFor();
      expectEqual(await text(tip), '~/Movies', 'tooltip');
      expectEqual(await svgText(page, '.hubname'), 'Movies', 'hub name');
      expect(/^\d+\.\d% of ~$/.test(await svgText(page, '.hubcap')), 'hub caption');
      await s.shot('04-hover-arc');
      // Movies holds no folder, so a click on it zooms nowhere.
      await page.mouse.click(at.x, at.y);
      await page.mouse.move(box.x + 2, box.y + 2);
      await tip.waitFor({ state: 'detached' });
      expectEqual(await text(crumbs), '~', 'no zoom into a folder without folders');
      expectEqual(
        await page.locator('.side .head button').count(),
        0,
        'no queue button for the whole scan',
      );
    },
  },

  {
    name: 'a folder is queued from the list and joins the selection',
    async run(s) {
      const { page } = s;
      await listRow(page, 'Documents').locator('button.main').click();
      await page.getByRole('heading', { name: /^Inside Documents/ }).waitFor();
      // Movies, hovered last, lies outside Documents: the hub shows the folder.
      expectEqual(await svgText(page, '.hubname'), 'Documents', 'hub name');
      expectEqual(await svgText(page, '.hubcap'), 'click to go up', 'hub caption');
      const queue = page.getByRole('button', { name: 'Queue for the Trash: old-exports' });
      await queue.hover();
      await queue.click();
      const unqueue = page.getByRole('button', { name: 'Unqueue old-exports' });
      await unqueue.waitFor();
      expectEqual(await unqueue.getAttribute('title'), 'Unqueue', 'title');
      const bar = page.getByRole('region', { name: 'Selection' });
      expect(/^1 item · \d+ MB selected/.test(await text(bar)), 'bar: ' + (await text(bar)));
      await s.shot('05-queued');

      // Unqueue and queue again: the button toggles.
      await unqueue.click();
      await bar.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Queue for the Trash: old-exports' }).click();
      await bar.waitFor();
      await page
        .getByRole('navigation', { name: 'Folders zoomed into' })
        .getByRole('button', { name: '~' })
        .click();
    },
  },

  {
    name: 'the findings read as written and rows are ticked',
    async run(s) {
      const { page } = s;
      await page.getByRole('tab', { name: /Cleanup/ }).click();
      const finding = (key) => page.locator('#find-' + key);
      const head = (key) => finding(key).locator('button.head');

      await finding('nodeModules').waitFor();
      const nmText = await text(head('nodeModules'));
      expect(
        nmText.includes(
          '2 node_modules folders One belongs to a project nobody has touched in two months. One npm install brings any of them back.',
        ),
        'node_modules finding: ' + nmText,
      );
      expect((await text(head('bigFiles'))).includes('1 big file in ~'), 'big files finding');
      const stack = page.getByRole('group', { name: 'What can go, by category' });
      await stack.waitFor();
      await s.shot('06-findings');

      // node_modules: the stale one only.
      await head('nodeModules').click();
      expectEqual(await head('nodeModules').getAttribute('aria-expanded'), 'true', 'open');
      await finding('nodeModules').getByRole('button', { name: 'Select stale (>60 d)' }).click();
      const box = (key, label) => finding(key).getByRole('checkbox', { name: label });
      expectEqual(
        await box('nodeModules', 'old-shop').getAttribute('aria-checked'),
        'true',
        'stale',
      );
      expectEqual(await box('nodeModules', 'app').getAttribute('aria-checked'), 'false', 'fresh');
      await finding('nodeModules')
        .getByText(/ancient · 1\.1 y ago/)
        .waitFor();
      await s.shot('07-node-modules');

      // Opening another finding closes this one; the big file and the package cache by hand.
      await head('bigFiles').click();
      expectEqual(await head('nodeModules').getAttribute('aria-expanded'), 'false', 'closed');
      await box('bigFiles', 'holiday.mov').click();
      await head('packages').click();
      await box('packages', 'bun cache').press('Space');
      expectEqual(await box('packages', 'bun cache').getAttribute('aria-checked'), 'true', 'cache');
      await head('apps').click();
      await box('apps', 'setup.deb').click();

      const bar = page.getByRole('region', { name: 'Selection' });
      expect(/^5 items · \d+ MB selected/.test(await text(bar)), 'bar: ' + (await text(bar)));
      await s.shot('08-ticked');
    },
  },

  {
    name: 'Move to Trash confirms, runs with the clean bar and reports in one toast',
    async run(s) {
      const { page } = s;
      const dialog = page.getByRole('dialog', { name: 'Move to Trash?' });
      await page.getByRole('button', { name: 'Move to Trash' }).click();
      await dialog.waitFor();
      expect(
        /^5 items · \d+ MB → ~\/\.Trash$/.test(await text(dialog.locator('#confirm-body'))),
        'body',
      );
      const items = (await dialog.getByRole('list', { name: 'Items' }).innerText()).split('\n');
      expectEqual(
        [...items].sort(),
        [
          '~/.bun/install/cache',
          '~/Documents/old-exports',
          '~/Downloads/setup.deb',
          '~/Movies/holiday.mov',
          '~/dev/old-shop/node_modules',
        ],
        'items',
      );
      expect(
        (await text(dialog)).includes(
          'Safe & reversible. Space frees up when you empty the Trash (NUVRA has a button for that too).',
        ),
        'note',
      );
      await s.shot('09-confirm');

      // The keyboard stays inside; Escape and the backdrop close it.
      for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
      expect(await dialog.evaluate((d) => d.contains(document.activeElement)), 'focus trapped');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Move to Trash' }).click();
      await page.mouse.click(8, 400);
      await dialog.waitFor({ state: 'detached' });

      // Record every clean bar text the page shows from now on.
      await page.evaluate(() => {
        window.__bars = [];
        new MutationObserver(() => {
          const b = document.querySelector('.bar.cleaning');
          if (b) window.__bars.push(b.textContent.replace(/\s+/g, ' ').trim());
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      // Five renames can end before the page's first look at the status, and
      // then the bar never shows. So the first status reply after the clean
      // request was answered is made to say the job has just started when it
      // has in fact ended; every other reply is the service's own.
      let posted = false;
      let seen = false;
      const onResponse = (r) => {
        if (r.request().method() === 'POST' && new URL(r.url()).pathname === '/api/clean')
          posted = true;
      };
      page.on('response', onResponse);
      await page.route('**/api/status', async (route) => {
        const res = await route.fetch();
        const body = await res.json();
        if (posted && !seen) {
          seen = true;
          if (!body.cleaning?.active)
            body.cleaning = { active: true, done: 0, total: 5, current: '', freed: 0 };
        }
        await route.fulfill({ response: res, json: body });
      });
      await page.getByRole('button', { name: 'Move to Trash' }).click();
      await dialog.getByRole('button', { name: 'Trash it' }).click();
      await dialog.waitFor({ state: 'detached' });

      const toast = page.getByRole('status').filter({ hasText: 'NUVRA swept out' });
      await toast.waitFor({ timeout: 30_000 });
      await page.unroute('**/api/status');
      page.off('response', onResponse);
      const bars = await page.evaluate(() => window.__bars);
      expect(bars.length > 0, 'the clean bar showed');
      expect(/^Scrubbing \d\/5/.test(bars[0]), 'clean bar: ' + bars[0]);
      const msg = await text(toast);
      expect(/^NUVRA swept out 5 items — \d+ MB moved to Trash\.$/.test(msg), 'toast: ' + msg);
      await s.shot('10-cleaned');

      // Everything went to the desktop Trash, each item with the place it came from.
      const trashDir = path.join(s.home, '.local/share/Trash');
      const trash = fs.readdirSync(path.join(trashDir, 'files'));
      expectEqual(trash.length, 5, 'items in the Trash');
      for (const n of trash) {
        const info = fs.readFileSync(path.join(trashDir, 'info', n + '.trashinfo'), 'utf8');
        expect(
          new RegExp(
            '^\\[Trash Info\\]\nPath=' + s.home + '/.+\nDeletionDate=[-0-9T:]{19}\n$',
          ).test(info),
          'info of ' + n + ': ' + info,
        );
      }
      expect(!fs.existsSync(path.join(s.home, 'Movies/holiday.mov')), 'film gone');
      expect(
        (await page.getByRole('region', { name: 'Selection' }).count()) === 0,
        'selection empty',
      );
    },
  },

  {
    name: 'the tree and the findings shrink and the Trash finding appears',
    async run(s) {
      const { page } = s;
      await waitFor(
        async () => (await page.locator('#find-trash').count()) === 1,
        'the Trash finding',
      );
      const trashHead = await text(page.locator('#find-trash button.head'));
      expect(/The Trash, still full/.test(trashHead), 'Trash finding: ' + trashHead);
      const nm = await text(page.locator('#find-nodeModules button.head'));
      expect(nm.includes('1 node_modules folder All of them belong to projects still in use.'), nm);
      expectEqual(await page.locator('#find-bigFiles').count(), 0, 'no big files left');
      await s.shot('11-findings-after');

      await page.getByRole('tab', { name: /Explore/ }).click();
      const side = page.locator('.side');
      await side.locator('.name', { hasText: /^Documents$/ }).waitFor();
      // The film's folder stays, without the film.
      const movies = await text(listRow(page, 'Movies').locator('.size'));
      expect(/^\d+ (B|KB)$/.test(movies), 'Movies now holds ' + movies);
      await listRow(page, 'Documents').locator('button.main').click();
      await page.getByRole('heading', { name: /^Inside Documents/ }).waitFor();
      expectEqual(
        await side.locator('.name', { hasText: /^old-exports$/ }).count(),
        0,
        'old-exports gone',
      );
      await s.shot('12-explore-after');
      await page
        .getByRole('navigation', { name: 'Folders zoomed into' })
        .getByRole('button', { name: '~' })
        .click();
    },
  },

  {
    name: 'emptying the Trash asks first and removes the Trash finding',
    async run(s) {
      const { page } = s;
      await page.getByRole('tab', { name: /Cleanup/ }).click();
      await page.locator('#find-trash button.head').click();
      const dialog = page.getByRole('dialog', { name: 'Empty the Trash?' });
      await dialog.waitFor();
      expect(
        /^Everything in your Trash \(\d+ MB\) will be gone for good\.$/.test(
          await text(dialog.locator('#confirm-body')),
        ),
        'body',
      );
      // A destructive dialog starts on Cancel.
      expectEqual(
        await page.evaluate(() => document.activeElement?.textContent?.trim()),
        'Cancel',
        'focus',
      );
      await s.shot('13-empty-trash');
      await dialog.getByRole('button', { name: 'Empty Trash' }).click();
      await page
        .getByRole('status')
        .filter({ hasText: 'Trash emptied. NUVRA is satisfied.' })
        .waitFor({ timeout: 60_000 });
      await page.locator('#find-trash').waitFor({ state: 'detached' });
      await s.shot('14-trash-emptied');
      const trashDir = path.join(s.home, '.local/share/Trash');
      await waitFor(
        () =>
          fs.readdirSync(path.join(trashDir, 'files')).length === 0 &&
          fs.readdirSync(path.join(trashDir, 'info')).length === 0,
        'an empty Trash',
      );
    },
  },
];

/** Window coordinates of a point of the chart given by angle and radius in its own units. */
function chartPoint(page, angle, radius) {
  return page.evaluate(
    ([a, r]) => {
      const svg = document.querySelector('svg[role=img]');
      const p = svg.createSVGPoint();
      p.x = 320 + r * Math.cos(a);
      p.y = 320 + r * Math.sin(a);
      const q = p.matrixTransform(svg.getScreenCTM());
      return { x: q.x, y: q.y };
    },
    [angle, radius],
  );
}

/** The text of an SVG element (which has no rendered-text property). */
async function svgText(page, selector) {
  return ((await page.locator('svg[role=img] ' + selector).textContent()) ?? '').trim();
}
