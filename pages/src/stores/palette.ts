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
