// @vitest-environment node
// Actions run from a command line to the demo endpoints of the
// account-service stand-in over real HTTP, with the demo apps of a new
// user's bundle in a real database file.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { Command } from '@/commands/Command'
import { setServiceTransport } from '@/api/core'
import { Action, App, ActionResponseParser, Parameter } from '@/models'
import { AuthenticationMethod } from './AuthenticationMethod'
import { $response, resetResponse } from '@/stores/response'
import { $suggestions, addSuggestions, resetSuggestions } from '@/stores/suggestions'
import { Suggestion } from '@/suggestions/Suggestion'
import { $user, resetUser } from '@/state/user'
import { createHttpBridge } from '@/test/httpBridge'
import { clearLoggedRequests, loggedHeader, loggedRequests } from '@/test/requestLog'
import { ownAccountService } from '@/test/ownAccountService'
import { createTestDatabases, runSqlite, type TestDatabases } from '@/test/sqliteBridge'
import { invoke } from './invoke'
import { Response as ActionResponse } from './Response'
import { ActionFinder } from '@/extensions/ActionFinder'
import { AliasFinder } from '@/extensions/AliasFinder'

// A stand-in of this file's own: the tests read and clear its request log.
const service = ownAccountService()
let origin = ''
// The demo actions' addresses use the stand-in's own origin name.
let demoOrigin = ''
let dbs: TestDatabases
let token = ''
let bundle: Record<string, Record<string, unknown>[]>
let console_: string[] = []
let opened: string[] = []

const requests = async () =>
  (await loggedRequests(origin)).filter(
    (r) => r.path.startsWith('/mock/') || r.path.startsWith('/api/v1/authentication_credentials/'),
  )

const credentialOf = (methodId: number) =>
  bundle.authentication_credentials.find((c) => c.authentication_method_id === methodId)!
const mockToken = () => String(bundle.authentication_methods.find((m) => m.kind === 'token')!.token)

async function storeBundle() {
  const models: [string, { new (record: object): { save(): Promise<unknown> } }][] = [
    ['apps', App], ['actions', Action], ['parameters', Parameter],
    ['authentication_methods', AuthenticationMethod], ['action_response_parsers', ActionResponseParser],
  ]
  for (const [key, model] of models) for (const record of bundle[key]) await new model(record).save()
  // Apps that cannot run: no authentication method, an unfit action kind, an
  // address that is not absolute, one the bridge refuses, a closed port.
  await runSqlite(
    dbs.primary,
    `INSERT INTO apps (id, title, directive) VALUES (90, 'Lone', 'lone'), (91, 'Odd', 'odd');
     INSERT INTO authentication_methods (id, app_id, kind) VALUES (91, 91, 'unrestricted');
     INSERT INTO actions (id, vector, kind, base_url, format, app_id) VALUES
       (901, 'go', 'get', '${demoOrigin}/mock/ping', 'json', 90),
       (911, 'remove', 'delete', '${demoOrigin}/mock/ping', 'json', 91),
       (912, 'relative', 'get', '/mock/ping', 'json', 91),
       (913, 'refused', 'get', 'http://127.0.0.2:9/x', 'json', 91),
       (914, 'closed', 'get', 'https://127.0.0.1:1/x', 'json', 91),
       (915, 'listing', 'get', '${demoOrigin}/mock/search', 'suggestions', 91),
       (916, 'formatless', 'get', '${demoOrigin}/mock/open/time', '', 91);`,
  )
}

