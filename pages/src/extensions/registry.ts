// The palette's extensions by name, the ones called by default, and
// `callExtensions`, which starts them all for one input without waiting.
import type { Command } from '@/commands/Command'
import { startRound } from '@/stores/inputRound'
import { filterSuggestions } from '@/stores/suggestions'
import { ActionFinder } from './ActionFinder'
import { AliasFinder } from './AliasFinder'
import { AppFinder } from './AppFinder'
import { Calculator } from './Calculator'
import { CommandInvoker } from './CommandInvoker'
import { EmojiPicker } from './EmojiPicker'
import type { ExtensionClass } from './Extension'
import { Finder } from './Finder'
import { Settings } from './Settings'
import { Tiler } from './Tiler'
import { WebSearch } from './WebSearch'

export const PRODUCTION_EXTENSION_LIST = [
  'Calculator', 'Finder', 'WebSearch', 'Tiler', 'Settings', 'AppFinder', 'ActionFinder',
] as const

export const EXTENSION_LIST: readonly string[] = PRODUCTION_EXTENSION_LIST

export const EXTENSION_MAP: Record<string, ExtensionClass> = {
  Calculator,
  Finder,
  WebSearch,
  CommandInvoker,
  Tiler,
  AppFinder,
  ActionFinder,
  AliasFinder,
  Settings,
  EmojiPicker,
}

export interface CallExtensionsOptions {
  callables?: readonly string[]
}

// Each extension is built, cleared of its earlier rows (unless singular:
// its one row is replaced in place) and started, in list order; none is
// awaited, so answers merge whenever they arrive, unless a later input or a
// clearing has made them stale by then.
export function callExtensions(command: Command, options: CallExtensionsOptions = {}): void {
  startRound()
  for (const name of options.callables ?? EXTENSION_LIST) {
    const make = Object.prototype.hasOwnProperty.call(EXTENSION_MAP, name) ? EXTENSION_MAP[name] : undefined
    if (!make) {
      console.error('No extension is named', name)
      continue
    }
    const extension = new make(command)
    if (!extension.singular) filterSuggestions(name)
    extension.call().catch((error) => console.error(error))
  }
}
