import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createWebHashHistory, type RouteRecordRaw } from 'vue-router'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { mainRoutesWithNamedViews } from '@/test/routes'

let host: FakeHost

useFakeHost(() => host)

const { createGeneralRouter } = await import('@/router/general')
const { createPaletteRouter, FORM_ACCELERATOR } = await import('@/router/palette')
const { $user, resetUser } = await import('@/state/user')
const { $palette } = await import('@/stores/palette')
const { initUserStore } = await import('./userSync')
const { initPaletteStore } = await import('./paletteSync')
const { handleWindowRedirect, routerLocation } = await import('@/windows/redirect')
const { applyFirstLaunchRule, FIRST_LAUNCH_KEY } = await import('./firstLaunch')
const { checkForUpdate, checkForUpdateLogged, startUpdateTimer, UPDATE_INTERVAL_MS } = await import('./updates')
const { CLEAR_SEARCH_QUERY, SUBMIT_FORM_SHORTCUT, SYNC_LAST_FOCUSED_PID, SYNC_USER_STATE } = await import('@/windows/windowEvents')

const View = (name: string) => defineComponent({ name, render: () => h('p', name) })

const mainRoutes = mainRoutesWithNamedViews()

const paletteRoutes: RouteRecordRaw[] = [
  { path: '/', name: 'palette', meta: { authenticationRequired: true }, component: View('SuggestionIndex') },
  { path: '/form/', name: 'form', meta: { authenticationRequired: true }, component: View('FormIndex') },
  { path: '/response/', name: 'response', meta: { authenticationRequired: true }, component: View('ResponseIndex') },
  { path: '/onboarding', name: 'onboarding', meta: { authenticationRequired: false }, component: View('OnboardingIndex') },
]

