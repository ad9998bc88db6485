import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createPaletteHost, type PaletteHost } from '@/test/paletteHost'
import { useFakeHost } from '@/test/fakeHost'
import { createTestDatabases, type TestDatabases } from '@/test/sqliteBridge'

let host: PaletteHost

useFakeHost(() => host)

const { Suggestion, deferredSuggestion } = await import('@/suggestions/Suggestion')
const { INITIAL_SUGGESTIONS } = await import('@/suggestions/initialSuggestions')
const suggestions = await import('./suggestions')
const {
  $suggestions, addSuggestions, filterSuggestions, clearSuggestions, resetSuggestions, isDefaultSuggestionState,
  replaceSuggestions, selectSuggestion, selectedSuggestion,
} = suggestions
const { $palette, addToCommandHistory, COMMAND_HISTORY_LIMIT } = await import('./palette')
const { installPaletteReactions } = await import('@/app/reactions')
const { initPaletteStore } = await import('@/app/paletteSync')
const { callExtensions, EXTENSION_LIST, EXTENSION_MAP } = await import('@/extensions/registry')
const { Extension } = await import('@/extensions/Extension')
const { SYNC_LAST_FOCUSED_PID, WINDOW_REDIRECT } = await import('@/windows/windowEvents')
const { $response, resetResponse } = await import('./response')

const row = (key: string, priority = 0, singular = false, title = key, source = 'Test') =>
  new Suggestion(null, { key, priority, singular, title, source })
const keys = () => $suggestions.get().items.map((item) => item.key)
const titles = () => $suggestions.get().items.map((item) => item.title)

let databases: TestDatabases

beforeAll(async () => {
  databases = await createTestDatabases()
})
afterAll(() => databases.remove())

beforeEach(async () => {
  host = createPaletteHost(databases)
  resetSuggestions()
  $palette.set({ ...$palette.get(), input: '', lastFocusedPID: -1, commandHistory: [], windowHeight: 424 })
})

afterEach(async () => {
  vi.restoreAllMocks()
})

describe('Suggestion', () => {
  it('fills the defaults for missing and empty attributes', () => {
    const s = new Suggestion({ input: 'x' }, { title: '', key: '', subtitle: '' })
    expect(s).toMatchObject({ title: 'N/A', icon: 'cube-3d-sphere', singular: false, priority: 0, handlerKey: null, metadata: {} })
    expect(s.subtitle).toBeUndefined()
    expect(s.key).toMatch(/^[0-9A-Za-z_-]{21}$/)
    expect(new Suggestion(null).key).not.toBe(s.key)
    expect('command' in s).toBe(false)
  })

  it.each([
    ['redirect', { url: 'https://example.org/a' }, 'open', { path: 'https://example.org/a' }, null],
    ['redirect', {}, null, null, 'A redirect suggestion has no URL to open'],
    // An answer's links open only on the web or by mail; the console names what was refused.
    ['redirect', { url: 'mailto:a@example.org' }, 'open', { path: 'mailto:a@example.org' }, null],
    ...(
      [
        ['smb://files.example.org/share', 'smb:'],
        ['SMB://files.example.org/share', 'smb:'],
        ['file:///home/u/Downloads/x.jar', 'file:'],
        ['javascript:alert(1)', 'javascript:'],
        ['slack://open?team=T1', 'slack:'],
        ['/etc/passwd', 'no scheme'],
      ] as const
    ).map(
      ([url, scheme]) =>
        [
          'redirect',
          { url },
          null,
          null,
          `Refused to open ${url}: an action's answer may open only https:, http:, mailto: links, not ${scheme}`,
        ] as [string, Record<string, unknown>, string | null, Record<string, unknown> | null, string | null],
    ),
    ['teleport', {}, null, null, 'No handler found for suggestion kind:'],
  ])('the default handler for handlerKey %s', async (handlerKey, metadata, opened, args, error) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
    await new Suggestion(null, { handlerKey, metadata }).call()
    const opens = host.of('shell', 'open')
    expect(opens.map((c) => c.args)).toEqual(opened ? [args] : [])
    if (error) expect(logged.mock.calls[0][0]).toBe(error)
    else expect(logged).not.toHaveBeenCalled()
  })

  it('runs a given handler as an operation of the row itself', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    const seen: string[] = []
    await new Suggestion(null, { title: 'mine', handler(this: { title: string }) { seen.push(this.title) } }).call()
    expect(seen).toEqual(['mine'])
    expect(log).toHaveBeenCalledWith('Suggestion calling...')
  })
})

