// The words that depend on the system the service runs on, one table per
// platform. The status reply names the platform; until it does, the page
// speaks of "this computer", which is true everywhere. Views take their texts
// from `store.texts`; pure helpers take them as an argument.

import type { Platform } from './api/status';

export interface PlatformTexts {
  /** The machine, inside a sentence: "Everything stays on this Mac". */
  thisComputer: string;
  /** The node of a whole-disk scan. */
  wholeDisk: string;
  /** The cleanup tab's account of a whole-disk walk: "I went through ...". */
  wholeWalk: string;
  /** Whether the Full Disk Access card, pill and button exist at all. */
  fullDiskAccess: boolean;
  /** The welcome's card about what the first scan meets. */
  questionsTitle: string;
  questionsBody: string;
  /** The confirmation of emptying the Trash. */
  emptyTrashBody: (size: string) => string;
  emptyTrashNote: string;
  /** The toast when the crash report could not be copied. */
  copyFailed: string;
  /** The cleanup report's words for the places apps keep their things. */
  systemBlurb: string;
  applicationsTail: string;
  leftInLibrary: string;
  cachesBlurb: string;
  /** One of the mascot's lines during a scan. */
  cacheQuip: string;
  /** The example in the settings' add-a-scan-root field. */
  rootPlaceholder: string;
}

const MACOS: PlatformTexts = {
  thisComputer: 'this Mac',
  wholeDisk: 'This Mac',
  wholeWalk: ' I went through the whole Mac, whatever folder you pointed me at, and found ',
  fullDiskAccess: true,
  questionsTitle: 'macOS will ask a few questions',
  questionsBody:
    'When the scan reaches Desktop, Documents or Downloads, macOS shows permission prompts. That\'s Nuvra measuring folder sizes: names and sizes, never the contents of your files. She also asks the tools already on this Mac (git, Xcode, Docker, Homebrew) what they are holding. "Don\'t Allow" skips that folder; you can change your mind anytime in System Settings → Privacy & Security → Files and Folders.',
  emptyTrashBody: (size) => 'Everything in ~/.Trash (' + size + ') will be gone for good.',
  emptyTrashNote: 'Finder does the emptying. This is the point of no return.',
  copyFailed: 'Could not copy the report — it lives in ~/Library/Logs/NUVRA/',
  systemBlurb:
    'Swap, temporary files, logs and updates. A restart hands much of it back; macOS does the rest.',
  applicationsTail: 'An app goes to the Trash together with what it left in your Library.',
  leftInLibrary: ' left in your Library, in ',
  cachesBlurb: 'Everything else in ~/Library/Caches. Apps rebuild these on demand.',
  cacheQuip: 'Somewhere in ~/Library, a cache is sweating.',
  rootPlaceholder: '/Volumes/BigDisk or ~/somewhere',
};

const LINUX: PlatformTexts = {
  thisComputer: 'this computer',
  wholeDisk: 'This computer',
  wholeWalk: ' I went through the whole computer, whatever folder you pointed me at, and found ',
  fullDiskAccess: false,
  questionsTitle: 'Some folders stay closed',
  questionsBody:
    'Folders your account may not read — other users\' homes, parts of the system — are skipped and counted as "no access"; nothing asks for a password. That\'s Nuvra measuring folder sizes: names and sizes, never the contents of your files. She also asks the tools already on this computer (git, Docker, package managers) what they are holding.',
  emptyTrashBody: (size) => 'Everything in your Trash (' + size + ') will be gone for good.',
  emptyTrashNote: 'Nothing comes back from here. This is the point of no return.',
  copyFailed: 'Could not copy the report — it lives in ~/.local/state/nuvra/crash/',
  systemBlurb:
    'Swap, temporary files, logs and updates. A restart hands much of it back; the system does the rest.',
  applicationsTail: 'An app goes to the Trash together with what it left in your home folder.',
  leftInLibrary: ' left in your home folder, in ',
  cachesBlurb: 'Everything else in ~/.cache. Apps rebuild these on demand.',
  cacheQuip: 'Somewhere in ~/.cache, a cache is sweating.',
  rootPlaceholder: '/mnt/data or ~/somewhere',
};

const TABLE: Record<Platform, PlatformTexts> = { macos: MACOS, linux: LINUX };

/** The texts of `platform`; those of "this computer" when it is unknown. */
export function textsFor(platform: string | null | undefined): PlatformTexts {
  return platform === 'macos' ? TABLE.macos : TABLE.linux;
}

/** The texts of the platform the program was specified on, for helpers' defaults. */
export const MACOS_TEXTS = MACOS;
