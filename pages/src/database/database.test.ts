// @vitest-environment node
import { afterEach, beforeEach, describe, expect, expectTypeOf, it, vi } from 'vitest'
import { sql } from 'kysely'
import { setServiceTransport } from '@/api/core'
import { lockForWrites } from '@/test/databaseLock'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { database, databaseByName, isSelect } from './index'
import { CACHE_TABLES, PRIMARY_TABLES, type TableDefinition } from './schema'
import { allRows, BATCH_STATEMENTS, clearStatement, deleteWhere, firstMatch, insertRecords, insertStatement, updateWhere, writeInBatches } from './statements'

let dbs: TestDatabases
let consoleError: ReturnType<typeof vi.spyOn>

beforeEach(async () => {
  dbs = await createTestDatabases()
  setServiceTransport(dbs.call)
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(async () => {
  setServiceTransport(null)
  consoleError.mockRestore()
  await dbs.remove()
})

const sqlCalls = (command: string) =>
  dbs.calls.filter((c) => c.service === 'sql' && c.command === command).map((c) => c.args as Record<string, unknown>)

const errorLines = () => consoleError.mock.calls.map((args) => String(args[0]))

describe('schema copy', () => {
  it('lists exactly the migrated tables and columns, in the migrated order', async () => {
    for (const [file, tables] of [
      [dbs.primary, PRIMARY_TABLES],
      [dbs.cache, CACHE_TABLES],
    ] as [string, Record<string, TableDefinition>][]) {
      const names = (
        await runSqlite(
          file,
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '%migrations%' ORDER BY name",
        )
      ).map((row) => row.name)
      expect(names).toEqual(Object.keys(tables).sort())
      for (const table of Object.values(tables)) {
        const columns = (await runSqlite(file, `PRAGMA table_info(${table.name})`)).map((row) => row.name)
        expect(columns, table.name).toEqual(table.columns.map((c) => c.name))
      }
    }
  })
})

describe('database names', () => {
  it.each([
    [undefined, 'database.sqlite'],
    ['primary', 'database.sqlite'],
    ['Cache', 'database.sqlite'],
    ['anything', 'database.sqlite'],
    ['cache', 'cache.sqlite'],
  ])('database(%s) opens %s before the statement', async (name, file) => {
    await databaseByName(name).selectFrom('x').selectAll().execute()
    const [load] = sqlCalls('load')
    expect(String(load.db)).toMatch(new RegExp(`^sqlite:/.*/${file.replace('.', '\\.')}$`))
  })

  it('opens the database anew before every statement', async () => {
    await allRows('apps')
    await allRows('apps')
    expect(sqlCalls('load')).toHaveLength(2)
  })
})

describe('isSelect', () => {
  it.each([
    ['SELECT * FROM apps', true],
    ['  \n\tselect 1', true],
    ['Select\n*', true],
    ['SELECTED', false],
    ['selection', false],
    ['WITH x AS (SELECT 1) SELECT * FROM x', false],
    ['-- note\nSELECT 1', false],
    ['/* c */ SELECT 1', false],
    ['INSERT INTO apps DEFAULT VALUES', false],
    ['', false],
  ])('%j -> %s', (text, expected) => {
    expect(isSelect(text)).toBe(expected)
  })

  it('runs reads with select and everything else with execute', async () => {
    await allRows('apps')
    await deleteWhere('apps')
    expect(sqlCalls('select').map((a) => a.query)).toEqual(['select * from "apps"'])
    expect(sqlCalls('execute').map((a) => a.query)).toEqual(['delete from "apps"'])
  })
})

describe('inserts', () => {
  it('names every column in the copy order with bound values and the timestamp expression', async () => {
    await insertRecords('aliases', { handle: 'h', command: 'c', public_id: 'als_x', user_id: 3, extra: 'never' })
    const [insert] = sqlCalls('execute')
    expect(insert.query).toBe(
      'insert into "aliases" ("id", "public_id", "handle", "command", "user_id", "created_at", "updated_at") ' +
        'values (?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)',
    )
    expect(insert.values).toEqual([null, 'als_x', 'h', 'c', 3])
  })

  it('writes the copy defaults for columns the record lacks', async () => {
    await insertRecords('apps', { title: 'Mock', directive: 'mock' })
    await insertRecords('actions', { vector: 'get', base_url: 'https://x.test', app_id: 1, position: 0, format: 'auto' })
    await insertRecords('parameters', { key: 'k', flag: 'f', label: 'l', action_id: 1 })
    await insertRecords('authentication_methods', { app_id: 1, kind: 'unrestricted' })

    const [app] = await allRows('apps')
    expect(app).toMatchObject({
      id: 1,
      title: 'Mock',
      directive: 'mock',
      description: null,
      accepted: false,
      live: false,
      global: false,
      featured: false,
      website_link: null,
      category_id: null,
      image_url: null,
    })
    expect(app.created_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)
    expect(await firstMatch('actions', 'vector', 'get')).toMatchObject({
      kind: 'get',
      is_primary: false,
      takes_parameters: false,
      takes_multiple_parameters: false,
      description: null,
    })
    expect(await firstMatch('parameters', 'key', 'k')).toMatchObject({
      kind: 'query',
      datatype: 'string',
      required: true,
      autofill: false,
      is_primary: false,
    })
    expect((await firstMatch('authentication_methods', 'app_id', 1))?.custom_oauth_headers).toEqual({})
  })

  it('an explicit null overrides the database default; an action without position or format is refused', async () => {
    for (const action of [
      { vector: 'a', base_url: 'u', app_id: 1, format: 'auto' },
      { vector: 'b', base_url: 'u', app_id: 1, position: 0 },
      { vector: 'c', base_url: 'u', app_id: 1, position: 0, format: 'json', kind: null },
    ]) {
      await expect(insertRecords('actions', action)).rejects.toMatchObject({ name: 'WriteFailed', refused: true })
    }
    expect(await allRows('actions')).toEqual([])
    expect(errorLines()).toHaveLength(3)
    for (const line of errorLines()) expect(line).toMatch(/^Error from sqlite proxy server: .*NOT NULL/)
  })

  it('writes several records in one statement and encodes booleans and JSON', async () => {
    await insertRecords('apps', [
      { title: 'A', directive: 'a', live: true, featured: 'yes' },
      { title: 'B', directive: 'b', live: 0 },
    ])
    expect(sqlCalls('execute')).toHaveLength(1)
    expect(await runSqlite(dbs.primary, 'SELECT directive, live, featured, global FROM apps ORDER BY id')).toEqual([
      { directive: 'a', live: 1, featured: 1, global: 0 },
      { directive: 'b', live: 0, featured: 0, global: 0 },
    ])
    await insertRecords('authentication_methods', { app_id: 1, kind: 'token', custom_oauth_headers: { 'X-A': '1' } })
    expect(await runSqlite(dbs.primary, 'SELECT custom_oauth_headers FROM authentication_methods')).toEqual([
      { custom_oauth_headers: '{"X-A":"1"}' },
    ])
  })

  it('a second row with an existing public id is refused and logged', async () => {
    const shortcut = { public_id: 'sht_1', title: 't', kind: 'open_link', keys: 'A', platform: 'linux', target: 'x', user_id: 1 }
    await insertRecords('shortcuts', shortcut)
    await expect(insertRecords('shortcuts', { ...shortcut, title: 'again' })).rejects.toMatchObject({ refused: true })
    expect(await runSqlite(dbs.primary, 'SELECT title FROM shortcuts')).toEqual([{ title: 't' }])
    expect(errorLines()[0]).toMatch(/^Error from sqlite proxy server: .*UNIQUE/)
  })
})

describe('reads', () => {
  it('decodes booleans: only 1 or text reading as 1 is true; NULL stays null', async () => {
    await runSqlite(
      dbs.primary,
      `INSERT INTO settings (id, autostart, search_engine, enabled_extensions) VALUES
        (1, 1, 'x', '{}'), (2, 2, 'x', '{}'), (3, 'true', 'x', '{}'), (4, '1', 'x', '{"a":[1]}'), (5, 0, 'x', '[]')`,
    )
    const rows = await allRows('settings')
    expect(rows.map((r) => r.autostart)).toEqual([true, false, false, true, false])
    expect(rows[3].enabled_extensions).toEqual({ a: [1] })
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive, live) VALUES ('t', 'd', 1)")
    const app = await database().selectFrom('apps').select(['live', 'description']).executeTakeFirst()
    expectTypeOf(app).toEqualTypeOf<{ live: boolean; description: string | null } | undefined>()
    expect(app).toEqual({ live: true, description: null })
    // Every stored boolean is NOT NULL; a NULL read under a boolean column's
    // name still reads as null, not as false.
    expect(
      (await database().selectFrom('apps').select([sql<null>`NULL`.as('live')]).executeTakeFirst()) as object,
    ).toEqual({ live: null })
  })

  it('a first-match read with no row gives nothing; limits are bound', async () => {
    expect(await firstMatch('apps', 'id', 42)).toBeUndefined()
    const [select] = sqlCalls('select')
    expect(select.query).toBe('select * from "apps" where "id" = ? limit ?')
    expect(select.values).toEqual([42, 1])
  })

  it('a stored JSON text that does not parse fails the read', async () => {
    await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine, enabled_extensions) VALUES (1, 1, 'x', '{oops')")
    await expect(allRows('settings')).rejects.toThrow(SyntaxError)
  })

  it('the cache database holds desktop_apps and filtered reads decode by its columns', async () => {
    await insertRecords('desktop_apps', [{ path: '/a.app', title: 'Alpha' }, { path: '/b.app', title: 'Beta' }], 'cache')
    const rows = await database('cache')
      .selectFrom('desktop_apps')
      .selectAll()
      .where('title', 'like', '%a%')
      .orderBy('title', 'desc')
      .limit(5)
      .execute()
    expectTypeOf(rows).toEqualTypeOf<{ id: number; path: string; title: string }[]>()
    expect(rows.map((r) => r.title)).toEqual(['Beta', 'Alpha'])
    expect(await runSqlite(dbs.primary, "SELECT name FROM sqlite_master WHERE name = 'desktop_apps'")).toEqual([])
    // Checked by the compiler only: the primary database has no such table.
    // @ts-expect-error
    void (() => database().selectFrom('desktop_apps'))
  })

  it('answers of the bridge that are not rows are dropped', async () => {
    setServiceTransport(async (service, command, args) =>
      service === 'sql' && command === 'select' ? [null, 3, ['x'], { id: 1, live: 1 }] : dbs.call(service, command, args),
    )
    expect(await database().selectFrom('apps').selectAll().execute()).toEqual([{ id: 1, live: true }])
    setServiceTransport(async (service, command, args) =>
      service === 'sql' && command === 'select' ? { not: 'a list' } : dbs.call(service, command, args),
    )
    expect(await allRows('apps')).toEqual([])
  })

  it('a bridge error is logged with its text and yields no rows', async () => {
    await dbs.remove()
    expect(await allRows('apps')).toEqual([])
    expect(errorLines()).toEqual([expect.stringMatching(/^Error from sqlite proxy server: unable to open database file/)])
  })
})