describe('a deferred row', () => {
  const handler = () => {}
  const attributes = () => ({ title: 'Built', subtitle: 'sub', metadata: { n: 1 }, handler, priority: 1, key: 'other' })

  it('is merged, filtered, selected and counted without being built; its first read builds it once, as a row', () => {
    const made = vi.fn(attributes)
    const lazy = deferredSuggestion({ key: 'k', source: 'Lazy', priority: 5 }, made)
    clearSuggestions()
    addSuggestions([row('a', 9), lazy, row('b', 1)])
    addSuggestions(row('c', 5))
    selectSuggestion(2)
    filterSuggestions('Other')
    expect(keys()).toEqual(['a', 'c', 'k', 'b'])
    expect(made).not.toHaveBeenCalled()
    expect(lazy).toBeInstanceOf(Suggestion)
    expect(lazy.title).toBe('Built')
    // Built, it holds as its own what the constructor gives; the merge
    // fields stay those given at once, whatever the attributes say.
    expect({ ...lazy }).toEqual({ ...new Suggestion(null, { ...attributes(), source: 'Lazy', key: 'k', priority: 5 }) })
    expect(made).toHaveBeenCalledTimes(1)
  })

  it('takes a field written before any read, keeping the others', () => {
    const lazy = deferredSuggestion({ key: 'k' }, attributes)
    lazy.title = 'Written'
    expect([lazy.title, lazy.subtitle, lazy.icon, lazy.source, lazy.priority]).toEqual(['Written', 'sub', 'cube-3d-sphere', undefined, 0])
  })
})

