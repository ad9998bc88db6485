import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory } from 'vue-router'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { mainRoutesWithNamedViews } from '@/test/routes'

let host: FakeHost

useFakeHost(() => host)

const { createGeneralRouter } = await import('@/router/general')
const { $general } = await import('@/state/general')
const { $user, resetUser } = await import('@/state/user')
const { default: General } = await import('@/General.vue')
const { default: Sidebar } = await import('@/components/Sidebar.vue')
const { default: KBD } = await import('@/components/KBD.vue')
const { default: Header } = await import('@/components/Header.vue')
const { default: SplashIndex } = await import('@/views/SplashIndex.vue')
const { startPage, ACCOUNT_ORIGIN } = await import('@/startup')

const View = (name: string) => defineComponent({ name, render: () => h('p', name) })
const routes = mainRoutesWithNamedViews()

beforeEach(() => {
  resetUser()
  host = createFakeHost()
  $user.set({ ...$user.get(), access_token: 'token', display_name: 'Ada' })
  localStorage.setItem('firstLaunchAt', '2026-01-01T00:00:00.000Z')
})

afterEach(() => vi.restoreAllMocks())

describe('page start-up', () => {
  it('sets ROOT_URL before anything else, then runs its steps in order', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.stubGlobal('ROOT_URL', undefined)
    document.body.innerHTML = '<div id="app"></div>'
    const seenRootUrl: unknown[] = []
    const call = host.call
    host.call = async (service, command, args) => {
      seenRootUrl.push((window as { ROOT_URL?: unknown }).ROOT_URL)
      return call(service, command, args)
    }
    const interval = vi.spyOn(globalThis, 'setInterval')
    await startPage('palette', View('PaletteRoot'))
    const steps = host.calls.map((c) => `${c.service}.${c.command}${c.args.event ? ` ${c.args.event}` : ''}`)
    // The first navigation of the mounted router runs beside step 7.
    const firstNavigation = steps.indexOf('global_shortcut.is_registered')
    expect(firstNavigation).toBeGreaterThan(steps.indexOf('event.listen vormix://sync-palette-state-lastFocusedPID'))
    steps.splice(firstNavigation, 1)
    expect(steps).toEqual([
      'window.list',
      'event.listen vormix://sync-user-state',
      'path.resolve_directory',
      'sql.load',
      'sql.select',
      'window.list',
      'event.listen vormix://sync-palette-state-lastFocusedPID',
      'window.list',
    ])
    expect(interval).toHaveBeenCalledWith(expect.any(Function), 1_800_000)
    expect(seenRootUrl).toEqual(host.calls.map(() => ACCOUNT_ORIGIN))
    expect(window.ROOT_URL).toBe(ACCOUNT_ORIGIN)
    vi.unstubAllGlobals()
    expect(ACCOUNT_ORIGIN).toMatch(/^https?:\/\/[^/]+$/)
    expect(document.querySelector('#app')?.textContent).toBe('PaletteRoot')
  })
})

