// The reactions every page registers at start that keep the palette's height
// wanted and run the extensions for each new input. The window links (resize,
// last focused process id) are in paletteSync.
import { Command } from '@/commands/Command'
import { callExtensions } from '@/extensions/registry'
import { onKeyChange } from '@/stores/keyChange'
import { $palette, PALETTE_MIN_HEIGHT } from '@/stores/palette'
import { $response } from '@/stores/response'
import { $suggestions } from '@/stores/suggestions'

export const PALETTE_HEIGHT = 424

type Unsubscribe = () => void

export function runExtensionsFor(input: string): void {
  if (!input) return
  console.log('Calling extensions')
  callExtensions(new Command({ input }))
}

let installed: Unsubscribe[] = []

export function installPaletteReactions(): void {
  installed.forEach((remove) => remove())
  installed = [
    onKeyChange($response, 'data', (data) => {
      if (data !== null) $palette.setKey('windowHeight', PALETTE_HEIGHT)
    }),
    onKeyChange($suggestions, 'items', (items) =>
      $palette.setKey('windowHeight', items.length > 0 ? PALETTE_HEIGHT : PALETTE_MIN_HEIGHT),
    ),
    onKeyChange($palette, 'input', runExtensionsFor),
  ]
}
