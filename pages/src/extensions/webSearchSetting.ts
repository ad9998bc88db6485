// The search engine of web searches, read once when the page starts; a later
// change of the setting takes effect when the page is loaded again.
import { getSetting } from '@/models/settings'

export const SEARCH_ENGINES: Record<string, string> = {
  duckduckgo: 'https://duckduckgo.com/?q=',
  google: 'https://www.google.com/search?q=',
  bing: 'https://www.bing.com/search?q=',
  yahoo: 'https://search.yahoo.com/search?p=',
  ecosia: 'https://www.ecosia.org/search?q=',
}

const FALLBACK_SEARCH_ENGINE = 'duckduckgo'

// A stored value that names no engine would give no search URL at all.
export const engineKeyOf = (value: unknown): string =>
  typeof value === 'string' && Object.prototype.hasOwnProperty.call(SEARCH_ENGINES, value)
    ? value
    : FALLBACK_SEARCH_ENGINE

export let DEFAULT_SEARCH_ENGINE = FALLBACK_SEARCH_ENGINE

export async function loadSearchEngine(): Promise<void> {
  DEFAULT_SEARCH_ENGINE = engineKeyOf(await getSetting('search_engine'))
}

/** The search URL for `text`: the engine's prefix, then the text encoded
 * as one query value, so "+", "&", "#" and "=" are searched, not read as
 * URL syntax. */
export function searchUrl(text: string, engine = DEFAULT_SEARCH_ENGINE): string {
  return SEARCH_ENGINES[engine] + encodeURIComponent(text)
}
