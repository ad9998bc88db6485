// The three rows of the palette's default state: places of the main window.
import { showMainAt } from '@/windows/showMainAt'
import { Suggestion } from './Suggestion'

// The main window's route for an initial row, by its title.
export function initialTarget(title: string): string {
  if (title === 'Shortcuts') return '#/'
  if (title === 'Apps') return '#/apps'
  return '#/settings'
}

export async function initialSuggestionHandler(this: Suggestion): Promise<void> {
  await showMainAt(initialTarget(this.title))
}

const initial = (key: string, title: string, icon: Suggestion['icon']) =>
  new Suggestion(null, {
    source: 'Settings',
    key,
    title,
    subtitle: 'Vormix',
    helper: 'Vormix',
    icon,
    singular: false,
    priority: 1000,
    handler: initialSuggestionHandler,
  })

export const INITIAL_SUGGESTIONS: Suggestion[] = [
  initial('native--Settings--General Settings', 'Settings', 'adjustments-horizontal'),
  initial('native--Settings--Shortcuts', 'Shortcuts', 'command'),
  initial('native--Settings--Apps', 'Apps', 'box'),
]
