// The SQL bridge and the path service, as the data layer uses them.
import { callService } from './call'

export type BridgeRow = Record<string, unknown>

export async function appDataDir(): Promise<string> {
  return String(await callService('path', 'resolve_directory', { directory: 'AppData' }))
}

export async function appCacheDir(): Promise<string> {
  return String(await callService('path', 'resolve_directory', { directory: 'AppCache' }))
}

// Opens "sqlite:" + absolute path; answers the name later calls address it by.
export async function loadDatabase(address: string): Promise<string> {
  return String(await callService('sql', 'load', { db: address }))
}

export async function selectRows(db: string, query: string, values: unknown[]): Promise<BridgeRow[]> {
  const rows = await callService('sql', 'select', { db, query, values })
  return Array.isArray(rows) ? (rows as BridgeRow[]) : []
}

export async function executeStatement(db: string, query: string, values: unknown[]): Promise<unknown> {
  return callService('sql', 'execute', { db, query, values })
}
