// The main window's pages over real SQLite files: apps and one app, search,
// settings, aliases and the developer page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, RouterView } from 'vue-router'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'
import { openPage } from '@/test/openPage'
import { settled } from '@/test/sqlBridgePeer'
import { lockForWrites } from '@/test/databaseLock'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { matchingApps, matchingShortcuts, sortByDirective } from './apps/appOrder'

let host: FakeHost
let dbs: TestDatabases

useFakeHost(() => host, (service, cmd, args) =>
  service === 'sql' || service === 'path' ? dbs.call(service, cmd, args) : undefined)

const { createGeneralRouter, GENERAL_ROUTES } = await import('@/router/general')
const { $user, resetUser } = await import('@/state/user')
const { $general } = await import('@/state/general')
const { NOT_SAVED } = await import('@/models/settings')
await Promise.all(
  ['apps/AppIndex', 'apps/AppShow', 'search/SearchIndex', 'settings/SettingsIndex', 'aliases/AliasIndex', 'sandbox/SandboxIndex', 'shortcuts/ShortcutIndex'].map(
    (view) => import(`./${view}.vue`),
  ),
)

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(async () => {
  host = createFakeHost()
  dbs = await createTestDatabases()
  resetUser()
  $user.setKey('access_token', 'token')
  $general.setKey('searchQuery', '')
  vi.stubGlobal('OS', 'linux')
  vi.stubGlobal('ROOT_URL', 'http://localhost:3000')
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const mounted: { unmount: () => void }[] = []
afterEach(async () => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount())
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

async function storeApp(id: number, directive: string, title: string, images: { image?: string; direct?: string } = {}) {
  await runSqlite(
    dbs.primary,
    'INSERT INTO apps (id, title, description, directive, image_url, direct_image_url) VALUES (?1, ?2, ?3, ?4, ?5, ?6)',
    [id, title, `${title} does things`, directive, images.image ?? null, images.direct ?? ''],
  )
}

async function storeAction(appId: number, vector: string, description: string) {
  await runSqlite(
    dbs.primary,
    "INSERT INTO actions (kind, vector, description, base_url, app_id, position, format) VALUES ('get', ?1, ?2, 'http://x', ?3, 0, 'auto')",
    [vector, description, appId],
  )
}

async function storeShortcut(title: string) {
  await runSqlite(
    dbs.primary,
    "INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES (?1, ?2, 'open_link', 'CommandOrControl+K', 'https://example.com', 'macos', 1)",
    [`sht_${title.padEnd(21, 'x').slice(0, 21)}`, title],
  )
}

const open = (path: string) =>
  openPage(() => createGeneralRouter(GENERAL_ROUTES, createMemoryHistory()), path, mounted)

const texts = (wrapper: { findAll: (s: string) => { text: () => string }[] }, selector: string) =>
  wrapper.findAll(selector).map((node) => node.text())

describe('sort and match rules', () => {
  it.each([
    ['by directive, plain string order', ['gh', 'Zed', 'a', 'ab'], ['Zed', 'a', 'ab', 'gh']],
    ['equal directives keep stored order', ['b#1', 'a', 'b#2'], ['a', 'b#1', 'b#2']],
    ['empty list', [], []],
  ])('sorts %s', (_name, stored, expected) => {
    const apps = stored.map((tag) => ({ directive: tag.split('#')[0], tag }))
    expect(sortByDirective(apps).map((app) => app.tag)).toEqual(expected)
  })

  it.each([
    ['gh', ['gh'], ['Gh pages']],
    ['GH', ['gh'], ['Gh pages']],
    ['hub', ['github'], ['Git Hub']],
    ['Lin', [], ['linear']],
    ['x', [], []],
    ['', ['gh', 'github', 'Linear'], ['Git Hub', 'Gh pages', 'linear']],
  ])('query %j finds directives %j and titles %j', (query, directives, titles) => {
    const apps = [{ directive: 'gh' }, { directive: 'github' }, { directive: 'Linear' }]
    const shortcuts = [{ title: 'Git Hub' }, { title: 'Gh pages' }, { title: 'linear' }]
    expect(matchingApps(apps, query).map((app) => app.directive)).toEqual(directives)
    expect(matchingShortcuts(shortcuts, query).map((shortcut) => shortcut.title)).toEqual(titles)
  })
})

describe('apps', () => {
  it('lists apps by directive; a click opens the app with its actions in stored order', async () => {
    await storeApp(1, 'linear', 'Linear', { image: 'http://img/linear.png' })
    await storeApp(2, 'gh', 'GitHub', { direct: 'http://img/gh.png', image: 'http://img/gh-small.png' })
    await storeAction(2, 'issues', 'List issues')
    await storeAction(2, 'create', 'Create an issue')
    await storeAction(1, 'cycles', 'Cycles')
    const { wrapper, router } = await open('/apps')
    await vi.waitFor(() => expect(wrapper.findAll('[data-test="app-row"]')).toHaveLength(2))
    expect(texts(wrapper, '[data-test="app-directive"]')).toEqual(['gh', 'linear'])
    expect(wrapper.findAll('[data-test="app-image"]').map((img) => img.attributes('src'))).toEqual([
      'http://img/gh.png',
      'http://img/linear.png',
    ])
    expect(wrapper.find('[data-test="empty-state"]').exists()).toBe(false)

    // A loaded image replaces the box; one that fails keeps it.
    const [first, second] = wrapper.findAll('[data-test="app-row"]')
    await first.find('[data-test="app-image"]').trigger('load')
    await second.find('[data-test="app-image"]').trigger('error')
    expect(first.find('[data-test="row-icon"]').isVisible()).toBe(false)
    expect(second.find('[data-test="row-icon"]').isVisible()).toBe(true)

    await wrapper.find('[data-directive="linear"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('app'))
    await vi.waitFor(() => expect(wrapper.find('[data-test="app-title"]').text()).toBe('Linear'))
    await settled()
    // No direct image on its own page: the box, not the small image.
    expect(wrapper.find('[data-test="app-image"]').exists()).toBe(false)
    expect(wrapper.find('[data-test="row-icon"]').exists()).toBe(true)
    expect(texts(wrapper, '[data-test="action-vector"]')).toEqual(['cycles'])

    await router.push('/apps/gh/')
    await vi.waitFor(() => expect(wrapper.find('[data-test="app-title"]').text()).toBe('GitHub'))
    await settled()
    const image = wrapper.find('[data-test="app-image"]')
    expect(image.attributes('src')).toBe('http://img/gh.png')
    // Its own image replaces the box once loaded; one that fails to load
    // keeps the box and is never shown broken.
    expect([image.isVisible(), wrapper.find('[data-test="app-box"]').isVisible()]).toEqual([false, true])
    await image.trigger('error')
    expect([image.isVisible(), wrapper.find('[data-test="app-box"]').isVisible()]).toEqual([false, true])
    await image.trigger('load')
    expect([image.isVisible(), wrapper.find('[data-test="app-box"]').isVisible()]).toEqual([true, false])
    expect(texts(wrapper, '[data-test="action-vector"]')).toEqual(['issues', 'create'])
    expect(texts(wrapper, '[data-test="action-description"]')).toEqual(['List issues', 'Create an issue'])
  })

  it('shows the empty state after the read, with a face that smiles on the button and the marketplace behind it', async () => {
    const { wrapper } = await open('/apps')
    await vi.waitFor(() => expect(wrapper.find('[data-test="empty-state"]').exists()).toBe(true))
    expect(wrapper.find('[data-test="empty-state"] h3').text()).toBe("You don't have any apps connected.")
    const explore = wrapper.find('[data-test="explore"]')
    expect(wrapper.find('[data-test="face-confused"]').exists()).toBe(true)
    await explore.trigger('mouseenter')
    expect(wrapper.find('[data-test="face-smile"]').exists()).toBe(true)
    await explore.trigger('mouseleave')
    expect(wrapper.find('[data-test="face-confused"]').exists()).toBe(true)
    await explore.trigger('click')
    await wrapper.find('[data-test="add-new"]').trigger('click')
    await flushPromises()
    expect(host.of('shell', 'open').map((call) => call.args.path)).toEqual([
      'http://localhost:3000/apps',
      'http://localhost:3000/apps',
    ])
  })

  it('says so when no app has the directive', async () => {
    const { wrapper } = await open('/apps/nothing/')
    await vi.waitFor(() => expect(wrapper.find('[data-test="app-missing"]').exists()).toBe(true))
    expect(wrapper.findAll('[data-test="action-row"]')).toHaveLength(0)
  })
})

describe('search', () => {
  it.each([
    ['', [], [], false],
    ['gh', ['gh'], ['Gh pages'], false],
    ['GH', ['gh'], ['Gh pages'], false],
    ['zzz', [], [], true],
  ])('query %j shows apps %j, shortcuts %j, nothing-found %s', async (query, directives, titles, nothing) => {
    await storeApp(1, 'gh', 'GitHub')
    await storeApp(2, 'linear', 'Linear')
    await storeShortcut('Gh pages')
    await storeShortcut('Mail')
    const { wrapper } = await open('/search')
    $general.setKey('searchQuery', query)
    await flushPromises()
    await vi.waitFor(() => expect(texts(wrapper, '[data-test="app-directive"]')).toEqual(directives))
    expect(texts(wrapper, '[data-test="shortcut-text"]')).toEqual(titles)
    expect(wrapper.find('[data-test="nothing-found"]').exists()).toBe(nothing)
    if (nothing) expect(wrapper.find('[data-test="nothing-found"] h3').text()).toBe(`We couldn't find "${query}"`)
  })
})

describe('settings', () => {
  const storedSettings = async () =>
    (await runSqlite(dbs.primary, 'SELECT autostart, search_engine FROM settings WHERE id = 1')) as { autostart: number; search_engine: string }[]

  it('shows the service state and the stored engine, and stores a new engine and the switch', async () => {
    await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine) VALUES (1, 0, 'bing')")
    host.autostartOn = true
    const { wrapper } = await open('/settings')
    const toggle = wrapper.find('[role="switch"]')
    await vi.waitFor(() => expect(toggle.attributes('aria-checked')).toBe('true'))
    const select = wrapper.find('select#defaultSearchEngine')
    expect((select.element as HTMLSelectElement).value).toBe('bing')
    expect(select.findAll('option').map((o) => o.text())).toEqual(['DuckDuckGo', 'Google', 'Bing', 'Ecosia', 'Yahoo'])

    await select.setValue('google')
    await toggle.trigger('click')
    await vi.waitFor(async () => expect(await storedSettings()).toEqual([{ autostart: 0, search_engine: 'google' }]))
    expect(toggle.attributes('aria-checked')).toBe('false')
    expect(host.autostartOn).toBe(false)
    await toggle.trigger('click')
    await vi.waitFor(async () => expect((await storedSettings())[0].autostart).toBe(1))
    expect(host.autostartOn).toBe(true)
  })

  it('makes the settings row on the first choice and shows DuckDuckGo without one', async () => {
    const { wrapper } = await open('/settings')
    const select = wrapper.find('select#defaultSearchEngine')
    expect((select.element as HTMLSelectElement).value).toBe('duckduckgo')
    expect(wrapper.find('[role="switch"]').attributes('aria-checked')).toBe('false')
    await select.setValue('ecosia')
    await vi.waitFor(async () => expect(await storedSettings()).toEqual([{ autostart: 1, search_engine: 'ecosia' }]))
  })

  it('keeps the switch where it was moved and stores nothing when the service fails', async () => {
    await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine) VALUES (1, 0, 'duckduckgo')")
    host.autostartFails = true
    const { wrapper } = await open('/settings')
    const toggle = wrapper.find('[role="switch"]')
    await toggle.trigger('click')
    await vi.waitFor(() =>
      expect(consoleError.mock.calls.map((args) => args.map(String))).toContainEqual(['cannot write the autostart entry']),
    )
    expect(toggle.attributes('aria-checked')).toBe('true')
    expect(await storedSettings()).toEqual([{ autostart: 0, search_engine: 'duckduckgo' }])
  })
})

describe('settings on a database that takes no writes', () => {
  const storedEngine = () => runSqlite(dbs.primary, 'SELECT search_engine FROM settings WHERE id = 1')
  const releases: (() => Promise<void>)[] = []
  afterEach(async () => {
    for (const release of releases.splice(0)) await release()
  })
  const lock = async () => releases.push((await lockForWrites(dbs.primary)).release)

  it.each([
    ['with the row', true],
    ['without the row', false],
  ])('%s: a new engine is not shown as chosen; the stored one comes back with a line that says so', async (_, row) => {
    if (row) await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine) VALUES (1, 0, 'bing')")
    const { wrapper } = await open('/settings')
    const select = wrapper.find('select#defaultSearchEngine')
    const shown = row ? 'bing' : 'duckduckgo'
    await vi.waitFor(() => expect((select.element as HTMLSelectElement).value).toBe(shown))
    await lock()
    await select.setValue('google')
    await vi.waitFor(() => expect(wrapper.find('[data-test="not-saved"]').exists()).toBe(true), { timeout: 30_000 })
    expect(wrapper.find('[data-test="not-saved"]').text()).toBe(NOT_SAVED)
    expect((select.element as HTMLSelectElement).value).toBe(shown)
    expect(consoleError).toHaveBeenCalledWith(expect.stringMatching(/database is locked/))
    expect(await storedEngine()).toEqual(row ? [{ search_engine: 'bing' }] : [])

    // Once the database takes writes again, the next choice is stored and the line goes.
    await releases.pop()!()
    await select.setValue('ecosia')
    await vi.waitFor(async () => expect(await storedEngine()).toEqual([{ search_engine: 'ecosia' }]), { timeout: 30_000 })
    await vi.waitFor(() => expect(wrapper.find('[data-test="not-saved"]').exists()).toBe(false))
    expect((select.element as HTMLSelectElement).value).toBe('ecosia')
  })

  it('the switch follows the start-at-login entry and says that the setting was not kept', async () => {
    await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine) VALUES (1, 0, 'bing')")
    const { wrapper } = await open('/settings')
    await lock()
    await wrapper.find('[role="switch"]').trigger('click')
    await vi.waitFor(() => expect(wrapper.find('[data-test="not-saved"]').exists()).toBe(true), { timeout: 30_000 })
    expect(host.autostartOn).toBe(true)
    expect(await runSqlite(dbs.primary, 'SELECT autostart FROM settings')).toEqual([{ autostart: 0 }])
  })
})

describe('aliases and the developer page', () => {
  it('lists the aliases, read-only', async () => {
    await runSqlite(
      dbs.primary,
      "INSERT INTO aliases (public_id, handle, command, user_id) VALUES ('als_aaaaaaaaaaaaaaaaaaaaa', 'iss', 'gh issues', 1)",
    )
    const { wrapper } = await open('/aliases')
    await vi.waitFor(() => expect(texts(wrapper, '[data-test="alias-handle"]')).toEqual(['iss']))
    expect(texts(wrapper, '[data-test="alias-command"]')).toEqual(['gh issues'])
    expect(wrapper.find('input, button, select').exists()).toBe(false)
  })

  it.each([
    [true, 'shortcuts'],
    [false, 'sign_in'],
  ])('"/sandbox" leaves at once (signed in: %s) for %s', async (signedIn, name) => {
    if (!signedIn) resetUser()
    const router = createGeneralRouter(
      [...GENERAL_ROUTES, { path: '/sign_in', name: 'sign_in', component: { template: '<h1>Sign in</h1>' } }],
      createMemoryHistory(),
    )
    await router.push('/sandbox')
    mounted.push(mount(RouterView, { global: { plugins: [router] } }))
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe(name))
  })
})
