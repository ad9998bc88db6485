// @vitest-environment node
// The page tests' databases answer as the host's SQL bridge does: its checks
// and refusals, its counts, only the program's two files.
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createTestDatabases, runSqlite, type TestDatabases } from './sqliteBridge'

let dbs: TestDatabases
const address = () => `sqlite:${dbs.primary}`
const sql = (command: string, query: string, values: unknown[] = []) =>
  dbs.call('sql', command, { db: address(), query, values })

beforeEach(async () => {
  dbs = await createTestDatabases()
  await dbs.call('sql', 'load', { db: address() })
})
afterEach(() => dbs.remove())

describe('the test databases', () => {
  it.each([
    ['ATTACH', "ATTACH '/tmp/other.sqlite' AS other", /^ATTACH, DETACH and VACUUM are not allowed on this database$/],
    ['VACUUM', 'VACUUM', /^ATTACH, DETACH and VACUUM are not allowed on this database$/],
    ['a schema-writing pragma', 'PRAGMA writable_schema = 1', /^PRAGMA writable_schema cannot be set on this database$/],
    ['too few bound values', 'SELECT ?1, ?2', /^1 values were bound but the statement takes 2$/],
  ])('refuse %s as the host does', async (_case, query, message) => {
    await expect(sql('select', query, query.includes('?') ? [1] : [])).rejects.toMatch(message)
  })

  it('open only the two files of the program, never creating one', async () => {
    const stranger = join(dbs.dataDir, 'other.sqlite')
    await expect(dbs.call('sql', 'load', { db: `sqlite:${stranger}` })).rejects.toMatch(/is not one of this program's databases/)
    await expect(dbs.call('sql', 'select', { db: `sqlite:${dbs.cache}`, query: 'SELECT 1', values: [] })).rejects.toMatch(/is not loaded/)
    await dbs.remove()
    await expect(dbs.call('sql', 'load', { db: address() })).rejects.toMatch(/unable to open database file/)
    expect(existsSync(dbs.primary)).toBe(false)
  })

  it('answer the changes and the last row id of an execute, and the rows of a select', async () => {
    const insert = "INSERT INTO aliases (public_id, handle, command, user_id) VALUES (?, ?, 'c', 1)"
    expect(await sql('execute', `${insert}; ${insert}`, ['als_a', 'a', 'als_b', 'b'])).toEqual({ rowsAffected: 2, lastInsertId: 2 })
    expect(await sql('execute', 'UPDATE aliases SET command = ? WHERE handle = ?', ['x', 'b'])).toEqual({ rowsAffected: 1, lastInsertId: 2 })
    expect(await sql('select', 'SELECT handle, command FROM aliases ORDER BY id')).toEqual([
      { handle: 'a', command: 'c' },
      { handle: 'b', command: 'x' },
    ])
    expect(await runSqlite(dbs.primary, 'SELECT count(*) AS n FROM aliases')).toEqual([{ n: 2 }])
  })
})
