// Loading the user's bundle into the local tables, and signing out.
import { Action } from '@/models/Action'
import { ActionResponseParser } from '@/models/ActionResponseParser'
import { Alias } from '@/models/Alias'
import { App } from '@/models/App'
import { AuthenticationMethod } from '@/actions/AuthenticationMethod'
import { Parameter } from '@/models/Parameter'
import { Shortcut } from '@/models/Shortcut'
import { rootUrl } from '@/models/records'
import type { BatchStatement } from '@/api/sql'
import { clearStatement, insertStatement, writeInBatches } from '@/database/statements'
import { generalRouter } from '@/router/general'
import { registerShortcuts, unregisterShortcuts } from '@/shortcuts/registration'
import { $user, resetUser } from '@/state/user'

export const ACCESS_TOKEN_KEY = 'user_access_token'
// What the sidebar's reload button says after a reload that failed.
export const RELOAD_FAILED = 'The last reload failed'
// The most the bundle's request may take before the reload counts as failed.
export const BUNDLE_TIMEOUT_MS = 60_000

type Model = { new (record: object): object }

export const LOADABLE_RESOURCES: { key: string; model: Model; table: string }[] = [
  { key: 'apps', model: App, table: 'apps' },
  { key: 'aliases', model: Alias, table: 'aliases' },
  { key: 'shortcuts', model: Shortcut, table: 'shortcuts' },
  { key: 'actions', model: Action, table: 'actions' },
  { key: 'parameters', model: Parameter, table: 'parameters' },
  { key: 'authentication_methods', model: AuthenticationMethod, table: 'authentication_methods' },
  { key: 'action_response_parsers', model: ActionResponseParser, table: 'action_response_parsers' },
]

export type UserBundle = Record<string, unknown>

const kindOf = (value: unknown) =>
  value === null ? 'null' : Array.isArray(value) ? 'a list' : typeof value === 'object' ? 'an object' : `a ${typeof value}`

// The first record of the bundle's arrays that is not an object, named for
// the console, or null when every one is.
function recordFault(bundle: UserBundle): string | null {
  for (const { key } of LOADABLE_RESOURCES) {
    const list = bundle[key]
    if (!Array.isArray(list)) continue
    const index = list.findIndex((record) => kindOf(record) !== 'an object')
    if (index >= 0) return `the record at index ${index} of "${key}" is ${kindOf(list[index])}, not an object`
  }
  return null
}

// Why `body` is not a bundle the loader may replace the tables with, or null
// when it is one: an object holding the seven arrays, each record an object.
export function bundleFault(body: unknown): string | null {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return 'the answer is not an object'
  const missing = LOADABLE_RESOURCES.map(({ key }) => key).filter((key) => !Array.isArray((body as UserBundle)[key]))
  if (missing.length > 0) return `the answer has no array ${missing.map((key) => `"${key}"`).join(', ')}`
  return recordFault(body as UserBundle)
}

function parsedOrUndefined(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

// The signed-in user's bundle, or nothing (with the reason on the console)
// when there is no token or the answer is not a bundle. Rejects only when
// the request cannot be made at all.
export async function fetchUserBundle(): Promise<UserBundle | undefined> {
  const token = $user.get().access_token
  if (!token) {
    console.error('[User bundle] No access token found')
    return undefined
  }
  const reply = await fetch(`${rootUrl()}/api/v1/users/bundle`, {
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    signal: AbortSignal.timeout(BUNDLE_TIMEOUT_MS),
  })
  const body = parsedOrUndefined(await reply.text())
  const fault = !reply.ok
    ? `the account service answered with the status ${reply.status}`
    : body === undefined
      ? 'the answer is not JSON'
      : bundleFault(body)
  if (fault !== null) {
    console.error(`[User bundle] No bundle loaded: ${fault}`)
    return undefined
  }
  return body as UserBundle
}

const listOf = (bundle: UserBundle, key: string) =>
  Array.isArray(bundle[key]) ? (bundle[key] as object[]) : []

// Replaces the seven local tables with the bundle's records: each table
// emptied, then its records inserted, in order, a thousand statements to a
// transaction (one bridge call and one sync each, whatever the bundle's
// size). A record the database turns down is only left out; a database that
// takes no writes (locked, read-only, full) fails the load. A bundle with a
// record that is not an object is refused before any table is touched.
export async function loadResources(bundle: UserBundle) {
  const fault = recordFault(bundle)
  if (fault !== null) throw new Error(`No bundle loaded: ${fault}`)
  const statements: BatchStatement[] = []
  for (const { key, model, table } of LOADABLE_RESOURCES) {
    statements.push(clearStatement(table))
    for (const record of listOf(bundle, key)) statements.push(insertStatement(table, new model(record)))
  }
  await writeInBatches(statements)
}

// The tokens of "token" methods stay in memory with the user, never in a table.
function methodTokens(bundle: UserBundle): Record<string, string> {
  const tokens: Record<string, string> = {}
  for (const method of listOf(bundle, 'authentication_methods') as Record<string, unknown>[]) {
    if (typeof method.token === 'string' && method.id !== undefined) tokens[String(method.id)] = method.token
  }
  return tokens
}

// The steps that change the tables, the bindings or the user run one after
// another: a load's replacement and binding, and a sign-out. A sign-out then
// never falls between a load's tables and its bindings.
let lastTurn: Promise<unknown> = Promise.resolve()

function inTurn<T>(step: () => Promise<T>): Promise<T> {
  const run = lastTurn.then(step)
  lastTurn = run.catch(() => {})
  return run
}

// A load belongs to the user signed in when it started; once another one is
// signed in, or nobody, it changes nothing.
function stillFor(token: string): boolean {
  if ($user.get().access_token === token) return true
  console.warn('[loader] The user changed during the load: nothing loaded')
  return false
}

// Replaces the local tables with the bundle and binds the shortcuts again.
// Answers false, leaving every table as it was, when no bundle came or the
// user it was fetched for is no longer signed in.
export async function load(): Promise<boolean> {
  console.group('[loader] #load')
  try {
    const token = $user.get().access_token
    const bundle = await fetchUserBundle()
    if (!bundle) return false
    return await inTurn(async () => {
      if (!stillFor(token)) return false
      await loadResources(bundle)
      if (!stillFor(token)) return false
      await registerShortcuts()
      if (!stillFor(token)) return false
      $user.set({
        ...$user.get(),
        authentication_method_tokens: methodTokens(bundle),
        authentication_credentials: listOf(bundle, 'authentication_credentials') as Record<string, unknown>[],
      })
      return true
    })
  } finally {
    console.groupEnd()
  }
}

export async function logout() {
  await inTurn(async () => {
    await unregisterShortcuts()
    resetUser()
    localStorage.removeItem(ACCESS_TOKEN_KEY)
  })
  await generalRouter?.push('/sign_in')
}
