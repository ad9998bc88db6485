// The user's aliases whose handle contains the input; choosing one runs the
// alias's command. Mapped, but not called by the palette.
import { Command } from '@/commands/Command'
import type { Suggestion } from '@/suggestions/Suggestion'
import { Extension } from './Extension'
import { invoke } from '@/actions/invoke'
import { allAliases } from './userRecords'

export class AliasFinder extends Extension {
  static extensionName = 'AliasFinder'

  constructor(command: Command) {
    super(command, { priority: 999, subtitle: 'Alias', icon: 'bolt' })
  }

  async call(): Promise<void> {
    const text = this.input.toLowerCase()
    const aliases = (await allAliases()).filter(
      (alias) => typeof alias.handle === 'string' && alias.handle.toLowerCase().includes(text),
    )
    this.addRows(
      aliases.map(
        (alias) =>
          this.suggestion({
            key: `alias--${alias.handle}`,
            title: alias.handle,
            handler: this.handler,
          }),
      ),
    )
  }

  // Run with the chosen row: the alias whose handle is its title.
  async handler(this: Suggestion): Promise<void> {
    const alias = (await allAliases()).find((a) => a.handle === this.title)
    if (!alias) return
    await invoke(new Command({ input: alias.command ?? '' }))
  }
}
