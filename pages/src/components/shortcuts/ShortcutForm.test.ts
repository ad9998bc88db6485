// The shortcut form with real key events, real SQLite files and the
// account-service stand-in over real HTTP; the host's dialog, shell and
// global-shortcut services are the fake host's.
import { afterEach, beforeAll, beforeEach, describe, expect, inject, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, type Router } from 'vue-router'
import { createFakeHost, type FakeHost } from '@/test/fakeHost'
import { createHttpBridge } from '@/test/httpBridge'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'

let host: FakeHost
let dbs: TestDatabases
let http: ReturnType<typeof createHttpBridge>
let dialogAnswer: string | null = null
let listing = ''
// The requests the page sent to the account service through the HTTP bridge
// (the stand-in's own log is shared with other test files running beside).
let sent: { method: string; url: string; body: string }[] = []

vi.mock('@/api/core', () => ({
  callService: (service: string, cmd: string, args?: unknown) => {
    if (service === 'sql' || service === 'path') return dbs.call(service, cmd, args)
    if (service === 'http') {
      const request = (args ?? {}) as Record<string, unknown>
      if (cmd === 'fetch') sent.push({ method: String(request.method), url: String(request.url), body: String(request.data ?? '') })
      return http(cmd, request)
    }
    if (service === 'dialog') return host.call(service, cmd, args).catch(() => dialogAnswer)
    if (service === 'shell') return host.call(service, cmd, args).catch(() => ({ code: 0, stdout: listing }))
    return host.call(service, cmd, args)
  },
  invoke: (cmd: string, args?: unknown) => host.call('', cmd, args),
  currentWindowLabel: () => host.label,
}))

const { default: ShortcutForm } = await import('./ShortcutForm.vue')
const { Shortcut } = await import('@/models/Shortcut')
const { createGeneralRouter } = await import('@/router/general')
const { $user } = await import('@/stores/user')

const origin = inject('accountServiceOrigin')
let token = ''

const recordRequests = async () => sent.filter((r) => new URL(r.url).pathname.startsWith('/api/v1/shortcuts'))

beforeAll(async () => {
  const user = { email: `form-${Date.now()}@example.com`, password: 'correct horse battery' }
  const headers = { 'Content-Type': 'application/json' }
  await fetch(`${origin}/api/v1/auth/sign_up`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  const signIn = await fetch(`${origin}/api/v1/auth/sign_in`, { method: 'POST', headers, body: JSON.stringify({ user }) })
  token = signIn.headers.get('access-token') ?? ''
  expect(token).not.toBe('')
})

beforeEach(async () => {
  host = createFakeHost()
  dbs = await createTestDatabases()
  http = createHttpBridge([origin])
  dialogAnswer = null
  listing = ''
  vi.stubGlobal('ROOT_URL', origin)
  vi.stubGlobal('OS', 'linux')
  $user.setKey('access_token', token)
  sent = []
})

const mounted: { unmount: () => void }[] = []

afterEach(async () => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount())
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  await dbs.remove()
})

// Key events as the page window receives them.
const KEYS: Record<string, number> = {
  ControlLeft: 17, ShiftLeft: 16, AltLeft: 18, MetaLeft: 91, CapsLock: 20, KeyK: 75, KeyJ: 74, KeyS: 83, Digit1: 49, Space: 32, F5: 116, F13: 124,
}
const down = (code: string, repeat = false) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { code, keyCode: KEYS[code], repeat } as KeyboardEventInit))
const up = (code: string) => window.dispatchEvent(new KeyboardEvent('keyup', { code, keyCode: KEYS[code] } as KeyboardEventInit))

async function mountForm(instance: InstanceType<typeof Shortcut>, action: 'new' | 'edit') {
  const router: Router = createGeneralRouter(
    [
      { path: '/', name: 'shortcuts', component: { render: () => null } },
      { path: '/form', name: 'form', component: { render: () => null } },
    ],
    createMemoryHistory(),
  )
  await router.push('/form')
  vi.spyOn(console, 'log').mockImplementation(() => {})
  // Attached, as a form only submits from a document.
  const wrapper = mount(ShortcutForm, { props: { instance, action }, global: { plugins: [router] }, attachTo: document.body })
  mounted.push(wrapper)
  return { wrapper, router }
}

