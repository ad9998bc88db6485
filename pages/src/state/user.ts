// The signed-in user of this page. Signed out, `access_token` is empty.
import { computed, map } from 'nanostores'

export interface UserState {
  access_token: string
  id: number
  display_name: string
  email: string
  authentication_credentials: Record<string, unknown>[]
  // Tokens of the user's "token" authentication methods by method id. They
  // arrive with the bundle and live only in memory (never in a table or in
  // local storage); the palette receives them with the rest of the user.
  authentication_method_tokens?: Record<string, string>
  [field: string]: unknown
}

export const signedOutUser = (): UserState => ({
  access_token: '',
  id: -1,
  display_name: '',
  email: '',
  authentication_credentials: [],
})

export const $user = map<UserState>(signedOutUser())

export const isSignedIn = (user: UserState) => typeof user.access_token === 'string' && user.access_token !== ''

export const userSignedIn = computed($user, isSignedIn)

export function resetUser() {
  $user.set(signedOutUser())
}
