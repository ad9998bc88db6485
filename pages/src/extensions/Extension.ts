// Base of every palette extension: built for one input's command, it merges
// its rows into `$suggestions` in `call()`; `handler()` is what its rows run.
import type { Command } from '@/commands/Command'
import { currentRound } from '@/stores/inputRound'
import { addSuggestions, filterSuggestions } from '@/stores/suggestions'
import {
  deferredSuggestion,
  Suggestion,
  type SuggestionAttributes,
  type SuggestionIcon,
} from '@/suggestions/Suggestion'

export interface ExtensionOptions {
  id?: unknown
  key?: string
  title?: string
  subtitle?: string
  singular?: boolean
  icon?: SuggestionIcon
  priority?: number
}

export class Extension {
  // The class name as written in the source; a minified build renames classes.
  static extensionName = 'Extension'

  command: Command
  id: unknown
  key: string
  title: string
  subtitle: string
  singular: boolean
  icon: SuggestionIcon
  priority: number
  // The input round this extension answers (see stores/inputRound).
  readonly round = currentRound()

  constructor(command: Command, options: ExtensionOptions = {}) {
    const name = (this.constructor as typeof Extension).extensionName
    this.command = command
    this.id = options.id
    this.key = options.key ?? `native--${name.toLowerCase()}`
    this.title = options.title ?? name
    this.subtitle = options.subtitle ?? this.title
    this.singular = options.singular ?? false
    this.icon = options.icon ?? 'box'
    this.priority = options.priority ?? 0
  }

  /** The trimmed, non-empty palette input this extension answers. */
  get input(): string {
    return this.command?.input ?? ''
  }

  /** A row of this extension: its name as source, its subtitle, icon,
   * priority and singularity unless the attributes say otherwise. */
  suggestion(attributes: SuggestionAttributes): Suggestion {
    return new Suggestion(this.command, {
      source: this.title,
      subtitle: this.subtitle,
      icon: this.icon,
      priority: this.priority,
      singular: this.singular,
      ...attributes,
    })
  }

  /** The same row with its key given at once and its other attributes
   * made when the row is first read (see deferredSuggestion): for the
   * producers that may list thousands of rows. */
  deferredSuggestion(key: string, attributes: () => SuggestionAttributes): Suggestion {
    const known = { source: this.title, key, priority: this.priority, singular: this.singular }
    return deferredSuggestion(known, () => ({ subtitle: this.subtitle, icon: this.icon, ...attributes() }))
  }

  /** Whether the palette still shows the input this extension answers:
   * no new input typed, and not cleared since. */
  isCurrent(): boolean {
    return this.round === currentRound()
  }

  /** Merges this extension's rows, unless its answer has gone stale. */
  addRows(rows: Suggestion | Suggestion[]): void {
    if (this.isCurrent()) addSuggestions(rows)
  }

  /** Removes this extension's rows, unless its answer has gone stale. */
  removeRows(): void {
    if (this.isCurrent()) filterSuggestions(this.title)
  }

  async call(): Promise<void> {
    console.log('Extension calling...')
  }

  async handler(this: unknown, ...attributes: unknown[]): Promise<void> {
    const name = ((this as object)?.constructor as typeof Extension | undefined)?.extensionName ?? 'Extension'
    console.log(`Calling extension handler via [${name}]:`, ...attributes)
    console.warn('Please ensure you have implemented the handler method in the extension.')
  }
}

export type ExtensionClass = (new (command: Command) => Extension) & { extensionName: string }
