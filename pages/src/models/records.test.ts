// @vitest-environment node
// The record facade against the account-service stand-in over real HTTP.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { setServiceTransport } from '@/api/core'
import { $general } from '@/state/general'
import { $user, resetUser } from '@/state/user'
import { createHttpBridge } from '@/test/httpBridge'
import { clearLoggedRequests, loggedHeader, loggedRequests } from '@/test/requestLog'
import { ownAccountService } from '@/test/ownAccountService'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { Alias, Shortcut } from './index'
import { destroyRecord, saveRecord, updateRecord } from './records'

// A stand-in of this file's own: the tests read and clear its request log.
const service = ownAccountService()
let origin = ''
let token = ''
let dbs: TestDatabases

async function requests() {
  const all = await loggedRequests(origin)
  return all.filter((r) => r.path.startsWith('/api/v1/') && !r.path.startsWith('/api/v1/auth/'))
}

const header = loggedHeader

beforeAll(async () => {
  origin = service.origin
  const user = { email: `facade-${Date.now()}@example.com`, password: 'correct horse battery' }
  await fetch(`${origin}/api/v1/auth/sign_up`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ user }),
  })
  const signIn = await fetch(`${origin}/api/v1/auth/sign_in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ user }),
  })
  token = signIn.headers.get('access-token') ?? ''
  expect(token).not.toBe('')
})

beforeEach(async () => {
  dbs = await createTestDatabases()
  const http = createHttpBridge([origin])
  setServiceTransport(async (service, command, args = {}) =>
    service === 'http' ? http(command, args) : dbs.call(service, command, args),
  )
  vi.stubGlobal('ROOT_URL', origin)
  vi.stubGlobal('OS', 'linux')
  $user.setKey('access_token', token)
  await clearLoggedRequests(origin)
})

afterEach(async () => {
  setServiceTransport(null)
  vi.unstubAllGlobals()
  resetUser()
  $general.set({ searchQuery: '' })
  await dbs.remove()
})

describe('facade save', () => {
  it('stores globally first, then locally under the service id and public id', async () => {
    const alias = new Alias({ handle: 'gh', command: 'github search', user_id: 1 })
    const ownPublicId = alias.public_id
    const result = await alias.save({ performGlobally: true })
    expect(result.globally).toMatchObject({ handle: 'gh', id: expect.any(Number), public_id: ownPublicId })
    const stored = result.globally as { id: number; public_id: string }
    expect(alias.id).toBe(stored.id)
    expect(result.completely).toBe(false)
    expect(await runSqlite(dbs.primary, 'SELECT id, public_id, handle FROM aliases')).toEqual([
      { id: stored.id, public_id: stored.public_id, handle: 'gh' },
    ])
    const [post] = await requests()
    expect(post).toMatchObject({ method: 'POST', path: '/api/v1/aliases/' })
    expect(JSON.parse(post.body)).toEqual({ handle: 'gh', command: 'github search', user_id: 1, public_id: ownPublicId })
    expect(header(post, 'Authorization')).toBe(`Bearer ${token}`)
    expect(header(post, 'X-Token-Auth')).toBe(`Bearer ${token}`)
    expect(header(post, 'Accept')).toBe('application/json')
    expect(header(post, 'Content-Type')).toBe('application/json')
  })

  it('a refused global save answers false and still stores locally with its own ids', async () => {
    resetUser()
    const alias = new Alias({ handle: 'x', command: 'y', user_id: 1 })
    const result = await saveRecord('alias', alias)
    expect(result.globally).toBe(false)
    expect(result.locally).toBeTruthy()
    expect(await runSqlite(dbs.primary, 'SELECT id, public_id FROM aliases')).toEqual([{ id: 1, public_id: alias.public_id }])
    const [post] = await requests()
    expect(header(post, 'Authorization')).toBeUndefined()
    expect(header(post, 'Accept')).toBe('application/json')
  })

  it('all three stores asked and answering makes the result complete', async () => {
    const result = await saveRecord('aliases', new Alias({ handle: 'a', command: 'b', user_id: 1 }), { performState: true })
    expect(result.completely).toBe(true)
    expect(($general.get().aliases as Alias[]).map((a) => a.handle)).toEqual(['a'])
  })

  it('a request that cannot be made raises and nothing is stored', async () => {
    vi.stubGlobal('ROOT_URL', 'http://127.0.0.2:9')
    await expect(new Alias({ handle: 'a', command: 'b', user_id: 1 }).save({ performGlobally: true, performState: true })).rejects.toThrow(
      /not allowed/,
    )
    expect(await runSqlite(dbs.primary, 'SELECT * FROM aliases')).toEqual([])
    expect($general.get().aliases).toBeUndefined()
  })
})

describe('facade update and destroy', () => {
  it('a shortcut without id is updated at -1 with its public id; the payload carries platform, never humanizedKeys', async () => {
    const shortcut = new Shortcut({ title: 'Browser', kind: 'open_link', keys: 'Shift+CommandOrControl+B', target: 'https://example.com', user_id: 1 })
    await shortcut.save({ performGlobally: true })
    const local = new Shortcut({ ...shortcut, id: undefined })
    await clearLoggedRequests(origin)

    const result = await local.update({ title: 'Web' })
    expect(result.globally).toMatchObject({ title: 'Web', public_id: shortcut.public_id, platform: 'linux' })
    expect(result.locally).toBeTruthy()
    const [put] = await requests()
    expect(put.method).toBe('PUT')
    expect(`${put.path}?${put.query}`).toBe(`/api/v1/shortcuts/-1?public_id=${shortcut.public_id}`)
    expect(JSON.parse(put.body)).toEqual({ title: 'Web', platform: 'linux' })
    expect(await runSqlite(dbs.primary, 'SELECT title FROM shortcuts')).toEqual([{ title: 'Web' }])
  })

  it('an update with a remote URL goes there; a 404 answers false and the local step still runs', async () => {
    // Rows are changed by public id, which of the tables only aliases and shortcuts have.
    const alias = new Alias({ id: 424242, handle: 'a', command: 'before', user_id: 1 })
    await alias.save()
    const result = await updateRecord('aliases', alias, { command: 'after' }, { remoteUrl: `${origin}/api/v1/aliases/` })
    expect(result.globally).toBe(false)
    const [put] = await requests()
    expect(put.path).toBe('/api/v1/aliases/424242')
    expect(await runSqlite(dbs.primary, 'SELECT command FROM aliases WHERE id = 424242')).toEqual([{ command: 'after' }])
  })

  it('a destroy of a record with id and public id sends both and removes the row', async () => {
    const alias = new Alias({ handle: 'a', command: 'b', user_id: 1 })
    await alias.save({ performGlobally: true, performState: true })
    await clearLoggedRequests(origin)
    const result = await destroyRecord('aliases', alias, { performState: true })
    expect(result).toEqual({ locally: expect.anything(), globally: true, state: true, completely: true })
    const [del] = await requests()
    expect(`${del.method} ${del.path}?${del.query}`).toBe(`DELETE /api/v1/aliases/${alias.id}?public_id=${alias.public_id}`)
    expect(await runSqlite(dbs.primary, 'SELECT * FROM aliases')).toEqual([])
    expect($general.get().aliases).toEqual([])
  })

  it('a destroy without id goes to -1 and answers false for a record the service does not hold', async () => {
    const alias = new Alias({ handle: 'a', command: 'b', user_id: 1 })
    const result = await alias.destroy()
    expect(result.globally).toBe(false)
    const [del] = await requests()
    expect(`${del.path}?${del.query}`).toBe(`/api/v1/aliases/-1?public_id=${alias.public_id}`)
  })
})

describe('state store', () => {
  it('update replaces entries by public id with the record, destroy removes them', async () => {
    const a = new Alias({ handle: 'a', command: 'x', user_id: 1 })
    const b = new Alias({ handle: 'b', command: 'y', user_id: 1 })
    const options = { performLocally: false, performGlobally: false, performState: true }
    await saveRecord('alias', a, options)
    await saveRecord('alias', b, options)
    const replacement = new Alias({ ...a, handle: 'A' })
    await updateRecord('alias', replacement, { handle: 'ignored' }, options)
    expect(($general.get().aliases as Alias[]).map((x) => x.handle)).toEqual(['A', 'b'])
    await destroyRecord('alias', b, options)
    expect(($general.get().aliases as Alias[]).map((x) => x.handle)).toEqual(['A'])
  })
})
