// `$suggestions`: the palette's rows, highest priority first, and the
// selected one. Extensions merge their rows in with `addSuggestions`.
import { deepMap } from 'nanostores'
import type { Suggestion } from '@/suggestions/Suggestion'
import { INITIAL_SUGGESTIONS } from '@/suggestions/initialSuggestions'

export type SuggestionsState = {
  selectedIndex: number
  items: Suggestion[]
}

const defaults = (): SuggestionsState => ({ selectedIndex: -1, items: INITIAL_SUGGESTIONS })

export const $suggestions = deepMap<SuggestionsState>(defaults())

// A singular row replaces the listed row with its key; a new key goes to the
// front; a known key of a non-singular row is dropped. Then a stable sort by
// priority, so a batch of one priority lands reversed, ahead of its peers.
export function addSuggestions(suggestions: Suggestion | Suggestion[]): void {
  const added = Array.isArray(suggestions) ? suggestions : [suggestions]
  if (added.length === 0) return
  const items = [...$suggestions.get().items]
  for (const suggestion of added) {
    const at = items.findIndex((item) => item.key === suggestion.key)
    if (at < 0) items.unshift(suggestion)
    else if (suggestion.singular) items[at] = suggestion
  }
  items.sort((a, b) => b.priority - a.priority)
  $suggestions.setKey('items', items)
}

export function filterSuggestions(source: string): void {
  $suggestions.setKey('items', $suggestions.get().items.filter((item) => item.source !== source))
}

export function clearSuggestions(): void {
  $suggestions.setKey('items', [])
}

export function resetSuggestions(): void {
  $suggestions.set(defaults())
}

export function isDefaultSuggestionState(): boolean {
  const keys = (list: { key: string }[]) => list.map((item) => item.key).join(',')
  return keys($suggestions.get().items) === keys(INITIAL_SUGGESTIONS)
}
