// The loader against the account-service stand-in: a real bundle into real
// SQLite files, the shortcuts bound, the tokens kept only in memory.
import { afterEach, beforeAll, beforeEach, describe, expect, inject, it, vi } from 'vitest'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { lockForWrites } from '@/test/databaseLock'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases

useFakeHost(() => host, (service, cmd, args) =>
  service === 'sql' || service === 'path' ? dbs.call(service, cmd, args) : undefined)

const { load, logout, loadResources } = await import('./session')
const { $user, resetUser } = await import('@/state/user')
const { AuthenticationMethod } = await import('@/actions/AuthenticationMethod')
const { createGeneralRouter } = await import('@/router/general')
const { createMemoryHistory } = await import('vue-router')

const origin = inject('accountServiceOrigin')
let token = ''

beforeAll(async () => {
  const user = { email: `loader-${Date.now()}@example.com`, password: 'correct horse battery' }
  const headers = { 'Content-Type': 'application/json' }
  await fetch(`${origin}/api/v1/auth/sign_up`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  const signIn = await fetch(`${origin}/api/v1/auth/sign_in`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  token = signIn.headers.get('access-token') ?? ''
})

beforeEach(async () => {
  resetUser()
  host = createFakeHost()
  dbs = await createTestDatabases()
  vi.stubGlobal('ROOT_URL', origin)
  vi.spyOn(console, 'group').mockImplementation(() => {})
})

afterEach(async () => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

// The loader does not wait for its saves; a bound for a busy machine, not a speed claim.
const SAVES_SETTLE = { timeout: 30_000 }
const count = async (table: string) => Number((await runSqlite(dbs.primary, `SELECT count(*) AS n FROM ${table}`))[0].n)

describe('load', () => {
  it('replaces the local tables with the bundle, binds the shortcuts and keeps tokens in memory only', async () => {
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Stale', 'stale')")
    $user.setKey('access_token', token)
    await load()
    await vi.waitFor(async () => expect(await count('shortcuts')).toBe(3), SAVES_SETTLE)

    const directives = (await runSqlite(dbs.primary, 'SELECT directive FROM apps ORDER BY directive')).map((r) => r.directive)
    expect(directives).toEqual([
      'vormix_mock', 'vormix_mock_lasting', 'vormix_mock_oauth', 'vormix_mock_open', 'vormix_mock_scoped', 'vormix_mock_stale',
    ])
    expect(await count('aliases')).toBe(3)
    expect(await count('actions')).toBeGreaterThan(0)
    expect(await count('parameters')).toBeGreaterThan(0)
    expect(await count('action_response_parsers')).toBeGreaterThan(0)

    const user = $user.get()
    expect(user.authentication_credentials).toHaveLength(4)
    const tokens = Object.values(user.authentication_method_tokens ?? {})
    expect(tokens.length).toBeGreaterThan(0)
    const stored = JSON.stringify(await runSqlite(dbs.primary, 'SELECT * FROM authentication_methods'))
    for (const secret of tokens) expect(stored).not.toContain(secret)

    // A stored "token" method gets its token back from memory for its headers.
    const methods = await AuthenticationMethod.all()
    const tokenMethod = methods.find((m) => m.kind === 'token')!
    const headers = await tokenMethod.httpHeaders()
    expect(headers.Authorization).toBe(`${tokenMethod.token_name} ${user.authentication_method_tokens![String(tokenMethod.id)]}`)
    expect(headers['X-Token-Auth']).toBe(headers.Authorization)

    expect(host.of('global_shortcut', 'register').length).toBeGreaterThan(0)
  })

  const SHORTCUT = { public_id: 'sht_bundlebundlebundlebun', title: 'B', kind: 'open_link', keys: 'Alt+B', target: 'b', platform: 'linux', user_id: 1 }
  const BUNDLE_KEYS = ['apps', 'aliases', 'shortcuts', 'actions', 'parameters', 'authentication_methods', 'action_response_parsers']
  const emptyBundle = (...without: string[]) =>
    Object.fromEntries(BUNDLE_KEYS.filter((key) => !without.includes(key)).map((key) => [key, []]))
  const answer = (status: number, body: unknown) => () =>
    vi.stubGlobal('fetch', async () => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status }))

  // What the loader is given instead of a bundle, and the reason it logs.
  const notABundle: [string, () => void, string][] = [
    ['no token', () => $user.setKey('access_token', ''), 'No access token found'],
    ['a token the service refuses', () => $user.setKey('access_token', 'refused'), 'status 401'],
    ['a complete bundle under a failure status', answer(500, emptyBundle()), 'status 500'],
    ['a body that is not JSON', answer(200, '<html>down</html>'), 'not JSON'],
    ['null', answer(200, null), 'not an object'],
    ['a list', answer(200, []), 'not an object'],
    ['a JSON text', answer(200, '"bundle"'), 'not an object'],
    ['a bundle lacking one array', answer(200, emptyBundle('action_response_parsers')), 'no array "action_response_parsers"'],
    ['a bundle whose shortcuts are not an array', answer(200, { ...emptyBundle(), shortcuts: {} }), 'no array "shortcuts"'],
    // One bad record refuses the whole bundle, also when the tables before its key are fine.
    ['a null record among the shortcuts', answer(200, { ...emptyBundle(), shortcuts: [SHORTCUT, null] }), 'index 1 of "shortcuts" is null'],
    ['a number among the last key\'s records', answer(200, { ...emptyBundle(), action_response_parsers: [7] }), 'index 0 of "action_response_parsers" is a number'],
    ['a list among the apps', answer(200, { ...emptyBundle(), apps: [[]] }), 'index 0 of "apps" is a list'],
  ]

  it.each(notABundle)('given %s it answers false, logs why and leaves every table as it was', async (_, arrange, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Kept', 'kept')")
    await runSqlite(dbs.primary, "INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES ('sht_kept', 'K', 'open_app', 'Alt+K', 'kate', 'linux', 1)")
    await runSqlite(dbs.primary, "INSERT INTO aliases (public_id, handle, command, user_id) VALUES ('als_kept', 'k', 'kept', 1)")
    $user.setKey('access_token', token)
    arrange()
    await expect(load()).resolves.toBe(false)
    expect(error).toHaveBeenCalledWith(expect.stringContaining(reason))
    expect(await Promise.all([count('apps'), count('shortcuts'), count('aliases')])).toEqual([1, 1, 1])
    expect(host.of('global_shortcut', 'register')).toHaveLength(0)
  })

  it('answers once the tables are filled and every shortcut binding is answered', async () => {
    // The host answers a moment later, as its answers come back through the page's event loop.
    const answerNow = host.call
    host.call = (...args) => new Promise((done) => setTimeout(() => done(answerNow(...args)), 0))
    $user.setKey('access_token', token)
    await expect(load()).resolves.toBe(true)
    expect(await count('shortcuts')).toBe(3)
    expect([...host.shortcuts.keys()].sort()).toEqual([
      'CommandOrControl+Alt+Left', 'CommandOrControl+Alt+Right', 'CommandOrControl+Shift+Space',
    ])
  })

  it('loadResources refuses a bundle with a bad record before emptying any table', async () => {
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Kept', 'kept')")
    await expect(loadResources({ ...emptyBundle(), parameters: [null] })).rejects.toThrow('index 0 of "parameters" is null')
    expect(await count('apps')).toBe(1)
  })

  it('a complete bundle with empty arrays empties every table', async () => {
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Gone', 'gone')")
    $user.setKey('access_token', token)
    answer(200, emptyBundle())()
    await expect(load()).resolves.toBe(true)
    expect(await count('apps')).toBe(0)
  })

  it('a database that takes no writes fails the load with its reason; the tables stay and nothing is bound', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Kept', 'kept')")
    $user.setKey('access_token', token)
    const lock = await lockForWrites(dbs.primary)
    try {
      await expect(load()).rejects.toThrow(/database is locked/)
    } finally {
      await lock.release()
    }
    expect(await runSqlite(dbs.primary, 'SELECT directive FROM apps')).toEqual([{ directive: 'kept' }])
    expect(host.of('global_shortcut', 'register')).toHaveLength(0)
    expect($user.get().authentication_method_tokens ?? {}).toEqual({})
  })

  it('a record the database turns down is left out; the others are stored and the load succeeds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    $user.setKey('access_token', token)
    const aliases = [{ handle: 'gh', command: 'github', user_id: 1 }, { handle: 'broken', command: null, user_id: 1 }]
    answer(200, { ...emptyBundle(), aliases })()
    await expect(load()).resolves.toBe(true)
    expect(await runSqlite(dbs.primary, 'SELECT handle FROM aliases')).toEqual([{ handle: 'gh' }])
  })

  it('a bundle key whose array is empty leaves its table empty', async () => {
    await runSqlite(dbs.primary, "INSERT INTO aliases (public_id, handle, command, user_id) VALUES ('als_x', 'h', 'c', 1)")
    await loadResources({ apps: [], aliases: [{ handle: 'gh', command: 'github', user_id: 1 }] })
    await vi.waitFor(async () => expect(await count('aliases')).toBe(1), SAVES_SETTLE)
    expect((await runSqlite(dbs.primary, 'SELECT public_id FROM aliases'))[0].public_id).toMatch(/^als_[0-9A-Za-z_-]{21}$/)
  })
})

