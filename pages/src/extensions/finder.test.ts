import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPaletteHost, type PaletteHost, type ScriptedChild } from '@/test/paletteHost'
import { useFakeHost } from '@/test/fakeHost'
import { createTestDatabases, type TestDatabases } from '@/test/sqliteBridge'

let host: PaletteHost

useFakeHost(() => host)

const { Command } = await import('@/commands/Command')
const { $suggestions, clearSuggestions, resetSuggestions } = await import('@/stores/suggestions')
const { startRound } = await import('@/stores/inputRound')
const { Finder, MDFIND_ARGUMENTS, SEARCH_LINES_USED } = await import('./Finder')
const { cacheDesktopAppsJob, fetchCachedDesktopApps, CACHE_JOB_ARGUMENTS } = await import('./desktopApps')
const { extractPath, extractTitle, splitLine } = await import('./spotlightLine')

let databases: TestDatabases
beforeAll(async () => {
  databases = await createTestDatabases()
})
afterAll(() => databases.remove())

const line = (path: string, title: string) =>
  `${path}   kMDItemDisplayName = ${title}   kMDItemContentType = com.apple.application-bundle`

async function cache(...rows: [string, string][]) {
  await host.sql('cache', 'DELETE FROM desktop_apps')
  for (const [path, title] of rows) await host.sql('cache', 'INSERT INTO desktop_apps (path, title) VALUES (?1, ?2)', [path, title])
}

beforeEach(async () => {
  host = createPaletteHost(databases)
  // Each test types anew: nothing learnt in one typing carries over.
  resetSuggestions()
  clearSuggestions()
  await cache()
})
afterEach(() => vi.restoreAllMocks())

async function find(input: string, child: ScriptedChild = {}) {
  host.child = () => child
  await new Finder(new Command({ input })).call()
  return $suggestions.get().items
}
const titles = (rows: { title: string }[]) => rows.map((r) => r.title)