const stored = () =>
  new Shortcut({
    id: 7,
    public_id: 'sht_storedstoredstored12',
    title: 'Music',
    kind: 'open_app',
    keys: 'Alt+CommandOrControl+M',
    target: '/Applications/Music.app',
    updated_at: '2026-01-01T00:00:00Z',
    user_id: 3,
  })

const blank = () => new Shortcut({ title: '', target: '', keys: [], source: 'keyboard_listener', user_id: 3 })

async function record(wrapper: Awaited<ReturnType<typeof mountForm>>['wrapper'], ...codes: string[]) {
  await wrapper.find('[data-test="recording-box"]').trigger('click')
  for (const code of codes) down(code)
  up(codes[codes.length - 1])
  await flushPromises()
}

describe('recording', () => {
  it('takes the keys held at the first release, once each, in accelerator order', async () => {
    const { wrapper } = await mountForm(blank(), 'new')
    expect(wrapper.text()).toContain('Record a shortcut')
    expect(wrapper.find('[data-test="submit"]').exists()).toBe(false)

    await wrapper.find('[data-test="recording-box"]').trigger('click')
    expect(wrapper.text()).toContain('Recording')
    down('ShiftLeft')
    down('ControlLeft')
    down('KeyK')
    down('KeyK', true)
    up('KeyK')
    down('KeyJ') // after the release: not part of the combination
    up('KeyJ')
    await flushPromises()

    const form = wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }
    expect(form.copy.keys).toBe('CommandOrControl+Shift+K')
    expect(wrapper.findAll('[data-test="recorded-keys"] kbd').map((k) => k.text())).toEqual(['CTRL', 'SHIFT', 'K'])
    expect(wrapper.text()).toContain('Shortcut recorded successfully!')
    expect(wrapper.find('[data-test="submit"]').text()).toBe('Save')
  })

  it.each([
    ['new', '', '', ''],
    ['edit', 'open_app', '/Applications/Music.app', 'Music'],
  ] as const)('a new recording in %s mode leaves kind %j, target %j and title %j', async (action, kind, target, title) => {
    const { wrapper } = await mountForm(stored(), action)
    await record(wrapper, 'ControlLeft', 'AltLeft', 'KeyJ')
    const copy = (wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }).copy
    expect([copy.kind, copy.target, copy.title, copy.keys]).toEqual([kind, target, title, 'CommandOrControl+Alt+J'])
    expect([copy.id, copy.updated_at, copy.user_id, copy.public_id]).toEqual([undefined, undefined, 3, 'sht_storedstoredstored12'])
  })

  it('clears the flag after 5 s; the next combination pressed still completes the recording', async () => {
    vi.useFakeTimers()
    const { wrapper } = await mountForm(blank(), 'new')
    await wrapper.find('[data-test="recording-box"]').trigger('click')
    vi.advanceTimersByTime(4_999)
    await flushPromises()
    expect(wrapper.text()).toContain('Recording')
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(wrapper.text()).toContain('Record a shortcut')
    down('AltLeft')
    down('Digit1')
    up('Digit1')
    await flushPromises()
    expect((wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }).copy.keys).toBe('Alt+1')
  })
})

