// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AuthenticationMethod } from './AuthenticationMethod'
import { $user, resetUser } from '@/state/user'
import { AuthenticationCredential, EXPIRY_MARGIN_MS } from './credentials'

const JSON_HEADERS = { Accept: 'application/json', 'Content-Type': 'application/json' }
const LATER = () => new Date(Date.now() + 3_600_000).toISOString()

beforeEach(() => {
  $user.set({
    ...$user.get(),
    access_token: 'user-token',
    authentication_method_tokens: { 1: 'kept-token' },
    authentication_credentials: [
      { id: 10, authentication_method_id: 2, scoped_token: 'scoped-secret', expires_at: null },
      { id: 11, authentication_method_id: 3, access_token: 'oauth-secret', expires_at: LATER() },
      { id: 12, authentication_method_id: 3, access_token: 'second', expires_at: null },
      { id: 13, authentication_method_id: 5, access_token: null, expires_at: null },
    ],
  })
})

afterEach(() => {
  resetUser()
  vi.restoreAllMocks()
})

describe('headers of an authentication method', () => {
  it.each([
    ['token, its own token', { id: 9, kind: 'token', token_name: 'Bearer', token: 'own' }, { Authorization: 'Bearer own', 'X-Token-Auth': 'Bearer own' }],
    ['token, kept with the user', { id: 1, kind: 'token', token_name: 'Bearer' }, { Authorization: 'Bearer kept-token', 'X-Token-Auth': 'Bearer kept-token' }],
    ['scoped token', { id: 2, kind: 'scoped_token', token_name: 'Token' }, { Authorization: 'Token scoped-secret', 'X-Token-Auth': 'Token scoped-secret' }],
    ['oauth: the first credential of the method', { id: 3, kind: 'oauth', token_name: 'Token' }, { Authorization: 'Bearer oauth-secret' }],
    ['unrestricted', { id: 4, kind: 'unrestricted', custom_oauth_headers: { 'X-Extra': '1' } }, {}],
    ['an unknown kind', { id: 4, kind: 'basic', token: 'x' }, {}],
  ])('%s', async (_name, record, expected) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await new AuthenticationMethod(record).httpHeaders()).toEqual({ ...JSON_HEADERS, ...expected })
    expect(errors).not.toHaveBeenCalled()
  })

  // Rather than "Bearer undefined", nothing, and the console says why
  // without any secret.
  it.each([
    ['oauth without a credential', { id: 77, kind: 'oauth' }],
    ['oauth credential without a token', { id: 5, kind: 'oauth' }],
    ['scoped token without a credential', { id: 78, kind: 'scoped_token', token_name: 'Token' }],
    ['token without a token', { id: 79, kind: 'token', token_name: 'Bearer' }],
  ])('%s sends no Authorization', async (_name, record) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await new AuthenticationMethod(record).httpHeaders()).toEqual(JSON_HEADERS)
    expect(errors).toHaveBeenCalledWith(expect.stringContaining(`No ${record.kind} credential found`))
  })
})

describe('credential expiry', () => {
  const now = Date.parse('2026-01-01T12:00:00.000Z')
  it.each([
    [new Date(now + EXPIRY_MARGIN_MS - 1).toISOString(), true],
    [new Date(now + 9_000).toISOString(), true],
    [new Date(now + EXPIRY_MARGIN_MS).toISOString(), false],
    [new Date(now + 11_000).toISOString(), false],
    ['2026-01-01T11:00:00Z', true],
    [null, false],
    [undefined, false],
    ['', false],
    ['next tuesday', false],
    [{}, false],
  ])('expires_at %j: expired %s', (expires_at, expired) => {
    expect(new AuthenticationCredential({ expires_at } as object).isExpired(now)).toBe(expired)
  })

  it('parse turns one record or a list into credentials with their fields', () => {
    const [one] = AuthenticationCredential.parse({ id: 1, scoped_token: 's', other: 'x' })
    expect({ ...one }).toEqual({ id: 1, scoped_token: 's' })
    expect(AuthenticationCredential.parse([{ id: 1 }, { id: 2 }]).map((c) => c.id)).toEqual([1, 2])
  })
})
