// "Where the used space went" on the findings view: a program outside the
// scanned home holds a 200 MB file it has deleted, and the bar names it;
// once the program ends and the user measures again, the sentence goes.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { expect, expectEqual, waitFor, writeProgram } from './harness.mjs';

const NAME = 'logkeeper';
const SENTENCE = `${NAME} still holds 200 MB of deleted files: restarting it frees them.`;
let holder = null;

function endHolder() {
  if (holder && holder.exitCode === null && holder.signalCode === null) holder.kill('SIGKILL');
}
process.on('exit', endHolder);

/**
 * Starts `logkeeper` (a script, so /proc names it so): it allocates 200 MB
 * beside the home folder, keeps the file open on descriptor 3, deletes it,
 * says "ready" and waits for its standard input to close.
 */
export async function fixture(suite) {
  const prog = path.join(suite.bin, NAME);
  writeProgram(
    prog,
    'fallocate -l 200M "$1" || exit 1\nexec 3<"$1" || exit 1\nrm -f "$1"\necho ready\nread line',
  );
  const file = path.join(suite.dir, 'held', 'stream.part');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  holder = spawn(prog, [file], { stdio: ['pipe', 'pipe', 'inherit'] });
  let said = '';
  holder.stdout.on('data', (d) => (said += d));
  await waitFor(() => {
    if (holder.exitCode !== null) throw new Error(`${NAME} ended early: ${holder.exitCode}`);
    return said === 'ready\n';
  }, `${NAME} to hold its deleted file`);
}

const text = (loc) => loc.innerText().then((t) => t.replace(/\s+/g, ' ').trim());

export const tests = [
  {
    name: 'the bar accounts for the used space and names the program holding a deleted file',
    async run(s) {
      const { page } = s;
      await page.goto(s.base + '/#cleanup');
      await page.getByRole('button', { name: 'Start the first scan' }).click();
      const section = page.getByRole('region', { name: 'Where the used space went' });
      await section.waitFor({ timeout: 60_000 });

      const space = await s.server.get('/api/space');
      expectEqual(
        space.parts.map((p) => p.key),
        ['scanned', 'trash', 'deletedOpen', 'elsewhere'],
        'parts',
      );
      expectEqual(
        space.parts.reduce((t, p) => t + p.bytes, 0),
        space.used,
        'the parts add up to the used space',
      );
      const held = space.parts[2].holders.find((h) => h.pid === holder.pid);
      // Allocated bytes: the file system may add a block or two of its own to the 200 MiB.
      expectEqual(held?.name, NAME, 'the holder');
      expect(
        held.bytes >= 200 * 2 ** 20 && held.bytes <= 201 * 2 ** 20,
        'the holder holds about 200 MiB: ' + held.bytes,
      );

      const open = section.locator('li[data-key="deletedOpen"]');
      await open.getByText(SENTENCE).waitFor();
      expect((await text(open)).startsWith('Deleted but still open'), await text(open));
      expect(await section.getByRole('img', { name: /The disk/ }).isVisible(), 'the bar shows');
      await section.scrollIntoViewIfNeeded();
      await s.shot('01-space');
    },
  },

  {
    name: 'measured again after the program ended, the sentence is gone',
    async run(s) {
      const { page } = s;
      const gone = new Promise((resolve) => holder.once('exit', resolve));
      endHolder();
      await gone;
      const section = page.getByRole('region', { name: 'Where the used space went' });
      const again = section.getByRole('button', { name: 'Measure again' });
      // A measurement answers for a few seconds; ask until a new one comes.
      await waitFor(
        async () => {
          if (await again.isEnabled()) await again.click();
          return (await section.getByText(SENTENCE).count()) === 0;
        },
        'a measurement without the ended program',
        20_000,
        500,
      );
    },
  },
];
