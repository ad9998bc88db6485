// A stand-in for the host's SQL bridge and path service in page tests: real
// SQLite files, reached through the program's own bridge code (see
// sqlBridgePeer) with positional bound values.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll } from 'vitest'
import { migrationTexts } from './migrations'
import { closeBridge, openBridge, request } from './sqlBridgePeer'
import { TEMPORARY } from './temporaryFolder'

// The test's own connection to each file, apart from the page's, as another
// program's would be: a bridge allowed that one file, loaded once.
const ownConnections = new Map<string, Promise<number>>()

function ownConnection(file: string): Promise<number> {
  let bridge = ownConnections.get(file)
  if (!bridge) {
    const { id, opened } = openBridge([file])
    bridge = opened.then(() => request(id, 'load', { db: `sqlite:${file}` })).then(() => id)
    // A file that cannot be opened now may exist at the next try.
    void bridge.catch(() => ownConnections.delete(file))
    ownConnections.set(file, bridge)
  }
  return bridge
}

function dropOwnConnection(file: string): Promise<unknown> {
  const bridge = ownConnections.get(file)
  ownConnections.delete(file)
  return bridge ? bridge.then(closeBridge, () => undefined) : Promise.resolve()
}

// Runs the statements of `query` on the test's own connection to `file` and
// answers the rows of all of them.
export async function runSqlite(file: string, query: string, values: unknown[] = []) {
  const bridge = await ownConnection(file)
  return (await request(bridge, 'select', { db: `sqlite:${file}`, query, values })) as Record<string, unknown>[]
}

export interface TestDatabases {
  dataDir: string
  cacheDir: string
  primary: string
  cache: string
  calls: { service: string; command: string; args: unknown }[]
  call: (service: string, command: string, args?: unknown) => Promise<unknown>
  remove: () => Promise<void>
}

// The two database files as the program's migrations leave them, made once
// per test file and copied for each test.
let migrated: Promise<{ root: string; primary: string; cache: string }> | null = null

function migratedFiles() {
  migrated ??= (async () => {
    const root = mkdtempSync(join(TEMPORARY, 'vormix-pages-migrated-'))
    const files = { root, primary: join(root, 'database.sqlite'), cache: join(root, 'cache.sqlite') }
    // SQLite takes an empty file for an empty database; the bridge never creates one.
    writeFileSync(files.primary, '')
    writeFileSync(files.cache, '')
    for (const migration of migrationTexts()) {
      await runSqlite(migration.database === 'cache' ? files.cache : files.primary, migration.up)
    }
    await Promise.all([dropOwnConnection(files.primary), dropOwnConnection(files.cache)])
    return files
  })()
  return migrated
}

afterAll(async () => {
  if (migrated) rmSync((await migrated).root, { recursive: true, force: true })
})

// Two fresh, migrated database files in a temporary folder, and the service
// call that the data layer's adapters make. The page's bridge is made at its
// first call, as the host makes one per start; after `remove` the next call
// meets a new bridge and the missing files.
export async function createTestDatabases(): Promise<TestDatabases> {
  const template = await migratedFiles()
  const root = mkdtempSync(join(TEMPORARY, 'vormix-pages-'))
  const dataDir = join(root, 'data')
  const cacheDir = join(root, 'cache')
  mkdirSync(dataDir)
  mkdirSync(cacheDir)
  const primary = join(dataDir, 'database.sqlite')
  const cache = join(cacheDir, 'cache.sqlite')
  copyFileSync(template.primary, primary)
  copyFileSync(template.cache, cache)
  let pageBridge: number | null = null
  const calls: TestDatabases['calls'] = []
  const call = async (service: string, command: string, args?: unknown) => {
    calls.push({ service, command, args })
    const a = (args ?? {}) as Record<string, unknown>
    if (service === 'path' && command === 'resolve_directory') {
      return a.directory === 'AppCache' ? cacheDir : dataDir
    }
    if (service === 'sql') {
      if (pageBridge === null) {
        const bridge = openBridge([primary, cache])
        pageBridge = bridge.id
        void bridge.opened.catch(() => undefined)
      }
      return request(pageBridge, command, args)
    }
    throw `unexpected service call ${service}.${command}`
  }
  // Closed in request order before the files go, so that whatever the test
  // does next, awaited or not, meets the files gone.
  const remove = async () => {
    const closing = [dropOwnConnection(primary), dropOwnConnection(cache)]
    if (pageBridge !== null) closing.push(closeBridge(pageBridge))
    pageBridge = null
    rmSync(root, { recursive: true, force: true })
    await Promise.allSettled(closing)
  }
  return { dataDir, cacheDir, primary, cache, calls, call, remove }
}
