// Request headers of an authentication method, and the method of requests
// to the account service. Kept apart from the model classes, so that the
// record facade can sign its requests without importing any model.
import { $user } from '@/stores/user'

export interface MethodCredentials {
  kind?: string
  token_name?: string | null
  token?: string
}

// Headers of a "token" method, and of every kind that adds no credentials.
export function authenticationHeaders(method: MethodCredentials): Record<string, string> {
  const headers: Record<string, string> = {
    Accept: 'application/json',
    'Content-Type': 'application/json',
  }
  if (method.kind === 'token') {
    const value = `${method.token_name ?? ''} ${method.token ?? ''}`
    headers.Authorization = value
    headers['X-Token-Auth'] = value
  }
  return headers
}

// The user's bearer token while someone is signed in, else no credentials.
export function accountMethod(): MethodCredentials {
  const token = $user.get().access_token
  if (typeof token === 'string' && token !== '') return { kind: 'token', token_name: 'Bearer', token }
  return { kind: 'unrestricted' }
}
