// Palette state of every page: `$palette`, and `$general` beside it. The
// palette window's copy is the one the user sees; other windows pass their
// last focused process id on to it with
// "vormix://sync-palette-state-lastFocusedPID".
import { deepMap } from 'nanostores'
import { Command } from '@/commands/Command'

export { $general, type GeneralState } from '@/state/general'

export const PALETTE_WIDTH = 624
export const PALETTE_MIN_HEIGHT = 424

export type PaletteState = {
  input: string
  command: Command
  commandHistory: unknown[]
  commandHistoryIndex: number
  lastFocusedPID: number
  windowHeight: number
}

export const $palette = deepMap<PaletteState>({
  input: '',
  command: new Command(),
  commandHistory: [],
  commandHistoryIndex: -1,
  lastFocusedPID: -1,
  windowHeight: PALETTE_MIN_HEIGHT,
})

export const COMMAND_HISTORY_LIMIT = 25

// Newest first; an empty entry is ignored, the oldest goes past the limit.
export function addToCommandHistory(entry: unknown): void {
  if (entry === undefined || entry === null || entry === '') return
  const history = [entry, ...$palette.get().commandHistory].slice(0, COMMAND_HISTORY_LIMIT)
  $palette.setKey('commandHistory', history)
}
