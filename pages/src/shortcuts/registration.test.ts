// What a press of a bound shortcut does, by kind, with the process ids the
// host answers; the global-shortcut, window and shell services are the fake
// host's.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createFakeHost, type FakeHost } from '@/test/fakeHost'

let host: FakeHost
// Answers of the process-id commands: a number, or a rejection (-1).
let pids: { get_vormix_pid: number | 'reject'; get_focused_window_pid: number | 'reject' }
let paletteShown: { visible: boolean; focused: boolean }

vi.mock('@/api/core', () => ({
  callService: (service: string, cmd: string, args?: Record<string, unknown>) => {
    if (service === 'shell' && cmd === 'open') return host.call(service, cmd, args).catch(() => null)
    if (service === 'window' && (cmd === 'is_visible' || cmd === 'is_focused') && args?.label === 'palette') {
      host.calls.push({ service, command: cmd, args: args ?? {} })
      return Promise.resolve(cmd === 'is_visible' ? paletteShown.visible : paletteShown.focused)
    }
    return host.call(service, cmd, args)
  },
  invoke: async (cmd: string, args?: Record<string, unknown>) => {
    host.calls.push({ service: '', command: cmd, args: args ?? {} })
    if (cmd === 'toggle_window_tile') return '✅ tiled'
    const answer = pids[cmd as keyof typeof pids]
    if (answer === 'reject') throw -1
    return answer
  },
  currentWindowLabel: () => host.label,
}))

const { registerShortcuts, fetchLastFocusedPID } = await import('./registration')
const { Shortcut } = await import('@/models/Shortcut')
const { $palette } = await import('@/stores/palette')

beforeEach(() => {
  host = createFakeHost()
  pids = { get_vormix_pid: 100, get_focused_window_pid: 200 }
  paletteShown = { visible: false, focused: false }
  $palette.setKey('lastFocusedPID', -1)
})

afterEach(() => vi.restoreAllMocks())

const shortcut = (kind: string, keys: string, target = '') => new Shortcut({ kind, keys, target, title: kind })

// The calls a press made, without the registration's own.
async function press(accelerator: string, state: 'Pressed' | 'Released' = 'Pressed') {
  await vi.waitFor(() => expect(host.shortcuts.has(accelerator)).toBe(true))
  await new Promise((done) => setTimeout(done, 0))
  const before = host.calls.length
  host.press(accelerator, state)
  await new Promise((done) => setTimeout(done, 20))
  return host.calls
    .slice(before)
    .filter((c) => !c.command.startsWith('listen') && c.service !== 'event')
    .map((c) => [c.service, c.command, c.args.label ?? c.args.path ?? c.args.target ?? null, c.args.target_pid ?? null])
}

describe('a press, by kind', () => {
  it.each([
    ['open_app', '/Applications/Music.app', [['shell', 'open', '/Applications/Music.app', null]]],
    ['open_link', 'https://example.com/', [['shell', 'open', 'https://example.com/', null]]],
    [
      'toggle_window_tile',
      'left_half',
      [
        ['', 'get_vormix_pid', null, null],
        ['', 'get_focused_window_pid', null, null],
        ['', 'toggle_window_tile', 'left_half', 200],
      ],
    ],
    ['unknown_kind', 'x', []],
  ])('%s with %s', async (kind, target, calls) => {
    await registerShortcuts([shortcut(kind, 'CommandOrControl+Alt+K', target)])
    expect(await press('CommandOrControl+Alt+K')).toEqual(calls)
    expect(await press('CommandOrControl+Alt+K', 'Released')).toEqual([])
  })

  it.each([
    ['open_app', '/usr/share/applications/org.example.Music.desktop'],
    ['open_link', 'smb://files.example.org/share'],
  ])('%s opens its target as the user\'s own', async (kind, target) => {
    await registerShortcuts([shortcut(kind, 'CommandOrControl+Alt+J', target)])
    await press('CommandOrControl+Alt+J')
    expect(host.of('shell', 'open').map((call) => call.args)).toEqual([{ path: target, source: 'user' }])
  })

  it.each(['open_palette', 'open_cli'])('%s shows and focuses the palette over the application in front', async (kind) => {
    await registerShortcuts([shortcut(kind, 'CommandOrControl+Shift+Space')])
    expect(await press('CommandOrControl+Shift+Space')).toEqual([
      ['window', 'list', null, null],
      ['window', 'is_visible', 'palette', null],
      ['', 'get_vormix_pid', null, null],
      ['', 'get_focused_window_pid', null, null],
      ['window', 'show', 'palette', null],
      ['window', 'set_focus', 'palette', null],
      ['window', 'hide', 'main', null],
    ])
    expect($palette.get().lastFocusedPID).toBe(200)
  })

  it('the palette shortcut hides a shown and focused palette and keeps the recorded application', async () => {
    paletteShown = { visible: true, focused: true }
    $palette.setKey('lastFocusedPID', 55)
    await registerShortcuts([shortcut('open_palette', 'CommandOrControl+Shift+Space')])
    expect(await press('CommandOrControl+Shift+Space')).toEqual([
      ['window', 'list', null, null],
      ['window', 'is_visible', 'palette', null],
      ['window', 'is_focused', 'palette', null],
      ['window', 'hide', 'palette', null],
      ['window', 'hide', 'main', null],
    ])
    expect($palette.get().lastFocusedPID).toBe(55)
  })

  it('the last registration of an accelerator decides what it does', async () => {
    await registerShortcuts([shortcut('open_link', 'CommandOrControl+L', 'https://first.example/')])
    await registerShortcuts([shortcut('open_link', 'CommandOrControl+L', 'https://second.example/')])
    await vi.waitFor(() => expect(host.of('global_shortcut', 'register')).toHaveLength(2))
    expect(await press('CommandOrControl+L')).toEqual([['shell', 'open', 'https://second.example/', null]])
  })
})