beforeEach(() => {
  // Reset first: the previous test's receivers answer on its own host.
  resetUser()
  host = createFakeHost()
  localStorage.clear()
  window.location.hash = ''
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('main router', () => {
  const signIn = () => $user.setKey('access_token', 'token')

  it.each([
    ['/settings', false, 'sign_in'],
    ['/settings', true, 'settings'],
    ['/', false, 'sign_in'],
    ['/shortcuts/create', false, 'sign_in'],
    ['/shortcuts/sht_x/edit', false, 'sign_in'],
    ['/shortcuts/sht_x/edit', true, 'shortcuts-update'],
    ['/apps', false, 'sign_in'],
    ['/apps/vormix_mock/', false, 'sign_in'],
    ['/search', false, 'sign_in'],
    ['/aliases', false, 'sign_in'],
    ['/aliases', true, 'aliases'],
    ['/sign_up', false, 'sign_up'],
    ['/sandbox', false, 'sandbox'],
    ['/splash', false, 'splash'],
    ['/oauth/google', false, 'oauth'],
    ['/oauth/success', false, 'oauth_success'],
    ['/oauth/failure/', false, 'oauth_failure'],
    ['/apps/vormix_mock', true, 'app'],
    ['/apps/vormix_mock/', true, 'app'],
    ['/apps/', true, 'apps'],
    ['/nowhere', false, undefined],
  ])('%s (signed in: %s) lands on %s', async (path, signedIn, name) => {
    if (signedIn) signIn()
    const router = createGeneralRouter(mainRoutes, createMemoryHistory())
    await router.push(path)
    expect(router.currentRoute.value.name).toBe(name)
  })

  it('dispatches the clear-search page event after every settled navigation except to search', async () => {
    signIn()
    const cleared = vi.fn()
    window.addEventListener(CLEAR_SEARCH_QUERY, cleared)
    const router = createGeneralRouter(mainRoutes, createMemoryHistory())
    await router.push('/apps')
    await router.push('/search')
    expect(cleared).toHaveBeenCalledTimes(1)
    await router.push('/search')
    expect(cleared).toHaveBeenCalledTimes(1)
    await router.push('/apps')
    await router.push('/apps')
    expect(cleared).toHaveBeenCalledTimes(3)
    resetUser()
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('sign_in')
    expect(cleared).toHaveBeenCalledTimes(4)
    window.removeEventListener(CLEAR_SEARCH_QUERY, cleared)
  })
})

describe('palette router', () => {
  it('holds "CmdOrCtrl+Enter" while the form shows, and each report submits the form', async () => {
    const router = createPaletteRouter(paletteRoutes, createMemoryHistory())
    await router.push('/')
    expect(host.shortcuts.has(FORM_ACCELERATOR)).toBe(false)
    await router.push('/form')
    expect(host.shortcuts.has(FORM_ACCELERATOR)).toBe(true)

    const submitted = vi.fn()
    await (await import('@/api/events')).listen(SUBMIT_FORM_SHORTCUT, submitted)
    host.press(FORM_ACCELERATOR, 'Pressed')
    host.press(FORM_ACCELERATOR, 'Released')
    await vi.waitFor(() => expect(submitted).toHaveBeenCalledTimes(2))

    await router.push('/')
    expect(host.shortcuts.has(FORM_ACCELERATOR)).toBe(false)
    await router.push('/onboarding')
    expect(host.of('global_shortcut', 'register')).toHaveLength(1)
  })

  it('lets the navigation go ahead when the shortcut service fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const call = host.call
    host.call = (service, command, args) =>
      service === 'global_shortcut' ? Promise.reject('no X display') : call(service, command, args)
    const router = createPaletteRouter(paletteRoutes, createMemoryHistory())
    await router.push('/form')
    expect(router.currentRoute.value.name).toBe('form')
  })
})

describe('user copy in the palette window', () => {
  it('"main" sends its whole user after every change; the palette takes it and moves its router', async () => {
    host.label = 'main'
    await initUserStore()
    $user.setKey('access_token', 'abc')
    expect(host.of('event', 'emit').map((c) => c.args)).toEqual([
      { event: SYNC_USER_STATE, payload: expect.objectContaining({ access_token: 'abc', id: -1 }) },
    ])
  })

  it('the palette replaces its user with the payload and shows "/" or "/onboarding"', async () => {
    host.label = 'palette'
    await initUserStore()
    const router = createPaletteRouter(paletteRoutes, createMemoryHistory())
    await router.push('/form')
    host.deliver(SYNC_USER_STATE, { access_token: 'abc', id: 4, display_name: 'Ada', email: 'a@b.c', authentication_credentials: [] })
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('palette'))
    expect($user.get().display_name).toBe('Ada')
    host.deliver(SYNC_USER_STATE, { access_token: '', id: -1, display_name: '', email: '', authentication_credentials: [] })
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('onboarding'))
    expect(host.of('event', 'emit').map((c) => c.args)).toEqual([])
  })

  it('a page that found no palette window neither sends nor listens', async () => {
    host.windows = ['main']
    await initUserStore()
    await initPaletteStore()
    $user.setKey('access_token', 'x')
    $palette.setKey('lastFocusedPID', 77)
    expect(host.of('event', 'emit')).toEqual([])
    expect(host.of('event', 'listen')).toEqual([])
  })
})

describe('last focused process id', () => {
  it('a change in "main" reaches the palette window', async () => {
    host.label = 'main'
    await initPaletteStore()
    $palette.setKey('lastFocusedPID', 4242)
    expect(host.of('event', 'emit').map((c) => c.args)).toEqual([{ event: SYNC_LAST_FOCUSED_PID, payload: 4242 }])
  })

  it('the palette takes process ids from the event and sends none of its own', async () => {
    host.label = 'palette'
    await initPaletteStore()
    host.deliver(SYNC_LAST_FOCUSED_PID, 99)
    await vi.waitFor(() => expect($palette.get().lastFocusedPID).toBe(99))
    host.deliver(SYNC_LAST_FOCUSED_PID, 'not a pid')
    host.deliver(SYNC_LAST_FOCUSED_PID, 2 ** 40)
    await flushPromises()
    expect($palette.get().lastFocusedPID).toBe(99)
    expect(host.of('event', 'emit')).toEqual([])
  })
})

