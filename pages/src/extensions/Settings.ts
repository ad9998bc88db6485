// Places of the main window whose tags contain the input.
import type { Command } from '@/commands/Command'
import { showMainAt } from '@/windows/showMainAt'
import type { Suggestion } from '@/suggestions/Suggestion'
import { Extension } from './Extension'

export const OPTIONS = [
  { title: 'Settings', tags: 'general settings vormix', url: '#/settings', icon: 'adjustments-horizontal' },
  { title: 'Shortcuts', tags: 'shortcuts vormix', url: '#/', icon: 'command' },
  { title: 'Aliases', tags: 'aliases vormix', url: '#/aliases', icon: 'book' },
] as const

const MIN_INPUT = 3

export class Settings extends Extension {
  static extensionName = 'Settings'

  constructor(command: Command) {
    super(command, { title: 'Settings', priority: 1000, subtitle: 'Vormix', icon: 'adjustments-horizontal' })
  }

  async call(): Promise<void> {
    if (this.input.length < MIN_INPUT) return
    const text = this.input.toLowerCase()
    const rows = OPTIONS.filter((option) => option.tags.toLowerCase().includes(text)).map(
      (option) =>
        this.suggestion({
          key: `native--Settings--${option.title}`,
          title: option.title,
          icon: option.icon,
          handler: this.handler,
        }),
    )
    this.addRows(rows)
  }

  // Run with the chosen row: the option of its title.
  async handler(this: Suggestion): Promise<void> {
    const option = OPTIONS.find((o) => o.title === this.title)
    if (!option) return
    await showMainAt(option.url)
  }
}