describe('Finder', () => {
  it.each(['fire', '-h', '--version', '-onlyin /'])('asks the search for %s after its options and "--", under the "spawn-mdfind" scope', async (input) => {
    await find(input)
    expect(host.of('shell', 'spawn').map((c) => c.args.program)).toEqual(['spawn-mdfind'])
    expect(host.of('shell', 'spawn')[0].args.args).toEqual([...MDFIND_ARGUMENTS, '--', input])
    // Only the lines it uses travel to the page; the host drops the others.
    expect(host.of('shell', 'spawn')[0].args.stdoutLines).toBe(SEARCH_LINES_USED)
    expect(MDFIND_ARGUMENTS).toEqual(['kind:application', '-attr', 'kMDItemDisplayName', '-attr', 'kMDItemContentType', '-onlyin', '/Applications'])
  })

  it('lists the cached rows and the search results together by title, then path', async () => {
    await cache(['/a/Zed Tool.desktop', 'Zed Tool'], ['/a/Beta Tool.desktop', 'Beta Tool'])
    const rows = await find('tool', {
      stdout: [line('/Applications/Two Tool.app', 'Two Tool'), line('/Applications/alpha tool.app', 'alpha tool'), line('/Applications/One Tool.app', 'One Tool')],
    })
    expect(titles(rows)).toEqual(['alpha tool', 'Beta Tool', 'One Tool', 'Two Tool', 'Zed Tool'])
    expect(rows[3]).toMatchObject({
      source: 'Finder',
      key: 'native--finder-two-tool',
      subtitle: '/Applications/Two Tool.app',
      iconPath: `asset://localhost/${encodeURIComponent('/cache/Vormix/local-app-icons/Two Tool.app.png')}`,
      priority: 10,
      singular: false,
    })
  })

  it('drops a search result whose key is listed; the listed row stays', async () => {
    await cache(['/cached/Sample Text Tool.desktop', 'Sample Text Tool'])
    const rows = await find('sample', { stdout: [line('/Applications/Sample Text Tool.app', 'sample text tool')] })
    expect(rows.map((r) => [r.key, r.subtitle])).toEqual([['native--finder-sample-text-tool', '/cached/Sample Text Tool.desktop']])
  })

  it('uses the first 8 lines only; lines without a second field count and give nothing', async () => {
    const stdout = ['no fields here', '', ...Array.from({ length: 10 }, (_, i) => line(`/Applications/App${i}.app`, `App${i}`))]
    const rows = await find('app', { stdout })
    expect(titles(rows)).toEqual(['App0', 'App1', 'App2', 'App3', 'App4', 'App5'])
  })

  it.each([
    ['%', ['Zed', "Quote's \"App\"", 'Foo_Bar', 'FooXBar']],
    ['foo_bar', ['Foo_Bar', 'FooXBar']],
    ['QUOTE\'S "', ["Quote's \"App\""]],
    ['nothing', []],
  ])('the cached query for %s is a bound LIKE pattern: %j', async (input, expected) => {
    await cache(['/p/1', 'Foo_Bar'], ['/p/2', 'FooXBar'], ['/p/3', 'Zed'], ['/p/4', "Quote's \"App\""])
    const found = await fetchCachedDesktopApps(input)
    expect(found.map((r) => r.title)).toEqual(expected)
  })

  it('reads at most 16 cached rows', async () => {
    await cache(...Array.from({ length: 20 }, (_, i) => [`/p/${i}`, `Tool ${String(i).padStart(2, '0')}`] as [string, string]))
    expect(await fetchCachedDesktopApps('tool')).toHaveLength(16)
  })

  it('logs the search\'s error lines except the query parser\'s', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await find('x', { stderr: ['[UserQueryParser] Loading keywords', 'disk on fire'] })
    expect(error.mock.calls).toEqual([['mdfind error: disk on fire']])
  })

  it('keeps the cached rows when the search cannot start', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await cache(['/p/Editor.desktop', 'Editor'])
    const rows = await find('edit', { refuse: 'program not found: mdfind' })
    expect(titles(rows)).toEqual(['Editor'])
    expect(error.mock.calls.map((args) => args.map(String))).toEqual([['program not found: mdfind']])
  })

  it('shows "finder.svg" when the icon command gives no path', async () => {
    host.iconFor = () => ''
    const rows = await find('x', { stdout: [line('/Applications/X.app', 'X')] })
    expect(rows[0].iconPath).toBe('finder.svg')
  })

  it('asks for an application\'s own icon once; for one with the generic icon once in a typing, again after a clearing, so a new icon shows', async () => {
    const generic = '/cache/Vormix/local-app-icons/generic-application-icon.png'
    const own = (path: string) => `/cache/Vormix/local-app-icons/${path.split('/').pop()}.png`
    let given = false
    host.iconFor = (path) => (path.includes('Plain') && !given ? generic : own(path))
    const stdout = [line('/Applications/Iconic Once.app', 'Iconic Once'), line('/Applications/Plain Once.app', 'Plain Once')]
    const asked = () => host.of('', 'macos_app_icon').map((c) => String(c.args.appPath).split('/').pop())
    const icons = (rows: { iconPath?: string }[]) => rows.map((row) => row.iconPath)
    const shown = (...files: string[]) => files.map((file) => `asset://localhost/${encodeURIComponent(file)}`)
    await find('once', { stdout })
    const rows = await find('once', { stdout })
    expect(asked()).toEqual(['Iconic Once.app', 'Plain Once.app'])
    expect(icons(rows)).toEqual(shown(own('Iconic Once.app'), generic))
    given = true
    resetSuggestions()
    clearSuggestions()
    expect(icons(await find('once', { stdout }))).toEqual(shown(own('Iconic Once.app'), own('Plain Once.app')))
    await find('once', { stdout })
    expect(asked()).toEqual(['Iconic Once.app', 'Plain Once.app', 'Plain Once.app'])
  })

  it('skips a line of 1 MiB and counts it', async () => {
    const huge = line('/Applications/' + 'a'.repeat(1 << 20) + '.app', 'Huge')
    const rows = await find('x', { stdout: [huge, line('/Applications/X.app', 'X')] })
    expect(titles(rows)).toEqual(['X'])
  })

  it.each([
    [false, ['open', 'hide']],
    [true, []],
  ])('choosing a row opens its application, then hides the palette (open fails: %s)', async (fails, order) => {
    const [row] = await find('x', { stdout: [line('/usr/share/applications/x.desktop', 'X')] })
    if (fails) host.call = ((original) => async (s: string, c: string, a?: unknown) => {
      if (s === 'shell' && c === 'open') throw 'cannot open'
      return original(s, c, a)
    })(host.call)
    // A refusal reaches the edge that chose the row (Enter, a click), which logs it.
    if (fails) await expect(row.call()).rejects.toThrow('cannot open')
    else await row.call()
    expect(host.calls.filter((c) => c.command === 'open' || c.command === 'hide').map((c) => c.command)).toEqual(order)
    if (!fails) expect(host.of('shell', 'open')[0].args).toEqual({ path: '/usr/share/applications/x.desktop', source: 'user' })
  })

  it.each([
    ['no other input', () => {}, ['Firefox']],
    ['a later input', () => startRound(), []],
    ['the palette cleared (Escape, Enter on a row)', () => resetSuggestions(), ['Settings', 'Shortcuts', 'Apps']],
  ])('a search answered after %s', async (_case, meanwhile, expected) => {
    let release = () => {}
    const gate = new Promise<void>((resolve) => (release = resolve))
    const late = find('fi', { gate, stdout: [line('/Applications/Firefox.app', 'Firefox')] })
    await vi.waitFor(() => expect(host.of('shell', 'spawn')).toHaveLength(1))
    meanwhile()
    release()
    await late
    expect(titles($suggestions.get().items)).toEqual(expected)
  })

  const xterm = ['/usr/share/applications/xterm.desktop', 'XTerm'] as [string, string]
  const uxterm = ['/usr/share/applications/uxterm.desktop', 'UXTerm'] as [string, string]
  it.each([
    ['both cached', [xterm, uxterm], []],
    ['both found by the search', [], [uxterm, xterm]],
    ['UXTerm cached, XTerm found', [uxterm], [xterm]],
    ['XTerm cached, UXTerm found', [xterm], [uxterm]],
  ])('application rows stand by title whichever source gave them: %s', async (_case, cached, found) => {
    await cache(...cached)
    const rows = await find('xte', { stdout: found.map(([path, title]) => line(path, title)) })
    expect(titles(rows)).toEqual(['UXTerm', 'XTerm'])
  })

})

