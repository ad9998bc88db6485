import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { createPaletteHost, type PaletteHost } from '@/test/paletteHost'
import { useFakeHost } from '@/test/fakeHost'
import { createTestDatabases, type TestDatabases } from '@/test/sqliteBridge'
import { ownAccountService } from '@/test/ownAccountService'
import { createHttpBridge } from '@/test/httpBridge'
import { clearLoggedRequests, loggedRequests } from '@/test/requestLog'

let host: PaletteHost

useFakeHost(() => host)

const { Suggestion } = await import('@/suggestions/Suggestion')
const { $suggestions, addSuggestions, resetSuggestions, isDefaultSuggestionState } = await import('@/stores/suggestions')
const { $palette } = await import('@/stores/palette')
const { $response, resetResponse } = await import('@/stores/response')
const { Command } = await import('@/commands/Command')
const { Calculator } = await import('@/extensions/Calculator')
const { Parameter } = await import('@/models/Parameter')
const { PALETTE_ROUTES } = await import('@/router/palette')
const { SUBMIT_FORM_SHORTCUT, WINDOW_REDIRECT } = await import('@/windows/windowEvents')
const { default: SuggestionIndex } = await import('./SuggestionIndex.vue')
const { default: FormIndex } = await import('./FormIndex.vue')
const { default: ResponseIndex } = await import('./ResponseIndex.vue')
const { default: OnboardingIndex } = await import('./OnboardingIndex.vue')

let databases: TestDatabases
let router: Router
let wrapper: VueWrapper | null = null

beforeAll(async () => {
  databases = await createTestDatabases()
})
afterAll(() => databases.remove())

beforeEach(async () => {
  host = createPaletteHost(databases)
  resetSuggestions()
  resetResponse()
  $palette.setKey('input', '')
  $palette.setKey('command', new Command())
  router = createRouter({ history: createMemoryHistory(), routes: PALETTE_ROUTES })
  await router.push('/')
})

afterEach(async () => {
  wrapper?.unmount()
  wrapper = null
  vi.restoreAllMocks()
})

async function show(view: object) {
  wrapper = mount(view, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const rowsOf = (count: number, handler = vi.fn()) =>
  Array.from({ length: count }, (_, i) => new Suggestion(null, { key: `k${i}`, title: `Row ${i}`, handler }))

function key(target: Element, name: string, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init })
  target.dispatchEvent(event)
  return event
}

async function typeInto(view: VueWrapper, text: string) {
  await view.find('.command-input input').setValue(text)
  await flushPromises()
}

describe('command input keys', () => {
  it.each([
    // rows, selected before, key, selected after
    [5, -1, 'ArrowUp', 3],
    [5, -1, 'ArrowDown', 0],
    [5, 4, 'ArrowDown', 0],
    [5, 0, 'ArrowUp', 4],
    [1, -1, 'ArrowUp', 0],
    [0, -1, 'ArrowDown', -1],
    [0, -1, 'ArrowUp', -1],
  ])('%i rows, from %i, %s selects %i', async (count, before, name, after) => {
    const view = await show(SuggestionIndex)
    $suggestions.setKey('items', rowsOf(count))
    $suggestions.setKey('selectedIndex', before)
    const event = key(view.find('.command-input input').element, name, { ctrlKey: true })
    expect(event.defaultPrevented).toBe(true)
    expect($suggestions.get().selectedIndex).toBe(after)
    await flushPromises()
    const selected = view.findAll('.suggestion-row').map((row) => row.attributes('data-selected'))
    expect(selected.indexOf('true')).toBe(after)
  })

  it('leaves Tab its default action', async () => {
    const view = await show(SuggestionIndex)
    expect(key(view.find('.command-input input').element, 'Tab').defaultPrevented).toBe(false)
  })

  it('writes the trimmed text to the input, and blanks keep the default state', async () => {
    const view = await show(SuggestionIndex)
    await typeInto(view, '   ')
    expect($palette.get().input).toBe('')
    expect(isDefaultSuggestionState()).toBe(true)
    expect(view.text()).toContain("What's on your mind today?")
    await typeInto(view, '  2+2 ')
    expect($palette.get().input).toBe('2+2')
    expect(view.text()).not.toContain("What's on your mind today?")
  })
})

