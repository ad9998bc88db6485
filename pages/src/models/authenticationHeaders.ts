// The headers of requests to the account service, and the authentication
// method they stand for. Kept apart from the model classes, so that the
// record facade can sign its requests without importing any model.
import { $user } from '@/state/user'

export interface AccountMethod {
  kind: 'token' | 'unrestricted'
  token_name?: string
  token?: string
}

// The user's bearer token while someone is signed in, else no credentials.
export function accountMethod(): AccountMethod {
  const token = $user.get().access_token
  if (typeof token === 'string' && token !== '') return { kind: 'token', token_name: 'Bearer', token }
  return { kind: 'unrestricted' }
}

// What `setAuthenticationMethod().httpHeaders()` gives: JSON both ways, and
// the bearer token twice while someone is signed in.
export function accountHeaders(): Record<string, string> {
  const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json' }
  const method = accountMethod()
  if (method.kind === 'token') {
    headers.Authorization = `${method.token_name} ${method.token}`
    headers['X-Token-Auth'] = headers.Authorization
  }
  return headers
}
