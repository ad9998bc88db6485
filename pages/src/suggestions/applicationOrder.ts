// Application rows (the finder's) in one order whichever of its sources
// answers first: by title, then by path. Its cached rows and its search
// results arrive as separate batches in either order, and a row must not
// change places under the user's selection when the other batch lands.
import type { Suggestion } from './Suggestion'

export const APPLICATION_SOURCE = 'Finder'

// Made when the first application rows are ordered, not when the page
// loads: a collator loads ICU's collation data into the page's process, MBs
// it need not hold before.
let titles: Intl.Collator | undefined

const codeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0)

export function compareApplications(a: Suggestion, b: Suggestion): number {
  titles ??= new Intl.Collator('en', { sensitivity: 'base', numeric: true })
  return titles.compare(a.title, b.title) || codeUnits(a.title, b.title) || codeUnits(a.subtitle ?? '', b.subtitle ?? '')
}

/** The list with its application rows put in order in the places they
 * hold; every other row stays where it is. */
export function orderApplicationRows(items: Suggestion[]): Suggestion[] {
  const places: number[] = []
  items.forEach((item, index) => {
    if (item.source === APPLICATION_SOURCE) places.push(index)
  })
  const ordered = places.map((index) => items[index]).sort(compareApplications)
  const out = [...items]
  places.forEach((place, i) => (out[place] = ordered[i]))
  return out
}