describe('a database that takes no writes', () => {
  it('every write rejects with the reason; reads go on', async () => {
    await insertRecords('aliases', { public_id: 'als_a', handle: 'a', command: 'x', user_id: 1 })
    const lock = await lockForWrites(dbs.primary)
    try {
      const writes: [string, () => Promise<unknown>][] = [
        ['insert', () => insertRecords('aliases', { public_id: 'als_b', handle: 'b', command: 'y', user_id: 1 })],
        ['update', () => updateWhere('aliases', { handle: 'z' }, 'public_id', 'als_a')],
        ['delete', () => deleteWhere('aliases')],
      ]
      for (const [what, write] of writes) {
        await expect(write(), what).rejects.toMatchObject({ name: 'WriteFailed', refused: false })
      }
      expect(errorLines()).toEqual(Array(3).fill(expect.stringMatching(/^Error from sqlite proxy server: .*database is locked/)))
      expect((await allRows('aliases')).map((row) => [row.public_id, row.handle])).toEqual([['als_a', 'a']])
    } finally {
      await lock.release()
    }
    await insertRecords('aliases', { public_id: 'als_b', handle: 'b', command: 'y', user_id: 1 })
    expect(await allRows('aliases')).toHaveLength(2)
  })
})

describe('updates and deletes', () => {
  beforeEach(async () => {
    await insertRecords('aliases', [
      { public_id: 'als_a', handle: 'a', command: 'x', user_id: 1 },
      { public_id: 'als_b', handle: 'b', command: 'y', user_id: 1 },
    ])
    dbs.calls.length = 0
  })

  it('sets the columns that the change gives a value, null included, in the copy order', async () => {
    // (aliases.command is NOT NULL: the database turns this one down.)
    await expect(
      updateWhere('aliases', { command: null, handle: 'z', skipped: undefined, not_a_column: 1 }, 'public_id', 'als_a'),
    ).rejects.toThrow(/NOT NULL/)
    const [update] = sqlCalls('execute')
    expect(update.query).toBe('update "aliases" set "handle" = ?, "command" = ? where "public_id" = ?')
    expect(update.values).toEqual(['z', null, 'als_a'])
  })

  it('a change without any value sends nothing and fails with "No values to set"', async () => {
    await expect(updateWhere('aliases', { handle: undefined }, 'public_id', 'als_a')).rejects.toThrow('No values to set')
    await expect(updateWhere('aliases', {}, 'public_id', 'als_a')).rejects.toThrow('No values to set')
    expect(dbs.calls).toEqual([])
  })

  it('a change naming no column sends an empty SET list, which the database refuses', async () => {
    await expect(updateWhere('aliases', { nothing: 1 }, 'public_id', 'als_a')).rejects.toMatchObject({ refused: false })
    expect(sqlCalls('execute')).toHaveLength(1)
    expect(errorLines()).toEqual([expect.stringMatching(/^Error from sqlite proxy server: /)])
    expect(await runSqlite(dbs.primary, 'SELECT handle, command FROM aliases ORDER BY id')).toEqual([
      { handle: 'a', command: 'x' },
      { handle: 'b', command: 'y' },
    ])
  })

  it('deletes with or without a condition', async () => {
    await deleteWhere('aliases', 'public_id', 'als_a')
    expect((await allRows('aliases')).map((r) => r.public_id)).toEqual(['als_b'])
    await deleteWhere('aliases')
    expect(await allRows('aliases')).toEqual([])
  })
})

