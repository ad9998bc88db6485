// A kysely dialect whose statements run through the host's SQL bridge. The
// database is opened anew before every statement; a read goes to the bridge's
// select, anything else to its execute. Errors never reach the caller: they
// are written to the console and the statement hands back no rows.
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
import { executeStatement, loadDatabase, selectRows } from '@/api/sql'

// True when the text, after leading white space, starts with the word SELECT
// in any letter case. WITH and comments count as writes.
export function isSelect(statement: string): boolean {
  return /^\s*select\b/i.test(statement)
}

export type PathResolver = () => Promise<string>

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  return typeof error === 'string' ? error : JSON.stringify(error)
}

// Runs one statement: open, then select or execute. Hands back the rows of a
// read and nothing for a write; on any error an empty list.
export async function runStatement(
  resolvePath: PathResolver,
  statement: string,
  values: readonly unknown[],
): Promise<Record<string, unknown>[]> {
  try {
    const db = await loadDatabase(`sqlite:${await resolvePath()}`)
    if (isSelect(statement)) {
      // Only records can be rows; anything else in the answer is dropped.
      const rows = await selectRows(db, statement, [...values])
      return rows.filter((row) => row !== null && typeof row === 'object' && !Array.isArray(row))
    }
    await executeStatement(db, statement, [...values])
    return []
  } catch (error) {
    console.error(`Error from sqlite proxy server: ${errorText(error)}`)
    return []
  }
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
