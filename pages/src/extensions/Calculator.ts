// The input's value as an arithmetic expression; choosing the row copies it.
import { writeText } from '@/api/clipboard'
import type { Command } from '@/commands/Command'
import type { Suggestion } from '@/suggestions/Suggestion'
import { Extension } from './Extension'
import { evaluate, formatNumber } from './expression'

export class Calculator extends Extension {
  static extensionName = 'Calculator'

  constructor(command: Command) {
    super(command, { singular: true, priority: 100, subtitle: 'Calculator', icon: 'math-symbols' })
  }

  calculate(text: string): number | null {
    return evaluate(text)
  }

  async call(): Promise<void> {
    const value = this.calculate(this.input)
    if (value === null) {
      this.removeRows()
      return
    }
    this.addRows(
      this.suggestion({
        key: this.key,
        title: formatNumber(value),
        handler: this.handler,
      }),
    )
  }

  // Run with the chosen row: its title is the formatted value.
  async handler(this: Suggestion): Promise<void> {
    await writeText(this.title)
  }
}
