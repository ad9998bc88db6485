// The search engine of web searches, read once when the page starts.
import { getSetting } from '@/models/settings'

export let searchEngine: unknown

export async function loadSearchEngine(): Promise<void> {
  searchEngine = await getSetting('search_engine')
}
