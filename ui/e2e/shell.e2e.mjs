// The frame of the window on a first run: the welcome screen, the settings
// drawer, the first scan with its progress view, the scan-root drop-down and
// quitting. The tests run in order on one server and page.

import fs from 'node:fs';
import path from 'node:path';
import { expect, expectEqual, sleep, waitFor, writeProgram } from './harness.mjs';

/**
 * A `git` that takes 2.5 s to answer and knows nothing, so that the cleanup
 * search (which asks git about each project) keeps the scan running long
 * enough to watch its progress. While a test holds the scan open (`holding`),
 * it answers only when let go, so that a slow machine cannot end the scan
 * before the test has looked at it; it never waits more than a minute.
 */
export function fixture(suite) {
  writeProgram(
    path.join(suite.bin, 'git'),
    `sleep 2.5
n=0
while [ -e '${holdFile(suite)}' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done
exit 1`,
  );
}

const holdFile = (s) => path.join(s.bin, 'git.hold');
/** Runs fn while the scan is held open, and lets it go however fn ends. */
async function holding(s, fn) {
  fs.writeFileSync(holdFile(s), '');
  try {
    await fn();
  } finally {
    fs.rmSync(holdFile(s), { force: true });
  }
}

const text = (loc) => loc.innerText().then((t) => t.replace(/\s+/g, ' ').trim());

