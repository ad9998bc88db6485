// Emoji whose short name contains the text after ":"; choosing one copies
// it. Mapped, but not called by the palette.
import { h, markRaw, type Component } from 'vue'
import { writeText } from '@/api/clipboard'
import type { Command } from '@/commands/Command'
import { emojiCatalogue, type EmojiEntry } from './emojiCatalogue'
import { Extension } from './Extension'

export const MAX_EMOJI_ROWS = 8

// The emoji's characters as small text where an icon would stand.
export const emojiGlyph = (emoji: string): Component =>
  markRaw({ name: 'EmojiGlyph', render: () => h('span', { class: 'text-sm leading-none' }, emoji) })

/** The search text of an input like ":sm", or null when the picker does not answer. */
export function emojiQuery(input: string): string | null {
  return input.startsWith(':') && [...input].length >= 3 ? input.slice(1) : null
}

export class EmojiPicker extends Extension {
  static extensionName = 'EmojiPicker'

  constructor(command: Command) {
    super(command, { priority: 50, subtitle: 'Emoji', icon: 'mood-smile-beam' })
  }

  async call(): Promise<void> {
    const query = emojiQuery(this.input)
    if (query === null) return
    const found: EmojiEntry[] = []
    for (const entry of await emojiCatalogue()) {
      if (!entry.shortname.includes(query)) continue
      found.push(entry)
      if (found.length === MAX_EMOJI_ROWS) break
    }
    this.addRows(
      found.map(
        (entry) =>
          this.suggestion({
            key: `native--EmojiPicker--${entry.shortname}`,
            title: entry.shortname,
            icon: emojiGlyph(entry.emoji),
            handler: this.handler.bind(this, entry),
          }),
      ),
    )
  }

  async handler(entry?: EmojiEntry): Promise<void> {
    if (!entry) return
    await writeText(entry.emoji)
  }
}
