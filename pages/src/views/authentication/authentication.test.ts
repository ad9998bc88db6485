// The sign-in, sign-up and single-sign-on pages in a page with a stand-in
// host; sign-in requests reach the account-service stand-in over HTTP.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { inject } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory } from 'vue-router'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { closedOrigin } from '@/test/closedOrigin'
import { createHttpBridge } from '@/test/httpBridge'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases
let http: ReturnType<typeof createHttpBridge>

// The host's own commands of single sign-on, beside the fake host's services.
async function hostCall(service: string, cmd: string, args?: unknown): Promise<unknown> {
  if (service === 'http') {
    host.calls.push({ service, command: cmd, args: (args ?? {}) as Record<string, unknown> })
    return http(cmd, (args ?? {}) as Record<string, unknown>)
  }
  if (service === 'sql' || service === 'path') return dbs.call(service, cmd, args)
  const key = `${service}.${cmd}`
  if (key === '.create_oauth_window' || key === '.handle_remote_oauth_callback' || key === '.log_frontend') {
    host.calls.push({ service, command: cmd, args: (args ?? {}) as Record<string, unknown> })
    if (cmd === 'create_oauth_window') host.windows.push('oauth-window')
    return null
  }
  if (key === 'window.close') {
    host.calls.push({ service, command: cmd, args: (args ?? {}) as Record<string, unknown> })
    host.windows = host.windows.filter((label) => label !== (args as { label: string }).label)
    return null
  }
  return host.call(service, cmd, args)
}

useFakeHost(() => host, hostCall)

const { createGeneralRouter, GENERAL_ROUTES } = await import('@/router/general')
const { $user, resetUser } = await import('@/state/user')
const { loginWithGoogle, accessTokenOf } = await import('@/account/singleSignOn')
const { FIRST_RETRY_DELAY_MS } = await import('@/account/automaticSignIn')
const { OAUTH_ACCESS_TOKEN, OAUTH_FAILURE } = await import('@/windows/windowEvents')
const { default: SignIn } = await import('./SignIn.vue')
const { default: SignUp } = await import('./SignUp.vue')
const { default: OAuth } = await import('./OAuth.vue')
const { default: OAuthSuccess } = await import('./OAuthSuccess.vue')
const { default: OAuthFailure } = await import('./OAuthFailure.vue')

const standIn = inject('accountServiceOrigin')
const email = `pages-${Date.now()}@example.com`
const password = 'a long enough password'
let token = ''

beforeAll(async () => {
  const headers = { 'Content-Type': 'application/json' }
  const body = JSON.stringify({ user: { email, password } })
  await fetch(`${standIn}/api/v1/auth/sign_up`, { method: 'POST', headers, body })
  const signIn = await fetch(`${standIn}/api/v1/auth/sign_in`, { method: 'POST', headers, body })
  token = signIn.headers.get('access-token') ?? ''
  expect(token).not.toBe('')
})

beforeEach(async () => {
  resetUser()
  localStorage.clear()
  host = createFakeHost()
  dbs = await createTestDatabases()
  http = createHttpBridge([standIn])
  vi.stubGlobal('ROOT_URL', standIn)
  vi.spyOn(console, 'group').mockImplementation(() => {})
  vi.spyOn(console, 'groupEnd').mockImplementation(() => {})
})