export const tests = [
  {
    name: 'first run shows the welcome screen, whose access pill follows the service',
    async run(s) {
      const { page } = s;
      // The page is shown the Apple words (the service here says "linux"),
      // and Full Disk Access reads as refused until the test lets the
      // service's own answer through (as root, it is always granted here).
      let refused = true;
      await page.route('**/api/status', async (route) => {
        const res = await route.fetch();
        const json = { ...(await res.json()), platform: 'macos' };
        await route.fulfill({ response: res, json: refused ? { ...json, fda: false } : json });
      });
      await page.goto(s.base + '/#cleanup');

      expectEqual(await page.title(), 'NUVRA — she is not pleased with your disk', 'title');
      expectEqual(await page.getAttribute('html', 'lang'), 'en', 'language');
      expectEqual(
        await page.getAttribute('meta[name="color-scheme"]', 'content'),
        'dark',
        'colour scheme',
      );
      const heading = page.getByRole('heading', { name: 'Nuvra is ready to inspect this Mac.' });
      await heading.waitFor();
      expect(
        (await heading.textContent()).includes('this\u00a0Mac'),
        'no-break space before "Mac"',
      );
      for (const title of [
        'Everything stays on this Mac',
        'macOS will ask a few questions',
        'Optional: Full Disk Access',
      ]) {
        await page.getByRole('heading', { name: title }).waitFor();
      }
      await page.getByText('not granted — partial coverage', { exact: true }).waitFor();
      const focused = await page.evaluate(() => document.activeElement?.textContent?.trim());
      expectEqual(focused, 'Start the first scan', 'focused control');
      await s.shot('01-welcome');

      // The loop keeps asking every second while the welcome screen is up, so
      // the pill turns by itself once access is granted.
      refused = false;
      await page.getByText('granted — full coverage', { exact: true }).waitFor({ timeout: 5000 });
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    },
  },

  {
    name: 'the settings drawer adds roots, shows the dot, saves and reports rejected entries',
    async run(s) {
      const { page } = s;
      await page.getByRole('button', { name: 'Review settings first' }).click();
      const drawer = page.getByRole('dialog', { name: 'Settings' });
      await drawer.waitFor();
      await drawer.getByText('Saved to ').waitFor();
      const dot = drawer.getByTitle('unsaved changes');
      const save = drawer.getByRole('button', { name: 'Save changes' });
      await drawer.getByText('~/dev', { exact: true }).first().waitFor();
      expect(!(await dot.isVisible()), 'no dot before any change');
      expect(await save.isDisabled(), 'saving disabled without changes');
      await drawer.getByRole('button', { name: 'Close' }).waitFor();

      const field = drawer.getByPlaceholder(/ or ~\/somewhere$/);
      await field.fill('  ~/Documents ');
      await field.press('Enter');
      expectEqual(await field.inputValue(), '', 'field after adding');
      await drawer.getByText('~/Documents', { exact: true }).waitFor();
      await dot.waitFor();
      await drawer.getByRole('button', { name: 'Discard' }).waitFor();

      // The same text again adds nothing.
      await field.fill('~/Documents');
      await drawer.getByRole('button', { name: 'Add' }).first().click();
      expectEqual(await drawer.getByText('~/Documents', { exact: true }).count(), 1, 'rows');

      await field.fill('~/nowhere');
      await field.press('Enter');
      // The suggestions offer no /Applications here; typed, it is no folder.
      expectEqual(
        await drawer.getByRole('button', { name: '/Applications', exact: true }).count(),
        0,
        'suggested /Applications',
      );
      await field.fill('/Applications');
      await field.press('Enter');
      await drawer.getByPlaceholder('~/dev or ~/projects').fill('~/Pictures');
      await drawer.getByPlaceholder('~/dev or ~/projects').press('Enter');
      await s.shot('02-settings-changed');

      await save.click();
      const toast = page.getByRole('status');
      await waitFor(
        async () => (await text(toast)).startsWith('Not folders, skipped: '),
        'the toast',
      );
      const msg = await text(toast);
      expect(
        msg === `Not folders, skipped: ${s.home}/nowhere, /Applications`,
        'toast text: ' + msg,
      );
      await drawer.waitFor({ state: 'detached' });
      await page
        .getByRole('heading', { name: 'Nuvra is ready to inspect this computer.' })
        .waitFor();
      await s.shot('03-rejected-toast');

      const cfg = await s.server.get('/api/config');
      expectEqual(
        cfg.scanRoots,
        [s.home, `${s.home}/dev`, `${s.home}/Documents`],
        'saved scan roots',
      );
      expectEqual(cfg.devRoots, [`${s.home}/dev`, `${s.home}/Pictures`], 'saved dev roots');
    },
  },

  {
    name: '"Start the first scan" shows the progress counting up and ends in the tabs',
    async run(s) {
      const { page } = s;
      // Every folder count the visible progress view shows, as the page draws
      // it. (The hidden tab has a progress view of its own until the tree
      // arrives, counting on its own clock.)
      await page.evaluate(() => {
        const seen = (window.__folderCounts = []);
        new MutationObserver(() => {
          const b = [
            ...document.querySelectorAll('section[aria-label="Scan progress"] .counts b'),
          ].find((e) => !e.closest('[hidden]'));
          const n = b && Number(b.textContent.replace(/\D/g, ''));
          if (b && seen.at(-1) !== n) seen.push(n);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      const view = page.getByRole('region', { name: 'Scan progress' }).first();
      await holding(s, async () => {
        await page.getByRole('button', { name: 'Start the first scan' }).click();
        await page.getByRole('dialog', { name: /ready to inspect/ }).waitFor({ state: 'detached' });
        await view.waitFor();
        await page
          .getByRole('heading', { name: 'Nuvra is going through everything.' })
          .first()
          .waitFor();
        expect(
          await page.getByRole('progressbar', { name: 'Scan progress' }).isVisible(),
          'the scan pill shows while scanning',
        );
        const line = await text(view.locator('.counts'));
        expect(/^found so far, in [\d,]+ folders? and [\d,]+ files?$/.test(line), line);
        await sleep(300);
        await s.shot('04-progress');
      });

      // The report arrives; the Cleanup tab shows it and the progress is gone.
      await view.waitFor({ state: 'detached', timeout: 30_000 });
      await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor();
      // The count went up, through values between, and never down.
      const seen = await page.evaluate(() => window.__folderCounts);
      const final = (await s.server.get('/api/status')).dirs;
      expect(seen.length >= 3 && seen.at(-1) === final, 'folder counts: ' + seen.join(', '));
      for (let i = 1; i < seen.length; i++) {
        expect(seen[i] > seen[i - 1], 'the count never goes down: ' + seen.join(', '));
      }
      expectEqual(await page.evaluate(() => location.hash), '#cleanup', 'address');
      const rescan = page.getByRole('button', { name: 'Rescan' });
      expect(await rescan.isEnabled(), 'Rescan enabled');
      await s.shot('05-cleanup-tab');

      const explore = page.getByRole('tab', { name: /Explore/ });
      await explore.click();
      expectEqual(await page.evaluate(() => location.hash), '', 'address on Explore');
      await sleep(400);
      await s.shot('06-explore-tab');
      expectEqual(
        await page.evaluate(() => localStorage.getItem('nuvra.root')),
        s.home,
        'remembered root',
      );
    },
  },

  {
    name: 'the scan-root drop-down works by keyboard',
    async run(s) {
      const { page } = s;
      const scans = [];
      page.on('request', (r) => r.url().endsWith('/api/scan') && scans.push(r.url()));
      const box = page.getByRole('combobox', { name: 'Scan root' });
      const list = page.getByRole('listbox', { name: 'Scan roots' });
      const active = () =>
        page.evaluate(() => {
          const id = document
            .querySelector('[role=combobox]')
            ?.getAttribute('aria-activedescendant');
          return id ? document.getElementById(id)?.textContent?.replace(/\s+/g, ' ').trim() : null;
        });

      await box.focus();
      await page.keyboard.press('ArrowDown');
      await list.waitFor();
      expectEqual(await box.getAttribute('aria-expanded'), 'true', 'expanded');
      expectEqual(
        await list
          .getByRole('option')
          .allInnerTexts()
          .then((a) => a.map((t) => t.replace(/\s+/g, ' ').trim())),
        ['This computer — the whole disk', '~', '~/dev', '~/Documents', 'Add more places to scan…'],
        'options',
      );
      expectEqual(await active(), '~', 'active on open');
      expectEqual(
        await list
          .getByRole('option', { selected: true })
          .innerText()
          .then((t) => t.trim()),
        '~',
        'selected option',
      );
      await page.keyboard.press('ArrowDown');
      expectEqual(await active(), '~/dev', 'active after Arrow Down');
      await s.shot('07-root-list');

      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      expectEqual(await active(), 'This computer — the whole disk', 'Arrow Up stops at the first');
      await page.keyboard.press('Enter');
      await list.waitFor({ state: 'detached' });
      expectEqual((await box.innerText()).trim(), 'This computer', 'chosen root');
      expectEqual(scans.length, 0, 'choosing starts no scan');
      await page.getByRole('button', { name: 'Scan This computer' }).count();

      // Escape closes and keeps the focus; Space opens.
      await page.keyboard.press(' ');
      await list.waitFor();
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'detached' });
      expect(await box.evaluate((el) => el === document.activeElement), 'focus stays');

      // A mouse press elsewhere closes.
      await box.click();
      await list.waitFor();
      await page.mouse.click(640, 600);
      await list.waitFor({ state: 'detached' });

      // Arrow Down ends on "Add more places to scan…", which opens the settings.
      await box.focus();
      await page.keyboard.press('Enter');
      for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowDown');
      expectEqual(await active(), 'Add more places to scan…', 'last entry');
      await page.keyboard.press('Enter');
      const drawer = page.getByRole('dialog', { name: 'Settings' });
      await drawer.waitFor();
      await page.keyboard.press('Escape');
      await drawer.waitFor({ state: 'detached' });

      // Back to the home folder, by keyboard, for the tests that follow.
      await box.focus();
      await page.keyboard.press('Enter');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      expectEqual((await box.innerText()).trim(), '~', 'home again');
    },
  },

  {
    name: 'a rescan shows the strip above the disk map',
    async run(s) {
      const { page } = s;
      await page.getByRole('tab', { name: /Explore/ }).click();
      const strip = page.locator('.strip');
      await holding(s, async () => {
        await page.getByRole('button', { name: 'Rescan' }).click();
        await strip.waitFor();
        await waitFor(
          async () => /cleanup intel|rescanning/.test(await strip.innerText()),
          'strip text',
        );
        await s.shot('08-rescan-strip');
      });
      await strip.waitFor({ state: 'detached', timeout: 30_000 });
    },
  },

  {
    name: 'the waiting screen, a crashed scan and the update and crash banners',
    async run(s) {
      const { page } = s;
      // The service here has no newer version and no crash to offer: the
      // status replies are amended on their way to the page.
      let amend = { status: 'idle', hasTree: false, hasCleanup: false };
      await page.route('**/api/status', async (route) => {
        const res = await route.fetch();
        await route.fulfill({ response: res, json: { ...(await res.json()), ...amend } });
      });
      await page.goto(s.base + '/');
      await page.getByRole('heading', { name: 'Nuvra is waiting.' }).waitFor();
      await page.getByRole('button', { name: 'Scan ~' }).waitFor();
      await s.shot('10-waiting');

      // A scan whose cleanup search crashed: the Cleanup tab, with no report
      // to show, keeps the progress view with the failed phase marked.
      amend = {
        status: 'error',
        phases: { tree: 'done', cleanup: 'error' },
        hasCleanup: false,
        latest: 'v0.2.0',
        panicReport: '/x/panic-20260101-000000.log',
      };
      await page.goto(s.base + '/#cleanup');
      await page.reload(); // a change of the fragment alone loads nothing
      const failed = page.getByRole('region', { name: 'Scan progress' });
      await failed.getByText(/^crashed — \d+\/\d+ weighed$/).waitFor();
      await s.shot('12-crashed-scan');
      await waitFor(
        async () => (await text(page.getByRole('status'))) === 'The scan failed.',
        'toast',
      );
      const update = page.getByText("NUVRA v0.2.0 is out — you're on v0.1.5.");
      await update.waitFor();
      await page
        .getByText(
          'The scan crashed. A report was saved on this computer — nothing was sent anywhere. Rescan to try again.',
        )
        .waitFor();
      await s.shot('11-banners');
      await page.getByRole('button', { name: 'Copy report' }).click();
      await waitFor(
        async () =>
          (await text(page.getByRole('status'))) ===
          'Could not copy the report — it lives in ~/.local/state/nuvra/crash/',
        'the copy toast',
      );
      await page.getByRole('button', { name: 'Later' }).click();
      await update.waitFor({ state: 'detached' });
      // Announced once per page life: later replies do not bring it back.
      amend = { latest: 'v0.2.0' };
      await page.getByRole('button', { name: /^(Scan|Rescan)$/ }).click();
      await page.getByText(/^scanned \d+ folders in/).waitFor({ timeout: 30_000 });
      expectEqual(await update.count(), 0, 'update banner after Later');
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    },
  },

  {
    name: 'Quit shows the stopped screen and ends the service',
    async run(s) {
      const { page } = s;
      await page.getByRole('button', { name: 'Settings — scan roots & more' }).click();
      const drawer = page.getByRole('dialog', { name: 'Settings' });
      await drawer.getByRole('button', { name: 'Quit NUVRA' }).click();
      await page.getByRole('heading', { name: 'NUVRA has stopped.' }).waitFor();
      await drawer.waitFor({ state: 'detached' });
      await s.shot('09-stopped');
      const exit = await Promise.race([s.server.exited, sleep(5000).then(() => null)]);
      expectEqual(exit, { code: 0, signal: null }, 'exit of the service');
    },
  },
];
