// An app's authentication method and the headers it signs requests with.
// It lives with the actions: its headers need the user's credentials.
import { getAuthenticationCredential } from './credentials'
import { $user } from '@/state/user'
import { StandardModel, copyFields, field, parseWith, type Fields } from '@/models/StandardModel'

export const AUTHENTICATION_METHOD_FIELDS = {
  id: field<number>(),
  app_id: field<number>(),
  kind: field<string>(),
  token: field<string>(),
  token_name: field<string | null>(),
  response_type: field<string>(),
  client_id: field<string>(),
  redirect_uri: field<string>(),
  scope: field<string>(),
  state: field<string>(),
  custom_oauth_headers: field<Record<string, unknown>>(),
}

// The token of a "token" method by its id, as the bundle gave it. Tokens are
// never written to the database; they are kept with the user in memory.
export function methodToken(id: unknown): string | undefined {
  const tokens = $user.get().authentication_method_tokens
  const token = tokens && id !== undefined && id !== null ? tokens[String(id)] : undefined
  return typeof token === 'string' ? token : undefined
}

// How an app's requests authenticate. Of its fields only `id`, `app_id`,
// `kind`, `token_name` and `custom_oauth_headers` are columns.
export interface AuthenticationMethod extends Fields<typeof AUTHENTICATION_METHOD_FIELDS> {}
export class AuthenticationMethod extends StandardModel {
  static modelName = 'AuthenticationMethod'

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, AUTHENTICATION_METHOD_FIELDS)
  }

  static parse(records: unknown): AuthenticationMethod[] {
    return parseWith((record) => new AuthenticationMethod(record), records)
  }

  method(): string | undefined {
    return this.kind
  }

  // The request headers of the method: JSON both ways, and the credentials
  // its kind adds. `custom_oauth_headers` adds none. Where a kind's secret is
  // missing no Authorization is sent (never "Bearer undefined"); the console
  // says why, without the secret's value.
  async httpHeaders(): Promise<Record<string, string>> {
    const headers: Record<string, string> = {
      Accept: 'application/json',
      'Content-Type': 'application/json',
    }
    const scheme = this.token_name ?? ''
    const authorize = (secret: unknown, withTokenAuth: boolean, prefix: string) => {
      if (typeof secret !== 'string' || secret === '') {
        console.error(`No ${this.kind} credential found for authentication method ${this.id}; the request goes without one.`)
        return
      }
      headers.Authorization = `${prefix}${secret}`
      if (withTokenAuth) headers['X-Token-Auth'] = headers.Authorization
    }
    switch (this.kind) {
      case 'token':
        // The token comes from the bundle, kept with the user in memory.
        authorize(this.token ?? methodToken(this.id), true, `${scheme} `)
        break
      case 'scoped_token':
        authorize((await getAuthenticationCredential(this.id))?.scoped_token, true, `${scheme} `)
        break
      case 'oauth':
        authorize((await getAuthenticationCredential(this.id))?.access_token, false, 'Bearer ')
        break
    }
    return headers
  }
}
