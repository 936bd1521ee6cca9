// The one table of words whose form follows a count. English has two forms:
// the first for a count of exactly 1, the second for every other count, 0
// included. Every text that puts a word next to a count takes it from here.

import { formatCount } from './format';

const FORMS = {
  item: 'items',
  folder: 'folders',
  file: 'files',
  place: 'places',
  pile: 'piles',
  project: 'projects',
  version: 'versions',
  application: 'applications',
  is: 'are',
  has: 'have',
  it: 'them',
  'belongs to a project': 'belong to projects',
} as const;

export type CountedWord = keyof typeof FORMS;

/** The form of `word` that goes with a count of n: form(1, 'item') is "item", form(2, 'item') "items". */
export function form(n: number, word: CountedWord): string {
  return n === 1 ? word : FORMS[word];
}

/** The count in the locale's digit grouping and the matching form: "1 item", "1,204 folders". */
export function count(n: number, word: CountedWord): string {
  return formatCount(n) + ' ' + form(n, word);
}
