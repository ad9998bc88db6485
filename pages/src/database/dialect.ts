// A kysely dialect whose statements run through the host's SQL bridge. The
// database is opened anew before every statement; a read goes to the bridge's
// select, anything else to its execute. Every error is written to the console;
// a failed read hands back no rows, a failed write rejects, so that nothing
// that was not stored is taken for stored.
import { errorText } from '@/lib/errors'
import {
  CompiledQuery,
  SqliteAdapter,
  SqliteIntrospector,
  SqliteQueryCompiler,
  type DatabaseConnection,
  type Dialect,
  type Driver,
  type Kysely,
  type QueryResult,
} from 'kysely'
import { executeBatch, executeStatement, loadDatabase, selectRows, type BatchStatement } from '@/api/sql'

// True when the text, after leading white space, starts with the word SELECT
// in any letter case. WITH and comments count as writes.
export function isSelect(statement: string): boolean {
  return /^\s*select\b/i.test(statement)
}

export type PathResolver = () => Promise<string>

// A write the database did not take. `refused` when it turned the row down
// (a constraint: NULL in a NOT NULL column, a second row with an existing
// key), as opposed to a store that takes nothing (locked, read-only, full,
// missing file), where every write fails alike.
export class WriteFailed extends Error {
  readonly refused: boolean

  constructor(reason: string) {
    super(`The database did not store the change: ${reason}`)
    this.name = 'WriteFailed'
    this.refused = /constraint failed/i.test(reason)
  }
}

// Writes a failure to the console, unless it is a statement's that the
// runner below has written already: each failure is written once.
export function logFailure(error: unknown): void {
  if (!(error instanceof WriteFailed)) console.error(errorText(error))
}

// Runs one statement: open, then select or execute. Hands back the rows of a
// read and nothing for a write; an empty list when a read fails, and the
// bridge's error when a write fails.
export async function runStatement(
  resolvePath: PathResolver,
  statement: string,
  values: readonly unknown[],
): Promise<Record<string, unknown>[]> {
  const read = isSelect(statement)
  try {
    const db = await loadDatabase(`sqlite:${await resolvePath()}`)
    if (read) {
      // Only records can be rows; anything else in the answer is dropped.
      const rows = await selectRows(db, statement, [...values])
      return rows.filter((row) => row !== null && typeof row === 'object' && !Array.isArray(row))
    }
    await executeStatement(db, statement, [...values])
    return []
  } catch (error) {
    console.error(`Error from sqlite proxy server: ${errorText(error)}`)
    if (read) return []
    throw new WriteFailed(errorText(error))
  }
}

// Writes the statements in one transaction. Hands back, per statement, why the
// database turned it down (written to the console like a single statement's
// failure), or null when it took it; rejects with the bridge's error, nothing
// of the batch stored, when the batch failed otherwise.
export async function runBatch(resolvePath: PathResolver, statements: BatchStatement[]): Promise<(string | null)[]> {
  let outcomes
  try {
    const db = await loadDatabase(`sqlite:${await resolvePath()}`)
    outcomes = await executeBatch(db, statements)
  } catch (error) {
    console.error(`Error from sqlite proxy server: ${errorText(error)}`)
    throw new WriteFailed(errorText(error))
  }
  return statements.map((_, at) => {
    const refused = outcomes[at]?.refused
    if (typeof refused !== 'string') return null
    console.error(`Error from sqlite proxy server: ${refused}`)
    return refused
  })
}

class BridgeConnection implements DatabaseConnection {
  constructor(private readonly resolvePath: PathResolver) {}

  async executeQuery<R>(compiled: CompiledQuery): Promise<QueryResult<R>> {
    const rows = await runStatement(this.resolvePath, compiled.sql, compiled.parameters)
    return { rows: rows as R[] }
  }

  streamQuery<R>(): AsyncIterableIterator<QueryResult<R>> {
    throw new Error('Streaming is not supported over the SQL bridge')
  }
}

class BridgeDriver implements Driver {
  constructor(private readonly resolvePath: PathResolver) {}
  async init() {}
  async acquireConnection() {
    return new BridgeConnection(this.resolvePath)
  }
  // No statement runs inside a transaction.
  async beginTransaction() {}
  async commitTransaction() {}
  async rollbackTransaction() {}
  async releaseConnection() {}
  async destroy() {}
}

export class SqlBridgeDialect implements Dialect {
  constructor(private readonly resolvePath: PathResolver) {}
  createAdapter() {
    return new SqliteAdapter()
  }
  createDriver() {
    return new BridgeDriver(this.resolvePath)
  }
  createQueryCompiler() {
    return new SqliteQueryCompiler()
  }
  createIntrospector(db: Kysely<unknown>) {
    return new SqliteIntrospector(db)
  }
}
