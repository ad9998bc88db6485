// Palette state of every page: `$palette` and `$general`. The palette window's
// copy is the one the user sees; other windows pass their last focused process
// id on to it with "vormix://sync-palette-state-lastFocusedPID".
import { deepMap, map } from 'nanostores'

export const PALETTE_WIDTH = 624
export const PALETTE_MIN_HEIGHT = 424

export type PaletteState = {
  input: string
  command: object
  commandHistory: unknown[]
  commandHistoryIndex: number
  lastFocusedPID: number
  windowHeight: number
}

export const $palette = deepMap<PaletteState>({
  input: '',
  command: {},
  commandHistory: [],
  commandHistoryIndex: -1,
  lastFocusedPID: -1,
  windowHeight: PALETTE_MIN_HEIGHT,
})

// `searchQuery` and the state-record lists, each under a plural table name.
export type GeneralState = { searchQuery: string } & Record<string, unknown>

export const $general = map<GeneralState>({ searchQuery: '' })

export const COMMAND_HISTORY_LIMIT = 25

// Newest first; an empty entry is ignored, the oldest goes past the limit.
export function addToCommandHistory(entry: unknown): void {
  if (entry === undefined || entry === null || entry === '') return
  const history = [entry, ...$palette.get().commandHistory].slice(0, COMMAND_HISTORY_LIMIT)
  $palette.setKey('commandHistory', history)
}
