// @vitest-environment node
import { afterEach, beforeEach, describe, expect, expectTypeOf, it, vi } from 'vitest'
import { setServiceTransport } from '@/api/core'
import { compactUndefined } from '@/lib/utils'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { Action, ActionResponseParser, Alias, App, Parameter, Shortcut, StandardModel } from './index'
import { AuthenticationMethod } from '@/actions/AuthenticationMethod'
import { tableNameOf } from './naming'
import { setAuthenticationMethod } from '@/actions/accountAuthentication'
import { accountHeaders } from './authenticationHeaders'
import { $user, resetUser } from '@/state/user'
import { idFromBytes } from './publicId'
import { getSetting, setSetting } from './settings'

describe('table names', () => {
  it.each([
    ['ActionResponseParser', 'action_response_parsers'],
    ['AuthenticationMethod', 'authentication_methods'],
    ['Alias', 'aliases'],
    ['App', 'apps'],
    ['Action', 'actions'],
    ['Parameter', 'parameters'],
    ['Shortcut', 'shortcuts'],
    ['Settings', 'settings'],
    ['Models.DesktopApp', 'models_desktop_apps'],
  ])('%s -> %s', (className, table) => {
    expect(tableNameOf(className)).toBe(table)
  })

  it('every model class and object answers its table', () => {
    const expected = [
      [Action, 'actions'],
      [ActionResponseParser, 'action_response_parsers'],
      [Alias, 'aliases'],
      [App, 'apps'],
      [AuthenticationMethod, 'authentication_methods'],
      [Parameter, 'parameters'],
      [Shortcut, 'shortcuts'],
    ] as const
    for (const [model, table] of expected) {
      expect(model.tableName()).toBe(table)
      expect(new model({}).tableName()).toBe(table)
      expect(model.hasParser()).toBe(true)
    }
    expect(StandardModel.hasParser()).toBe(false)
    expect(() => StandardModel.parse([])).toThrow('Method not implemented.')
  })
})

describe('public ids', () => {
  it.each([
    [0, '0'], [9, '9'], [10, 'a'], [35, 'z'], [36, 'A'], [61, 'Z'], [62, '_'], [63, '-'],
    // Only the low 6 bits count.
    [64, '0'], [64 + 10, 'a'], [128 + 36, 'A'], [255, '-'],
  ])('byte %i gives "%s"', (byte, character) => {
    expect(idFromBytes(Uint8Array.of(byte))).toBe(character)
  })

  it('gives one character for each byte, in byte order', () => {
    expect(idFromBytes(Uint8Array.of(1, 2, 3, 63, 62, 37))).toBe('123-_B')
  })

  it.each([
    [Alias, 'als_'],
    [Shortcut, 'sht_'],
  ] as const)('%o makes "%s" + 21 characters unless the source has a non-empty one', (model, prefix) => {
    const made = new Set<string>()
    for (const source of [{}, { public_id: '' }, { public_id: null }, { public_id: 5 }]) {
      const id = new model(source).public_id
      expect(id).toMatch(new RegExp(`^${prefix}[0-9a-zA-Z_-]{21}$`))
      made.add(id)
    }
    expect(made.size).toBe(4)
    expect(new model({ public_id: `${prefix}kept` }).public_id).toBe(`${prefix}kept`)
  })
})

describe('model construction', () => {
  it('copies the listed fields the source holds and leaves the others absent', () => {
    const action = new Action({ id: 1, vector: 'get', parameters: [{ key: 'k' }], nonsense: true, description: null })
    expect(Object.keys(action).sort()).toEqual(['description', 'id', 'parameters', 'vector'])
    expect(action.description).toBeNull()
    expect('kind' in action).toBe(false)
    expect(Object.keys(new StandardModel({ id: 3 }))).toEqual([])
  })

  it('parse turns a record or a list into a list of models', () => {
    expect(App.parse({ id: 1 })).toEqual([new App({ id: 1 })])
    expect(Parameter.parse([{ id: 1 }, { id: 2 }]).map((p) => p.id)).toEqual([1, 2])
  })

  it('shortcuts keep their keys in accelerator order and show them for the platform', () => {
    vi.stubGlobal('OS', 'linux')
    const shortcut = new Shortcut({ keys: 'Shift+K+CommandOrControl+9+Up+a' })
    expect(shortcut.keys).toBe('CommandOrControl+Shift+9+K+Up+a')
    expect(shortcut.humanizedKeys).toEqual(['CTRL', 'SHIFT', '9', 'K', '↑', 'a'])
    expect(shortcut.platform).toBe('macos')
    vi.stubGlobal('OS', 'macos')
    expect(new Shortcut({ keys: 'Alt+CommandOrControl', platform: 'linux' }).humanizedKeys).toEqual(['⌘', '⌥'])
    const recorded = new Shortcut({
      source: 'keyboard_listener',
      keys: [
        { code: 'ShiftLeft', keyCode: 16 },
        { code: 'KeyB', keyCode: 66 },
        { code: 'MetaLeft', keyCode: 91 },
        { code: 'AltRight', keyCode: 18 },
        { code: 'KeyA', keyCode: 65 },
      ],
    })
    expect(recorded.keys).toBe('CommandOrControl+Alt+Shift+A+B')
    expect(new Shortcut({ source: 'keyboard_listener', keys: [] }).humanizedKeys).toEqual([''])
    vi.unstubAllGlobals()
  })
})

