// The emoji catalogue: every emoji of the pages' emoji data set, in the data
// set's fixed order, with its short name between colons (":grinning_face:").
// Loaded on first use, in a chunk of its own.
export interface EmojiEntry {
  emoji: string
  shortname: string
}

let catalogue: Promise<EmojiEntry[]> | null = null

export function emojiCatalogue(): Promise<EmojiEntry[]> {
  catalogue ??= import('emojilib').then((module) => {
    const keywords = (module.default ?? module) as unknown as Record<string, string[]>
    return Object.entries(keywords)
      .filter(([, words]) => Array.isArray(words) && typeof words[0] === 'string')
      .map(([emoji, words]) => ({ emoji, shortname: `:${words[0]}:` }))
  })
  return catalogue
}