afterEach(async () => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

const Start = defineComponent({ name: 'ShortcutIndex', render: () => h('p', 'start') })

async function mountAt(path: string, view: object) {
  const router = createGeneralRouter(
    [...GENERAL_ROUTES, { path: '/', name: 'shortcuts', meta: { authenticationRequired: true }, component: Start }],
    createMemoryHistory(),
  )
  await router.push(path)
  const wrapper = mount(view, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router }
}

const messagesOf = (wrapper: ReturnType<typeof mount>) => wrapper.findAll('[data-test="messages"] li').map((li) => li.text())
const httpCalls = () => host.calls.filter((c) => c.service === 'http')

async function fill(wrapper: ReturnType<typeof mount>, values: Record<string, string>) {
  for (const [id, value] of Object.entries(values)) await wrapper.find(`#${id}`).setValue(value)
}

async function submit(wrapper: ReturnType<typeof mount>) {
  await wrapper.find('button[type="submit"]').trigger('click')
  await flushPromises()
}

describe('the sign-in form', () => {
  it('has the fields a password manager and a screen reader expect', async () => {
    const { wrapper } = await mountAt('/sign_in', SignIn)
    const emailField = wrapper.find('#email-address').attributes()
    expect(emailField).toMatchObject({ type: 'email', name: 'email', autocomplete: 'email', placeholder: 'Email address' })
    const passwordField = wrapper.find('#password').attributes()
    expect(passwordField).toMatchObject({ type: 'password', name: 'password', autocomplete: 'current-password' })
    expect(wrapper.findAll('label.sr-only').map((l) => l.text())).toEqual(['Email address', 'Password'])
    expect(wrapper.find('form').attributes()).toHaveProperty('novalidate')
    expect(wrapper.text()).toContain('Welcome!')
    wrapper.unmount()
  })

  it.each([
    [{}, ['Email is missing', 'Password is missing']],
    [{ 'email-address': 'ada@example' }, ['Email must be valid', 'Password is missing']],
    [{ password: 'secret' }, ['Email is missing']],
    [{ 'email-address': 'ada.@example.com', password: 'secret' }, ['Email must be valid']],
  ])('with %j shows %j and sends nothing', async (values, messages) => {
    const { wrapper } = await mountAt('/sign_in', SignIn)
    await fill(wrapper, values)
    await submit(wrapper)
    expect(messagesOf(wrapper)).toEqual(messages)
    expect(httpCalls()).toEqual([])
    // The list is emptied at every validation, not added to.
    await submit(wrapper)
    expect(messagesOf(wrapper)).toEqual(messages)
    wrapper.unmount()
  })

  it('a refused sign-in says so, once per submission', async () => {
    const { wrapper, router } = await mountAt('/sign_in', SignIn)
    await fill(wrapper, { 'email-address': email, password: 'not the password' })
    await wrapper.find('form').trigger('submit')
    await vi.waitFor(() => expect(messagesOf(wrapper)).toEqual(['The email and/or password is incorrect']), { timeout: 20_000 })
    expect(httpCalls().filter((c) => c.command === 'fetch')).toHaveLength(1)
    expect(wrapper.find('[data-test="waiting"]').exists()).toBe(false)
    expect(router.currentRoute.value.name).toBe('sign_in')
    wrapper.unmount()
  }, 30_000)

  it('an unreachable service is reported and the button comes back', async () => {
    vi.stubGlobal('ROOT_URL', 'http://127.0.0.1:9')
    const { wrapper } = await mountAt('/sign_in', SignIn)
    await fill(wrapper, { 'email-address': email, password })
    await submit(wrapper)
    await vi.waitFor(() => expect(messagesOf(wrapper)).toEqual(['Could not reach the account service.']))
    expect(wrapper.find('[data-test="waiting"]').exists()).toBe(false)
    expect(wrapper.find('button[type="submit"]').text()).toBe('Sign in')
    wrapper.unmount()
  })

  it('signs in with the password and shows the start page', async () => {
    const { wrapper, router } = await mountAt('/sign_in', SignIn)
    await fill(wrapper, { 'email-address': email, password })
    await wrapper.find('button[type="submit"]').trigger('click')
    expect(wrapper.find('[data-test="waiting"]').exists()).toBe(true)
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'), { timeout: 20_000 })
    expect($user.get().email).toBe(email)
    wrapper.unmount()
  }, 30_000)

  it.each([
    ['a signed-in page goes straight to the start page', () => $user.setKey('access_token', 'present'), '/'],
    ['a stored token signs in without input', () => localStorage.setItem('user_access_token', token), '/'],
    ['a stored token the service refuses shows nothing', () => localStorage.setItem('user_access_token', 'stale'), '/sign_in'],
  ])('%s', async (_case, arrange, landing) => {
    arrange()
    const stored = localStorage.getItem('user_access_token')
    const { wrapper, router } = await mountAt('/sign_in', SignIn)
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(landing), { timeout: 20_000 })
    await flushPromises()
    expect(messagesOf(wrapper)).toEqual([])
    expect(localStorage.getItem('user_access_token')).toBe(stored)
    wrapper.unmount()
  }, 30_000)
})