describe('window redirect', () => {
  it.each([
    ['main', true],
    ['oauth-window', false],
  ])('in %s: logs, and only "main" shows, focuses and opens the location', (label, acts) => {
    host.label = label
    const group = vi.spyOn(console, 'group').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'groupEnd').mockImplementation(() => {})
    handleWindowRedirect({ event: 'vormix://window-redirect', id: 1, payload: { url: '#/settings' } })
    expect(group).toHaveBeenCalledWith('vormix://window-redirect')
    expect(host.of('window').map((c) => c.command)).toEqual(acts ? ['show', 'set_focus'] : [])
    expect(window.location.hash).toBe(acts ? '#/settings' : '')
  })

  it('applies only locations of the main router', () => {
    expect(routerLocation('#/apps')).toBe('#/apps')
    expect(routerLocation('javascript:alert(1)')).toBeNull()
    expect(routerLocation('https://example.com/#/')).toBeNull()
    expect(routerLocation(undefined)).toBeNull()
  })

  it('sends a signed-out main page to the sign-in route', async () => {
    host.label = 'main'
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const router = createGeneralRouter(mainRoutes, createWebHashHistory())
    await router.push('/sign_in')
    handleWindowRedirect({ event: 'vormix://window-redirect', id: 1, payload: { url: '#/settings' } })
    window.dispatchEvent(new HashChangeEvent('hashchange'))
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('sign_in'))
  })
})

describe('first launch', () => {
  it('enables start at login once and stores the time of the first launch', async () => {
    await applyFirstLaunchRule()
    expect(host.of('autostart', 'enable')).toHaveLength(1)
    expect(localStorage.getItem(FIRST_LAUNCH_KEY)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    await applyFirstLaunchRule()
    expect(host.of('autostart')).toHaveLength(1)
  })

  it('a failure leaves the key unwritten, so the next start tries again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    host.autostartFails = true
    await applyFirstLaunchRule()
    expect(localStorage.getItem(FIRST_LAUNCH_KEY)).toBeNull()
    expect(error).toHaveBeenCalled()
    localStorage.setItem(FIRST_LAUNCH_KEY, '')
    host.autostartFails = false
    await applyFirstLaunchRule()
    expect(localStorage.getItem(FIRST_LAUNCH_KEY)).not.toBe('')
  })
})

describe('update check', () => {
  it('the first periodic check comes after 30 minutes; a found update is logged, installed and relaunched', async () => {
    vi.useFakeTimers()
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    host.update = { available: true, version: '0.3.4', currentVersion: '0.3.3' }
    const timer = startUpdateTimer()
    await vi.advanceTimersByTimeAsync(UPDATE_INTERVAL_MS - 1)
    expect(host.of('updater')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    await vi.waitFor(() => expect(host.of('process', 'restart')).toHaveLength(1))
    expect(host.calls.map((c) => `${c.service}.${c.command}`)).toEqual([
      'updater.check',
      'updater.download_and_install',
      'process.restart',
    ])
    expect(log).toHaveBeenCalledWith('Update available! 0.3.3 -> 0.3.4')
    clearInterval(timer)
  })

  it('one check at a time: a periodic tick during a running check is skipped, the sidebar waits', async () => {
    let open!: () => void
    host.updateGate = new Promise((resolve) => (open = resolve))
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const first = checkForUpdate()
    const skipped = checkForUpdate()
    const manual = checkForUpdateLogged()
    await flushPromises()
    expect(host.of('updater', 'check')).toHaveLength(1)
    await skipped
    open()
    await Promise.all([first, manual])
    expect(host.of('updater', 'check')).toHaveLength(2)
  })

  it('a failed check is only logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    host.call = () => Promise.reject('bad signature')
    await checkForUpdate()
    // An Error that reads as the host's text, as the console shows it.
    expect(error.mock.calls.map((args) => args.map(String))).toEqual([['bad signature']])
    expect(error.mock.calls[0][0]).toBeInstanceOf(Error)
  })
})

describe('roots', () => {
  it('General hides the sidebar on authentication routes and registers the redirect receiver', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { default: General } = await import('@/General.vue')
    const router = createGeneralRouter(mainRoutes, createMemoryHistory())
    await router.push('/sign_in')
    const wrapper = mount(General, { global: { plugins: [router] } })
    await flushPromises()
    expect(wrapper.find('aside').exists()).toBe(false)
    expect(wrapper.text()).toContain('sign_in')
    expect([...host.receivers.values()].map((r) => r.event)).toContain('vormix://window-redirect')
    expect(host.of('autostart', 'enable')).toHaveLength(1)
    $user.setKey('access_token', 'x')
    await router.push('/apps')
    await flushPromises()
    expect(wrapper.find('aside').exists()).toBe(true)
    wrapper.unmount()
  })
})
