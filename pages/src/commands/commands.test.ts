// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, expectTypeOf, it } from 'vitest'
import { setServiceTransport } from '@/api/core'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { Command, hasRequiredParameters, isValidCommand } from './Command'
import { extractArguments, parse } from './parse'
import { $palette } from '@/stores/palette'

let dbs: TestDatabases

beforeAll(async () => {
  dbs = await createTestDatabases()
  setServiceTransport(dbs.call)
  await runSqlite(
    dbs.primary,
    `INSERT INTO apps (id, title, directive) VALUES (1, 'Mock', 'vormix_mock'), (2, 'Other', 'other');
     INSERT INTO actions (id, vector, base_url, app_id) VALUES (10, 'get', 'https://x', 2), (11, 'get', 'https://x', 1), (12, 'post', 'https://x', 1);
     INSERT INTO parameters (id, key, flag, label, action_id, required) VALUES
       (20, 'status', 'status', 'Status', 11, 1), (21, 'note', 'note', 'Note', 11, 0), (22, 'x', 'status', 'Other', 12, 1);`,
  )
})

afterAll(async () => {
  setServiceTransport(null)
  await dbs.remove()
})

beforeEach(async () => {
  dbs.calls.length = 0
})

describe('extractArguments', () => {
  it.each([
    ['app get --status 200', [{ name: 'status', argument: '200' }]],
    ['app get --a one two --b  x ', [{ name: 'a', argument: 'one two' }, { name: 'b', argument: ' x ' }]],
    ['app get --a --b', [{ name: 'a', argument: '' }, { name: 'b', argument: '' }]],
    ['app get ---status 1', [{ name: 'status', argument: '1' }]],
    ['app get -s 1 --n -x y', [{ name: 'n', argument: '-x y' }]],
    ['app get dropped --n v', [{ name: 'n', argument: 'v' }]],
    ['app --n v get', [{ name: 'n', argument: 'v get' }]],
    ['', []],
  ])('%j', (input, pairs) => {
    expect(extractArguments({ input })).toEqual(pairs)
  })
})

describe('parse', () => {
  it('an empty line gives the empty result without reading the database', async () => {
    expect(await parse({ input: '' })).toEqual({ app: {}, action: {}, parameters: [] })
    expect(dbs.calls).toEqual([])
  })

  it('resolves app, action and parameters; arguments by exact flag, the later one winning', async () => {
    const result = await parse({ input: 'vormix_mock get --status 200 --unknown 1 --status  404 ' })
    expect(result.app).toMatchObject({ id: 1, directive: 'vormix_mock' })
    expect(result.action).toMatchObject({ id: 11, app_id: 1 })
    expect(result.parameters.map((p) => [p.id, p.argument])).toEqual([
      [20, ' 404 '],
      [21, undefined],
    ])
  })

  it.each([
    ['nothing here', {}, {}],
    ['Vormix_mock get', {}, {}],
    ['vormix_mock', { id: 1 }, {}],
    ['vormix_mock GET', { id: 1 }, {}],
    ['other post', { id: 2 }, {}],
  ])('%j finds app %j and action %j', async (input, app, action) => {
    const command = await new Command({ input }).parsed()
    expect(command.app).toEqual(Object.keys(app).length ? expect.objectContaining(app) : {})
    expect(command.action).toEqual(action)
    expect(command.parameters).toEqual([])
    expect(command.isParsed()).toBe(true)
  })
})

describe('odd input', () => {
  it('a line that is not text is read as its text; a very long line parses', async () => {
    expect(await parse({ input: 42 as unknown as string })).toEqual({ app: {}, action: {}, parameters: [] })
    const long = `vormix_mock get --status ${'x '.repeat(50_000)}`
    const result = await parse({ input: long })
    expect(result.parameters[0].argument).toHaveLength(100_000)
  })
})

describe('validity', () => {
  it('a command is parsed only with both an app and an action record', () => {
    expect(new Command({ input: 'x' }).isParsed()).toBe(false)
    expect(new Command({ app: {}, action: {} }).isParsed()).toBe(true)
    expect(hasRequiredParameters(new Command({ input: 'x' }))).toBe(false)
  })

  it.each([
    ['vormix_mock get --status 200', true],
    ['vormix_mock get --status', false],
    ['vormix_mock get --note hi', false],
    ['vormix_mock post', false],
    ['vormix_mock post --status 1', true],
    ['nothing', true],
  ])('%j valid: %s', async (input, valid) => {
    expect(await isValidCommand(new Command({ input }))).toBe(valid)
  })

  it('a command built with its parts is not parsed again', async () => {
    const command = new Command({ input: 'vormix_mock get', app: {}, action: {}, parameters: [] })
    expect(await isValidCommand(command)).toBe(true)
    expect(dbs.calls).toEqual([])
  })
})

describe('the palette\'s command', () => {
  it('starts as an empty command', () => {
    const command = $palette.get().command
    expectTypeOf(command).toEqualTypeOf<Command>()
    expect(command).toBeInstanceOf(Command)
    expect({ ...command }).toEqual({})
    expect(command.isParsed()).toBe(false)
  })
})
