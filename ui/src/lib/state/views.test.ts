import { describe, expect, it } from 'vitest';
import type { StatusReply } from '../api/status';
import { status } from '../testing/fake_api';
import { tabScreen, type TabScreen } from './views';

const scanning = status({ status: 'scanning', phases: { tree: 'running', cleanup: 'running' } });
const done = status({ status: 'done', hasTree: true, hasCleanup: true });

describe('what a tab shows', () => {
  it.each<[string, StatusReply | null, boolean, boolean, boolean, TabScreen]>([
    ['before the first status', null, false, false, true, 'loading'],
    ['a finished scan whose results are on their way', done, false, true, true, 'loading'],
    ['a finished scan with its results', done, true, true, false, 'results'],
    ['an idle service without results', status(), false, false, true, 'waiting'],
    ['a scan, the disk map already in', scanning, true, true, true, 'results'],
    ['a scan, the findings of the last one in', scanning, true, true, false, 'progress'],
    ['a scan, nothing in yet', scanning, false, false, true, 'progress'],
    ['a failed scan without results', status({ status: 'error' }), false, false, false, 'progress'],
  ])('%s', (_, s, have, held, duringScan, want) => {
    expect(tabScreen(s, have, held, duringScan)).toBe(want);
  });
});
