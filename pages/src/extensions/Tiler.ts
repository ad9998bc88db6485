// Tiling moves whose tags contain the input; choosing one moves the window
// that had the focus before the palette.
import { invoke } from '@/api/core'
import type { Command } from '@/commands/Command'
import { $palette } from '@/stores/palette'
import type { Suggestion } from '@/suggestions/Suggestion'
import { Extension } from './Extension'
import { TILING_INSTRUCTIONS } from './tilingInstructions'

// "native--tiler_toggle_screen" gives "toggle_screen".
export function tileTargetOf(key: string): string {
  const cut = key.indexOf('--')
  const name = cut < 0 ? key : key.slice(cut + 2)
  return name.split('_').slice(1).join('_')
}

export class Tiler extends Extension {
  static extensionName = 'Tiler'
  name = 'Tiler'

  constructor(command: Command) {
    super(command, { priority: 50, subtitle: 'Window Tiler', icon: 'box' })
  }

  async call(): Promise<void> {
    const text = this.input.toLowerCase()
    const rows = TILING_INSTRUCTIONS.filter((entry) => entry.tags.includes(text)).map(
      (entry) =>
        this.suggestion({
          key: `${this.key}_${entry.target}`,
          title: entry.description,
          icon: entry.icon,
          handler: this.handler,
        }),
    )
    this.addRows(rows)
  }

  // Run with the chosen row; the request is not awaited and its answer is
  // not used: the palette stays as it is.
  async handler(this: Suggestion): Promise<void> {
    const targetPid = $palette.get().lastFocusedPID
    const target = tileTargetOf(this.key)
    if (!TILING_INSTRUCTIONS.some((entry) => entry.target === target)) return
    invoke('toggle_window_tile', { target, target_pid: targetPid }).catch(() => {})
  }
}