describe('General and the sidebar', () => {
  async function mountGeneral(path = '/apps') {
    const router = createGeneralRouter(routes, createMemoryHistory())
    await router.push(path)
    const wrapper = mount(General, { global: { plugins: [router] } })
    await flushPromises()
    return { router, wrapper }
  }

  it('shows the white mark, the navigation with the current entry bold, and the routed view', async () => {
    const { wrapper } = await mountGeneral('/settings')
    expect(wrapper.find('aside img').attributes('src')).toContain('vormix_logo_white')
    const links = wrapper.findAll('nav a')
    expect(links.map((a) => [a.text(), a.attributes('href'), a.classes().includes('font-bold')])).toEqual([
      ['Apps', '/apps', false],
      ['Shortcuts', '/', false],
      ['Settings', '/settings', true],
    ])
    expect(wrapper.find('main').text()).toBe('settings')
    wrapper.unmount()
  })

  it('the user card greets the user and closes again', async () => {
    const { wrapper } = await mountGeneral()
    expect(wrapper.find('[data-test="user-card"]').exists()).toBe(false)
    await wrapper.find('button[title="Account"]').trigger('click')
    expect(wrapper.find('[data-test="user-card"]').text()).toContain('Hey, Ada')
    expect(wrapper.find('[data-test="user-card"]').text()).toContain('Check for Updates')
    await wrapper.find('button[title="Account"]').trigger('click')
    expect(wrapper.find('[data-test="user-card"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('typing goes to search, emptying goes back, leaving search empties the box', async () => {
    host.label = 'main'
    const { router, wrapper } = await mountGeneral('/apps')
    const input = wrapper.find<HTMLInputElement>('[data-test="search"]')
    await input.setValue('g')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('search')
    await input.setValue('gi')
    await flushPromises()
    expect($general.get().searchQuery).toBe('gi')
    await input.setValue('')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('apps'))

    await input.setValue('x')
    await flushPromises()
    await router.push('/settings')
    await flushPromises()
    expect(input.element.value).toBe('')
    expect($general.get().searchQuery).toBe('')
    wrapper.unmount()
  })

  it('outside "main" the search box only stores its text', async () => {
    host.label = 'oauth-window'
    const { router, wrapper } = await mountGeneral('/apps')
    await wrapper.find('[data-test="search"]').setValue('q')
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('apps')
    expect($general.get().searchQuery).toBe('q')
    wrapper.unmount()
  })

  it('"Log Out" signs out, forgets the token and shows the sign-in route', async () => {
    localStorage.setItem('user_access_token', 'token')
    const { router, wrapper } = await mountGeneral('/apps')
    await wrapper.find('button[title="Account"]').trigger('click')
    const logOut = wrapper.findAll('[data-test="user-card"] button').find((b) => b.text() === 'Log Out')!
    await logOut.trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('sign_in'))
    expect($user.get().access_token).toBe('')
    expect(localStorage.getItem('user_access_token')).toBeNull()
    expect(wrapper.find('aside').exists()).toBe(false)
    wrapper.unmount()
  })

  it('"Check for Updates" closes the card and logs the updater\'s answer', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const { wrapper } = await mountGeneral('/apps')
    await wrapper.find('button[title="Account"]').trigger('click')
    await wrapper.findAll('[data-test="user-card"] button').find((b) => b.text() === 'Check for Updates')!.trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="user-card"]').exists()).toBe(false)
    expect(host.of('updater', 'check')).toHaveLength(1)
    expect(log).toHaveBeenCalledWith(null)
    wrapper.unmount()
  })

  const BUNDLE_KEYS = ['apps', 'aliases', 'shortcuts', 'actions', 'parameters', 'authentication_methods', 'action_response_parsers']
  const bundleAnswer = (status: number, body: unknown) => async () => new Response(JSON.stringify(body), { status })
  const aBundle = bundleAnswer(200, Object.fromEntries(BUNDLE_KEYS.map((key) => [key, []])))
  const reloads: [string, boolean, () => Promise<Response>][] = [
    ['no connection', true, () => Promise.reject(new TypeError('offline'))],
    ['no answer in time', true, () => Promise.reject(new DOMException('The operation timed out.', 'TimeoutError'))],
    ['a refused token', true, bundleAnswer(401, { errors: ['You need to sign in or sign up before continuing.'] })],
    ['a bundle', false, aBundle],
  ]

  // Nothing tries a failed reload again by itself: the icon stops and shows the failure.
  it.each(reloads)('a reload meeting %s stops the refresh icon; it shows a failure: %s', async (_, failed, answer) => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'group').mockImplementation(() => {})
    vi.stubGlobal('fetch', answer)
    const { wrapper } = await mountGeneral()
    const icon = () => wrapper.find('[data-test="refresh-icon"]')
    await wrapper.find('button[title="Reload"]').trigger('click')
    expect(icon().classes()).toContain('animate-spin-reverse')
    await vi.waitFor(() => expect(icon().classes()).not.toContain('animate-spin-reverse'))
    expect(icon().attributes('data-failed')).toBe(String(failed))
    expect(icon().classes().includes('text-red-600')).toBe(failed)
    expect(wrapper.find('[data-test="reload-failed"]').exists()).toBe(failed)
    expect(consoleError.mock.calls.length > 0).toBe(failed)

    // A reload that succeeds takes the failure away.
    vi.stubGlobal('fetch', aBundle)
    await wrapper.find('button[title="Reload"]').trigger('click')
    await vi.waitFor(() => expect(icon().classes()).not.toContain('animate-spin-reverse'))
    expect(icon().attributes('data-failed')).toBe('false')
    vi.unstubAllGlobals()
    wrapper.unmount()
  })
})

describe('shared pieces', () => {
  it('KBD shows the keys with a "+" between each two', () => {
    const kbd = mount(KBD, { props: { keyboardKeys: ['⌘', 'Shift', 'K'] } })
    expect(kbd.text()).toBe('⌘+Shift+K')
    expect(kbd.findAll('span').filter((s) => s.text() === '+')).toHaveLength(2)
    expect(mount(KBD, { props: { keyboardKeys: ['A'] } }).text()).toBe('A')
  })

  it('Header runs its icon action on a click of the icon box', async () => {
    const iconAction = vi.fn()
    const header = mount(Header, {
      props: { title: 'Shortcuts', iconAction },
      slots: { icon: '<i>icon</i>', primaryButton: '<button>New</button>', secondaryButton: '<button>More</button>' },
    })
    expect(header.find('h1').text()).toBe('Shortcuts')
    expect(header.findAll('button').map((b) => b.text())).toEqual(['New', 'More'])
    await header.find('i').trigger('click')
    expect(iconAction).toHaveBeenCalledOnce()
  })

  it('SplashIndex shows a spinning loader', () => {
    expect(mount(SplashIndex).find('svg').classes()).toContain('animate-spin')
  })
})
