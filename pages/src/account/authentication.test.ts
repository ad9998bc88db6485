// Sign-up and sign-in against the account-service stand-in over real HTTP
// (sign-in through a stand-in for the host's HTTP bridge), the bundle into
// real SQLite files; odd answers from a small local server of the test.
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createFakeHost, type FakeHost } from '@/test/fakeHost'
import { createHttpBridge } from '@/test/httpBridge'
import { ownAccountService } from '@/test/ownAccountService'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases
let http: ReturnType<typeof createHttpBridge>

vi.mock('@/api/core', () => ({
  callService: (service: string, cmd: string, args?: unknown) => {
    if (service === 'http') return http(cmd, (args ?? {}) as Record<string, unknown>)
    if (service === 'sql' || service === 'path') return dbs.call(service, cmd, args)
    return host.call(service, cmd, args)
  },
  invoke: (cmd: string, args?: unknown) => host.call('', cmd, args),
  currentWindowLabel: () => host.label,
}))

const { login, signup, MISSING_CREDENTIALS, SIGN_IN_FAILED } = await import('./authentication')
const { $user, resetUser } = await import('@/stores/user')

// A stand-in of this file's own: the tests count the sign-in requests it received.
const service = ownAccountService()
let standIn = ''
const password = 'a long enough password'
let email = ''

// Answers of the test's own server, keyed by path.
type Answer = { status: number; headers?: Record<string, string>; body?: string }
const oddAnswers: Record<string, Answer> = {}
let odd: Server
let oddOrigin = ''

beforeAll(async () => {
  standIn = service.origin
  email = `signin-${Date.now()}@example.com`
  const headers = { 'Content-Type': 'application/json' }
  const up = await fetch(`${standIn}/api/v1/auth/sign_up`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ user: { email, password } }),
  })
  expect(up.status).toBe(201)
  odd = createServer((req, res) => {
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': 'Content-Type, Authorization',
      'Access-Control-Expose-Headers': 'access-token',
    }
    const answer: Answer = req.method === 'OPTIONS' ? { status: 204 } : (oddAnswers[req.url ?? ''] ?? { status: 404 })
    req.resume()
    res.writeHead(answer.status, { ...cors, ...answer.headers })
    res.end(answer.body ?? '')
  })
  await new Promise<void>((done) => odd.listen(0, '127.0.0.1', done))
  oddOrigin = `http://127.0.0.1:${(odd.address() as AddressInfo).port}`
})

afterAll(() => new Promise<void>((done) => odd.close(() => done())))

function useOrigin(origin: string) {
  vi.stubGlobal('ROOT_URL', origin)
  http = createHttpBridge([standIn, oddOrigin])
}

beforeEach(async () => {
  resetUser()
  localStorage.clear()
  host = createFakeHost()
  dbs = await createTestDatabases()
  useOrigin(standIn)
  vi.spyOn(console, 'group').mockImplementation(() => {})
  vi.spyOn(console, 'groupEnd').mockImplementation(() => {})
})

