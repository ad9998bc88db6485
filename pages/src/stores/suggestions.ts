// `$suggestions`: the palette's rows, highest priority first, and the
// selected one. Extensions merge their rows in with `addSuggestions`.
import { deepMap } from 'nanostores'
import type { Suggestion } from '@/suggestions/Suggestion'
import { orderApplicationRows } from '@/suggestions/applicationOrder'
import { INITIAL_SUGGESTIONS } from '@/suggestions/initialSuggestions'
import { startTyping } from './inputRound'

export type SuggestionsState = {
  selectedIndex: number
  // The key of the row the user last moved the selection to. Rows that
  // arrive later may move that row; the selection moves with it, and Enter
  // runs it, never whatever row comes to stand at its old place.
  selectedKey: string | null
  items: Suggestion[]
}

const defaults = (): SuggestionsState => ({ selectedIndex: -1, selectedKey: null, items: INITIAL_SUGGESTIONS })

export const $suggestions = deepMap<SuggestionsState>(defaults())

// Every change of the list goes through here: the selection follows its
// row's key (none while that row is not listed). A selection made without
// a key keeps its place.
function writeItems(items: Suggestion[]): void {
  $suggestions.setKey('items', items)
  const { selectedKey, selectedIndex } = $suggestions.get()
  if (selectedKey === null) return
  const at = items.findIndex((item) => item.key === selectedKey)
  if (at !== selectedIndex) $suggestions.setKey('selectedIndex', at)
}

// A singular row replaces the listed row with its key; a new key goes to the
// front; a known key of a non-singular row is dropped. Then a stable sort by
// priority, so a batch of one priority lands reversed, ahead of its peers;
// application rows keep one order of their own among themselves. A search
// may add thousands of rows at once: then each key is looked up in a map of
// the listed and added ones, never by walking the list.
export function addSuggestions(suggestions: Suggestion | Suggestion[]): void {
  const added = Array.isArray(suggestions) ? suggestions : [suggestions]
  if (added.length === 0) return
  const listed = [...$suggestions.get().items]
  const fresh: Suggestion[] = [] // in the order added; they go to the front reversed
  const placeOf = placeFinder(listed, added)
  const freshPlaces = new Map<string, number>()
  for (const suggestion of added) {
    const known = freshPlaces.get(suggestion.key)
    const place = known === undefined ? placeOf(suggestion.key) : -1 - known
    if (place < 0 && known === undefined) {
      freshPlaces.set(suggestion.key, fresh.length)
      fresh.push(suggestion)
    } else if (suggestion.singular) {
      if (place >= 0) listed[place] = suggestion
      else fresh[-1 - place] = suggestion
    }
  }
  const items = byPriority(fresh.reverse(), listed)
  writeItems(orderApplicationRows(items))
}

// Rows added at once up to which their keys are looked up by walking the
// list: cheaper than a map of thousands of listed keys for the few rows of
// an extension that answers at once.
const WALKED_BATCH = 8

// The index of the first listed row with a key, or -1, for the keys of the
// rows added. A larger batch maps only the listed rows that hold one of its
// keys: after a search listed thousands, every later answer of a dozen rows
// would otherwise map the thousands again.
function placeFinder(listed: Suggestion[], added: Suggestion[]): (key: string) => number {
  if (added.length <= WALKED_BATCH) return (key) => listed.findIndex((row) => row.key === key)
  const wanted = new Set(added.map((row) => row.key))
  const places = new Map<string, number>()
  for (let at = listed.length - 1; at >= 0; at--) if (wanted.has(listed[at].key)) places.set(listed[at].key, at)
  return (key) => places.get(key) ?? -1
}

const inPriorityOrder = (rows: Suggestion[]) =>
  rows.every((row, at) => typeof row.priority === 'number' && !Number.isNaN(row.priority) &&
    (at === 0 || rows[at - 1].priority >= row.priority))

// The stable sort by priority, highest first, of `front` followed by
// `back`. Both are in that order already as a rule (the list is kept sorted,
// a batch is of one priority): then one merge of the two, which takes from
// the front on a tie, gives the same list without sorting thousands of rows
// for each row added.
function byPriority(front: Suggestion[], back: Suggestion[]): Suggestion[] {
  if (!inPriorityOrder(front) || !inPriorityOrder(back)) {
    return front.concat(back).sort((a, b) => b.priority - a.priority)
  }
  const merged: Suggestion[] = []
  let i = 0
  let j = 0
  while (i < front.length && j < back.length) merged.push(front[i].priority >= back[j].priority ? front[i++] : back[j++])
  while (i < front.length) merged.push(front[i++])
  while (j < back.length) merged.push(back[j++])
  return merged
}

export function filterSuggestions(source: string): void {
  writeItems($suggestions.get().items.filter((item) => item.source !== source))
}

export function clearSuggestions(): void {
  writeItems([])
}

/** The whole list replaced as given, without merging or sorting. */
export function replaceSuggestions(items: Suggestion[]): void {
  writeItems(items)
}

// Back to the initial rows; answers still on their way for the input that
// was shown are stale from now on, and the next input starts a new typing.
export function resetSuggestions(): void {
  startTyping()
  $suggestions.set(defaults())
}

/** Selects the row at `index` (the arrow keys) and remembers its key. */
export function selectSuggestion(index: number): void {
  $suggestions.setKey('selectedKey', $suggestions.get().items[index]?.key ?? null)
  $suggestions.setKey('selectedIndex', index)
}

/** The selected row: the one the user selected, wherever it stands now (its index follows it). */
export function selectedSuggestion(): Suggestion | undefined {
  const { selectedIndex, items } = $suggestions.get()
  return items[selectedIndex]
}

export function isDefaultSuggestionState(): boolean {
  const keys = (list: { key: string }[]) => list.map((item) => item.key).join(',')
  return keys($suggestions.get().items) === keys(INITIAL_SUGGESTIONS)
}