describe('output lines', () => {
  it.each([
    ['/A.app   kMDItemDisplayName = A   kMDItemContentType = x', '/A.app', 'A'],
    ['/B.app   kMDItemDisplayName = B = C', '/B.app', 'B'],
    ['/C.app   garbage', '/C.app', ''],
  ])('%s gives path %s and title %s', (text, path, title) => {
    const fields = splitLine(text)
    expect([extractPath(fields), extractTitle(fields)]).toEqual([path, title])
  })
})

describe('cacheDesktopAppsJob', () => {
  it('replaces the table with what the whole-computer search found, less the excluded folders', async () => {
    await cache(['/old/Gone.desktop', 'Gone'])
    host.child = () => ({
      stdout: [
        line('/usr/share/applications/firefox.desktop', 'Firefox'),
        line('/Library/Application Support/Helper.app', 'Helper'),
        line('/System/Library/CoreServices/Finder.app', 'Finder'),
        'no fields',
        line('/Applications/Tool.app', "Tool 'quoted'"),
      ],
    })
    expect(await cacheDesktopAppsJob()).toBe(2)
    expect(host.of('shell', 'spawn')[0].args.args).toEqual(CACHE_JOB_ARGUMENTS)
    expect(await host.sql('cache', 'SELECT path, title FROM desktop_apps ORDER BY id')).toEqual([
      { path: '/usr/share/applications/firefox.desktop', title: 'Firefox' },
      { path: '/Applications/Tool.app', title: "Tool 'quoted'" },
    ])
  })

  it('leaves the table empty when nothing was found', async () => {
    await cache(['/old/Gone.desktop', 'Gone'])
    host.child = () => ({ stdout: [] })
    expect(await cacheDesktopAppsJob()).toBe(0)
    expect(await host.sql('cache', 'SELECT * FROM desktop_apps')).toEqual([])
  })
})
