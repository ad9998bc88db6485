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

export interface ColumnDefinition {
  name: string
  kind: ValueKind
  default?: MirrorDefault
  notNull?: boolean // declared only; the pages never enforce it
}

export interface TableDefinition {
  name: string
  columns: ColumnDefinition[]
  // Declarations that change no statement, kept so the copy reads like the schema.
  uniqueIndexes?: { name: string; columns: string[] }[]
  references?: { column: string; table: string }[]
}

const plain = (name: string, notNull = false): ColumnDefinition => ({ name, kind: 'plain', notNull })
const bool = (name: string, value?: boolean): ColumnDefinition => ({
  name,
  kind: 'boolean',
  notNull: true,
  ...(value === undefined ? {} : { default: { value } }),
})
const withDefault = (column: ColumnDefinition, value: unknown): ColumnDefinition => ({
  ...column,
  default: { value },
})
const timestamps = (): ColumnDefinition[] => [
  { name: 'created_at', kind: 'plain', default: { expression: 'CURRENT_TIMESTAMP' } },
  { name: 'updated_at', kind: 'plain', default: { expression: 'CURRENT_TIMESTAMP' } },
]
const id = (): ColumnDefinition => plain('id')

export const PRIMARY_TABLES: Record<string, TableDefinition> = {
  shortcuts: {
    name: 'shortcuts',
    columns: [
      id(),
      plain('public_id', true),
      plain('title', true),
      plain('kind', true),
      plain('keys', true),
      plain('platform', true),
      plain('target', true),
      plain('user_id', true),
      ...timestamps(),
    ],
    uniqueIndexes: [{ name: 'public_id_idx', columns: ['public_id'] }],
  },
  aliases: {
    name: 'aliases',
    columns: [
      id(),
      plain('public_id', true),
      plain('handle', true),
      plain('command', true),
      plain('user_id', true),
      ...timestamps(),
    ],
    uniqueIndexes: [{ name: 'public_id_idx', columns: ['public_id'] }],
  },
  apps: {
    name: 'apps',
    columns: [
      id(),
      plain('title', true),
      plain('description'),
      plain('directive', true),
      bool('accepted', false),
      bool('live', false),
      bool('global', false),
      bool('featured', false),
      plain('website_link'),
      plain('category_id'),
      ...timestamps(),
      plain('image_url'),
      plain('direct_image_url'),
    ],
    uniqueIndexes: [{ name: 'apps_directive_idx', columns: ['directive'] }],
  },
  actions: {
    name: 'actions',
    columns: [
      id(),
      withDefault(plain('kind', true), 'get'),
      plain('vector', true),
      plain('description'),
      bool('is_primary', false),
      bool('takes_parameters', false),
      bool('takes_multiple_parameters', false),
      plain('base_url', true),
      plain('app_id', true),
      ...timestamps(),
      // The database defaults these two (0 and "auto"); the copy does not,
      // so an action must carry both to be stored.
      plain('position', true),
      plain('format', true),
    ],
    references: [{ column: 'app_id', table: 'apps' }],
  },
  action_response_parsers: {
    name: 'action_response_parsers',
    columns: [
      id(),
      plain('action_id', true),
      plain('collection_expression'),
      plain('title_expression', true),
      plain('subtitle_expression'),
      plain('metadata_url_expression'),
    ],
  },
  parameters: {
    name: 'parameters',
    columns: [
      id(),
      withDefault(plain('kind', true), 'query'),
      plain('key', true),
      plain('flag', true),
      plain('label', true),
      plain('description'),
      plain('default_argument'),
      bool('required', true),
      bool('is_primary', false),
      plain('action_id', true),
      ...timestamps(),
      withDefault(plain('datatype', true), 'string'),
      bool('autofill', false),
    ],
    references: [{ column: 'action_id', table: 'actions' }],
  },
  authentication_methods: {
    name: 'authentication_methods',
    columns: [
      id(),
      plain('app_id', true),
      plain('kind', true),
      plain('token_name'),
      { name: 'custom_oauth_headers', kind: 'json', notNull: true, default: { value: {} } },
    ],
  },
  settings: {
    name: 'settings',
    columns: [
      id(),
      bool('autostart', true),
      withDefault(plain('search_engine', true), 'duckduckgo'),
      { name: 'enabled_extensions', kind: 'json', notNull: true, default: { value: {} } },
    ],
  },
}

export const CACHE_TABLES: Record<string, TableDefinition> = {
  desktop_apps: {
    name: 'desktop_apps',
    columns: [id(), plain('path', true), plain('title', true)],
  },
}

// Any name other than "cache", and no name at all, means the primary database.
export function databaseNameOf(name?: string | null): DatabaseName {
  return name === 'cache' ? 'cache' : 'primary'
}

export function tablesOf(name?: string | null): Record<string, TableDefinition> {
  return databaseNameOf(name) === 'cache' ? CACHE_TABLES : PRIMARY_TABLES
}

export function tableDefinition(table: string, database?: string | null): TableDefinition {
  const tables = tablesOf(database)
  const definition = Object.prototype.hasOwnProperty.call(tables, table) ? tables[table] : undefined
  if (!definition) throw new Error(`Unknown table: ${table}`)
  return definition
}