describe('logout', () => {
  it('unbinds the stored shortcuts, forgets user and token, keeps the tables and shows sign-in', async () => {
    $user.setKey('access_token', token)
    await load()
    await vi.waitFor(async () => expect(await count('shortcuts')).toBe(3), SAVES_SETTLE)
    const router = createGeneralRouter([{ path: '/sign_in', name: 'sign_in', component: { render: () => null } }, { path: '/', component: { render: () => null } }], createMemoryHistory())
    await router.push('/')
    localStorage.setItem('user_access_token', token)
    await logout()
    expect(host.of('global_shortcut', 'unregister')).toHaveLength(3)
    expect($user.get().access_token).toBe('')
    expect($user.get().authentication_method_tokens).toBeUndefined()
    expect(localStorage.getItem('user_access_token')).toBeNull()
    expect(await count('shortcuts')).toBe(3)
    expect(router.currentRoute.value.name).toBe('sign_in')
  })
})

describe('a load that ends after its user left', () => {
  // The user's own bundle, held back until the test lets it through.
  function holdBundle() {
    const realFetch = globalThis.fetch
    let release = () => {}
    const gate = new Promise<void>((done) => (release = done))
    let asked = () => {}
    const requested = new Promise<void>((done) => (asked = done))
    vi.stubGlobal('fetch', async (...args: Parameters<typeof fetch>) => {
      asked()
      await gate
      return realFetch(...args)
    })
    return { requested, release }
  }

  const router = () =>
    createGeneralRouter([{ path: '/sign_in', name: 'sign_in', component: { render: () => null } }, { path: '/', component: { render: () => null } }], createMemoryHistory())

  it.each([
    ['signed out', async () => void (await logout())],
    ['another user signed in', async () => $user.set({ ...$user.get(), access_token: 'another-users-token', id: 99, email: 'other@example.com' })],
  ])('%s: no table, no binding, no user field changes', async (_, leave) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await router().push('/')
    await runSqlite(dbs.primary, "INSERT INTO apps (title, directive) VALUES ('Kept', 'kept')")
    $user.setKey('access_token', token)
    const bundle = holdBundle()
    const loading = load()
    await bundle.requested
    await leave()
    const userAfterLeaving = { ...$user.get() }
    bundle.release()

    await expect(loading).resolves.toBe(false)
    expect(await Promise.all([count('apps'), count('shortcuts')])).toEqual([1, 0])
    expect(host.of('global_shortcut', 'register')).toHaveLength(0)
    expect($user.get()).toEqual(userAfterLeaving)
    expect($user.get().authentication_method_tokens).toBeUndefined()
    expect($user.get().authentication_credentials).toEqual([])
  })

  it('a sign-out waits for a load that is replacing the tables, then unbinds what it bound', async () => {
    await router().push('/')
    $user.setKey('access_token', token)
    // The first call with a statement that empties a table is held back.
    const realCall = dbs.call
    type Sent = { query?: string; statements?: { query: string }[] }
    const queries = (args: unknown) => [(args as Sent).query, ...((args as Sent).statements ?? []).map((s) => s.query)]
    let release = () => {}
    const gate = new Promise<void>((done) => (release = done))
    let emptying = () => {}
    const replacing = new Promise<void>((done) => (emptying = done))
    dbs.call = async (service, command, args) => {
      if (queries(args).some((query) => /^\s*delete/i.test(String(query)))) {
        emptying()
        await gate
      }
      return realCall(service, command, args)
    }
    const loading = load()
    await replacing
    const signingOut = logout()
    release()
    await Promise.all([loading, signingOut])
    expect([...host.shortcuts.keys()]).toEqual([])
    expect($user.get().access_token).toBe('')
    expect($user.get().authentication_method_tokens).toBeUndefined()
  })
})
