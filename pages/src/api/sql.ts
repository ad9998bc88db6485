// The SQL bridge: databases are opened by "sqlite:" + absolute path and then
// addressed by the name the bridge answers.
import { callService } from './core'

export type BridgeRow = Record<string, unknown>

// Opens "sqlite:" + absolute path; answers the name later calls address it by.
export async function loadDatabase(address: string): Promise<string> {
  return String(await callService('sql', 'load', { db: address }))
}

// An answer that is not a list of rows counts as none.
export async function selectRows(db: string, query: string, values: unknown[]): Promise<BridgeRow[]> {
  const rows = await callService('sql', 'select', { db, query, values })
  return Array.isArray(rows) ? (rows as BridgeRow[]) : []
}

export async function executeStatement(db: string, query: string, values: unknown[]): Promise<unknown> {
  return callService('sql', 'execute', { db, query, values })
}

export interface BatchStatement {
  query: string
  values: unknown[]
}

// Per statement of a batch: what it changed, or why the database turned it down.
export type BatchOutcome = { rowsAffected?: number; lastInsertId?: number; refused?: string }

/**
 * Runs the statements in one transaction: one bridge call, one sync. A
 * statement the database turns down (a failed constraint) is left out and
 * its outcome says why; any other failure rejects with nothing of the batch stored.
 */
export async function executeBatch(db: string, statements: BatchStatement[]): Promise<BatchOutcome[]> {
  const outcomes = await callService('sql', 'batch', { db, statements })
  return Array.isArray(outcomes) ? (outcomes as BatchOutcome[]) : []
}