describe('the application in front when the palette is summoned', () => {
  it.each([
    ['another application', 200, 200, 200],
    ['no application (the answer is refused)', 'reject', -1, 55],
    ['no application (the answer is 0)', 0, -1, 55],
    ['Vormix itself', 100, 100, 55],
  ] as const)('with %s in front, fetchLastFocusedPID records the right one', async (_case, focused, answered, kept) => {
    pids = { get_vormix_pid: 100, get_focused_window_pid: focused }
    $palette.setKey('lastFocusedPID', 55)
    expect(await fetchLastFocusedPID()).toBe(answered)
    expect($palette.get().lastFocusedPID).toBe(kept)
    // The palette shortcut does the same before it shows the palette.
    await registerShortcuts([shortcut('open_palette', 'CommandOrControl+Shift+Space')])
    await press('CommandOrControl+Shift+Space')
    expect($palette.get().lastFocusedPID).toBe(kept)
  })
})

describe('which application a tiling shortcut moves', () => {
  it.each([
    ['another application in front', 100, 200, -1, 200, 200],
    ['Vormix in front', 100, 100, 55, 55, 55],
    ['Vormix in front, nothing recorded', 100, 100, -1, -1, -1],
    ['nothing in front', 100, 'reject', 55, 55, 55],
    ['an answer of 0', 100, 0, 55, 55, 55],
    ['own id unknown', 'reject', 200, 55, 200, 200],
  ] as const)('%s', async (_case, own, focused, recorded, sent, kept) => {
    pids = { get_vormix_pid: own, get_focused_window_pid: focused }
    $palette.setKey('lastFocusedPID', recorded)
    await registerShortcuts([shortcut('toggle_window_tile', 'CommandOrControl+Alt+Left', 'left_half')])
    const calls = await press('CommandOrControl+Alt+Left')
    expect(calls.at(-1)).toEqual(['', 'toggle_window_tile', 'left_half', sent])
    expect($palette.get().lastFocusedPID).toBe(kept)
  })
})

describe('registering an accelerator again', () => {
  const link = (target: string) => new Shortcut({ title: target, kind: 'open_link', keys: 'Alt+K', target, user_id: 1 })
  const opened = () => host.of('shell', 'open').map((call) => call.args.path)

  // When the answer to the unbinding that a new registration requests first
  // comes back: before or after the binding's own answer could.
  it.each(['first', 'last'])('the later registration keeps its handler when the unbinding answers %s', async (when) => {
    await registerShortcuts([link('https://old.example')])
    await flushPromises()

    let answerUnbinding = () => {}
    host.unregisterGate = new Promise((done) => (answerUnbinding = done))
    await registerShortcuts([link('https://new.example')])
    if (when === 'first') answerUnbinding()
    await flushPromises()
    answerUnbinding()
    await flushPromises()

    host.press('Alt+K')
    host.press('Alt+K', 'Released')
    await flushPromises()
    expect(opened()).toEqual(['https://new.example'])
    expect(host.of('global_shortcut').map((call) => call.command)).toEqual([
      'is_registered', 'register', 'is_registered', 'unregister', 'register',
    ])
  })

  it('the same accelerator twice in one registration is bound once, to the later shortcut', async () => {
    await registerShortcuts([link('https://first.example'), link('https://second.example')])
    await flushPromises()
    host.press('Alt+K')
    await flushPromises()
    expect(opened()).toEqual(['https://second.example'])
  })
})
