// What a new user meets in the first minutes, on a fixture home: the first
// second of the page and of the first scan, the settings drawer on a slow
// service, the queue buttons and a clean that moves a folder to the Trash,
// the top bar in narrow windows, and each tab's scroll position. The tests
// run in order on one server and page.

import path from 'node:path';
import { expect, expectEqual, sleep, waitFor, writeFile, writeProgram } from './harness.mjs';

const MB = 1 << 20;

/** On top of the base home: the largest folder, Movies, holds one folder of clips. */
export function fixture(suite) {
  writeFile(path.join(suite.home, 'Movies/clips/take-1.mov'), 30 * MB);
  writeFile(path.join(suite.home, 'Movies/poster.png'), 64 * 1024);
  writeProgram(path.join(suite.bin, 'git'), 'exit 1');
}

const text = (loc) => loc.innerText().then((t) => t.replace(/\s+/g, ' ').trim());

/** The folder list's row of the child with this name. */
const listRow = (page, name) =>
  page.locator('.side .row', { has: page.locator('.name', { hasText: new RegExp(`^${name}$`) }) });

/** The text of an SVG element of the chart. */
const svgText = (page, selector) =>
  page
    .locator('svg[role=img] ' + selector)
    .textContent()
    .then((t) => (t ?? '').trim());

/** "30 MB" and the like, back to bytes (as far as the text tells). */
function bytesOf(size) {
  const m = /^([\d.]+) (B|KB|MB|GB)$/.exec(size);
  if (!m) throw new Error('not a size: ' + size);
  return Number(m[1]) * { B: 1, KB: 1024, MB: MB, GB: 1024 * MB }[m[2]];
}

/**
 * Records, from the start of every page load, each screen the page shows, as
 * a list of names without repeats, and every moment the progress view shows
 * a finished folder tree beside the folder count it counted up to.
 */
