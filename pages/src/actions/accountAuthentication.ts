// The authentication method of requests to the account service, as a model.
import { AuthenticationMethod } from './AuthenticationMethod'
import { accountMethod } from '@/models/authenticationHeaders'

export function setAuthenticationMethod(): AuthenticationMethod {
  return new AuthenticationMethod(accountMethod())
}
