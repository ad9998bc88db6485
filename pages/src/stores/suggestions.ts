// `$suggestions`: the palette's rows, highest priority first, and the
// selected one. Extensions merge their rows in with `addSuggestions`.
import { deepMap } from 'nanostores'
import type { Suggestion } from '@/suggestions/Suggestion'
import { orderApplicationRows } from '@/suggestions/applicationOrder'
import { INITIAL_SUGGESTIONS } from '@/suggestions/initialSuggestions'
import { startRound } from './inputRound'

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
// may add thousands of rows at once: each key is looked up in a map of the
// listed and added ones, never by walking the list.
export function addSuggestions(suggestions: Suggestion | Suggestion[]): void {
  const added = Array.isArray(suggestions) ? suggestions : [suggestions]
  if (added.length === 0) return
  const listed = [...$suggestions.get().items]
  const fresh: Suggestion[] = [] // in the order added; they go to the front reversed
  const places = new Map<string, { rows: Suggestion[]; at: number }>()
  listed.forEach((item, at) => {
    if (!places.has(item.key)) places.set(item.key, { rows: listed, at })
  })
  for (const suggestion of added) {
    const place = places.get(suggestion.key)
    if (!place) {
      places.set(suggestion.key, { rows: fresh, at: fresh.length })
      fresh.push(suggestion)
    } else if (suggestion.singular) {
      place.rows[place.at] = suggestion
    }
  }
  const items = fresh.reverse().concat(listed)
  items.sort((a, b) => b.priority - a.priority)
  writeItems(orderApplicationRows(items))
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
// was shown are stale from now on.
export function resetSuggestions(): void {
  startRound()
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
