// One palette row. Built from a command and attributes (the command is not
// kept); missing or empty attributes take their defaults.
import { markRaw, type Component } from 'vue'
import { randomId } from '@/models/publicId'
import { DEFAULT_ICON } from './icons'
import { redirectHandler } from './redirect'

export type SuggestionHandler = (this: Suggestion) => unknown

/** An outline icon's glyph name, or a ready-made component shown in its place. */
export type SuggestionIcon = string | Component

export interface SuggestionAttributes {
  source?: string
  key?: string
  title?: string
  subtitle?: string
  helper?: string
  value?: unknown
  icon?: SuggestionIcon
  iconPath?: string
  singular?: boolean
  priority?: number
  handlerKey?: string | null
  handler?: SuggestionHandler
  metadata?: Record<string, unknown>
}

const missing = (value: unknown) => value === undefined || value === null || value === ''

function orDefault<T>(value: T | undefined | null, fallback: T): T {
  return missing(value) ? fallback : (value as T)
}

// What choosing a row does when its producer gave no handler of its own.
async function defaultHandler(this: Suggestion): Promise<void> {
  if (this.handlerKey === 'redirect') {
    await redirectHandler(this)
  } else if (!missing(this.handlerKey)) {
    console.error('No handler found for suggestion kind:', this.handlerKey)
  } else {
    console.log('Attempting to invoke handler for suggestion', 'Attributes:', this)
  }
}

export class Suggestion {
  source: string | undefined
  key: string
  title: string
  subtitle: string | undefined
  helper: string | undefined
  value: unknown
  icon: SuggestionIcon
  iconPath: string | undefined
  singular: boolean
  priority: number
  handlerKey: string | null
  handler: SuggestionHandler
  metadata: Record<string, unknown>

  constructor(_command: unknown, attributes: SuggestionAttributes = {}) {
    const a = attributes ?? {}
    this.source = orDefault(a.source, undefined)
    // A fresh key only for a row without one: drawing random bytes for
    // each of thousands of rows that bring their own cost a search more
    // than building the rows.
    this.key = missing(a.key) ? randomId() : (a.key as string)
    this.title = orDefault(a.title, 'N/A')
    this.subtitle = orDefault(a.subtitle, undefined)
    this.helper = orDefault(a.helper, undefined)
    this.value = a.value
    const icon = orDefault<SuggestionIcon>(a.icon, DEFAULT_ICON)
    this.icon = typeof icon === 'string' ? icon : markRaw(icon)
    this.iconPath = orDefault(a.iconPath, undefined)
    this.singular = orDefault(a.singular, false)
    this.priority = orDefault(a.priority, 0)
    this.handlerKey = orDefault(a.handlerKey, null)
    this.handler = orDefault<SuggestionHandler>(a.handler, defaultHandler)
    this.metadata = orDefault(a.metadata, {})
  }

  /** Runs the row's handler as an operation of this very row. */
  async call(): Promise<void> {
    console.log('Suggestion calling...')
    await this.handler.call(this)
  }
}

// What every change of the list reads of every row: merging (key,
// singular), sorting (priority), clearing an extension's rows (source).
export interface MergeFields {
  source?: string
  key: string
  priority?: number
  singular?: boolean
}

// The fields a deferred row makes when one of them is first read.
const DEFERRED_FIELDS = [
  'title', 'subtitle', 'helper', 'value', 'icon', 'iconPath', 'handlerKey', 'handler', 'metadata',
] as const

const makers = new WeakMap<object, () => SuggestionAttributes>()

// Builds a deferred row's other fields, once, as the constructor would, and
// keeps them as its own, like any row's. The merge fields stay as they are.
function settle(row: Suggestion): Suggestion {
  const make = makers.get(row)
  if (!make) return row
  makers.delete(row)
  const { source, key, priority, singular } = row
  const built = new Suggestion(null, { ...make(), source, key, priority, singular })
  for (const name of DEFERRED_FIELDS) {
    Object.defineProperty(row, name, { value: built[name], writable: true, enumerable: true, configurable: true })
  }
  return row
}

const deferredRow: Suggestion = Object.create(
  Suggestion.prototype,
  Object.fromEntries(
    DEFERRED_FIELDS.map((name) => [
      name,
      {
        get(this: Suggestion) {
          return settle(this)[name]
        },
        set(this: Suggestion, value: unknown) {
          ;(settle(this) as unknown as Record<string, unknown>)[name] = value
        },
        configurable: true,
      },
    ]),
  ),
)

/**
 * A row whose merge fields are set at once and whose other fields are made
 * from `attributes()` when one of them is first read or written. A producer
 * that matches thousands of records (every action for a letter) lists them
 * all, in their places and counted, while only the rows the list renders or
 * the user runs are built: the list renders those in reach of the view.
 */
export function deferredSuggestion(known: MergeFields, attributes: () => SuggestionAttributes): Suggestion {
  const row: Suggestion = Object.create(deferredRow)
  row.source = orDefault(known.source, undefined)
  row.key = missing(known.key) ? randomId() : known.key
  row.priority = orDefault(known.priority, 0)
  row.singular = orDefault(known.singular, false)
  makers.set(row, attributes)
  return row
}
