// Pure formatting helpers shared by every view. None of them touches the store;
// the ones that need the home folder take it as an argument.

const KB = 1024;
const MB = 2 ** 20;
const GB = 2 ** 30;

/** Allocated bytes as "1.5 GB", "12 GB", "640 KB", "512 B". */
export function formatBytes(bytes: number): string {
  const b = Number.isFinite(bytes) ? bytes : 0;
  if (b >= GB) return scaled(b / GB) + ' GB';
  if (b >= MB) return scaled(b / MB) + ' MB';
  if (b >= KB) return Math.round(b / KB) + ' KB';
  return b + ' B';
}

// One decimal below 10, none from 10 on. The choice is made on the exact
// value, so 10 × 2^30 − 1 bytes reads "10.0 GB" and 10 × 2^30 reads "10 GB".
function scaled(v: number): string {
  return v < 10 ? v.toFixed(1) : String(Math.round(v));
}

const DAY = 86400;

function nowSeconds(now?: number): number {
  return (now ?? Date.now()) / 1000;
}

/** Days since a Unix time as a fraction; -1 for 0 or none. */
export function ageDays(unix: number | null | undefined, now?: number): number {
  if (!unix) return -1;
  return (nowSeconds(now) - unix) / DAY;
}

/** "today", "12 d ago", "3 mo ago", "2.4 y ago"; "unknown" for 0 or none. */
export function formatAge(unix: number | null | undefined, now?: number): string {
  if (!unix) return 'unknown';
  const d = ageDays(unix, now);
  if (d < 1) return 'today';
  if (d < 30) return Math.round(d) + ' d ago';
  if (d < 365) return Math.round(d / 30) + ' mo ago';
  return (d / 365).toFixed(1) + ' y ago';
}

/** Milliseconds as minutes:seconds, "3:07". */
export function formatClock(ms: number): string {
  const total = Math.max(0, Math.floor((ms || 0) / 1000));
  const m = Math.floor(total / 60);
  const s = total % 60;
  return m + ':' + String(s).padStart(2, '0');
}

/** Seconds left as "~5 s", "~85 s", "~2 min"; empty when not finite or not positive. */
export function formatEta(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '';
  if (seconds < 90) return '~' + Math.max(5, Math.round(seconds / 5) * 5) + ' s';
  return '~' + Math.round(seconds / 60) + ' min';
}

/** The path with the home folder written as "~"; other paths unchanged. */
export function tildePath(path: string | null | undefined, home: string): string {
  if (!path) return '';
  if (home) {
    if (path === home) return '~';
    if (path.startsWith(home + '/')) return '~' + path.slice(home.length);
  }
  return path;
}

/** True for the root of the startup volume under either of its names. */
export function isWholeDisk(path: string | null | undefined): boolean {
  return path === '/' || path === '/Volumes/Macintosh HD' || path === '/Volumes/Macintosh HD/';
}

/** `wholeDisk` ("This Mac", "This computer") for the whole disk, else the tilde form. */
export function rootLabel(
  path: string | null | undefined,
  home: string,
  wholeDisk: string,
): string {
  return isWholeDisk(path) ? wholeDisk : tildePath(path, home);
}

/** The last path component; the whole path when that is empty; "It" for no path. */
export function leafName(path: string | null | undefined): string {
  if (!path) return 'It';
  const parts = path.split('/');
  const last = parts[parts.length - 1];
  return last === '' ? path : last;
}

/** A count with the locale's digit grouping. */
export function formatCount(n: number): string {
  return (n || 0).toLocaleString();
}

/** Cut a text to n characters: n − 1 of them and "…" when it is longer. */
export function cut(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length > n ? chars.slice(0, n - 1).join('') + '…' : text;
}