describe('merging rows', () => {
  it.each([
    {
      name: 'a batch of one priority lands reversed ahead of its peers',
      listed: [row('D', 99)],
      added: [row('A', 99), row('B', 99), row('C', 99)],
      expected: ['C', 'B', 'A', 'D'],
    },
    {
      name: 'rows sort by priority, highest first',
      listed: [row('low', 0), row('mid', 50)],
      added: [row('top', 1000), row('under', 10)],
      expected: ['top', 'mid', 'under', 'low'],
    },
    {
      name: 'a non-singular row with a listed key is dropped',
      listed: [row('same', 5, false, 'old')],
      added: [row('same', 5, false, 'new')],
      expected: ['same'],
      expectedTitles: ['old'],
    },
    {
      name: 'a singular row replaces the listed row in place',
      listed: [row('x', 5), row('calc', 5, true, '4'), row('y', 5)],
      added: [row('calc', 5, true, '6')],
      expected: ['y', 'calc', 'x'],
      expectedTitles: ['y', '6', 'x'],
    },
    {
      name: 'within one batch a repeated key is dropped, or replaces its first row when singular',
      listed: [row('D', 5)],
      added: [row('A', 5, false, 'first'), row('B', 5, true, 'b'), row('A', 5, false, 'second'), row('B', 5, true, 'b2')],
      expected: ['B', 'A', 'D'],
      expectedTitles: ['b2', 'first', 'D'],
    },
  ])('$name', ({ listed, added, expected, expectedTitles }) => {
    clearSuggestions()
    addSuggestions(listed)
    addSuggestions(added)
    expect(keys()).toEqual(expected)
    if (expectedTitles) expect(titles()).toEqual(expectedTitles)
  })

  // What the merge promises, step by step: each new row, in order, takes
  // the place of the first row with its key when singular, is dropped when
  // not, and else goes to the front; then a stable sort by priority.
  const stepByStep = (listed: InstanceType<typeof Suggestion>[], added: InstanceType<typeof Suggestion>[]) => {
    const list = [...listed]
    for (const suggestion of added) {
      const at = list.findIndex((item) => item.key === suggestion.key)
      if (at < 0) list.unshift(suggestion)
      else if (suggestion.singular) list[at] = suggestion
    }
    return list.sort((a, b) => b.priority - a.priority)
  }

  it('a batch of any size merges as the steps say, on a sorted list or on one written as given', () => {
    let seed = 7
    const next = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n)
    const randomRows = (count: number, priorities: number[]) =>
      Array.from({ length: count }, (_, i) => row(`k${next(count * 2 + 5)}`, priorities[next(priorities.length)], next(3) === 0, `t${i}`))
    for (const size of [1, 2, 8, 9, 40, 3000]) {
      for (const priorities of [[99], [0, 10, 99, 1000], [Number.NaN, 5]]) {
        for (const sorted of [true, false]) {
          clearSuggestions()
          const start = randomRows(30, [0, 10, 99, 1000])
          if (sorted) addSuggestions(start)
          else replaceSuggestions(start)
          const listed = [...$suggestions.get().items]
          const added = randomRows(size, priorities)
          addSuggestions(added)
          const expected = stepByStep(listed, added)
          const items = $suggestions.get().items
          expect(items.length).toBe(expected.length)
          expect(items.every((item, at) => item === expected[at]), `${size} ${priorities} ${sorted}`).toBe(true)
        }
      }
    }
  })

  it('an empty list changes nothing and notifies no one', () => {
    const listener = vi.fn()
    const stop = $suggestions.listen(listener)
    addSuggestions([])
    stop()
    expect(listener).not.toHaveBeenCalled()
  })

  it('filters by source, clears, resets and never moves the selection', () => {
    clearSuggestions()
    addSuggestions([row('a', 0, false, 'a', 'One'), row('b', 0, false, 'b', 'Two')])
    $suggestions.setKey('selectedIndex', 1)
    filterSuggestions('One')
    expect(keys()).toEqual(['b'])
    addSuggestions(row('c', 3))
    expect($suggestions.get().selectedIndex).toBe(1)
    resetSuggestions()
    expect($suggestions.get()).toEqual({ selectedIndex: -1, selectedKey: null, items: INITIAL_SUGGESTIONS })
  })

  it('the selected row keeps the selection wherever later rows move it; while it is not listed none is selected', () => {
    clearSuggestions()
    addSuggestions([row('xterm', 10, false, 'XTerm', 'Finder')])
    selectSuggestion(0)
    expect(selectedSuggestion()?.key).toBe('xterm')
    // A later batch puts a row in front of it.
    addSuggestions([row('uxterm', 10, false, 'UXTerm', 'Finder'), row('calc', 100, true)])
    expect(keys()).toEqual(['calc', 'uxterm', 'xterm'])
    expect($suggestions.get().selectedIndex).toBe(2)
    expect(selectedSuggestion()?.key).toBe('xterm')
    // Its extension cleared for a new input: nothing selected, nothing for Enter.
    filterSuggestions('Finder')
    expect($suggestions.get().selectedIndex).toBe(-1)
    expect(selectedSuggestion()).toBeUndefined()
    // The new input's answer lists it again: selected again.
    addSuggestions([row('xterm', 10, false, 'XTerm', 'Finder')])
    expect($suggestions.get().selectedIndex).toBe(1)
    expect(selectedSuggestion()?.key).toBe('xterm')
    replaceSuggestions([row('a'), row('xterm')])
    expect($suggestions.get().selectedIndex).toBe(1)
    resetSuggestions()
    expect(selectedSuggestion()).toBeUndefined()
  })

  it.each([
    ['the initial rows in their order', () => {}, true],
    ['the initial rows in another order', () => $suggestions.setKey('items', [...INITIAL_SUGGESTIONS].reverse()), false],
    ['a row added', () => addSuggestions(row('extra', 0)), false],
    ['no rows', () => clearSuggestions(), false],
  ])('isDefaultSuggestionState with %s', (_name, change, expected) => {
    change()
    expect(isDefaultSuggestionState()).toBe(expected)
  })
})