describe('combinations a global shortcut may take', () => {
  const rows = () => runSqlite(dbs.primary, 'SELECT keys FROM shortcuts')

  async function saveLink(wrapper: Awaited<ReturnType<typeof mountForm>>['wrapper']) {
    await wrapper.find('[data-test="kind-choice"] input[value="open_link"]').setValue()
    await wrapper.find('[data-test="link"]').setValue('https://example.com/s')
    await wrapper.find('[data-test="submit"]').trigger('click')
  }

  it.each([
    [['KeyS'], 'S', false],
    [['Digit1'], '1', false],
    [['Space'], 'Space', false],
    [['CapsLock', 'KeyS'], 'Capslock+S', false],
    [['ShiftLeft', 'KeyS'], 'Shift+S', true],
    [['AltLeft', 'KeyS'], 'Alt+S', true],
    [['ControlLeft', 'KeyS'], 'CommandOrControl+S', true],
    [['MetaLeft', 'KeyS'], 'CommandOrControl+S', true],
    [['F5'], 'F5', true],
    [['F13'], 'F13', true],
  ])('%j recorded as %s is saved: %s', async (codes, keys, saved) => {
    const { wrapper, router } = await mountForm(blank(), 'new')
    await record(wrapper, ...codes)
    expect((wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }).copy.keys).toBe(keys)
    expect(wrapper.find('[data-test="keys-refused"]').exists()).toBe(!saved)
    await saveLink(wrapper)
    if (saved) {
      await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
      expect(await rows()).toEqual([{ keys }])
      return
    }
    await flushPromises()
    expect(wrapper.find('[data-test="keys-refused"]').text()).toContain('Ctrl, Alt, Shift or Super')
    expect(router.currentRoute.value.path).toBe('/form')
    expect([await recordRequests(), await rows(), host.of('global_shortcut')]).toEqual([[], [], []])
  })

  it('a key typed anywhere after the 5 s completes the recording, and alone it is refused', async () => {
    vi.useFakeTimers()
    const { wrapper, router } = await mountForm(stored(), 'edit')
    await wrapper.find('[data-test="recording-box"]').trigger('click')
    vi.advanceTimersByTime(5_000)
    await flushPromises()
    expect(wrapper.text()).not.toContain('Recording')
    // The user goes on to rename the shortcut and types "S" in the title.
    await wrapper.find('[data-test="title"]').trigger('focus')
    down('KeyS')
    up('KeyS')
    await flushPromises()
    expect((wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }).copy.keys).toBe('S')
    vi.useRealTimers()
    await wrapper.find('[data-test="submit"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="keys-refused"]').exists()).toBe(true)
    expect(router.currentRoute.value.path).toBe('/form')
    expect([await recordRequests(), host.of('global_shortcut')]).toEqual([[], []])
  })

  it('keys stored before are not judged again when only the title changes', async () => {
    const { wrapper } = await mountForm(new Shortcut({ ...stored(), keys: 'S' }), 'edit')
    await wrapper.find('[data-test="title"]').setValue('Renamed')
    expect(wrapper.find('[data-test="keys-refused"]').exists()).toBe(false)
    await wrapper.find('[data-test="submit"]').trigger('click')
    await vi.waitFor(async () => expect((await recordRequests()).map((r) => r.method)).toEqual(['PUT']))
  })
})

describe('what the form shows by kind', () => {
  it.each([
    ['open_app', ['app-target', 'title'], ['link', 'tiling-choice']],
    ['open_link', ['link', 'title'], ['app-target', 'tiling-choice']],
    ['toggle_window_tile', ['tiling-choice'], ['app-target', 'link', 'title']],
    ['open_palette', ['title'], ['app-target', 'link', 'tiling-choice']],
  ])('%s shows %j and hides %j', async (kind, shown, hidden) => {
    const shortcut = stored()
    shortcut.kind = kind
    const { wrapper } = await mountForm(shortcut, 'edit')
    for (const piece of shown) expect(wrapper.find(`[data-test="${piece}"]`).exists(), piece).toBe(true)
    for (const piece of hidden) expect(wrapper.find(`[data-test="${piece}"]`).exists(), piece).toBe(false)
    const chosen = wrapper.findAll('[data-test="kind-choice"] [data-chosen="true"]').map((card) => card.text())
    expect(chosen).toEqual(kind === 'open_palette' ? [] : [expect.any(String)])
    expect(wrapper.find('[data-test="delete"]').exists()).toBe(true)
  })
})

