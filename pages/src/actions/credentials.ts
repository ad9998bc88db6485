// The signed-in user's credentials for the apps' authentication methods.
// They come with the user bundle and live in `$user` only, in memory.
import { rootUrl } from '@/models/records'
import { $user } from '@/state/user'

// A credential this close to its expiry is refreshed before it is used.
export const EXPIRY_MARGIN_MS = 10_000

const FIELDS = [
  'id', 'user_id', 'authentication_method_id', 'access_token', 'refresh_token', 'expires_at', 'scoped_token',
] as const

export class AuthenticationCredential {
  declare id?: number
  declare user_id?: number
  declare authentication_method_id?: number
  declare access_token?: string | null
  declare refresh_token?: string | null
  declare expires_at?: string | null
  declare scoped_token?: string | null

  constructor(source: object = {}) {
    const from = source as Record<string, unknown>
    const to = this as unknown as Record<string, unknown>
    for (const field of FIELDS) if (from[field] !== undefined) to[field] = from[field]
  }

  static parse(records: unknown): AuthenticationCredential[] {
    const list = Array.isArray(records) ? records : [records]
    return list.map((record) => new AuthenticationCredential((record ?? {}) as object))
  }

  // Expired when its expiry lies less than EXPIRY_MARGIN_MS ahead (or is
  // past). Without an expiry, or with one that is not a time, it never is.
  isExpired(now: number = Date.now()): boolean {
    const at = this.expires_at as unknown
    if (typeof at !== 'string' && typeof at !== 'number') return false
    if (at === '') return false
    const time = new Date(at).getTime()
    return !Number.isNaN(time) && time - now < EXPIRY_MARGIN_MS
  }
}

const credentialList = () => {
  const list = $user.get().authentication_credentials
  return Array.isArray(list) ? list : []
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

// Asks the account service for a fresh credential with the page's own fetch.
// Answers the new record, or nothing when the service refused (the caller
// then goes on with the expired one). A request that cannot be made rejects.
async function refreshCredential(credential: AuthenticationCredential): Promise<Record<string, unknown> | undefined> {
  const url = `${rootUrl()}/api/v1/authentication_credentials/${encodeURIComponent(String(credential.id))}`
  const reply = await fetch(url, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${$user.get().access_token}` },
    body: JSON.stringify({ refresh: true }),
  })
  if (!reply.ok) {
    console.error(`The refresh of authentication credential ${credential.id} was refused with status ${reply.status}.`)
    return undefined
  }
  let fresh: unknown
  try {
    fresh = await reply.json()
  } catch {
    fresh = undefined
  }
  if (!isRecord(fresh)) {
    console.error(`The refresh of authentication credential ${credential.id} answered no credential.`)
    return undefined
  }
  return fresh
}

// The user's credential for a method, refreshed first when it is expired.
// A refreshed credential takes the place of its entry in the very list
// `$user` holds, without a notification: a notified change of the user would
// move the palette to another view.
export async function getAuthenticationCredential(methodId: unknown): Promise<AuthenticationCredential | undefined> {
  const list = credentialList()
  const found = list.find((entry) => isRecord(entry) && entry.authentication_method_id === methodId)
  if (!found) return undefined
  const credential = new AuthenticationCredential(found)
  if (!credential.isExpired()) return credential
  const fresh = await refreshCredential(credential)
  if (!fresh) return credential
  const index = list.findIndex((entry) => isRecord(entry) && entry.id === fresh.id)
  if (index >= 0) list[index] = fresh
  return new AuthenticationCredential(fresh)
}