describe('the sign-in page while the account service cannot be reached', () => {
  it('binds the stored shortcuts, says nothing, and signs in by the stored token once the service answers', async () => {
    const unreachable = await closedOrigin()
    http = createHttpBridge([standIn, unreachable])
    vi.stubGlobal('ROOT_URL', unreachable)
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await runSqlite(dbs.primary, "INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES ('sht_palettepalettepalett', 'Palette', 'open_palette', 'CommandOrControl+Shift+Space', '', 'linux', 1)")
    localStorage.setItem('user_access_token', token)
    // The pause before the next try runs on the test's clock, not the wall's.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const { wrapper, router } = await mountAt('/sign_in', SignIn)
    await vi.waitFor(() => expect(host.shortcuts.has('CommandOrControl+Shift+Space')).toBe(true), { timeout: 20_000 })
    expect(router.currentRoute.value.path).toBe('/sign_in')
    expect(messagesOf(wrapper)).toEqual([])

    vi.stubGlobal('ROOT_URL', standIn)
    // Logged just before the pause begins.
    await vi.waitFor(() => expect(errors).toHaveBeenCalledWith(expect.stringMatching(/trying again in 2 s$/)))
    await vi.advanceTimersByTimeAsync(FIRST_RETRY_DELAY_MS)
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'), { timeout: 30_000 })
    expect($user.get().access_token).toBe(token)
    expect(localStorage.getItem('user_access_token')).toBe(token)
    wrapper.unmount()
  }, 60_000)
})

describe('the sign-up form', () => {
  it.each([
    [{}, ['Email is missing', 'Password is missing', 'Password confirmation is missing']],
    [{ 'email-address': 'x@y', password: 'one', password_confirmation: 'two' }, ['Email must be valid', 'Passwords do not match']],
    [{ 'email-address': email, password: 'one' }, ['Password confirmation is missing', 'Passwords do not match']],
    [{ 'email-address': email, password_confirmation: 'two' }, ['Password is missing', 'Passwords do not match']],
  ])('with %j shows %j and sends nothing', async (values, messages) => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch')
    const { wrapper } = await mountAt('/sign_up', SignUp)
    await fill(wrapper, values)
    await submit(wrapper)
    expect(messagesOf(wrapper)).toEqual(messages)
    expect(fetchSpy).not.toHaveBeenCalled()
    wrapper.unmount()
  })

  it('a taken address shows the service message', async () => {
    const { wrapper } = await mountAt('/sign_up', SignUp)
    await fill(wrapper, { 'email-address': email, password, password_confirmation: password })
    await submit(wrapper)
    await vi.waitFor(() => expect(messagesOf(wrapper)).toEqual(['Email has already been taken']))
    expect(wrapper.find('button[type="submit"]').text()).toBe('Sign up')
    wrapper.unmount()
  })
})

