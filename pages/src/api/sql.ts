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