describe('command history', () => {
  it('keeps the newest 25 first and ignores empty entries', () => {
    for (let i = 1; i <= COMMAND_HISTORY_LIMIT + 1; i++) addToCommandHistory(`entry ${i}`)
    addToCommandHistory('')
    const history = $palette.get().commandHistory
    expect(history).toHaveLength(25)
    expect(history[0]).toBe('entry 26')
    expect(history).not.toContain('entry 1')
  })
})

describe('calling extensions', () => {
  // Extensions of their own for the engine's rules, registered for the test.
  class Quick extends Extension {
    static extensionName = 'Quick'
    async call() {
      addSuggestions(new Suggestion(this.command, { source: 'Quick', key: `quick-${this.input}`, title: this.input }))
    }
  }
  class Failing extends Extension {
    static extensionName = 'Failing'
    async call() {
      addSuggestions(new Suggestion(this.command, { source: 'Failing', key: 'half-done' }))
      throw new Error('broken extension')
    }
  }
  class Once extends Extension {
    static extensionName = 'Once'
    constructor(command: never) {
      super(command)
      this.singular = true
    }
    async call() {
      addSuggestions(new Suggestion(this.command, { source: 'Once', key: 'once', singular: true, title: this.input }))
    }
  }

  // Answers when the test lets it, as the finders answer after a database
  // read or a child process.
  let answer = () => {}
  class Slow extends Extension {
    static extensionName = 'Slow'
    async call() {
      await new Promise<void>((resolve) => (answer = resolve))
      this.addRows(new Suggestion(this.command, { source: 'Slow', key: `slow-${this.input}`, title: this.input }))
    }
  }

  beforeEach(() => {
    Object.assign(EXTENSION_MAP, { Quick, Failing, Once, Slow })
  })
  afterEach(() => {
    for (const name of ['Quick', 'Failing', 'Once', 'Slow']) delete EXTENSION_MAP[name]
  })

  it.each([
    ['still shown', () => {}, ['slow-zz']],
    ['cleared (Escape, Enter on a row)', () => resetSuggestions(), ['native--Settings--General Settings', 'native--Settings--Shortcuts', 'native--Settings--Apps']],
    ['replaced by a later input', () => callExtensions({ input: 'zzz' } as never, { callables: ['Quick'] }), ['quick-zzz']],
  ])('an answer that arrives once its input is %s', async (_case, meanwhile, expected) => {
    const seen: string[][] = []
    clearSuggestions()
    const stop = $suggestions.listen((value) => seen.push(value.items.map((item) => item.key)))
    callExtensions({ input: 'zz' } as never, { callables: ['Slow'] })
    meanwhile()
    answer()
    await flushPromises()
    stop()
    expect(keys()).toEqual(expected)
    // A stale answer never reaches the list, not even for a moment.
    if (expected[0] !== 'slow-zz') expect(seen.flat()).not.toContain('slow-zz')
  })

  it('lists the production extensions and maps ten', () => {
    expect(EXTENSION_LIST).toEqual(['Calculator', 'Finder', 'WebSearch', 'Tiler', 'Settings', 'AppFinder', 'ActionFinder'])
    for (const name of ['Calculator', 'Finder', 'WebSearch', 'CommandInvoker', 'Tiler', 'AppFinder', 'ActionFinder', 'AliasFinder', 'Settings', 'EmojiPicker']) {
      expect(EXTENSION_MAP[name]?.extensionName).toBe(name)
    }
  })

  it('clears a non-singular extension, keeps a singular row in place, and survives a failing one', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    clearSuggestions()
    callExtensions({ input: 'one' } as never, { callables: ['Failing', 'Quick', 'Once'] })
    // Everything before the first wait ran before callExtensions returned.
    expect(keys()).toEqual(['once', 'quick-one', 'half-done'])
    callExtensions({ input: 'two' } as never, { callables: ['Quick', 'Once', 'Unknown'] })
    expect(keys()).toEqual(['quick-two', 'once', 'half-done'])
    expect(titles()[1]).toBe('two')
    await flushPromises()
    expect(error.mock.calls.map((c) => String(c[0])).sort()).toEqual(['Error: broken extension', 'No extension is named'])
  })

  it('the first input removes the initial rows even when Settings offers nothing', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    callExtensions({ input: 'zz' } as never, { callables: ['Settings', 'Quick'] })
    expect(keys()).toEqual(['quick-zz'])
  })
})

