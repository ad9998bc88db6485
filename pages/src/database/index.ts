// Page access to the two local databases. `database(name)` gives a fresh
// statement builder bound to one file and to that file's copy of the tables;
// rows read through it come back decoded by the columns' kinds.
import {
  Kysely,
  TableNode,
  type KyselyPlugin,
  type PluginTransformQueryArgs,
  type PluginTransformResultArgs,
  type QueryResult,
  type RootOperationNode,
  type UnknownRow,
} from 'kysely'
import { appCacheDir, appDataDir } from '@/api/path'
import { loadDatabase } from '@/api/sql'
import { SqlBridgeDialect } from './dialect'
import { databaseNameOf, tablesOf, type CacheTables, type DatabaseName, type PrimaryTables, type TableDefinition } from './schema'
import { decodeRow } from './values'

export { isSelect } from './dialect'
export { databaseNameOf } from './schema'

export async function primaryDatabasePath(): Promise<string> {
  return `${await appDataDir()}/database.sqlite`
}

export async function cacheDatabasePath(): Promise<string> {
  return `${await appCacheDir()}/cache.sqlite`
}

export async function primaryDatabase(): Promise<string> {
  return loadDatabase(`sqlite:${await primaryDatabasePath()}`)
}

export async function cacheDatabase(): Promise<string> {
  return loadDatabase(`sqlite:${await cacheDatabasePath()}`)
}

/** Where the file of the database `name` ("primary" or "cache") is. */
export const pathResolverOf = (name: string) => (databaseNameOf(name) === 'cache' ? cacheDatabasePath : primaryDatabasePath)

// The table a statement reads from, when it reads from exactly one.
function tableRead(node: RootOperationNode): string | undefined {
  if (node.kind !== 'SelectQueryNode' || !node.from || node.from.froms.length !== 1) return undefined
  const from = node.from.froms[0]
  return TableNode.is(from) ? from.table.identifier.name : undefined
}

// Decodes every row read from a table of the copy by its columns' kinds.
class ValueKindPlugin implements KyselyPlugin {
  private readonly tables = new WeakMap<object, TableDefinition>()

  constructor(private readonly definitions: Record<string, TableDefinition>) {}

  transformQuery({ node, queryId }: PluginTransformQueryArgs): RootOperationNode {
    const table = tableRead(node)
    if (table && Object.prototype.hasOwnProperty.call(this.definitions, table)) {
      this.tables.set(queryId, this.definitions[table])
    }
    return node
  }

  async transformResult({ result, queryId }: PluginTransformResultArgs): Promise<QueryResult<UnknownRow>> {
    const table = this.tables.get(queryId)
    if (!table) return result
    return { ...result, rows: result.rows.map((row) => decodeRow(table, row) as UnknownRow) }
  }
}

// A statement builder that knows the tables and columns of the copy.
export function database(name: 'cache'): Kysely<CacheTables>
export function database(name?: string): Kysely<PrimaryTables>
export function database(name: string = 'primary'): Kysely<PrimaryTables> | Kysely<CacheTables> {
  const which: DatabaseName = databaseNameOf(name)
  return new Kysely({
    dialect: new SqlBridgeDialect(pathResolverOf(name)),
    plugins: [new ValueKindPlugin(tablesOf(which))],
  })
}

// The same builder for statements that name their table at run time: the
// record layer's forms, which check the name against the copy first.
export type NamedTables = Record<string, Record<string, unknown>>
export const databaseByName = (name?: string) => database(name) as unknown as Kysely<NamedTables>