describe('single sign-on from the main window', () => {
  const oauthCalls = (command: string) => host.calls.filter((c) => c.command === command)

  it('polls while oauth-window exists and stops when it is gone', async () => {
    vi.useFakeTimers()
    await loginWithGoogle(() => {})
    expect(oauthCalls('create_oauth_window')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1_999)
    expect(oauthCalls('handle_remote_oauth_callback')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    await vi.advanceTimersByTimeAsync(2_000)
    expect(oauthCalls('handle_remote_oauth_callback')).toHaveLength(2)
    host.windows = host.windows.filter((label) => label !== 'oauth-window')
    await vi.advanceTimersByTimeAsync(2_000)
    const lookups = oauthCalls('list').length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(oauthCalls('handle_remote_oauth_callback')).toHaveLength(2)
    expect(oauthCalls('list')).toHaveLength(lookups)
  })

  it('a failure report closes oauth-window one second later and stops the poll', async () => {
    vi.useFakeTimers()
    await loginWithGoogle(() => {})
    host.deliver(OAUTH_FAILURE, null)
    await vi.advanceTimersByTimeAsync(0)
    expect(oauthCalls('log_frontend').map((c) => c.args.content)).toEqual(['oauth-window  - failure'])
    await vi.advanceTimersByTimeAsync(999)
    expect(oauthCalls('close')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(oauthCalls('close').map((c) => c.args.label)).toEqual(['oauth-window'])
    await vi.advanceTimersByTimeAsync(6_000)
    expect(oauthCalls('handle_remote_oauth_callback')).toHaveLength(0)
  })

  it.each([
    ['no token in the hand-over', 'main', null, true],
    ['a token that reaches a window other than main', 'oauth-window', 'anything', false],
  ])('%s signs nobody in', async (_case, label, payload, closes) => {
    const signedIn = vi.fn()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await loginWithGoogle(signedIn)
    host.label = label
    host.deliver(OAUTH_ACCESS_TOKEN, payload)
    await vi.waitFor(() => expect(oauthCalls('close').length > 0).toBe(closes))
    await flushPromises()
    expect(signedIn).not.toHaveBeenCalled()
    expect($user.get().access_token).toBe('')
    expect(httpCalls()).toEqual([])
  })

  it('a handed-over token signs in, shows the start page and closes oauth-window', async () => {
    const signedIn = vi.fn()
    await loginWithGoogle(signedIn)
    host.deliver(OAUTH_ACCESS_TOKEN, token)
    await vi.waitFor(() => expect(oauthCalls('close').map((c) => c.args.label)).toEqual(['oauth-window']), { timeout: 20_000 })
    expect(oauthCalls('log_frontend').map((c) => c.args.content)).toEqual(['oauth-window  - success'])
    expect(signedIn).toHaveBeenCalledOnce()
    expect($user.get()).toMatchObject({ access_token: token, email })
  }, 30_000)
})

describe('the pages of oauth-window', () => {
  it('the start page clears the hand-over keys, polls, and opens the service whatever the provider', async () => {
    vi.useFakeTimers()
    host.label = 'oauth-window'
    localStorage.setItem('vormix-oauth-success', 'true')
    localStorage.setItem('vormix-oauth-access-token', 'old')
    localStorage.setItem('user_access_token', 'kept')
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {})
    const { wrapper } = await mountAt('/oauth/github', OAuth)
    expect(wrapper.text()).toContain('Redirecting to the authentication page')
    expect(localStorage.getItem('vormix-oauth-success')).toBeNull()
    expect(localStorage.getItem('vormix-oauth-access-token')).toBeNull()
    expect(localStorage.getItem('user_access_token')).toBe('kept')
    await vi.advanceTimersByTimeAsync(499)
    expect(assign).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(assign).toHaveBeenCalledWith(`${standIn}/oauth/google_oauth2/init`)
    await vi.advanceTimersByTimeAsync(1_500)
    expect(host.calls.filter((c) => c.command === 'handle_remote_oauth_callback').map((c) => c.args)).toEqual([
      { window: 'oauth-window' },
    ])
    wrapper.unmount()
  })

  it.each([
    ['vormix://localhost/#/oauth/success?access_token=abc', 'abc'],
    ['vormix://localhost/#/oauth/success?access_token=abc?access_token=evil', 'abc'],
    ['vormix://localhost/#/oauth/success?state=1&access_token=a%2Bb', 'a+b'],
    ['vormix://localhost/#/oauth/success', null],
    ['vormix://localhost/#/oauth/success?token=abc', null],
  ])('the success address %s hands over %j', (address, expected) => {
    expect(accessTokenOf(address)).toBe(expected)
  })

  it('the success page hands the token of its own address to the main window', async () => {
    host.label = 'oauth-window'
    const handed: unknown[] = []
    host.receivers.set(9_999_001, { event: OAUTH_ACCESS_TOKEN, target: 'main' })
    window.addEventListener('ipc:event', (event) => handed.push(JSON.parse((event as CustomEvent<string>).detail).payload), { once: true })
    ;(window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(
      'vormix://localhost/#/oauth/success?access_token=from-address',
    )
    const { wrapper } = await mountAt('/oauth/success?access_token=from-route', OAuthSuccess)
    expect(wrapper.text()).toContain('You have sucessfully authenticated. If you see this, please close this window.')
    await vi.waitFor(() => expect(handed).toEqual(['from-address']))
    wrapper.unmount()
  })

  it('the failure page reports after 2.5 s, and not without a main window', async () => {
    vi.useFakeTimers()
    host.label = 'oauth-window'
    const { wrapper } = await mountAt('/oauth/failure', OAuthFailure)
    expect(wrapper.text()).toContain('Something went wrong. Are you sure you have signed up via Google?')
    expect(wrapper.text()).toContain('This window will automatically close.')
    const reports = () => host.calls.filter((c) => c.command === 'emit' && c.args.event === OAUTH_FAILURE)
    await vi.advanceTimersByTimeAsync(2_499)
    expect(reports()).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(reports()).toHaveLength(1)
    wrapper.unmount()

    host.windows = ['palette', 'oauth-window']
    const again = await mountAt('/oauth/failure', OAuthFailure)
    await vi.advanceTimersByTimeAsync(5_000)
    expect(reports()).toHaveLength(1)
    again.wrapper.unmount()
  })
})
