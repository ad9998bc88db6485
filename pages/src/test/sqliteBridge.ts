// A stand-in for the host's SQL bridge and path service in page tests: real
// SQLite files, driven through the sqlite3 shell with positional bound values.
import { spawnSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { migrationTexts } from './migrations'

// A value as an SQL expression, quoted for a double-quoted shell argument.
function parameterArgument(value: unknown): string {
  let literal: string
  if (value === null || value === undefined) literal = 'NULL'
  else if (typeof value === 'number') literal = Number.isFinite(value) ? String(value) : 'NULL'
  else if (typeof value === 'boolean') literal = value ? '1' : '0'
  else {
    const text = typeof value === 'string' ? value : JSON.stringify(value)
    literal = `'${text.replace(/'/g, "''")}'`
  }
  return `"${literal.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\t/g, '\\t')}"`
}

export function runSqlite(file: string, query: string, values: unknown[] = []) {
  const script = [
    '.bail on',
    '.parameter init',
    ...values.map((value, i) => `.parameter set ?${i + 1} ${parameterArgument(value)}`),
    '.mode json',
    query.trim().endsWith(';') ? query : `${query};`,
    '',
  ].join('\n')
  const result = spawnSync('sqlite3', ['-batch', file], { input: script, encoding: 'utf8' })
  if (result.status !== 0 || result.stderr.trim() !== '') {
    throw result.stderr.trim() || `sqlite3 exited with ${result.status}`
  }
  const text = result.stdout.trim()
  // Several statements print several arrays; keep the rows of all of them.
  return text === '' ? [] : (JSON.parse(`[${text.replace(/\]\s*\[/g, '],[')}]`).flat() as Record<string, unknown>[])
}

export interface TestDatabases {
  dataDir: string
  cacheDir: string
  primary: string
  cache: string
  calls: { service: string; command: string; args: unknown }[]
  call: (service: string, command: string, args?: unknown) => Promise<unknown>
  remove: () => void
}

// Two fresh, migrated database files in a temporary folder, and the service
// call that the data layer's adapters make.
export function createTestDatabases(): TestDatabases {
  const root = mkdtempSync(join(tmpdir(), 'vormix-pages-'))
  const dataDir = join(root, 'data')
  const cacheDir = join(root, 'cache')
  mkdirSync(dataDir)
  mkdirSync(cacheDir)
  const primary = join(dataDir, 'database.sqlite')
  const cache = join(cacheDir, 'cache.sqlite')
  for (const migration of migrationTexts()) {
    runSqlite(migration.database === 'cache' ? cache : primary, migration.up)
  }
  const calls: TestDatabases['calls'] = []
  const call = async (service: string, command: string, args?: unknown) => {
    calls.push({ service, command, args })
    const a = (args ?? {}) as Record<string, unknown>
    if (service === 'path' && command === 'resolve_directory') {
      return a.directory === 'AppCache' ? cacheDir : dataDir
    }
    if (service === 'sql' && command === 'load') {
      const address = String(a.db)
      const path = address.replace(/^sqlite:/, '')
      if (!address.startsWith('sqlite:') || !existsSync(path)) throw `unable to open database file: ${path}`
      return address
    }
    if (service === 'sql' && (command === 'select' || command === 'execute')) {
      const path = String(a.db).replace(/^sqlite:/, '')
      const rows = runSqlite(path, String(a.query), (a.values as unknown[]) ?? [])
      return command === 'select' ? rows : { rowsAffected: 0, lastInsertId: 0 }
    }
    throw `unexpected service call ${service}.${command}`
  }
  return { dataDir, cacheDir, primary, cache, calls, call, remove: () => rmSync(root, { recursive: true, force: true }) }
}