describe('choosing the application', () => {
  it.each([
    ['/Applications/Calculator.app', '', 'Calculator'],
    ['/opt/Tools/Sample Text Tool.app/Contents/MacOS/tool', '', 'Sample Text Tool'],
    ['/usr/share/applications/org.example.Editor.desktop', '', 'Text Editor'],
    ['/home/u/.local/share/applications/unlisted.desktop', '', 'unlisted'],
    ['/usr/bin/xeyes', '', 'xeyes'],
    [null, 'Kept', 'Kept'],
  ])('%s gives the target and the title %j', async (path, title, expected) => {
    listing = [
      '/usr/share/applications/org.example.Editor.desktop   kMDItemDisplayName = Text Editor   kMDItemContentType = application',
      '/usr/share/applications/other.desktop   kMDItemDisplayName = Other',
    ].join('\n')
    dialogAnswer = path
    const shortcut = stored()
    shortcut.title = title
    shortcut.target = '/before'
    const { wrapper } = await mountForm(shortcut, 'edit')
    await wrapper.find('[data-test="app-target"]').trigger('click')
    await flushPromises()
    const copy = (wrapper.vm as unknown as { copy: InstanceType<typeof Shortcut> }).copy
    expect([copy.target, copy.title]).toEqual([path ?? '', expected])
    expect(host.of('dialog', 'open')[0].args.options).toMatchObject({ directory: false, title: 'Select app', multiple: false })
  })
})