beforeAll(async () => {
  origin = service.origin
  demoOrigin = origin.replace('127.0.0.1', 'localhost')
  const user = { email: `actions-${Date.now()}@example.com`, password: 'correct horse battery' }
  const post = (path: string) =>
    fetch(`${origin}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ user }) })
  await post('/api/v1/auth/sign_up')
  token = (await post('/api/v1/auth/sign_in')).headers.get('access-token') ?? ''
  bundle = await (await fetch(`${origin}/api/v1/users/bundle`, { headers: { Authorization: `Bearer ${token}` } })).json()
  dbs = await createTestDatabases()
  setServiceTransport(dbs.call)
  await storeBundle()
})

afterAll(async () => {
  setServiceTransport(null)
  await dbs.remove()
})

beforeEach(async () => {
  const http = createHttpBridge([origin, demoOrigin])
  setServiceTransport(async (service, command, args = {}) => {
    if (service === 'http') return http(command, args)
    if (service === 'shell' && command === 'open') return void opened.push(String(args.path))
    return dbs.call(service, command, args)
  })
  vi.stubGlobal('ROOT_URL', origin)
  $user.set({
    ...$user.get(),
    access_token: token,
    authentication_method_tokens: { [String(bundle.authentication_methods.find((m) => m.kind === 'token')!.id)]: mockToken() },
    authentication_credentials: structuredClone(bundle.authentication_credentials),
  })
  resetResponse()
  resetSuggestions()
  console_ = []
  opened = []
  for (const level of ['log', 'error', 'warn', 'info', 'group'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void console_.push(args.map(String).join(' ')))
  }
  await clearLoggedRequests(origin)
})

afterEach(async () => {
  // No credential or token ever reaches the console.
  const secrets = [token, mockToken(), ...bundle.authentication_credentials.flatMap((c) => [c.access_token, c.scoped_token])]
  for (const secret of secrets.filter((s): s is string => typeof s === 'string' && s !== '')) {
    expect(console_.join('\n')).not.toContain(secret)
  }
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
  resetUser()
})

const header = loggedHeader

describe('requests as the demo endpoints receive them', () => {
  it.each([
    ['a GET with its query', 'vormix_mock get --status 201 --message hello there', 'GET', '/mock/status', 'status=201&message=hello+there', ''],
    ['a POST: payload in the body and the address, the written-in query dropped', 'vormix_mock post --topic ideas --title Hi --status 201',
      'POST', '/mock/notes/ideas', 'status=201', '{"topic":"ideas","title":"Hi"}'],
    ['a PUT with an empty payload parameter', 'vormix_mock put --topic inbox --body', 'PUT', '/mock/notes/inbox', '', '{"topic":"inbox","body":""}'],
  ])('%s', async (_name, input, method, path, query, body) => {
    await invoke(new Command({ input }))
    const [sent, ...more] = await requests()
    expect(more).toEqual([])
    expect({ method: sent.method, path: sent.path, query: sent.query, body: sent.body }).toEqual({ method, path, query, body })
    expect(header(sent, 'authorization')).toBe(`Bearer ${mockToken()}`)
    expect(header(sent, 'x-token-auth')).toBe(`Bearer ${mockToken()}`)
    expect(header(sent, 'accept')).toBe('application/json')
    expect(header(sent, 'content-type')).toBe('application/json')
    expect($response.get()).toMatchObject({ pending: false, format: 'json', status_kind: 'success' })
    expect(($response.get().data as { method: string }).method).toBe(method)
  })

  it.each([
    ['vormix_mock_scoped whoami', () => `Token ${credentialOf(2).scoped_token}`, 200],
    ['vormix_mock_lasting whoami', () => `Bearer ${credentialOf(5).access_token}`, 200],
    ['vormix_mock_open time', () => undefined, 200],
  ])('%s authenticates without a refresh', async (input, authorization, status) => {
    await invoke(new Command({ input }))
    const sent = await requests()
    expect(sent.map((r) => `${r.method} ${r.path}`)).toHaveLength(1)
    expect(header(sent[0], 'authorization')).toBe(authorization())
    expect($response.get().status_code).toBe(status)
  })

  it('an expiring OAuth credential is refreshed first, in place and unannounced, and the request carries the new token', async () => {
    const listener = vi.fn()
    const unlisten = $user.listen(listener)
    const list = $user.get().authentication_credentials
    await invoke(new Command({ input: 'vormix_mock_oauth whoami' }))
    unlisten()
    const [refresh, sent, ...more] = await requests()
    expect(more).toEqual([])
    expect(`${refresh.method} ${refresh.path}`).toBe(`PUT /api/v1/authentication_credentials/${credentialOf(3).id}`)
    expect(header(refresh, 'authorization')).toBe(`Bearer ${token}`)
    expect(JSON.parse(refresh.body)).toEqual({ refresh: true })
    const fresh = list.find((c) => c.id === credentialOf(3).id)!
    expect(fresh.access_token).not.toBe(credentialOf(3).access_token)
    expect($user.get().authentication_credentials).toBe(list)
    expect(listener).not.toHaveBeenCalled()
    expect(header(sent, 'authorization')).toBe(`Bearer ${fresh.access_token}`)
    expect($response.get()).toMatchObject({ status_code: 200, data: { authenticated_with: 'oauth' } })
  })

  it('a refresh answered with 500 sends the request with the expired credential', async () => {
    await invoke(new Command({ input: 'vormix_mock_stale whoami' }))
    const [refresh, sent] = await requests()
    expect(refresh.method).toBe('PUT')
    expect(header(sent, 'authorization')).toBe(`Bearer ${credentialOf(6).access_token}`)
    expect($response.get()).toMatchObject({ status_code: 401, status_kind: 'client_error' })
  })
})

describe('replies in $response', () => {
  it.each([
    ['vormix_mock get --status 204', { status_code: 204, status_kind: 'success', format: 'json', data: {} }],
    ['vormix_mock get --status 418', { status_code: 418, status_kind: 'teapot', format: 'json' }],
    ['vormix_mock get --status 503', { status_code: 503, status_kind: 'server_error', format: 'json' }],
    ['vormix_mock get --status 422', { status_code: 422, status_kind: '', format: 'json' }],
    ['vormix_mock stats', { status_code: 200, format: 'statistics', data: expect.arrayContaining([expect.objectContaining({ label: 'Uptime' })]) }],
    ['vormix_mock auto --format statistics', { format: 'statistics', data: expect.any(Array) }],
    ['vormix_mock auto --format statistics --empty true', { format: 'statistics', data: {} }],
    ['vormix_mock auto --format statistics --status 204', { status_code: 204, format: 'statistics', data: {} }],
    ['vormix_mock auto --format none', { format: 'json', data: expect.objectContaining({ path: '/mock/auto' }) }],
    ['vormix_mock auto --format table', { format: 'json' }],
    ['vormix_mock auto --format text', { format: 'raw', data: 'A plain text answer, not JSON.' }],
  ])('%s', async (input, expected) => {
    await invoke(new Command({ input }))
    expect($response.get()).toMatchObject({ pending: false, ...expected })
  })
})

describe('the format of a reply', () => {
  it.each([
    [{}, 'json'],
    [{ format: '' }, 'json'],
    [{ format: null }, 'json'],
    [{ format: 'statistics' }, 'statistics'],
  ])('Response(%j) has the format %s', (source, format) => {
    expect(new ActionResponse(source).format).toBe(format)
  })

  it('an action without a format answers in "json" and opens the response view', async () => {
    $response.setKey('format', 'statistics')
    await invoke(new Command({ input: 'odd formatless' }))
    expect((await requests()).map((r) => `${r.method} ${r.path}`)).toEqual(['GET /mock/open/time'])
    expect($response.get()).toMatchObject({ format: 'json', status_code: 200 })
  })
})

describe('actions chosen in the palette', () => {
  it('choosing an action without parameters sends its request at once', async () => {
    await new ActionFinder(new Command({ input: 'Ping the demo' })).call()
    const row = $suggestions.get().items.find((item) => item.title === 'Ping the demo service')
    expect(row).toBeDefined()
    await row!.call()
    const sent = await requests()
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual(['GET /mock/ping'])
    expect(header(sent[0], 'authorization')).toBe(`Bearer ${mockToken()}`)
    expect($response.get()).toMatchObject({ status_code: 200, format: 'json' })
  })

  it.each([
    ['Ping', ['GET /mock/ping']],
    ['Nothing', []],
  ])('choosing the alias %s runs its command', async (handle, expected) => {
    await runSqlite(dbs.primary, `DELETE FROM aliases; INSERT INTO aliases (public_id, handle, command, user_id) VALUES
      ('als_ping', 'Ping', 'vormix_mock ping', 1), ('als_none', 'Nothing', 'vormix_mock nosuchaction', 1)`)
    await new AliasFinder(new Command({ input: handle })).call()
    const row = $suggestions.get().items.find((item) => item.title === handle)
    expect(row).toBeDefined()
    await row!.call()
    expect((await requests()).map((r) => `${r.method} ${r.path}`)).toEqual(expected)
  })
})

describe('commands that do not run', () => {
  it.each([
    ['vormix_mock get', 'Unable to invoke the command: Validation failed.'],
    ['odd remove', 'Action does not have an appropriate kind.'],
    ['lone go', 'No authentication method found for the app.'],
  ])('%s', async (input, line) => {
    $response.setKey('data', { earlier: true })
    await invoke(new Command({ input }))
    expect(console_).toContain(line)
    expect(await requests()).toEqual([])
    expect($response.get()).toMatchObject({ pending: false, data: { earlier: true }, status_code: null })
  })

  it.each([
    ['odd relative', /Invalid URL/, ''],
    ['odd refused', /not allowed/, 'no_answer'],
    ['odd closed', /error sending request/, 'no_answer'],
  ])('%s rejects; the waiting ends, the status shows %s, $response keeps its data', async (input, error, kind) => {
    $response.setKey('data', { earlier: true })
    await expect(invoke(new Command({ input }))).rejects.toThrow(error)
    expect($response.get()).toMatchObject({ pending: false, status_kind: kind, data: { earlier: true } })
  })

  it('a refresh that cannot be made rejects before anything waits', async () => {
    vi.stubGlobal('ROOT_URL', 'http://127.0.0.1:1')
    await expect(invoke(new Command({ input: 'vormix_mock_oauth whoami' }))).rejects.toThrow()
    expect($response.get().pending).toBe(false)
    expect(await requests()).toEqual([])
  })
})

describe('suggestions from a reply', () => {
  const responseRows = () => $suggestions.get().items.filter((row) => row.source === 'Response')

  it.each([
    ['vormix_mock search --q e', 5],
    ['vormix_mock search --q flat white', 1],
    ['vormix_mock auto --format suggestions', 5],
  ])('%s replaces the list by %i rows through the parser, across its groups', async (input, count) => {
    addSuggestions(new Suggestion(null, { source: 'Earlier', key: 'earlier' }))
    await invoke(new Command({ input }))
    const items = $suggestions.get().items
    expect(items).toHaveLength(count)
    expect(items).toEqual(responseRows())
    for (const row of items) {
      expect(row).toMatchObject({
        icon: 'code-asterisk', iconPath: `${demoOrigin}/mock/icon.svg`, singular: false, handlerKey: 'redirect', priority: 0,
      })
      expect(row.key).toMatch(/^[0-9A-Za-z_-]{21}$/)
      expect(row.metadata.url).toMatch(new RegExp(`^${demoOrigin}/mock/items/[a-z]+$`))
    }
    expect($response.get()).toMatchObject({ format: 'suggestions', status_code: 200 })
  })

  it('a row from the reply opens its URL with the desktop when chosen', async () => {
    await invoke(new Command({ input: 'vormix_mock search --q coffee' }))
    const [row] = responseRows()
    expect(row).toMatchObject({ title: 'Coffee order', subtitle: 'One flat white, ready in five minutes' })
    await row.call()
    expect(opened).toEqual([`${demoOrigin}/mock/items/coffee`])
  })

  it('rows whose links an answer may not open say they are refused and open nothing', async () => {
    const links = [
      ['Share', 'smb://files.example.org/share', 'smb:'],
      ['Download', 'file:///home/u/Downloads/x.jar', 'file:'],
      ['Script', 'javascript:alert(1)', 'javascript:'],
      ['Chat', 'slack://open?team=T1', 'slack:'],
      ['Mail', 'mailto:a@example.org', null],
      ['Page', 'https://example.org/p', null],
    ] as const
    const answer = new ActionResponse({
      status_code: 200,
      format: 'suggestions',
      data: { results: [{ items: links.map(([title, html]) => ({ title, details: { summary: title }, links: { html } })) }] },
    })
    const rows = await answer.constructSuggestions({ action: { id: 105 }, app: {} } as unknown as Command)
    expect(rows.map((row) => [row.title, row.metadata.refused ?? null])).toEqual(links.map(([title, , scheme]) => [title, scheme]))
    // Said once, when a row is chosen, not already when it is shown.
    expect(console_.filter((line) => line.startsWith('Refused to open'))).toEqual([])
    for (const row of rows) await row.call()
    expect(opened).toEqual(['mailto:a@example.org', 'https://example.org/p'])
    expect(console_.filter((line) => line.startsWith('Refused to open'))).toEqual(
      links
        .filter(([, , scheme]) => scheme)
        .map(([, url, scheme]) => `Refused to open ${url}: an action's answer may open only https:, http:, mailto: links, not ${scheme}`),
    )
  })

  it.each([
    ['vormix_mock search --q zebra', null],
    ['odd listing --q e', 'No response parser found for action 915'],
  ])('%s leaves the list empty', async (input, error) => {
    await invoke(new Command({ input }))
    expect($suggestions.get().items).toEqual([])
    if (error) expect(console_.some((line) => line.startsWith(error))).toBe(true)
  })
})
