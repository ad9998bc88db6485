// Signing up and signing in with the account service. Sign-up goes through
// the page's own fetch, sign-in through the host's HTTP bridge. A request
// that cannot be made at all (no connection, a URL the bridge refuses)
// rejects; every answer the service gives becomes a result record.
import { errorText } from '@/lib/errors'
import { bridgeFetch } from '@/api/http'
import { rootUrl } from '@/models/records'
import { $user, type UserState } from '@/state/user'
import { ACCESS_TOKEN_KEY, load } from './session'

export const MISSING_CREDENTIALS = 'Missing login credentials'
export const SIGN_IN_FAILED = 'Something went wrong. Please try again.'
// What the forms say when the service gives no answer at all.
export const UNREACHABLE_SERVICE = 'Could not reach the account service.'

export interface AuthenticationResult {
  user: Record<string, unknown>
  ok: boolean
  errors: string[]
}

export interface LoginCredentials {
  email?: unknown
  password?: unknown
  access_token?: unknown
}

const JSON_HEADERS = { 'Content-Type': 'application/json' }

const failed = (errors: string[] = []): AuthenticationResult => ({ user: {}, ok: false, errors })

const text = (value: unknown) => (typeof value === 'string' ? value : '')

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

// A 204, an empty body, a body that is not JSON and JSON that is not an
// object all count as an empty user.
function userOf(status: number, body: string): Record<string, unknown> {
  if (status === 204 || body === '') return {}
  try {
    const parsed: unknown = JSON.parse(body)
    return isObject(parsed) ? parsed : {}
  } catch {
    return {}
  }
}

// The service's messages for the user, in their order.
function fullMessages(body: string): string[] {
  try {
    const messages = (JSON.parse(body) as { errors?: { full_messages?: unknown } })?.errors?.full_messages
    return Array.isArray(messages) ? messages.filter((m): m is string => typeof m === 'string') : []
  } catch {
    return []
  }
}

export async function login(credentials: LoginCredentials = {}): Promise<AuthenticationResult> {
  const email = text(credentials.email)
  const password = text(credentials.password)
  const accessToken = text(credentials.access_token)
  let user: Record<string, string>
  if (email !== '' && password !== '') user = { email, password }
  else if (accessToken !== '') user = { access_token: accessToken }
  else {
    console.error(MISSING_CREDENTIALS)
    return failed([MISSING_CREDENTIALS])
  }

  const reply = await bridgeFetch(`${rootUrl()}/api/v1/auth/sign_in`, {
    method: 'POST',
    headers: JSON_HEADERS,
    body: JSON.stringify({ user }),
  })
  if (!reply.ok) return failed([SIGN_IN_FAILED])

  const token = reply.headers['access-token'] || undefined
  if (token) localStorage.setItem(ACCESS_TOKEN_KEY, token)
  const signedIn = { ...userOf(reply.status, reply.body), access_token: token }
  $user.set(signedIn as unknown as UserState)
  // The sign-in stands even when the bundle cannot be had; the loader says why.
  try {
    await load()
  } catch (error) {
    console.error('[loader]', errorText(error))
  }
  return { user: signedIn, ok: true, errors: [] }
}

export async function signup(email: string, password: string): Promise<AuthenticationResult> {
  if (email === '' || password === '') {
    console.error(MISSING_CREDENTIALS)
    return failed()
  }
  const reply = await fetch(`${rootUrl()}/api/v1/auth/sign_up`, {
    method: 'POST',
    headers: JSON_HEADERS,
    body: JSON.stringify({ user: { email, password } }),
  })
  if (reply.ok) return login({ email, password })
  // A refusal without readable messages still tells the user something.
  const messages = fullMessages(await reply.text())
  return failed(messages.length > 0 ? messages : [SIGN_IN_FAILED])
}