describe('a long list', () => {
  it('renders the rows the view and the selection reach and a margin, the rest as one block; a jump to the last row renders it selected', async () => {
    const view = await show(SuggestionIndex)
    $suggestions.setKey('items', rowsOf(300))
    await flushPromises()
    const titles = () => view.findAll('.suggestion-row').map((row) => row.find('.suggestion-title').text())
    expect(titles()).toEqual(rowsOf(13).map((row) => row.title))
    const rest = view.find('.suggestion-rest')
    expect(rest.attributes('style')).toMatch(/height: \d+px/)
    // From the first row, ArrowUp wraps to the last one.
    $suggestions.setKey('selectedIndex', 0)
    key(view.find('.command-input input').element, 'ArrowUp', { ctrlKey: true })
    await flushPromises()
    expect(titles()).toHaveLength(300)
    expect(view.find('.suggestion-row[data-selected="true"] .suggestion-title').text()).toBe('Row 299')
    expect(view.find('.suggestion-rest').exists()).toBe(false)
  })
})

describe('Enter', () => {
  it('clears the palette first, then runs the selected row against the initial list', async () => {
    const view = await show(SuggestionIndex)
    await typeInto(view, 'something')
    const seen: string[][] = []
    const handler = vi.fn(() => {
      seen.push($suggestions.get().items.map((item) => item.key))
    })
    $suggestions.setKey('items', rowsOf(3, handler))
    $suggestions.setKey('selectedIndex', 1)
    key(view.find('.command-input input').element, 'Enter')
    await flushPromises()
    expect(handler).toHaveBeenCalledTimes(1)
    expect(handler.mock.instances[0]).toMatchObject({ key: 'k1' })
    expect(seen[0]).toEqual(['native--Settings--General Settings', 'native--Settings--Shortcuts', 'native--Settings--Apps'])
    expect((view.find('.command-input input').element as HTMLInputElement).value).toBe('')
    expect($palette.get().input).toBe('')
  })

  it('runs the row the arrow keys selected, even when a later row took its place in the list', async () => {
    const view = await show(SuggestionIndex)
    await typeInto(view, 'xte')
    const handler = vi.fn()
    $suggestions.setKey('items', rowsOf(2, handler))
    key(view.find('.command-input input').element, 'ArrowDown')
    await flushPromises()
    // An answer that arrives later lands in front of the selected row.
    addSuggestions(new Suggestion(null, { key: 'late', title: 'Late', handler }))
    await flushPromises()
    const shown = view.findAll('.suggestion-row')
    expect(shown.map((row) => row.attributes('data-selected'))).toEqual(['false', 'true', 'false'])
    key(view.find('.command-input input').element, 'Enter')
    await flushPromises()
    expect(handler).toHaveBeenCalledTimes(1)
    expect(handler.mock.instances[0]).toMatchObject({ key: 'k0' })
  })

  it("a row the host refuses to carry out: Enter and a click each write the host's text to the console once", async () => {
    const view = await show(SuggestionIndex)
    const answer = host.call
    host.call = async (service, command, args) => {
      if (service === 'clipboard') throw 'the clipboard cannot be written'
      return answer(service, command, args)
    }
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
    $suggestions.setKey('items', [new Suggestion(null, { key: 'calc', title: '4', handler: Calculator.prototype.handler })])
    $suggestions.setKey('selectedIndex', 0)
    key(view.find('.command-input input').element, 'Enter')
    await vi.waitFor(() => expect(logged).toHaveBeenCalledTimes(1))
    $suggestions.setKey('items', [new Suggestion(null, { key: 'calc', title: '4', handler: Calculator.prototype.handler })])
    await flushPromises()
    await view.find('.suggestion-row').trigger('click')
    await vi.waitFor(() => expect(logged).toHaveBeenCalledTimes(2))
    await flushPromises()
    expect(logged.mock.calls.map((args) => args.map(String))).toEqual([
      ['the clipboard cannot be written'],
      ['the clipboard cannot be written'],
    ])
  })

  it('does nothing without a selected row', async () => {
    const view = await show(SuggestionIndex)
    await typeInto(view, 'abc')
    const handler = vi.fn()
    $suggestions.setKey('items', rowsOf(2, handler))
    key(view.find('.command-input input').element, 'Enter')
    await flushPromises()
    expect(handler).not.toHaveBeenCalled()
    expect((view.find('.command-input input').element as HTMLInputElement).value).toBe('abc')
  })

  it('a click runs the row and leaves the text, the list and the selection', async () => {
    const view = await show(SuggestionIndex)
    await typeInto(view, 'abc')
    const handler = vi.fn()
    $suggestions.setKey('items', rowsOf(3, handler))
    $suggestions.setKey('selectedIndex', 0)
    await flushPromises()
    await view.findAll('.suggestion-row')[2].trigger('click')
    await flushPromises()
    expect(handler).toHaveBeenCalledTimes(1)
    expect(handler.mock.instances[0]).toMatchObject({ key: 'k2' })
    expect($suggestions.get().items).toHaveLength(3)
    expect($suggestions.get().selectedIndex).toBe(0)
    expect((view.find('.command-input input').element as HTMLInputElement).value).toBe('abc')
  })
})

