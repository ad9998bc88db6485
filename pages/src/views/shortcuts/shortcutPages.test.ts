// The shortcut library's pages over real SQLite files: the list and its rows,
// the create page's blank and the edit page's lookup.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, RouterView } from 'vue-router'
import { createFakeHost, type FakeHost } from '@/test/fakeHost'
import { openPage } from '@/test/openPage'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases
const icons = new Map<string, string>()

vi.mock('@/api/core', () => ({
  callService: (service: string, cmd: string, args?: unknown) =>
    service === 'sql' || service === 'path' ? dbs.call(service, cmd, args) : host.call(service, cmd, args),
  invoke: async (cmd: string, args?: Record<string, unknown>) => {
    if (cmd !== 'macos_app_icon') return host.call('', cmd, args)
    const path = icons.get(String(args?.appPath))
    if (path === undefined) throw 'no icon'
    return path
  },
  currentWindowLabel: () => host.label,
}))

const { createGeneralRouter, GENERAL_ROUTES } = await import('@/router/general')
const { $user, resetUser } = await import('@/stores/user')
// The routes load their views on first use; loaded here, a navigation
// settles without waiting for a compile.
await Promise.all(['ShortcutIndex', 'ShortcutNew', 'ShortcutEdit'].map((view) => import(`./${view}.vue`)))

beforeEach(async () => {
  host = createFakeHost()
  dbs = await createTestDatabases()
  icons.clear()
  resetUser()
  $user.setKey('access_token', 'token')
  vi.stubGlobal('OS', 'linux')
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const mounted: { unmount: () => void }[] = []
afterEach(async () => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount())
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

async function store(title: string, kind: string, keys: string, target: string, publicId = `sht_${title.padEnd(21, 'x').slice(0, 21)}`) {
  await runSqlite(
    dbs.primary,
    'INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)',
    [publicId, title, kind, keys, target, 'macos', 1],
  )
  return publicId
}

const open = (path: string) =>
  openPage(() => createGeneralRouter(GENERAL_ROUTES, createMemoryHistory()), path, mounted)

describe('the list', () => {
  it('shows every stored shortcut in table order, named and drawn by kind', async () => {
    await store('Music', 'open_app', 'Alt+CommandOrControl+M', '/Applications/Music.app')
    await store('Editor', 'open_app', 'CommandOrControl+E', '/usr/share/applications/editor.desktop')
    await store('left_half', 'toggle_window_tile', 'CommandOrControl+Alt+Left', 'left_half')
    await store('odd', 'toggle_window_tile', 'CommandOrControl+Alt+O', 'diagonal')
    await store('Docs', 'open_link', 'CommandOrControl+Shift+D', 'https://example.com/docs')
    await store('Palette', 'open_palette', 'CommandOrControl+Shift+Space', '')
    icons.set('/usr/share/applications/editor.desktop', '/cache/Vormix/local-app-icons/editor.png')

    const { wrapper } = await open('/')
    await vi.waitFor(() => expect(wrapper.findAll('[data-test="app-icon"]')).toHaveLength(1))
    expect(wrapper.find('h1').text()).toBe('Shortcuts')
    const rows = wrapper.findAll('[data-test="shortcut-row"]').map((row) => ({
      text: row.find('[data-test="shortcut-text"]').text(),
      keys: row.find('kbd').text().replace(/\s+/g, ''),
      image: row.find('[data-test="app-icon"]').exists() ? row.find('[data-test="app-icon"]').attributes('src') : null,
      outline: row.find('[data-test="kind-icon"]').exists()
        ? row.find('[data-test="kind-icon"]').classes().find((c) => c.startsWith('tabler-icon-'))
        : null,
    }))
    expect(rows).toEqual([
      { text: 'Music', keys: 'CTRL+ALT+M', image: null, outline: 'tabler-icon-app-window' },
      {
        text: 'Editor',
        keys: 'CTRL+E',
        image: `asset://localhost/${encodeURIComponent('/cache/Vormix/local-app-icons/editor.png')}`,
        outline: null,
      },
      { text: 'Left half', keys: 'CTRL+ALT+←', image: null, outline: 'tabler-icon-box-align-left' },
      { text: 'diagonal', keys: 'CTRL+ALT+O', image: null, outline: 'tabler-icon-maximize' },
      { text: 'Docs', keys: 'CTRL+SHIFT+D', image: null, outline: 'tabler-icon-link' },
      { text: 'Palette', keys: 'CTRL+SHIFT+Space', image: null, outline: 'tabler-icon-terminal' },
    ])
  })

  it('opens a row in the edit page and "Add new" in the create page', async () => {
    const id = await store('Docs', 'open_link', 'CommandOrControl+Shift+D', 'https://example.com/docs')
    const { wrapper, router } = await open('/')
    await vi.waitFor(() => expect(wrapper.find('[data-test="shortcut-row"]').exists()).toBe(true))
    await wrapper.find('[data-test="shortcut-row"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe(`/shortcuts/${id}/edit`))
    await vi.waitFor(() => expect(wrapper.find('[data-test="submit"]').exists()).toBe(true))
    expect(wrapper.find('h1').text()).toBe('Edit shortcut')
    expect(wrapper.find('[data-test="submit"]').text()).toBe('Update')
    expect((wrapper.find('[data-test="link"]').element as HTMLInputElement).value).toBe('https://example.com/docs')

    await router.push('/')
    await vi.waitFor(() => expect(wrapper.find('[data-test="add-new"]').exists()).toBe(true))
    await wrapper.find('[data-test="add-new"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('shortcuts-create'))
  })
})

describe('the create and edit pages', () => {
  it.each([
    [42, 42],
    [0, -1],
  ])('a blank of the user %i belongs to %i and has no kind, keys or form buttons yet', async (userId, owner) => {
    $user.setKey('id', userId)
    const { wrapper } = await open('/shortcuts/create')
    await vi.waitFor(() => expect(wrapper.find('[data-test="recording-box"]').exists()).toBe(true))
    expect(wrapper.find('h1').text()).toBe('Create shortcut')
    const form = wrapper.findComponent({ name: 'ShortcutForm' })
    const copy = (form.vm as unknown as { copy: { user_id: number; kind?: string; keys: string; public_id: string } }).copy
    expect([copy.user_id, copy.kind, copy.keys]).toEqual([owner, undefined, ''])
    expect(copy.public_id).toMatch(/^sht_[0-9A-Za-z_-]{21}$/)
    expect(wrapper.find('[data-test="submit"]').exists()).toBe(false)
  })

  it('an unknown public id leads back to the list', async () => {
    await store('Docs', 'open_link', 'CommandOrControl+Shift+D', 'https://example.com/docs')
    const router = createGeneralRouter(GENERAL_ROUTES, createMemoryHistory())
    await router.push('/shortcuts/sht_nothere/edit')
    const wrapper = mount(RouterView, { global: { plugins: [router] }, attachTo: document.body })
    mounted.push(wrapper)
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('shortcuts'))
    await vi.waitFor(() => expect(wrapper.findAll('[data-test="shortcut-row"]')).toHaveLength(1))
  })
})
