// How a value of each column kind is written to and read from the database,
// and how a record becomes the values of an insert or of an update's SET list.
import { sql, type RawBuilder } from 'kysely'
import type { ColumnDefinition, TableDefinition } from './schema'

export type Row = Record<string, unknown>

// A value that the column holds in the record: present, null included.
export const holdsValue = (value: unknown) => value !== undefined

// SQLite keeps booleans as 1 and 0; only the number 1 (or text that reads as
// 1) counts as true on the way back, anything else as false.
function readsAsOne(value: unknown): boolean {
  if (typeof value === 'number') return value === 1
  if (typeof value === 'bigint') return value === 1n
  if (typeof value === 'string') return value.trim() !== '' && Number(value) === 1
  return false
}

export function encodeValue(column: ColumnDefinition, value: unknown): unknown {
  if (value === null || value === undefined) return null
  switch (column.kind) {
    case 'boolean':
      return value ? 1 : 0
    case 'json':
      return JSON.stringify(value)
    default:
      return value
  }
}

// A stored JSON text that does not parse throws: the whole read fails.
export function decodeValue(column: ColumnDefinition, value: unknown): unknown {
  if (value === null || value === undefined) return null
  switch (column.kind) {
    case 'boolean':
      return readsAsOne(value)
    case 'json':
      return JSON.parse(typeof value === 'string' ? value : String(value))
    default:
      return value
  }
}

export function decodeRow(table: TableDefinition, row: Row): Row {
  const out: Row = {}
  for (const [key, value] of Object.entries(row)) {
    const column = table.columns.find((c) => c.name === key)
    out[key] = column ? decodeValue(column, value) : value
  }
  return out
}

const own = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key)

// One row of an insert: every column of the table in the copy's order. A value
// the record carries is encoded by kind; otherwise the copy's default; otherwise
// an explicit NULL (the id too, so the database assigns the next one).
export function insertValues(table: TableDefinition, record: object): Record<string, unknown | RawBuilder<unknown>> {
  const values: Record<string, unknown> = {}
  const source = record as Row
  for (const column of table.columns) {
    if (own(source, column.name) && holdsValue(source[column.name])) {
      values[column.name] = encodeValue(column, source[column.name])
    } else if (column.default && 'expression' in column.default) {
      values[column.name] = sql.raw(column.default.expression)
    } else if (column.default) {
      values[column.name] = encodeValue(column, column.default.value)
    } else {
      values[column.name] = null
    }
  }
  return values
}

// The SET list of an update: entries without a value are dropped; when none
// is left there is nothing to send. Entries that name no column are ignored,
// which may leave an empty list for the database to refuse.
export function updateValues(table: TableDefinition, change: object): Record<string, unknown> {
  const source = change as Row
  const entries = Object.keys(source).filter((key) => holdsValue(source[key]))
  if (entries.length === 0) throw new Error('No values to set')
  const values: Record<string, unknown> = {}
  for (const column of table.columns) {
    if (entries.includes(column.name)) values[column.name] = encodeValue(column, source[column.name])
  }
  return values
}
