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

export async function fetchUserBundle(): Promise<Record<string, unknown> | undefined> {
  const token = $user.get().access_token
  if (!token) {
    console.error('[User bundle] No access token found')
    return undefined
  }
  const reply = await fetch(`${rootUrl()}/api/v1/users/bundle`, {
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
  })
  return (await reply.json()) as Record<string, unknown>
}

const listOf = (bundle: Record<string, unknown>, key: string) =>
  Array.isArray(bundle[key]) ? (bundle[key] as object[]) : []

// Replaces the seven local tables with the bundle's records. The saves of one
// key are started together and not waited for.
export async function loadResources(bundle: Record<string, unknown>) {
  for (const { key, model, table } of LOADABLE_RESOURCES) {
    await deleteWhere(table)
    for (const record of listOf(bundle, key)) void new model(record).save()
  }
}

// The tokens of "token" methods stay in memory with the user, never in a table.
function methodTokens(bundle: Record<string, unknown>): Record<string, string> {
  const tokens: Record<string, string> = {}
  for (const method of listOf(bundle, 'authentication_methods') as Record<string, unknown>[]) {
    if (typeof method.token === 'string' && method.id !== undefined) tokens[String(method.id)] = method.token
  }
  return tokens
}

export async function load() {
  console.group('[loader] #load')
  try {
    const bundle = await fetchUserBundle()
    if (!bundle || typeof bundle !== 'object') return
    await loadResources(bundle)
    await registerShortcuts()
    $user.set({
      ...$user.get(),
      authentication_method_tokens: methodTokens(bundle),
      authentication_credentials: listOf(bundle, 'authentication_credentials') as Record<string, unknown>[],
    })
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
