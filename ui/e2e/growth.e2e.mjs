// What grew: a scan of the fixture home, a folder that grows, a rescan, and
// the growth on the folder list, in the accessible names, on the ring chart
// coloured by change, and in the size history.

import path from 'node:path';
import { expect, expectEqual, waitFor, writeFile } from './harness.mjs';

const MB = 1 << 20;

const listRow = (page, name) =>
  page.locator('.side .row', { has: page.locator('.name', { hasText: new RegExp(`^${name}$`) }) });

/** Waits for a finished scan: the chart and the "scanned … in …" line. */
async function scanned(page) {
  await page
    .getByRole('img', {
      name: 'Disk usage sunburst — the folder list beside it holds the same data',
    })
    .waitFor({ timeout: 30_000 });
  await page.getByText(/^scanned \d+ folders in \d+:\d\d$/).waitFor({ timeout: 30_000 });
}

export const tests = [
  {
    name: 'a first scan has nothing to compare with',
    async run(s) {
      const { page } = s;
      await page.goto(s.base + '/');
      await page.getByRole('button', { name: 'Start the first scan' }).click();
      await scanned(page);
      await listRow(page, 'Downloads').waitFor();
      const row = await listRow(page, 'Downloads').innerText();
      expect(!/[+\u2212]\d/.test(row), `no growth on a first scan: ${row}`);
      expectEqual(
        await page.getByRole('button', { name: 'Changes' }).count(),
        0,
        'no Changes switch',
      );
    },
  },
  {
    name: 'a rescan after a folder grew shows by how much',
    async run(s) {
      const { page } = s;
      writeFile(path.join(s.home, 'Downloads/more.iso'), 40 * MB);
      await page.getByRole('button', { name: /^\s*Rescan\s*$/ }).click();
      await waitFor(
        async () => /\+4\d MB/.test(await listRow(page, 'Downloads').innerText()),
        'the Downloads row to show its growth',
        60_000,
      );
      await scanned(page);
      const name = await listRow(page, 'Downloads').evaluate((el) => el.textContent);
      expect(/grew 4\d MB since today/.test(name), `growth in the accessible name: ${name}`);

      await page.getByRole('button', { name: 'Changes' }).click();
      await page.getByRole('list', { name: /^Colours of the changes since today$/ }).waitFor();
      const grew = await page.evaluate(() =>
        [...document.querySelectorAll('svg[role=img] .arcs path[data-change="grew"]')].map((p) =>
          p.getAttribute('fill'),
        ),
      );
      expect(grew.length >= 1, 'an arc coloured as grown');
      expectEqual(grew[0], '#ff5a5f', 'the colour of growth');
      const hub = await page.locator('svg[role=img] .hubgrowth').textContent();
      expect(/^\+4\d MB since today$/.test(hub ?? ''), `hub growth: ${hub}`);

      // Two scans of the root make a history.
      await page.getByRole('img', { name: /^Size over the last 2 scans/ }).waitFor();
      await s.shot('growth-changes');
    },
  },
];
