// Binding stored shortcuts against a host that answers like the
// global-shortcut service, presses included.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createFakeHost, type FakeHost } from '@/test/fakeHost'

let host: FakeHost

vi.mock('@/api/core', () => ({
  callService: (service: string, cmd: string, args?: unknown) => host.call(service, cmd, args),
  invoke: (cmd: string, args?: unknown) => host.call('', cmd, args),
  currentWindowLabel: () => host.label,
}))

const { registerShortcuts } = await import('./registration')
const { Shortcut } = await import('@/models/Shortcut')

const link = (target: string) => new Shortcut({ title: target, kind: 'open_link', keys: 'Alt+K', target, user_id: 1 })
const opened = () => host.of('shell', 'open').map((call) => call.args.path)

beforeEach(() => {
  host = createFakeHost()
})

describe('registerShortcuts', () => {
  // When the answer to the unbinding that a new registration requests first
  // comes back: before or after the binding's own answer could.
  it.each(['first', 'last'])('the later registration of an accelerator keeps its handler when the unbinding answers %s', async (when) => {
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