describe('Escape in the input bar', () => {
  it.each([
    ['text in the field', 'abc', null, false],
    ['an answer held', '', { ok: true }, false],
    ['the default state', '', null, true],
  ])('with %s it clears%s', async (_case, text, data, hides) => {
    const view = await show(SuggestionIndex)
    if (text) await typeInto(view, text)
    if (data) $response.setKey('data', data)
    const event = key(view.find('.command-input input').element, 'Escape')
    await flushPromises()
    expect(event.defaultPrevented).toBe(true)
    expect(host.of('window', 'hide').map((c) => c.args.label)).toEqual(hides ? ['palette'] : [])
    expect($response.get().data).toBeNull()
    expect(isDefaultSuggestionState()).toBe(true)
    expect((view.find('.command-input input').element as HTMLInputElement).value).toBe('')
  })
})

describe('parameter form', () => {
  const parameters = () => [
    Object.assign(new Parameter(), { key: 'city', label: 'City', datatype: 'string', default_argument: 'Berlin', autofill: true, required: true }),
    Object.assign(new Parameter(), { key: 'note', label: 'Note', datatype: 'text', default_argument: '', argument: 'kept' }),
    Object.assign(new Parameter(), { key: 'days', label: 'Days', datatype: 'number' }),
  ]

  async function showForm() {
    const command = new Command({ input: '', app: { id: 1, title: 'Weather' } as never, action: { id: 2, description: 'Forecast' } as never, parameters: parameters() })
    $palette.setKey('command', command)
    await router.push('/form/')
    return show(FormIndex)
  }

  it('shows one block per parameter, a field only for string and text', async () => {
    const view = await showForm()
    const blocks = view.findAll('.parameter')
    expect(blocks.map((b) => b.find('label').text())).toEqual(['City Required', 'Note', 'Days'])
    expect(view.find('input#city').attributes()).toMatchObject({ name: 'city', placeholder: 'Berlin' })
    expect((view.find('input#city').element as HTMLInputElement).value).toBe('Berlin')
    expect(view.find('textarea#note').attributes('placeholder')).toBe('Note')
    expect(blocks[2].find('input, textarea').exists()).toBe(false)
    expect(view.find('.top-bar').text()).toContain('Forecast')
  })

  it('lets Enter do nothing in a field', async () => {
    const view = await showForm()
    expect(key(view.find('textarea#note').element, 'Enter').defaultPrevented).toBe(true)
    expect(key(view.find('input#city').element, 'Enter').defaultPrevented).toBe(true)
  })

  const submitReceivers = () => [...host.receivers.values()].filter((r) => r.event === SUBMIT_FORM_SHORTCUT)

  it('builds the command from the non-empty values', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const view = await showForm()
    await view.find('input#city').setValue('Paris')
    await view.find('textarea#note').setValue('')
    expect(submitReceivers()).toHaveLength(1)
    host.deliver(SUBMIT_FORM_SHORTCUT, null)
    await flushPromises()
    const sent = $palette.get().command as InstanceType<typeof Command>
    expect(sent).toBeInstanceOf(Command)
    expect(sent.parameters?.map((p) => [p.key, p.argument])).toEqual([['city', 'Paris'], ['note', 'kept'], ['days', undefined]])
    expect((sent.action as { description?: string }).description).toBe('Forecast')
  })

  it('gives the first field the focus when shown', async () => {
    const view = await showForm()
    expect(document.activeElement).toBe(view.find('input#city').element)
  })

  it.each([
    ['macos', 'CMD'],
    ['linux', 'CTRL'],
  ])('names the command key for %s: %s', async (os, cap) => {
    vi.stubGlobal('OS', os)
    const view = await showForm()
    expect(view.find('kbd').text().replace(/\s+/g, '')).toBe(`${cap}+ENTER`)
    vi.unstubAllGlobals()
  })

  describe('sending to a real service', () => {
    const service = ownAccountService()

    it('a refused send leaves the form ready; the first send that goes out ends its receiver', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      const http = createHttpBridge([service.origin])
      const hostCall = host.call
      host.call = (serviceName: string, command: string, args?: unknown) =>
        serviceName === 'http' ? http(command, (args ?? {}) as Record<string, unknown>) : hostCall(serviceName, command, args)
      host.sql('primary', 'DELETE FROM authentication_methods')
      host.sql('primary', "INSERT INTO authentication_methods (id, app_id, kind) VALUES (77, 7, 'unrestricted')")
      await clearLoggedRequests(service.origin)
      const city = Object.assign(new Parameter(), { key: 'city', flag: 'c', label: 'City', datatype: 'string', kind: 'query', required: true })
      $palette.setKey('command', new Command({
        input: '',
        app: { id: 7, title: 'Clock' } as never,
        action: { id: 70, kind: 'get', format: 'json', description: 'Time', base_url: `${service.origin}/mock/open/time` } as never,
        parameters: [city],
      }))
      await router.push('/form/')
      const view = await show(FormIndex)
      const sentRequests = async () => (await loggedRequests(service.origin)).filter((r) => r.method === 'GET' && r.path === '/mock/open/time')

      host.deliver(SUBMIT_FORM_SHORTCUT, null)
      await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Unable to invoke the command: Validation failed.'))
      expect(await sentRequests()).toEqual([])
      expect(submitReceivers()).toHaveLength(1)

      await view.find('input#city').setValue('Paris')
      host.deliver(SUBMIT_FORM_SHORTCUT, null)
      await vi.waitFor(async () => expect(await sentRequests()).toHaveLength(1), { timeout: 30_000 })
      expect((await sentRequests())[0].query).toBe('city=Paris')
      await vi.waitFor(() => expect(submitReceivers()).toHaveLength(0))
      host.deliver(SUBMIT_FORM_SHORTCUT, null)
      await flushPromises()
      expect(await sentRequests()).toHaveLength(1)
      host.sql('primary', 'DELETE FROM authentication_methods')
    })
  })

  it('goes back with Escape anywhere and drops its receiver when left', async () => {
    await router.push('/')
    const view = await showForm()
    key(document.body, 'Escape', { shiftKey: true })
    await flushPromises()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(router.currentRoute.value.path).toBe('/')
    view.unmount()
    wrapper = null
    await flushPromises()
    expect([...host.receivers.values()].filter((r) => r.event === SUBMIT_FORM_SHORTCUT)).toHaveLength(0)
  })
})

