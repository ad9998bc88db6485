// The authentication method of requests to the account service: the user's
// bearer token while someone is signed in, else none.
import { $user } from '@/stores/user'
import { AuthenticationMethod } from './AuthenticationMethod'

export function setAuthenticationMethod(): AuthenticationMethod {
  const token = $user.get().access_token
  if (typeof token === 'string' && token !== '') {
    return new AuthenticationMethod({ kind: 'token', token_name: 'Bearer', token })
  }
  return new AuthenticationMethod({ kind: 'unrestricted' })
}
