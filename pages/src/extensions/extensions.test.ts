// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { defineComponent, h } from 'vue'
import { createPaletteHost, type PaletteHost } from '@/test/paletteHost'
import { useFakeHost } from '@/test/fakeHost'
import { createTestDatabases, type TestDatabases } from '@/test/sqliteBridge'

let host: PaletteHost

useFakeHost(() => host)

const { Command } = await import('@/commands/Command')
const { $suggestions, clearSuggestions } = await import('@/stores/suggestions')
const { $palette } = await import('@/stores/palette')
const { EXTENSION_MAP } = await import('./registry')
const { SEARCH_ENGINES, engineKeyOf, searchUrl } = await import('./webSearchSetting')
const { tileTargetOf } = await import('./Tiler')
const { emojiQuery } = await import('./EmojiPicker')
const { createPaletteRouter } = await import('@/router/palette')
const { WINDOW_REDIRECT } = await import('@/windows/windowEvents')

let databases: TestDatabases
beforeAll(async () => {
  databases = await createTestDatabases()
})
afterAll(() => databases.remove())

beforeEach(async () => {
  host = createPaletteHost(databases)
  clearSuggestions()
  $suggestions.setKey('selectedIndex', -1)
  for (const table of ['apps', 'actions', 'parameters', 'aliases']) await host.sql('primary', `DELETE FROM ${table}`)
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

// Runs one extension for an input and answers its rows.
async function rowsOf(name: string, input: string) {
  await new EXTENSION_MAP[name](new Command({ input })).call()
  return $suggestions.get().items
}
const pick = (rows: { key: string; title: string }[]) => rows.map((r) => [r.key, r.title])

describe('Calculator', () => {
  it.each([
    ['2+2', '4'],
    ['1234567.891234', '1,234,567.891'],
    ['sin(90)', '1'],
    ['cos(60)', '0.5'],
    ['1/0', '∞'],
    ['0/0', 'NaN'],
    ['pi', '3.142'],
    ['42', '42'],
    ['0.1+0.2', '0.3'],
    ['10 Mod 3', '1'],
    ['5!', '120'],
    ['hello', null],
    ['2.5!', null],
    ['2+', null],
    // Scientific notation is the number it writes, never a product with e.
    ['1e3', '1,000'],
    ['2.5e-3', '0.003'],
    ['1E3+1', '1,001'],
    ['1e3*2e3', '2,000,000'],
    ['1.5e+2*2', '300'],
    ['2^1e1', '1,024'],
    ['1e-7', '0'],
    ['2e', null],
    ['3e8e', null],
    ['2 e', '5.437'],
    // Hostile input ends at once with a value or none.
    ['1000000000!', '∞'],
    ['Sigma(1,1000000000,n)', null],
    ['1000000000P1000000000', null],
    [`${'('.repeat(400)}1${')'.repeat(400)}`, '1'],
    ['1+'.repeat(600) + '1', null],
  ])('%.30s gives %s', async (input, title) => {
    const rows = await rowsOf('Calculator', input)
    expect(pick(rows)).toEqual(title === null ? [] : [['native--calculator', title]])
    if (title !== null) expect(rows[0]).toMatchObject({ subtitle: 'Calculator', icon: 'math-symbols', priority: 100, singular: true, source: 'Calculator' })
  })

  it('replaces its row in place, removes it for no value, and copies the chosen value', async () => {
    await rowsOf('Calculator', '2+2')
    await rowsOf('Calculator', '3*3')
    expect(pick($suggestions.get().items)).toEqual([['native--calculator', '9']])
    await $suggestions.get().items[0].call()
    expect(host.of('clipboard', 'write_text').map((c) => c.args)).toEqual([{ text: '9' }])
    expect(await rowsOf('Calculator', 'nine')).toEqual([])
  })
})

describe('WebSearch', () => {
  it('offers one singular row titled with the input, replaced by the next input', async () => {
    await rowsOf('WebSearch', 'first')
    const rows = await rowsOf('WebSearch', 'Hello World')
    expect(pick(rows)).toEqual([['native--websearch', 'Hello World']])
    expect(rows[0]).toMatchObject({ subtitle: 'Web Search', icon: 'world-search', priority: 0 })
    await rows[0].call()
    expect(host.of('shell', 'open').map((c) => c.args.path)).toEqual(['https://duckduckgo.com/?q=Hello%20World'])
  })

  it.each([
    ['google', 'C++ & "x" é', 'https://www.google.com/search?q=C%2B%2B%20%26%20%22x%22%20%C3%A9'],
    ['yahoo', 'a#b', 'https://search.yahoo.com/search?p=a%23b'],
    ['duckduckgo', 'x&y=1', 'https://duckduckgo.com/?q=x%26y%3D1'],
    ['ecosia', '50% / ?', 'https://www.ecosia.org/search?q=50%25%20%2F%20%3F'],
    ['bing', 'x', 'https://www.bing.com/search?q=x'],
  ])('%s: %s opens %s', (engine, text, url) => {
    expect(searchUrl(text, engine)).toBe(url)
  })

  it.each([
    ['google', 'google'],
    [undefined, 'duckduckgo'],
    ['altavista', 'duckduckgo'],
  ])('the setting %s gives the engine %s', (stored, engine) => {
    expect(engineKeyOf(stored)).toBe(engine)
    expect(SEARCH_ENGINES[engineKeyOf(stored)].startsWith('https://')).toBe(true)
  })
})

describe('Tiler', () => {
  const targets = (rows: { key: string }[]) => rows.map((r) => tileTargetOf(r.key))
  it.each([
    ['half', ['left_half', 'bottom_half', 'top_half']],
    ['window', ['toggle_screen', 'fullscreen', 'center', 'right_half', 'left_half', 'bottom_half', 'top_half']],
    ['move', ['toggle_screen', 'center', 'right_half', 'left_half', 'bottom_half', 'top_half']],
    ['Left', ['left_half']],
    ['to, move', ['toggle_screen', 'center', 'right_half', 'left_half', 'bottom_half', 'top_half']],
    ['sideways', []],
  ])('%s offers %j (a batch, listed reversed)', async (input, expected) => {
    const rows = await rowsOf('Tiler', input)
    expect(targets(rows)).toEqual(expected)
  })

  it.each([
    [-1, 'left_half'],
    [4321, 'left_half'],
  ])('choosing "Move window to left half" sends the last focused process id %i', async (pid, target) => {
    $palette.setKey('lastFocusedPID', pid)
    const [row] = await rowsOf('Tiler', 'left')
    expect(row).toMatchObject({ title: 'Move window to left half', subtitle: 'Window Tiler', icon: 'box-align-left', priority: 50 })
    await row.call()
    expect(host.of('', 'toggle_window_tile').map((c) => c.args)).toEqual([{ target, target_pid: pid }])
  })

  it('sends nothing for a key whose target the tiler does not know', async () => {
    const [row] = await rowsOf('Tiler', 'left')
    row.key = 'native--tiler_rm_rf'
    await row.call()
    expect(host.of('', 'toggle_window_tile')).toEqual([])
  })
})

describe('Settings', () => {
  it.each([
    ['se', []],
    ['set', ['Settings']],
    ['VORMIX', ['Aliases', 'Shortcuts', 'Settings']],
    ['alias', ['Aliases']],
  ])('%s offers %j', async (input, titles) => {
    const rows = await rowsOf('Settings', input)
    expect(rows.map((r) => r.title)).toEqual(titles)
    for (const r of rows) expect(r.key).toBe(`native--Settings--${r.title}`)
  })

  it('choosing Aliases sends the main window to "#/aliases"', async () => {
    const [row] = await rowsOf('Settings', 'aliases')
    await row.call()
    expect(host.of('event', 'emit').map((c) => c.args)).toEqual([{ event: WINDOW_REDIRECT, payload: { url: '#/aliases' } }])
  })
})

describe('the user\'s apps and actions', () => {
  const View = (name: string) => defineComponent({ name, render: () => h('p', name) })
  let router: ReturnType<typeof createPaletteRouter>

  beforeEach(async () => {
    await host.sql('primary', `INSERT INTO apps (id, title, directive, image_url, direct_image_url) VALUES
      (1, 'GitHub', 'gh', 'https://img/gh.png', NULL),
      (2, 'Notes', 'notes', 'https://img/n.png', 'https://direct/n.png')`)
    await host.sql('primary', `INSERT INTO actions (id, vector, description, base_url, app_id, position) VALUES
      (10, 'Issues', 'List open issues', 'https://x', 1, 2),
      (11, 'repo', 'Create a Repository', 'https://x', 1, 1),
      (12, 'note', NULL, 'https://x', 2, 0),
      (13, 'orphan', 'Orphan issues', 'https://x', 99, 0)`)
    await host.sql('primary', `INSERT INTO parameters (key, flag, label, action_id) VALUES ('name', 'n', 'Name', 11)`)
    router = createPaletteRouter(
      [{ path: '/', name: 'palette', component: View('S') }, { path: '/form/', name: 'form', component: View('F') }],
      createMemoryHistory(),
    )
    await router.push('/')
  })

  it.each([
    ['issues', ['native--ActionFinder-gh-Issues']],
    ['Issues', ['native--ActionFinder-gh-Issues']],
    ['ISSUES', ['native--ActionFinder-gh-Issues']],
    ['repo', ['native--ActionFinder-gh-repo']],
    ['note', ['native--ActionFinder-notes-note']],
    ['NOTE', []],
    ['e', ['native--ActionFinder-gh-Issues', 'native--ActionFinder-gh-repo', 'native--ActionFinder-notes-note']],
  ])('ActionFinder: %s finds %j (vector as typed, description in any case, by position)', async (input, keys) => {
    const rows = await rowsOf('ActionFinder', input)
    expect(rows.map((r) => r.key)).toEqual(keys)
  })

  it('the actions are read once while the database stays as it is, and anew after any change', async () => {
    const { updateWhere } = await import('@/database/statements')
    const reads = () =>
      databases.calls.filter((c) => c.command === 'select' && /from "actions"/i.test(String((c.args as { query?: unknown }).query)))
        .length
    const titlesFor = async (input: string) => {
      clearSuggestions()
      return (await rowsOf('ActionFinder', input)).map((r) => r.title)
    }
    expect(await titlesFor('issues')).toEqual(['List open issues'])
    const read = reads()
    expect(await titlesFor('issues')).toEqual(['List open issues'])
    expect(reads()).toBe(read)
    // Another connection's commit (another program, the host's own).
    await host.sql('primary', "UPDATE actions SET description = 'List closed issues' WHERE id = 10")
    expect(await titlesFor('closed')).toEqual(['List closed issues'])
    // A write of a page, through the bridge's connection that the reads use.
    await updateWhere('actions', { description: 'Reopened issues' }, 'id', 10)
    expect(await titlesFor('reopened')).toEqual(['Reopened issues'])
    expect(reads()).toBe(read + 2)
  })

  it('ActionFinder rows carry the app\'s image and title', async () => {
    const [row] = await rowsOf('ActionFinder', 'note')
    expect(row).toMatchObject({ title: 'N/A', subtitle: 'Notes Command', iconPath: 'https://direct/n.png', icon: 'square-asterisk', priority: 99 })
  })

  it.each([
    ['g', ['native--AppFinder--gh']],
    ['NOTES', ['native--AppFinder--notes']],
    ['zz', []],
  ])('AppFinder: %s finds %j', async (input, keys) => {
    const rows = await rowsOf('AppFinder', input)
    expect(rows.map((r) => r.key)).toEqual(keys)
  })

  it('choosing an app lists its actions by position in place of every row; the selection stays', async () => {
    $suggestions.setKey('selectedIndex', 2)
    const [app] = await rowsOf('AppFinder', 'gh')
    expect(app).toMatchObject({ title: 'GitHub', subtitle: 'App', iconPath: 'https://img/gh.png', priority: 999 })
    await app.call()
    const rows = $suggestions.get().items
    expect(pick(rows)).toEqual([
      ['native--ActionFinder-repo', 'Create a Repository'],
      ['native--ActionFinder-Issues', 'List open issues'],
    ])
    expect(rows[0]).toMatchObject({ source: 'ActionFinder', subtitle: 'GitHub Command' })
    expect($suggestions.get().selectedIndex).toBe(2)
  })

  it.each([
    ['repo', '/form', ['name']],
    ['issues', '/', []],
  ])('choosing the action %s puts its command in the palette and goes to %s', async (input, path, keys) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const [row] = await rowsOf('ActionFinder', input)
    await row.call()
    const command = $palette.get().command as InstanceType<typeof Command>
    expect(command.input).toBe('')
    expect((command.app as { directive: string }).directive).toBe('gh')
    expect((command.parameters ?? []).map((p) => p.key)).toEqual(keys)
    expect(router.currentRoute.value.path).toBe(path)
  })
})

describe('mapped extensions the palette does not call', () => {
  it('AliasFinder finds handles in any case and runs the alias\'s command', async () => {
    await host.sql('primary', `INSERT INTO aliases (public_id, handle, command, user_id) VALUES
      ('als_1', 'Deploy', 'gh deploy', 1), ('als_2', 'docs', 'gh docs', 1)`)
    const rows = await rowsOf('AliasFinder', 'DEP')
    expect(pick(rows)).toEqual([['alias--Deploy', 'Deploy']])
    expect(rows[0]).toMatchObject({ subtitle: 'Alias', icon: 'bolt', priority: 999 })
  })

  it('CommandInvoker offers the input as a command', async () => {
    const rows = await rowsOf('CommandInvoker', 'gh issues')
    expect(pick(rows)).toEqual([['CommandInvoker', 'gh issues']])
    expect(rows[0]).toMatchObject({ priority: 5000, singular: true, subtitle: 'Command' })
  })

  it.each([
    [':sm', 8],
    [':wales', 1],
    [':s', 0],
    ['sm', 0],
  ])('EmojiPicker: %s offers %i rows', async (input, count) => {
    const rows = await rowsOf('EmojiPicker', input)
    expect(rows).toHaveLength(count)
    for (const r of rows) expect(r.title).toMatch(new RegExp(`^:.*${input.slice(1)}.*:$`))
  })

  it('EmojiPicker: choosing a row copies the emoji', async () => {
    const [row] = await rowsOf('EmojiPicker', ':grinning_face:')
    expect(row.key).toBe('native--EmojiPicker--:grinning_face:')
    await row.call()
    expect(host.of('clipboard', 'write_text').map((c) => c.args)).toEqual([{ text: '😀' }])
    expect(emojiQuery(':a')).toBeNull()
  })
})