afterEach(async () => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

type Logged = { method: string; path: string; body: string }
async function signInRequests(): Promise<Logged[]> {
  const log = (await (await fetch(`${standIn}/__requests`)).json()) as Logged[]
  return log.filter((r) => r.method === 'POST' && r.path === '/api/v1/auth/sign_in')
}

const count = async (table: string) => Number((await runSqlite(dbs.primary, `SELECT count(*) AS n FROM ${table}`))[0].n)

// Password hashing on the service and the loader's many small writes take a
// while on a busy machine; these are bounds, not speed claims.
const SLOW = { timeout: 30_000 }

describe('login', SLOW, () => {
  it('signs in with a password: token kept, user replaced whole, bundle loaded', async () => {
    $user.setKey('display_name', 'Someone Else')
    $user.setKey('stale_field', 'left over')
    const result = await login({ email, password })
    expect(result.ok).toBe(true)
    expect(result.errors).toEqual([])
    const token = localStorage.getItem('user_access_token')
    expect(token).toMatch(/.{16,}/)
    expect(result.user).toMatchObject({ email, access_token: token })
    expect($user.get().access_token).toBe(token)
    expect($user.get().display_name).toBe(email.split('@')[0])
    expect($user.get().stale_field).toBeUndefined()
    await vi.waitFor(async () => expect(await count('shortcuts')).toBe(3))
    expect(($user.get().authentication_credentials as unknown[]).length).toBeGreaterThan(0)
  })

  it('sends only email and password when a token is given too, and the token alone otherwise', async () => {
    await login({ email, password, access_token: 'ignored-token' })
    const byPassword = (await signInRequests()).map((r) => JSON.parse(r.body))
    expect(byPassword).toContainEqual({ user: { email, password: '[redacted]' } })
    // The log is shared with other files' sign-ins: only this address's bodies count.
    const mine = byPassword.filter((body) => body.user.email === email)
    expect(mine.length).toBeGreaterThan(0)
    expect(mine.some((body) => 'access_token' in body.user)).toBe(false)

    const token = localStorage.getItem('user_access_token')!
    resetUser()
    const result = await login({ access_token: token })
    expect(result.ok).toBe(true)
    expect($user.get().access_token).toBe(token)
    const bodies = (await signInRequests()).map((r) => JSON.parse(r.body))
    expect(bodies).toContainEqual({ user: { access_token: token } })
  })

  it.each([
    ['a wrong password', () => ({ email, password: 'not the password' })],
    ['an unknown token', () => ({ access_token: 'no-such-token' })],
  ])('with %s fails with one message and touches nothing', async (_case, credentials) => {
    localStorage.setItem('user_access_token', 'kept')
    $user.setKey('display_name', 'Kept')
    const result = await login(credentials())
    expect(result).toEqual({ user: {}, ok: false, errors: [SIGN_IN_FAILED] })
    expect(localStorage.getItem('user_access_token')).toBe('kept')
    expect($user.get().display_name).toBe('Kept')
  })

  it.each([
    ['nothing', {}],
    ['an email alone', { email: 'ada@example.com' }],
    ['a password alone', { password }],
    ['values that are not texts', { email: 1, password: true, access_token: null }],
  ])('with %s reports missing credentials and sends nothing', async (_case, credentials) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const before = (await signInRequests()).length
    expect(await login(credentials)).toEqual({ user: {}, ok: false, errors: [MISSING_CREDENTIALS] })
    expect(error).toHaveBeenCalledWith(MISSING_CREDENTIALS)
    expect((await signInRequests()).length).toBe(before)
  })

  it.each([
    ['204', { status: 204, headers: { 'access-token': 'tok-204' } }, 'tok-204'],
    ['an empty body', { status: 200, headers: { 'access-token': 'tok-empty' }, body: '' }, 'tok-empty'],
    ['a body that is not JSON', { status: 200, headers: { 'access-token': 'tok-text' }, body: 'welcome' }, 'tok-text'],
    ['JSON that is not an object', { status: 200, headers: { 'access-token': 'tok-list' }, body: '[1,2]' }, 'tok-list'],
  ])('an answer with %s gives a user that holds only the token', async (_case, answer, token) => {
    oddAnswers['/api/v1/auth/sign_in'] = answer as Answer
    oddAnswers['/api/v1/users/bundle'] = { status: 500, body: 'down' }
    useOrigin(oddOrigin)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const result = await login({ access_token: 'anything' })
    expect(result).toEqual({ user: { access_token: token }, ok: true, errors: [] })
    expect($user.get()).toEqual({ access_token: token })
    expect(localStorage.getItem('user_access_token')).toBe(token)
  })

  it('an answer without the token header signs nobody in and stores no token', async () => {
    oddAnswers['/api/v1/auth/sign_in'] = { status: 200, body: '{"id":7,"display_name":"Ada"}' }
    useOrigin(oddOrigin)
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const result = await login({ email, password })
    expect(result.ok).toBe(true)
    expect(result.user).toEqual({ id: 7, display_name: 'Ada', access_token: undefined })
    expect(localStorage.getItem('user_access_token')).toBeNull()
    expect(error).toHaveBeenCalledWith('[User bundle] No access token found')
  })

  it('rejects when the service cannot be reached', async () => {
    useOrigin('http://127.0.0.1:9')
    await expect(login({ email, password })).rejects.toBeDefined()
    expect($user.get().access_token).toBe('')
  })
})

describe('signup', SLOW, () => {
  it('signs a new user up and in', async () => {
    const fresh = `signup-${Date.now()}@example.com`
    const result = await signup(fresh, password)
    expect(result.ok).toBe(true)
    expect(result.user.email).toBe(fresh)
    expect(localStorage.getItem('user_access_token')).toBe($user.get().access_token)
  })

  it.each([
    ['a taken address', () => email, password, ['Email has already been taken']],
    ['a short password and a bad address', () => 'nobody@x', 'short', [
      'Email is invalid',
      'Password is too short (minimum is 8 characters)',
    ]],
  ])('with %s shows the service messages in their order', async (_case, address, secret, messages) => {
    const result = await signup(address(), secret)
    expect(result).toEqual({ user: {}, ok: false, errors: messages })
    expect($user.get().access_token).toBe('')
  })

  it.each([
    ['', password],
    ['ada@example.com', ''],
  ])('with a blank field (%j, …) fails without a message or a request', async (address, secret) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const fetchSpy = vi.spyOn(globalThis, 'fetch')
    expect(await signup(address, secret)).toEqual({ user: {}, ok: false, errors: [] })
    expect(error).toHaveBeenCalledWith(MISSING_CREDENTIALS)
    expect(fetchSpy).not.toHaveBeenCalled()
  })

  it('a sign-up that works while the sign-in after it fails gives the sign-in message', async () => {
    oddAnswers['/api/v1/auth/sign_up'] = { status: 201, body: '{}' }
    oddAnswers['/api/v1/auth/sign_in'] = { status: 401, body: '{"errors":["no"]}' }
    useOrigin(oddOrigin)
    expect(await signup('new@example.com', password)).toEqual({ user: {}, ok: false, errors: [SIGN_IN_FAILED] })
  })

  it('a refusal without messages still says something', async () => {
    oddAnswers['/api/v1/auth/sign_up'] = { status: 500, body: 'Internal Server Error' }
    useOrigin(oddOrigin)
    expect(await signup('new@example.com', password)).toEqual({ user: {}, ok: false, errors: [SIGN_IN_FAILED] })
  })
})