describe('writes in batches', () => {
  const alias = (i: number) => insertStatement('aliases', { public_id: `als_${i}`, handle: `h${i}`, command: 'x', user_id: 1 })
  const handles = async () => (await runSqlite(dbs.primary, 'SELECT handle FROM aliases ORDER BY id')).map((r) => r.handle)

  it('run in order, a transaction per batch; a refused row is left out and named', async () => {
    await insertRecords('aliases', { public_id: 'als_old', handle: 'old', command: 'x', user_id: 1 })
    const count = BATCH_STATEMENTS + 5
    const statements = [clearStatement('aliases'), ...Array.from({ length: count }, (_, i) => alias(i))]
    statements[3] = alias(0) // a second row with public id als_0
    const refusals = await writeInBatches(statements)
    expect(sqlCalls('batch').map((call) => (call.statements as unknown[]).length)).toEqual([BATCH_STATEMENTS, 6])
    expect(refusals.filter((reason) => reason !== null)).toEqual([expect.stringMatching(/UNIQUE constraint failed/)])
    expect(refusals[3]).not.toBeNull()
    const expected = Array.from({ length: count }, (_, i) => `h${i}`).filter((handle) => handle !== 'h2')
    expect(await handles()).toEqual(expected)
    expect(errorLines()).toEqual([expect.stringMatching(/^Error from sqlite proxy server: UNIQUE constraint failed/)])
  })

  it('a batch that fails otherwise is not stored, and the batches after it are not run', async () => {
    const statements = Array.from({ length: 3 * BATCH_STATEMENTS }, (_, i) => alias(i))
    statements[BATCH_STATEMENTS + 7] = { query: 'INSERT INTO nowhere VALUES (1)', values: [] }
    await expect(writeInBatches(statements)).rejects.toMatchObject({
      name: 'WriteFailed',
      refused: false,
      message: expect.stringMatching(/statement 8 of the batch failed, nothing of it was stored: no such table: nowhere/),
    })
    expect(sqlCalls('batch')).toHaveLength(2)
    expect(await handles()).toEqual(Array.from({ length: BATCH_STATEMENTS }, (_, i) => `h${i}`))
  })
})