describe('the account service\'s authentication', () => {
  it.each([
    ['signed in', 'tok-1', { Authorization: 'Bearer tok-1', 'X-Token-Auth': 'Bearer tok-1' }],
    ['signed out', '', {}],
  ])('%s, the record requests carry the headers of setAuthenticationMethod()', async (_, token, credentials) => {
    $user.setKey('access_token', token)
    const json = { Accept: 'application/json', 'Content-Type': 'application/json' }
    expect(accountHeaders()).toEqual({ ...json, ...credentials })
    expect(await setAuthenticationMethod().httpHeaders()).toEqual(accountHeaders())
    resetUser()
  })
})

describe('compactUndefined', () => {
  it('removes entries without a value from the object itself and keeps nulls', () => {
    const object: Record<string, unknown> = { a: 1, b: undefined, c: null, d: '' }
    expect(compactUndefined(object)).toBe(object)
    expect(object).toEqual({ a: 1, c: null, d: '' })
    expect('b' in object).toBe(false)
  })
})

describe('models on the local database', () => {
  let dbs: TestDatabases
  let consoleError: ReturnType<typeof vi.spyOn>

  beforeEach(async () => {
    dbs = await createTestDatabases()
    setServiceTransport(async (service, command, args) => dbs.call(service, command, args))
    consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
  })
  afterEach(async () => {
    setServiceTransport(null)
    consoleError.mockRestore()
    await dbs.remove()
  })

  it('save() with no options stores locally only, under a database id', async () => {
    const app = new App({ title: 'Mock', directive: 'mock', actions: [{ id: 1 }] })
    const result = await app.save()
    expect(result.locally).toBeTruthy()
    expect(result.globally).toBeUndefined()
    expect(result.state).toBe(false)
    expect(result.completely).toBe(false)
    expect(dbs.calls.some((c) => c.service === 'http')).toBe(false)
    const [stored] = await App.all()
    expectTypeOf(stored).toEqualTypeOf<App>()
    expect(stored).toBeInstanceOf(App)
    expect(stored.id).toBe(1)
    expect('actions' in stored).toBe(false)
  })

  it('find gives a list of one new model, by id or another column; nothing matching gives an empty list', async () => {
    await new AuthenticationMethod({ app_id: 7, kind: 'token', token: 'secret', token_name: 'Bearer' }).save()
    const [method] = await AuthenticationMethod.find(7, { param: 'app_id' })
    expectTypeOf(method).toEqualTypeOf<AuthenticationMethod>()
    expect(method).toMatchObject({ app_id: 7, kind: 'token', custom_oauth_headers: {} })
    expect('token' in method).toBe(false)
    expect(JSON.stringify(await runSqlite(dbs.primary, 'SELECT * FROM authentication_methods'))).not.toContain('secret')
    method.kind = 'changed'
    const [again] = await AuthenticationMethod.find(1)
    expect(again.kind).toBe('token')
    expect(again).not.toBe(method)
    expect(await AuthenticationMethod.find(99)).toEqual([])
    expect(await AuthenticationMethod.find(1, { source: 'global' })).toEqual([])
    expect(await AuthenticationMethod.all({ source: 'state' })).toEqual([])
  })

  it('local update and destroy address the row by public id; a change without values answers false', async () => {
    const alias = new Alias({ handle: 'gh', command: 'github search', user_id: 1 })
    await alias.save()
    await alias.update({ handle: 'g', skipped: undefined }, { performGlobally: false })
    expect(await runSqlite(dbs.primary, 'SELECT handle, public_id FROM aliases')).toEqual([{ handle: 'g', public_id: alias.public_id }])
    const changes = { handle: undefined }
    const result = await alias.update(changes, { performGlobally: false })
    expect(result.locally).toBe(false)
    expect(changes).toEqual({})
    expect(consoleError).toHaveBeenCalledWith('No values to set')
    await alias.destroy({ performGlobally: false })
    expect(await Alias.all()).toEqual([])
  })

  it('a row the database refuses is written to the console once, by the statement runner', async () => {
    const alias = new Alias({ handle: 'gh', command: 'github search', user_id: 1 })
    await alias.save()
    const twin = new Alias({ handle: 'twin', command: 'x', user_id: 1, public_id: alias.public_id })
    const result = await twin.save({ performGlobally: false })
    expect(result.locally).toBe(false)
    expect(consoleError.mock.calls.map((args) => args.map(String))).toEqual([
      [expect.stringMatching(/^Error from sqlite proxy server: .*UNIQUE/)],
    ])
  })

  it('settings: nothing without the row; values decoded by kind; errors only on the console', async () => {
    expect(await getSetting('search_engine')).toBeUndefined()
    expect(await setSetting('search_engine', 'google')).toBeTruthy()
    await runSqlite(dbs.primary, "INSERT INTO settings (id, autostart, search_engine, enabled_extensions) VALUES (1, 1, 'duckduckgo', '{\"Tiler\":true}')")
    expect(await getSetting('autostart')).toBe(true)
    await setSetting('autostart', 0)
    await setSetting('search_engine', 'bing')
    expect(await getSetting('autostart')).toBe(false)
    expect(await getSetting('search_engine')).toBe('bing')
    expect(await getSetting('enabled_extensions')).toEqual({ Tiler: true })
    expect(await setSetting('search_engine', undefined)).toBeUndefined()
    await runSqlite(dbs.primary, "UPDATE settings SET enabled_extensions = 'not json'")
    expect(await getSetting('enabled_extensions')).toBeUndefined()
    expect(consoleError).toHaveBeenCalledTimes(2)
  })
})
