// Ordering and matching rules of the apps list and the search page.
import type { App } from '@/models/App'
import type { Shortcut } from '@/models/Shortcut'

// By directive, ascending, compared as plain strings; equal directives keep
// their stored order (Array.prototype.sort is stable).
export function sortByDirective<T extends Pick<App, 'directive'>>(apps: readonly T[]): T[] {
  const key = (app: T) => String(app.directive ?? '')
  return [...apps].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0))
}

// Apps whose directive, as stored, contains the lower-cased query.
export function matchingApps<T extends Pick<App, 'directive'>>(apps: readonly T[], query: string): T[] {
  const needle = query.toLowerCase()
  return apps.filter((app) => String(app.directive ?? '').includes(needle))
}

// Shortcuts whose title contains the query, regardless of case.
export function matchingShortcuts<T extends Pick<Shortcut, 'title'>>(shortcuts: readonly T[], query: string): T[] {
  const needle = query.toLowerCase()
  return shortcuts.filter((shortcut) => String(shortcut.title ?? '').toLowerCase().includes(needle))
}