describe('response view', () => {
  it.each([
    ['json', { a: 1 }, '{\n  "a": 1\n}', '{"a":1}'],
    ['raw', 'not <json>', 'not <json>', '"not <json>"'],
  ])('a %s answer shows its text and copies compact JSON', async (format, data, shown, copied) => {
    $response.set({ ...$response.get(), format, data })
    const view = await show(ResponseIndex)
    expect(view.find('.json-view pre').text()).toBe(shown)
    expect(view.find('.statistic-grid').exists()).toBe(false)
    await view.find('.copy-button').trigger('click')
    await flushPromises()
    expect(host.of('clipboard', 'write_text').map((c) => c.args.text)).toEqual([copied])
  })

  it('shows a statistics answer as cards', async () => {
    $response.set({
      ...$response.get(),
      format: 'statistics',
      data: [
        { label: 'Visits', value: '1,204', icon: 'up', helper_text: '+4%' },
        { label: 'Errors', value: 3 },
      ],
    })
    const view = await show(ResponseIndex)
    const cards = view.findAll('.statistic-card')
    expect(cards.map((c) => [c.find('.statistic-value').text(), c.find('.statistic-label').text()])).toEqual([
      ['1,204', 'Visits'],
      ['3', 'Errors'],
    ])
    expect(cards[0].text()).toContain('+4%')
    expect(view.find('.json-view').exists()).toBe(false)
  })

  it('shows nothing for another format, and Escape goes back keeping the answer', async () => {
    await router.push('/response/')
    $response.set({ ...$response.get(), format: 'suggestions', data: [1] })
    const view = await show(ResponseIndex)
    expect(view.find('.json-view').exists() || view.find('.statistic-grid').exists()).toBe(false)
    key(document.body, 'Escape')
    await flushPromises()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(router.currentRoute.value.path).toBe('/')
    expect($response.get().data).toEqual([1])
  })
})

describe('onboarding', () => {
  it.each([
    ['main exists', ['palette', 'main'], { shiftKey: true }],
    ['no main', ['palette'], { metaKey: true }],
  ])('Enter with %s shows main and stays', async (_case, windows, modifiers) => {
    host.windows = windows
    await router.push('/onboarding')
    const view = await show(OnboardingIndex)
    key(document.body, 'Enter', modifiers)
    await flushPromises()
    if (windows.includes('main')) {
      expect(host.of('event', 'emit').map((c) => [c.args.event, c.args.payload])).toEqual([[WINDOW_REDIRECT, { url: '#/' }]])
      expect(host.of('window', 'show').map((c) => c.args.label)).toEqual(['main'])
    } else {
      expect(host.of('webview', 'create_window').map((c) => c.args)).toEqual([
        { label: 'main', options: { url: '#/', title: 'Vormix', width: 1280, height: 720 } },
      ])
    }
    expect(router.currentRoute.value.path).toBe('/onboarding')
    expect(view.text()).toContain('Welcome to Vormix')
  })
})