function recordScreens() {
  const visible = (sel) => [...document.querySelectorAll(sel)].some((e) => !e.closest('[hidden]'));
  const screen = () => {
    if (document.querySelector('.welcome')) return 'welcome';
    if (visible('.ready')) return 'waiting';
    if (visible('section[aria-label="Scan progress"]')) return 'progress';
    if (visible('svg[role=img]')) return 'map';
    if (visible('[aria-label=Loading]')) return 'loading';
    return 'blank';
  };
  window.__screens = [];
  window.__doneCounts = [];
  new MutationObserver(() => {
    const s = screen();
    if (window.__screens.at(-1) !== s) window.__screens.push(s);
    const view = [...document.querySelectorAll('section[aria-label="Scan progress"]')].find(
      (e) => !e.closest('[hidden]'),
    );
    const done =
      view && /^done — ([\d,]+) folders?$/.exec(view.querySelector('.ptext')?.textContent.trim());
    if (done) {
      const counted = view.querySelector('.counts b')?.textContent.replace(/\D/g, '');
      window.__doneCounts.push([Number(done[1].replace(/\D/g, '')), Number(counted)]);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

export const tests = [
  {
    name: 'the page and the first scan never show a state the service is not in',
    async run(s) {
      const { page } = s;
      await page.addInitScript(recordScreens);
      // The first status is slow to come: until it does, the page knows nothing.
      let first = true;
      await page.route('**/api/status', async (route) => {
        if (first) {
          first = false;
          await sleep(1200);
        }
        await route.continue();
      });
      await page.goto(s.base + '/');
      await page.getByRole('progressbar', { name: 'Loading' }).waitFor();
      await s.shot('01-before-the-first-status');
      const start = page.getByRole('button', { name: 'Start the first scan' });
      await start.waitFor();
      await page.unrouteAll({ behavior: 'wait' });
      await start.click();
      await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor({ timeout: 30_000 });
      await page.getByRole('heading', { name: /^Inside ~/ }).waitFor();

      // (Blank while the page's script loads.)
      const screens = (await page.evaluate(() => window.__screens)).filter((x) => x !== 'blank');
      expectEqual(screens.slice(0, 2), ['loading', 'welcome'], 'first screens: ' + screens);
      expect(
        !screens.slice(1).includes('waiting'),
        'no waiting screen after the welcome: ' + screens,
      );
      expectEqual(screens.at(-1), 'map', 'last screen: ' + screens);
      // Whenever the finished tree was shown, the count beside it agreed.
      for (const [done, counted] of await page.evaluate(() => window.__doneCounts)) {
        expectEqual(counted, done, 'folders counted beside "done"');
      }
    },
  },

  {
    name: 'an edit made while the settings are on their way is not lost',
    async run(s) {
      const { page } = s;
      let answered = false;
      await page.route('**/api/config', async (route) => {
        if (route.request().method() === 'GET') {
          await sleep(1500);
          answered = true;
        }
        await route.continue();
      });
      await page.getByRole('button', { name: 'Settings — scan roots & more' }).click();
      const drawer = page.getByRole('dialog', { name: 'Settings' });
      const field = drawer.getByPlaceholder(/ or ~\/somewhere$/);
      await drawer.getByText('Reading the settings…').waitFor();
      expect(!answered && (await field.isDisabled()), 'the field waits for the settings');
      await s.shot('02-settings-on-their-way');
      // Typing starts as soon as the field takes it.
      await field.fill('~/Movies');
      await field.press('Enter');
      expect(answered, 'the field took the text only after the settings came');
      await drawer.getByText('~/Movies', { exact: true }).waitFor();
      await drawer.getByText('~/dev', { exact: true }).first().waitFor();
      await sleep(300);
      expect(await drawer.getByText('~/Movies', { exact: true }).isVisible(), 'the edit stays');
      expect(
        await drawer.getByRole('button', { name: 'Save changes' }).isEnabled(),
        'saving is offered',
      );
      await page.unrouteAll({ behavior: 'wait' });
      await drawer.getByRole('button', { name: 'Discard' }).click();
      await drawer.waitFor({ state: 'detached' });
    },
  },

  {
    name: 'only folders that can go are offered, and a clean moves bytes to the Trash row',
    async run(s) {
      const { page } = s;
      const marks = [];
      page.on('request', (r) => r.url().endsWith('/api/mark') && marks.push(r.url()));
      const total = await svgText(page, '.hubsize');

      // A protected folder says why instead of offering what would be refused.
      const docs = listRow(page, 'Documents');
      await docs.hover();
      const lock = docs.getByRole('button', { name: /^Not for the Trash: Documents — / });
      expectEqual(
        await lock.getAttribute('title'),
        "Nuvra won't touch ~/Documents itself — she has standards. Pick something inside it instead.",
        'reason',
      );
      await lock.click({ force: true });
      await sleep(300);
      expectEqual(marks.length, 0, 'mark requests');
      expectEqual(await page.getByText("won't touch").count(), 0, 'no refusal shown as a toast');
      await s.shot('03-protected-folder');

      // The hub describes the folder shown, not the arc hovered before zooming into it.
      const at = await page.evaluate(() => {
        const svg = document.querySelector('svg[role=img]');
        const p = svg.createSVGPoint();
        p.x = 320 + 113 * Math.cos(-Math.PI / 2 + 0.05);
        p.y = 320 + 113 * Math.sin(-Math.PI / 2 + 0.05);
        const q = p.matrixTransform(svg.getScreenCTM());
        return { x: q.x, y: q.y };
      });
      await page.mouse.move(at.x, at.y);
      await waitFor(async () => (await svgText(page, '.hubname')) === 'Movies', 'Movies hovered');
      await listRow(page, 'Movies').locator('button.main').click();
      await page.getByRole('heading', { name: /^Inside Movies/ }).waitFor();
      expectEqual(await svgText(page, '.hubcap'), 'click to go up', 'hub caption');

      await page.getByRole('button', { name: 'Queue for the Trash: clips' }).click();
      const bar = page.getByRole('region', { name: 'Selection' });
      await bar.waitFor();
      expectEqual(await text(bar.locator('.text')), '1 item · 30 MB selected', 'selection bar');
      await page.getByRole('button', { name: 'Move to Trash' }).click();
      const dialog = page.getByRole('dialog', { name: 'Move to Trash?' });
      expectEqual(await text(dialog.locator('#confirm-body')), '1 item · 30 MB → ~/.Trash', 'body');
      await dialog.getByRole('button', { name: 'Trash it' }).click();
      const toast = page.getByRole('status').filter({ hasText: 'NUVRA swept out' });
      await toast.waitFor({ timeout: 30_000 });
      expectEqual(await text(toast), 'NUVRA swept out 1 item — 30 MB moved to Trash.', 'toast');

      // Back at the top: the bytes moved, so the total stands, the Trash row
      // holds them, and the list is in size order again.
      await page
        .getByRole('navigation', { name: 'Folders zoomed into' })
        .getByRole('button', { name: '~' })
        .click();
      await page.getByRole('heading', { name: /^Inside ~/ }).waitFor();
      expectEqual(await svgText(page, '.hubsize'), total, 'scanned total');
      const rows = await page
        .locator('.side .row')
        .evaluateAll((els) =>
          els.map((e) => [
            e.querySelector('.name').textContent.trim(),
            e.querySelector('.size').textContent.trim(),
          ]),
        );
      // On Linux the Trash is ~/.local/share/Trash/files: its top folder holds the bytes.
      expectEqual(rows[0], ['.local', '30 MB'], 'first row');
      const folders = rows.filter(([name]) => !name.startsWith('('));
      for (let i = 1; i < folders.length; i++) {
        expect(
          bytesOf(folders[i - 1][1]) >= bytesOf(folders[i][1]),
          'rows in size order: ' + JSON.stringify(rows),
        );
      }
      await s.shot('04-after-the-clean');
    },
  },

  {
    name: 'the top bar keeps to one compact row down to the smallest window',
    async run(s) {
      const { page } = s;
      const barShape = () =>
        page.evaluate(() => {
          const bar = document.querySelector('header.bar');
          const kids = [...bar.children].filter((k) => k.getBoundingClientRect().width > 0);
          const mids = kids.map((k) => {
            const r = k.getBoundingClientRect();
            return r.top + r.height / 2;
          });
          return {
            height: bar.getBoundingClientRect().height,
            spread: Math.max(...mids) - Math.min(...mids),
            overflow: document.documentElement.scrollWidth - window.innerWidth,
            clipped: kids.some((k) => k.getBoundingClientRect().right > window.innerWidth),
          };
        });
      const check = async (what) => {
        const shape = await barShape();
        expect(shape.height <= 60, `${what}: bar ${shape.height} px high`);
        expect(shape.spread <= 4, `${what}: one row (${shape.spread} px apart)`);
        expect(shape.overflow <= 0 && !shape.clipped, `${what}: fits the window`);
      };

      for (const [width, height] of [
        [1280, 860],
        [1000, 700],
        [920, 620],
        [780, 620],
      ]) {
        await page.setViewportSize({ width, height });
        await sleep(200);
        await check(`Explore at ${width}`);
        if (width === 1280 || width === 920) await s.shot(`05-explore-${width}`);
        await page.getByRole('tab', { name: /Cleanup/ }).click();
        await page.locator('#find-nodeModules').waitFor();
        await check(`Cleanup at ${width}`);
        if (width === 1280 || width === 920) await s.shot(`06-cleanup-${width}`);
        await page.getByRole('tab', { name: /Explore/ }).click();
      }

      // A running scan: the pill takes the status line's place, in the same row.
      await page.route('**/api/status', async (route) => {
        const res = await route.fetch();
        const body = await res.json();
        await route.fulfill({
          response: res,
          json: {
            ...body,
            status: 'scanning',
            phases: { tree: 'running', cleanup: 'running' },
            bytes: 30 * MB,
            expectedBytes: 60 * MB,
            elapsed: 4000,
          },
        });
      });
      await page.reload();
      await page.getByRole('progressbar', { name: 'Scan progress' }).waitFor();
      for (const width of [1280, 920, 780]) {
        await page.setViewportSize({ width, height: 620 });
        await sleep(200);
        await check(`scanning at ${width}`);
        if (width !== 780) await s.shot(`07-scanning-${width}`);
      }
      await page.unrouteAll({ behavior: 'wait' });
      await page.reload();
      await page.getByRole('heading', { name: /^Inside ~/ }).waitFor();
    },
  },

  {
    name: 'each tab keeps its own scroll position',
    async run(s) {
      const { page } = s;
      await page.setViewportSize({ width: 920, height: 460 });
      await page.getByRole('tab', { name: /Cleanup/ }).click();
      await page.locator('#find-nodeModules').waitFor();
      await page.locator('#find-nodeModules button.head').click();
      const room = await page.evaluate(
        () => document.documentElement.scrollHeight - window.innerHeight,
      );
      expect(room > 40, 'the findings scroll at this height');
      const y = Math.min(240, room);
      await page.evaluate((y) => window.scrollTo(0, y), y);
      await page.getByRole('tab', { name: /Explore/ }).click();
      await waitFor(
        async () => (await page.evaluate(() => window.scrollY)) === 0,
        'Explore at its top',
      );
      await page.getByRole('tab', { name: /Cleanup/ }).click();
      await waitFor(
        async () => (await page.evaluate(() => window.scrollY)) === y,
        'Cleanup where it was left',
      );
    },
  },
];