describe('saving, updating and deleting', () => {
  const rows = () => runSqlite(dbs.primary, 'SELECT public_id, title, kind, keys, target FROM shortcuts ORDER BY id')

  it('saves a recorded link under the last segment of the link, then binds every stored shortcut', async () => {
    const { wrapper, router } = await mountForm(blank(), 'new')
    await record(wrapper, 'ControlLeft', 'ShiftLeft', 'KeyK')
    await wrapper.find('[data-test="kind-choice"] input[value="open_link"]').setValue()
    await wrapper.find('[data-test="link"]').setValue('https://example.com/docs/page')
    await wrapper.find('[data-test="submit"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))

    const posts = (await recordRequests()).filter((r) => r.method === 'POST')
    expect(posts).toHaveLength(1)
    expect(JSON.parse(posts[0].body)).toMatchObject({ kind: 'open_link', keys: 'CommandOrControl+Shift+K', title: 'page' })
    expect(await rows()).toEqual([
      expect.objectContaining({ title: 'page', kind: 'open_link', keys: 'CommandOrControl+Shift+K', target: 'https://example.com/docs/page' }),
    ])
    await vi.waitFor(() => expect([...host.shortcuts.keys()]).toEqual(['CommandOrControl+Shift+K']))
  })

  it('titles a tiling shortcut with its target', async () => {
    const { wrapper, router } = await mountForm(blank(), 'new')
    await record(wrapper, 'ControlLeft', 'AltLeft', 'KeyJ')
    await wrapper.find('[data-test="kind-choice"] input[value="toggle_window_tile"]').setValue()
    await wrapper.find('[data-test="tiling-choice"] input[value="left_half"]').setValue()
    expect(wrapper.find('[data-test="tiling-choice"] [data-chosen="true"]').text()).toContain('Left half')
    await wrapper.find('[data-test="submit"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
    expect(await rows()).toEqual([expect.objectContaining({ title: 'left_half', target: 'left_half' })])
  })

  async function storedOnService() {
    const shortcut = blank()
    Object.assign(shortcut, { title: 'Docs', kind: 'open_link', keys: 'CommandOrControl+Shift+D', target: 'https://example.com/d' })
    const answer = await shortcut.save({ performGlobally: true })
    expect(answer.globally).toBeTruthy()
    sent = []
    return new Shortcut((await runSqlite(dbs.primary, "SELECT * FROM shortcuts WHERE title = 'Docs'"))[0])
  }

  it('updates only what changed', async () => {
    const { wrapper, router } = await mountForm(await storedOnService(), 'edit')
    await wrapper.find('[data-test="title"]').setValue('Documentation')
    await wrapper.find('[data-test="submit"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
    const puts = (await recordRequests()).filter((r) => r.method === 'PUT')
    // The service is always told the running platform along with the changes.
    expect(puts.map((r) => JSON.parse(r.body))).toEqual([{ title: 'Documentation', platform: 'linux' }])
    expect(await rows()).toEqual([expect.objectContaining({ title: 'Documentation', target: 'https://example.com/d' })])
  })

  it('with nothing changed stays and sends nothing', async () => {
    const { wrapper, router } = await mountForm(await storedOnService(), 'edit')
    await wrapper.find('[data-test="submit"]').trigger('click')
    await flushPromises()
    expect(await recordRequests()).toEqual([])
    expect(router.currentRoute.value.path).toBe('/form')
  })

  it('after a new recording in edit mode sends the new keys and keeps kind, target and title', async () => {
    const { wrapper, router } = await mountForm(await storedOnService(), 'edit')
    await record(wrapper, 'ControlLeft', 'AltLeft', 'KeyJ')
    await wrapper.find('[data-test="submit"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
    const puts = (await recordRequests()).filter((r) => r.method === 'PUT')
    // The copy's missing id and updated_at are changes without a value: left out.
    expect(puts.map((r) => JSON.parse(r.body))).toEqual([{ keys: 'CommandOrControl+Alt+J', platform: 'linux' }])
    expect(await rows()).toEqual([
      expect.objectContaining({ title: 'Docs', kind: 'open_link', keys: 'CommandOrControl+Alt+J', target: 'https://example.com/d' }),
    ])
    await vi.waitFor(() => expect([...host.shortcuts.keys()]).toEqual(['CommandOrControl+Alt+J']))
  })

  // Both stores report a failure, as the record facade answers then.
  const refusedEverywhere = { locally: false, globally: false, state: false, completely: false }

  it.each([
    ['save', 'new'],
    ['update', 'edit'],
    ['destroy', 'edit'],
  ] as const)('a %s that both stores refuse leaves the page and the stored rows as they were', async (step, action) => {
    const before = action === 'edit' ? await storedOnService() : blank()
    const storedBefore = await rows()
    const facade = vi.spyOn(Shortcut.prototype, step).mockResolvedValue(refusedEverywhere)
    const { wrapper, router } = await mountForm(before, action)
    if (step === 'save') {
      await record(wrapper, 'ControlLeft', 'ShiftLeft', 'KeyK')
      await wrapper.find('[data-test="kind-choice"] input[value="open_link"]').setValue()
      await wrapper.find('[data-test="link"]').setValue('https://example.com/k')
    }
    if (step === 'update') await wrapper.find('[data-test="title"]').setValue('Renamed')
    if (step === 'destroy') {
      await wrapper.find('[data-test="delete"]').trigger('click')
      await wrapper.find('[data-test="confirm-delete"]').trigger('click')
      // A deletion binds what is still stored before it decides where to go.
      await vi.waitFor(() => expect(host.of('global_shortcut', 'is_registered')).not.toEqual([]))
    } else {
      await wrapper.find('[data-test="submit"]').trigger('click')
    }
    await vi.waitFor(() => expect(facade).toHaveBeenCalledTimes(1))
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/form')
    expect(await rows()).toEqual(storedBefore)
    if (step !== 'destroy') expect(host.of('global_shortcut', 'register')).toEqual([])
  })

  it('deletes through the dialog: every stored accelerator unbound, the others bound again', async () => {
    await runSqlite(dbs.primary, "INSERT INTO shortcuts (public_id, title, kind, keys, target, platform, user_id) VALUES ('sht_otherotherotherother1', 'Other', 'open_palette', 'CommandOrControl+Shift+Space', '', 'macos', 3)")
    const doomed = await storedOnService()
    const { wrapper, router } = await mountForm(doomed, 'edit')
    await wrapper.find('[data-test="delete"]').trigger('click')
    await wrapper.find('[data-test="backdrop"]').trigger('click')
    expect(wrapper.find('[data-test="delete-dialog"]').exists()).toBe(false)
    await wrapper.find('[data-test="delete"]').trigger('click')
    await wrapper.find('[data-test="confirm-delete"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))

    expect((await recordRequests()).map((r) => r.method)).toEqual(['DELETE'])
    expect((await rows()).map((r) => r.title)).toEqual(['Other'])
    const unbound = host.of('global_shortcut', 'unregister').map((c) => c.args.shortcut)
    expect(unbound.sort()).toEqual(['CommandOrControl+Shift+D', 'CommandOrControl+Shift+Space'])
    await vi.waitFor(() => expect([...host.shortcuts.keys()]).toEqual(['CommandOrControl+Shift+Space']))
  })
})
