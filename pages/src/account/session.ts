// Loading the user's bundle into the local tables, and signing out.
import { Action } from '@/models/Action'
import { ActionResponseParser } from '@/models/ActionResponseParser'
import { Alias } from '@/models/Alias'
import { App } from '@/models/App'
import { AuthenticationMethod } from '@/models/AuthenticationMethod'
import { Parameter } from '@/models/Parameter'
import { Shortcut } from '@/models/Shortcut'
import { rootUrl } from '@/models/records'
import { deleteWhere } from '@/database/statements'
import { generalRouter } from '@/router/general'
import { registerShortcuts, unregisterShortcuts } from '@/shortcuts/registration'
import { $user, resetUser } from '@/stores/user'

export const ACCESS_TOKEN_KEY = 'user_access_token'
// What the sidebar's reload button says after a reload that failed.
export const RELOAD_FAILED = 'The last reload failed'
// The most the bundle's request may take before the reload counts as failed.
export const BUNDLE_TIMEOUT_MS = 60_000

type Model = { new (record: object): { save(): Promise<unknown> } }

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

// Why `body` is not a bundle the loader may replace the tables with, or null
// when it is one: an object holding the seven arrays.
export function bundleFault(body: unknown): string | null {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return 'the answer is not an object'
  const missing = LOADABLE_RESOURCES.map(({ key }) => key).filter((key) => !Array.isArray((body as UserBundle)[key]))
  return missing.length > 0 ? `the answer has no array ${missing.map((key) => `"${key}"`).join(', ')}` : null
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

// Replaces the seven local tables with the bundle's records. The saves of one
// key are started together; all are waited for at the end, and a database
// that took none of them (locked, read-only, full) fails the load. A record
// the database turns down is only left out.
export async function loadResources(bundle: UserBundle) {
  const saves: Promise<unknown>[] = []
  for (const { key, model, table } of LOADABLE_RESOURCES) {
    await deleteWhere(table)
    for (const record of listOf(bundle, key)) saves.push(new model(record).save())
  }
  const failed = (await Promise.allSettled(saves)).find((save) => save.status === 'rejected')
  if (failed) throw (failed as PromiseRejectedResult).reason
}

// The tokens of "token" methods stay in memory with the user, never in a table.
function methodTokens(bundle: UserBundle): Record<string, string> {
  const tokens: Record<string, string> = {}
  for (const method of listOf(bundle, 'authentication_methods') as Record<string, unknown>[]) {
    if (typeof method.token === 'string' && method.id !== undefined) tokens[String(method.id)] = method.token
  }
  return tokens
}

// Replaces the local tables with the bundle and binds the shortcuts again.
// Answers false, leaving every table as it was, when no bundle came.
export async function load(): Promise<boolean> {
  console.group('[loader] #load')
  try {
    const bundle = await fetchUserBundle()
    if (!bundle) return false
    await loadResources(bundle)
    await registerShortcuts()
    $user.set({
      ...$user.get(),
      authentication_method_tokens: methodTokens(bundle),
      authentication_credentials: listOf(bundle, 'authentication_credentials') as Record<string, unknown>[],
    })
    return true
  } finally {
    console.groupEnd()
  }
}

export async function logout() {
  await unregisterShortcuts()
  resetUser()
  localStorage.removeItem(ACCESS_TOKEN_KEY)
  await generalRouter?.push('/sign_in')
}