describe('reactions', () => {
  it('a new non-empty input runs every listed extension once; the same input or an empty one runs none', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    installPaletteReactions()
    const started = vi.spyOn(EXTENSION_MAP.Tiler.prototype, 'call')
    $palette.setKey('input', 'left')
    $palette.setKey('input', 'left')
    $palette.setKey('input', '')
    expect(started).toHaveBeenCalledTimes(1)
    await vi.waitFor(() => expect(host.of('shell', 'spawn')).toHaveLength(1))
    expect(keys()).toContain('native--tiler_left_half')
  })

  it.each([
    ['an answer arrives', () => $response.setKey('data', { ok: true }), 424],
    ['an answer without data', () => $response.setKey('data', null), 500],
    ['rows are listed', () => addSuggestions(row('a')), 424],
    ['the list empties', () => clearSuggestions(), 424],
    ['the list is reset', () => resetSuggestions(), 424],
  ])('when %s the wanted height becomes %s', (_name, change, height) => {
    installPaletteReactions()
    resetResponse()
    $palette.setKey('windowHeight', 500)
    change()
    expect($palette.get().windowHeight).toBe(height)
  })

  it('the palette window keeps 720 x 424: height writes are 424 and never resize it', async () => {
    await initPaletteStore()
    installPaletteReactions()
    clearSuggestions()
    addSuggestions(row('a'))
    resetSuggestions()
    expect($palette.get().windowHeight).toBe(424)
    expect(host.of('window', 'set_size')).toEqual([])
  })

  it.each([
    ['main', 4321, 1],
    ['palette', 4321, 0],
  ])('a lastFocusedPID change in %s is broadcast %i time(s)', async (label, pid, sent) => {
    host.label = label
    await initPaletteStore()
    $palette.setKey('lastFocusedPID', pid)
    await flushPromises()
    const sync = host.of('event', 'emit').filter((c) => c.args.event === SYNC_LAST_FOCUSED_PID && c.args.payload === pid)
    expect(sync).toHaveLength(sent)
  })

  it.each([
    ['Apps', ['main'], { event: WINDOW_REDIRECT, payload: { url: '#/apps' } }],
    ['Shortcuts', ['main'], { event: WINDOW_REDIRECT, payload: { url: '#/' } }],
    ['Settings', ['main'], { event: WINDOW_REDIRECT, payload: { url: '#/settings' } }],
  ])('choosing the initial row %s sends the main window to its route', async (title, windows, emitted) => {
    host.windows = ['palette', ...windows]
    vi.spyOn(console, 'log').mockImplementation(() => {})
    await INITIAL_SUGGESTIONS.find((s) => s.title === title)!.call()
    expect(host.of('event', 'emit').map((c) => c.args)).toEqual([emitted])
  })

  it.each([
    [false, false, []],
    [true, true, ['main']],
    [true, false, []],
  ])('without a main window the initial row creates it (refused: %s, made meanwhile: %s)', async (refused, madeMeanwhile, shown) => {
    host.windows = ['palette']
    host.createRefused = refused
    // Another page made "main" while this creation was on its way.
    const call = host.call
    host.call = (service, command, args) => {
      if (madeMeanwhile && command === 'create_window') host.windows = ['palette', 'main']
      return call(service, command, args)
    }
    vi.spyOn(console, 'log').mockImplementation(() => {})
    await INITIAL_SUGGESTIONS[2].call()
    expect(host.of('webview', 'create_window').map((c) => c.args)).toEqual([
      { label: 'main', options: { url: '#/apps', title: 'Vormix' } },
    ])
    // After a refusal "main" is looked up again and shown when it exists.
    expect(host.of('window', 'show').map((c) => c.args.label)).toEqual(shown)
  })
})
