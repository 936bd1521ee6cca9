// On Linux the page speaks of this computer and its file manager: no text on
// screen names the Mac, macOS, Finder or System Settings, and the Full Disk
// Access card, pill and button are not there. Walks the welcome screen, the
// settings drawer, the first scan, both tabs, the root list and the Trash
// confirmation, reading every visible text.

import path from 'node:path';
import { expect, expectEqual, writeFile, writeProgram } from './harness.mjs';

const MAC_WORDS = /\bMac\b|macOS|Finder|System Settings|Full Disk Access|~\/Library/;

/** A folder in the Trash, so that the cleanup report has a Trash row to empty. */
export function fixture(suite) {
  writeFile(path.join(suite.home, '.local/share/Trash/files/old.iso'), 3 << 20);
  writeFile(
    path.join(suite.home, '.local/share/Trash/info/old.iso.trashinfo'),
    '[Trash Info]\nPath=/tmp/old.iso\nDeletionDate=2026-01-01T10:00:00\n',
  );
  // Where the Trash is measured from depends on the build; both hold something.
  writeFile(path.join(suite.home, '.Trash/old.iso'), 3 << 20);
  writeProgram(path.join(suite.bin, 'git'), 'exit 1');
}

/** Fails when the visible text of the page names the Mac; `where` names the screen. */
async function noMacWords(page, where) {
  const shown = await page.evaluate(() => document.body.innerText);
  const titles = await page.evaluate(() =>
    [...document.querySelectorAll('[title],[aria-label],[placeholder]')]
      .map((e) => [
        e.getAttribute('title'),
        e.getAttribute('aria-label'),
        e.getAttribute('placeholder'),
      ])
      .flat()
      .filter(Boolean)
      .join('\n'),
  );
  for (const text of [shown, titles]) {
    const hit = MAC_WORDS.exec(text);
    expect(!hit, `${where}: "${hit?.[0]}" in\n${text}`);
  }
}

export const tests = [
  {
    name: 'the service names its platform',
    async run(s) {
      const status = await s.server.get('/api/status');
      expectEqual(status.platform, 'linux', 'platform');
      const cfg = await s.server.get('/api/config');
      expect(!cfg.suggested.includes('/Applications'), 'suggested: ' + cfg.suggested.join(', '));
      expect(
        !cfg.scanRoots.some((r) => r.endsWith('/Library')),
        'scan roots: ' + cfg.scanRoots.join(', '),
      );
      expectEqual(cfg.configPath, `${s.home}/.config/nuvra/config.json`, 'configPath');
    },
  },
  {
    name: 'the welcome screen explains unreadable folders and has no access card',
    async run(s) {
      const { page } = s;
      await page.goto(s.base + '/');
      await page
        .getByRole('heading', { name: 'Nuvra is ready to inspect this computer.' })
        .waitFor();
      await page.getByRole('heading', { name: 'Everything stays on this computer' }).waitFor();
      await page.getByRole('heading', { name: 'Some folders stay closed' }).waitFor();
      expectEqual(await page.locator('.welcome .pill').count(), 0, 'access pills');
      await noMacWords(page, 'welcome');
    },
  },
  {
    name: 'the settings drawer has no access card',
    async run(s) {
      const { page } = s;
      await page.getByRole('button', { name: 'Review settings first' }).click();
      const drawer = page.getByRole('dialog', { name: 'Settings' });
      await drawer.getByText('Saved to ').waitFor();
      await drawer.getByText(/NUVRA runs entirely on this computer/).waitFor();
      expectEqual(await drawer.locator('.access').count(), 0, 'access cards');
      await noMacWords(page, 'settings');
      await drawer.getByPlaceholder('/mnt/data or ~/somewhere').waitFor();
      await drawer.getByRole('button', { name: 'Close' }).click();
      await drawer.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'the scan, both tabs, the root list and the Trash speak of this computer',
    async run(s) {
      const { page } = s;
      await page.getByRole('button', { name: 'Start the first scan' }).click();
      await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor({ timeout: 30_000 });
      await page.getByRole('heading', { name: /^Inside ~/ }).waitFor();
      await noMacWords(page, 'explore');

      const box = page.getByRole('combobox');
      await box.click();
      const list = page.getByRole('listbox');
      await list.waitFor();
      await list.getByRole('option', { name: /^This computer/ }).waitFor();
      await noMacWords(page, 'root list');
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'detached' });

      await page.getByRole('tab', { name: /Cleanup/ }).click();
      await page.locator('#find-trash').waitFor({ timeout: 30_000 });
      await noMacWords(page, 'cleanup');
      await page.getByRole('button', { name: 'Empty the Trash…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Empty the Trash?' });
      await dialog.waitFor();
      await dialog.getByText('Everything in your Trash', { exact: false }).waitFor();
      await noMacWords(page, 'empty the Trash');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    },
  },
];
