// The answer of the last action request, as the palette's response view and
// the developer page show it. Every page holds its own copy.
import { map } from 'nanostores'

// "no_answer": the request got no answer at all (no connection, refused, out of time).
export type StatusKind = 'success' | 'client_error' | 'server_error' | 'teapot' | 'no_answer' | ''

export interface ResponseState {
  pending: boolean
  format: string
  status_code: number | null
  status_kind: StatusKind | null
  data: unknown
}

// How long a status kind stays shown, and how long the palette waits for an
// answer at most before it stops showing that it waits.
export const STATUS_KIND_LIFETIME_MS = 7_500
export const PENDING_LIFETIME_MS = 10_000

const STATUS_KINDS: [StatusKind, number[]][] = [
  ['success', [200, 201, 202, 204, 206]],
  ['client_error', [400, 401, 403, 404, 409]],
  ['server_error', [500, 502, 503, 504]],
  ['teapot', [418]],
]

export function statusKindOf(code: unknown): StatusKind {
  return STATUS_KINDS.find(([, codes]) => codes.includes(code as number))?.[0] ?? ''
}

const defaults = (): ResponseState => ({
  pending: false,
  format: 'json',
  status_code: null,
  status_kind: null,
  data: null,
})

export const $response = map<ResponseState>(defaults())

export function resetResponse() {
  $response.set(defaults())
}

// Sets the waiting flag. A wait clears itself after PENDING_LIFETIME_MS; that
// timer is never cancelled, so an earlier wait may end a later one early.
export function toggleWaitingForResponse(flag: boolean) {
  $response.setKey('pending', flag)
  if (flag) setTimeout(() => $response.setKey('pending', false), PENDING_LIFETIME_MS)
}

// A request that got no answer: the waiting ends and the status shows it,
// for as long as any status kind stays shown.
export function showNoAnswer() {
  $response.setKey('pending', false)
  $response.setKey('status_kind', 'no_answer')
}

// The store's rules. Each runs when a key it watches takes another value, and
// when the whole store is replaced (then no key is named).
$response.listen((state, _old, changedKey) => {
  const replaced = changedKey === undefined
  if (replaced || changedKey === 'status_code') {
    $response.setKey('status_kind', statusKindOf(state.status_code))
  }
  if (replaced || changedKey === 'status_kind') {
    const kind = $response.get().status_kind
    // Like the waiting flag's timer, this one is never cancelled.
    if (kind) setTimeout(() => $response.setKey('status_kind', null), STATUS_KIND_LIFETIME_MS)
  }
  if ((replaced || changedKey === 'data') && $response.get().data !== null) {
    $response.setKey('pending', false)
  }
})
