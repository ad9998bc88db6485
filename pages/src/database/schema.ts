// The pages' own copy of the table definitions of the two database files.
// Statements are built from it: an insert names every column listed here, in
// this order, and the kind of a column decides how its values are written and
// read. The host owns the real schema and its migrations; this copy never
// creates or alters anything.

export type DatabaseName = 'primary' | 'cache'

export type ValueKind = 'boolean' | 'json' | 'plain'

// What an insert writes for a column the record does not carry: a bound value,
// or the CURRENT_TIMESTAMP expression written into the statement.
export type MirrorDefault = { value: unknown } | { expression: 'CURRENT_TIMESTAMP' }

// `T` is the type of the column's values as a read gives them back (null
// included where the column allows it); only the compiler sees it.
export interface ColumnDefinition<N extends string = string, T = unknown> {
  name: N
  kind: ValueKind
  default?: MirrorDefault
  notNull?: boolean // declared only; the pages never enforce it
  readonly valueType?: T
}

export interface TableDefinition<C extends ColumnDefinition = ColumnDefinition> {
  name: string
  columns: C[]
  // Declarations that change no statement, kept so the copy reads like the schema.
  uniqueIndexes?: { name: string; columns: string[] }[]
  references?: { column: string; table: string }[]
}

type Nullable<T, NotNull extends boolean> = NotNull extends true ? T : T | null

const text = <N extends string, NotNull extends boolean = false>(name: N, notNull?: NotNull) =>
  ({ name, kind: 'plain', notNull: notNull ?? false }) as ColumnDefinition<N, Nullable<string, NotNull>>
const integer = <N extends string, NotNull extends boolean = false>(name: N, notNull?: NotNull) =>
  ({ name, kind: 'plain', notNull: notNull ?? false }) as ColumnDefinition<N, Nullable<number, NotNull>>
const bool = <N extends string>(name: N, value?: boolean): ColumnDefinition<N, boolean> => ({
  name,
  kind: 'boolean',
  notNull: true,
  ...(value === undefined ? {} : { default: { value } }),
})
const json = <N extends string>(name: N): ColumnDefinition<N, Record<string, unknown>> => ({
  name,
  kind: 'json',
  notNull: true,
  default: { value: {} },
})
const withDefault = <N extends string, T>(column: ColumnDefinition<N, T>, value: T): ColumnDefinition<N, T> => ({
  ...column,
  default: { value },
})
const timestamp = <N extends string>(name: N): ColumnDefinition<N, string> => ({
  name,
  kind: 'plain',
  default: { expression: 'CURRENT_TIMESTAMP' },
})
const timestamps = () => [timestamp('created_at'), timestamp('updated_at')]
// Never null in a read row, though not declared NOT NULL.
const id = () => ({ name: 'id', kind: 'plain', notNull: false }) as ColumnDefinition<'id', number>

// A read row of a table: each column under its name, with its value type.
export type RowOf<D> = D extends TableDefinition<infer C>
  ? { [Column in C as Column['name']]: Column extends ColumnDefinition<string, infer T> ? T : never }
  : never
// The tables of one database file, as the statement builder knows them.
export type TablesOf<Tables> = { [Table in keyof Tables]: RowOf<Tables[Table]> }

export const PRIMARY_TABLES = {
  shortcuts: {
    name: 'shortcuts',
    columns: [
      id(),
      text('public_id', true),
      text('title', true),
      text('kind', true),
      text('keys', true),
      text('platform', true),
      text('target', true),
      integer('user_id', true),
      ...timestamps(),
    ],
    uniqueIndexes: [{ name: 'public_id_idx', columns: ['public_id'] }],
  },
  aliases: {
    name: 'aliases',
    columns: [
      id(),
      text('public_id', true),
      text('handle', true),
      text('command', true),
      integer('user_id', true),
      ...timestamps(),
    ],
    uniqueIndexes: [{ name: 'public_id_idx', columns: ['public_id'] }],
  },
  apps: {
    name: 'apps',
    columns: [
      id(),
      text('title', true),
      text('description'),
      text('directive', true),
      bool('accepted', false),
      bool('live', false),
      bool('global', false),
      bool('featured', false),
      text('website_link'),
      integer('category_id'),
      ...timestamps(),
      text('image_url'),
      text('direct_image_url'),
    ],
    uniqueIndexes: [{ name: 'apps_directive_idx', columns: ['directive'] }],
  },
  actions: {
    name: 'actions',
    columns: [
      id(),
      withDefault(text('kind', true), 'get'),
      text('vector', true),
      text('description'),
      bool('is_primary', false),
      bool('takes_parameters', false),
      bool('takes_multiple_parameters', false),
      text('base_url', true),
      integer('app_id', true),
      ...timestamps(),
      // The database defaults these two (0 and "auto"); the copy does not,
      // so an action must carry both to be stored.
      integer('position', true),
      text('format', true),
    ],
    references: [{ column: 'app_id', table: 'apps' }],
  },
  action_response_parsers: {
    name: 'action_response_parsers',
    columns: [
      id(),
      integer('action_id', true),
      text('collection_expression'),
      text('title_expression', true),
      text('subtitle_expression'),
      text('metadata_url_expression'),
    ],
  },
  parameters: {
    name: 'parameters',
    columns: [
      id(),
      withDefault(text('kind', true), 'query'),
      text('key', true),
      text('flag', true),
      text('label', true),
      text('description'),
      text('default_argument'),
      bool('required', true),
      bool('is_primary', false),
      integer('action_id', true),
      ...timestamps(),
      withDefault(text('datatype', true), 'string'),
      bool('autofill', false),
    ],
    references: [{ column: 'action_id', table: 'actions' }],
  },
  authentication_methods: {
    name: 'authentication_methods',
    columns: [
      id(),
      integer('app_id', true),
      text('kind', true),
      text('token_name'),
      json('custom_oauth_headers'),
    ],
  },
  settings: {
    name: 'settings',
    columns: [
      id(),
      bool('autostart', true),
      withDefault(text('search_engine', true), 'duckduckgo'),
      json('enabled_extensions'),
    ],
  },
}

export const CACHE_TABLES = {
  desktop_apps: {
    name: 'desktop_apps',
    columns: [id(), text('path', true), text('title', true)],
  },
}

// Any name other than "cache", and no name at all, means the primary database.
export function databaseNameOf(name?: string | null): DatabaseName {
  return name === 'cache' ? 'cache' : 'primary'
}

export type PrimaryTables = TablesOf<typeof PRIMARY_TABLES>
export type CacheTables = TablesOf<typeof CACHE_TABLES>

export function tablesOf(name?: string | null): Record<string, TableDefinition> {
  return databaseNameOf(name) === 'cache' ? CACHE_TABLES : PRIMARY_TABLES
}

export function tableDefinition(table: string, database?: string | null): TableDefinition {
  const tables = tablesOf(database)
  const definition = Object.prototype.hasOwnProperty.call(tables, table) ? tables[table] : undefined
  if (!definition) throw new Error(`Unknown table: ${table}`)
  return definition
}
