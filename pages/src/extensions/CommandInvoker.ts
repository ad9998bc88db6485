// The input as a command. Mapped, but not called by the palette.
import type { Command } from '@/commands/Command'
import { Extension } from './Extension'

export class CommandInvoker extends Extension {
  static extensionName = 'CommandInvoker'

  constructor(command: Command) {
    super(command, { key: 'CommandInvoker', singular: true, priority: 5000, subtitle: 'Command', icon: 'square-forbid-2' })
  }

  async call(): Promise<void> {
    this.addRows(
      this.suggestion({
        key: this.key,
        title: this.input,
        handler: this.handler.bind(this),
      }),
    )
  }

  async handler(): Promise<void> {
    console.log('CommandInvoker - Invoking...', 'this:', this)
  }
}
