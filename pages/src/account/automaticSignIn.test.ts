// The sign-in with the stored token at start, against the account-service
// stand-in over real HTTP and real SQLite files; an origin nothing listens on
// stands for the service that cannot be reached.
import { afterEach, beforeAll, beforeEach, describe, expect, inject, it, vi } from 'vitest'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { closedOrigin } from '@/test/closedOrigin'
import { createHttpBridge } from '@/test/httpBridge'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases
let http: ReturnType<typeof createHttpBridge>

useFakeHost(() => host, (service, cmd, args) => {
  if (service === 'sql' || service === 'path') return dbs.call(service, cmd, args)
  if (service === 'http') return http(cmd, args ?? {})
  return undefined
})

const { retryDelay, signInWithStoredToken } = await import('./automaticSignIn')
const { unregisterShortcuts } = await import('@/shortcuts/registration')
const { $user, resetUser } = await import('@/state/user')

const origin = inject('accountServiceOrigin')
let token = ''
let unreachable = ''

beforeAll(async () => {
  const user = { email: `offline-${Date.now()}@example.com`, password: 'correct horse battery' }
  const headers = { 'Content-Type': 'application/json' }
  await fetch(`${origin}/api/v1/auth/sign_up`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  const signIn = await fetch(`${origin}/api/v1/auth/sign_in`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  token = signIn.headers.get('access-token') ?? ''
  expect(token).not.toBe('')
  unreachable = await closedOrigin()
})

describe('the pause before the next try', () => {
  it.each([
    [1, 2_000],
    [2, 4_000],
    [3, 8_000],
    [8, 256_000],
    [9, 300_000],
    [40, 300_000],
  ])('after %i failures waits %i ms', (failures, delay) => {
    expect(retryDelay(failures)).toBe(delay)
  })
})

describe('signing in with the stored token', () => {
  beforeEach(async () => {
    resetUser()
    localStorage.clear()
    host = createFakeHost()
    dbs = await createTestDatabases()
    http = createHttpBridge([origin, unreachable])
    vi.stubGlobal('ROOT_URL', unreachable)
    vi.spyOn(console, 'group').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await unregisterShortcuts()
    host.calls.length = 0
    await runSqlite(dbs.primary, "INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES ('sht_palettepalettepalett', 'Palette', 'open_palette', 'CommandOrControl+Shift+Space', '', 'linux', 1)")
  })

  afterEach(async () => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
    await dbs.remove()
  })

  it('while the service cannot be reached binds the stored shortcuts, tries again after growing pauses, then signs in', async () => {
    localStorage.setItem('user_access_token', token)
    const pauses: number[] = []
    const boundDuringPauses: string[][] = []
    const signedIn = await signInWithStoredToken(async (ms) => {
      pauses.push(ms)
      boundDuringPauses.push([...host.shortcuts.keys()])
      expect($user.get().access_token).toBe('')
      // The service comes back during the third pause.
      if (pauses.length === 3) vi.stubGlobal('ROOT_URL', origin)
    })
    expect(signedIn).toBe(true)
    expect(pauses).toEqual([2_000, 4_000, 8_000])
    expect(boundDuringPauses).toEqual([['CommandOrControl+Shift+Space'], ['CommandOrControl+Shift+Space'], ['CommandOrControl+Shift+Space']])
    expect($user.get().access_token).toBe(token)
    // The bundle replaced the tables and bound its shortcuts.
    expect([...host.shortcuts.keys()].sort()).toEqual([
      'CommandOrControl+Alt+Left', 'CommandOrControl+Alt+Right', 'CommandOrControl+Shift+Space',
    ])
  })

  it.each([
    ['a token the service refuses', 'refused-token'],
    ['no stored token', null],
  ])('%s is not tried again and binds nothing', async (_case, stored) => {
    if (stored !== null) localStorage.setItem('user_access_token', stored)
    vi.stubGlobal('ROOT_URL', origin)
    const pauses: number[] = []
    await expect(signInWithStoredToken(async (ms) => void pauses.push(ms))).resolves.toBe(false)
    expect(pauses).toEqual([])
    expect(host.of('global_shortcut', 'register')).toEqual([])
    expect($user.get().access_token).toBe('')
  })

  it('stops trying once someone signed in by hand meanwhile', async () => {
    localStorage.setItem('user_access_token', token)
    const pauses: number[] = []
    const result = await signInWithStoredToken(async (ms) => {
      pauses.push(ms)
      $user.setKey('access_token', 'typed-in')
    })
    expect(result).toBe(false)
    expect(pauses).toEqual([2_000])
    expect($user.get().access_token).toBe('typed-in')
  })

  it('a second call joins the attempt under way', async () => {
    localStorage.setItem('user_access_token', token)
    let again: Promise<boolean> | undefined
    const first = signInWithStoredToken(async () => {
      again ??= signInWithStoredToken(async () => {
        throw new Error('a second loop was started')
      })
      vi.stubGlobal('ROOT_URL', origin)
    })
    await expect(first).resolves.toBe(true)
    await expect(again).resolves.toBe(true)
  })
})
