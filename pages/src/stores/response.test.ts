// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { $response, PENDING_LIFETIME_MS, STATUS_KIND_LIFETIME_MS, resetResponse, statusKindOf, toggleWaitingForResponse } from './response'

beforeEach(() => {
  vi.useFakeTimers()
  resetResponse()
  vi.runAllTimers()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('status kinds', () => {
  it.each([
    [[200, 201, 202, 204, 206], 'success'],
    [[400, 401, 403, 404, 409], 'client_error'],
    [[500, 502, 503, 504], 'server_error'],
    [[418], 'teapot'],
    [[422, 203, 302, 100, 599, null], ''],
  ])('%j are %j', (codes, kind) => {
    for (const code of codes) {
      expect(statusKindOf(code)).toBe(kind)
      $response.setKey('status_code', code as number | null)
      $response.setKey('status_code', -1)
    }
    $response.setKey('status_code', codes[0] as number | null)
    expect($response.get().status_kind).toBe(kind)
  })

  it('a kind goes back to null 7,500 ms after it was set; an empty kind starts no timer', () => {
    $response.setKey('status_code', 206)
    vi.advanceTimersByTime(STATUS_KIND_LIFETIME_MS - 1)
    expect($response.get().status_kind).toBe('success')
    vi.advanceTimersByTime(1)
    expect($response.get().status_kind).toBeNull()
    $response.setKey('status_code', 422)
    expect($response.get().status_kind).toBe('')
    expect(vi.getTimerCount()).toBe(0)
  })

  it('an earlier timer clears the kind of a later reply; the same code again changes nothing', () => {
    $response.setKey('status_code', 500)
    vi.advanceTimersByTime(5_000)
    $response.setKey('status_code', 503)
    vi.advanceTimersByTime(2_500)
    expect($response.get().status_kind).toBeNull()
    $response.setKey('status_code', 503)
    expect($response.get().status_kind).toBeNull()
  })
})

describe('waiting for a reply', () => {
  it('pending ends by itself after 10,000 ms', () => {
    toggleWaitingForResponse(true)
    vi.advanceTimersByTime(PENDING_LIFETIME_MS - 1)
    expect($response.get().pending).toBe(true)
    vi.advanceTimersByTime(1)
    expect($response.get().pending).toBe(false)
  })

  it('the timer of an earlier wait is never cancelled and ends a later wait', () => {
    toggleWaitingForResponse(true)
    vi.advanceTimersByTime(4_000)
    toggleWaitingForResponse(false)
    toggleWaitingForResponse(true)
    vi.advanceTimersByTime(PENDING_LIFETIME_MS - 4_000)
    expect($response.get().pending).toBe(false)
  })

  it('data that is not null ends the wait; null does not', () => {
    toggleWaitingForResponse(true)
    $response.setKey('data', null)
    expect($response.get().pending).toBe(true)
    $response.setKey('data', {})
    expect($response.get().pending).toBe(false)
  })

  it('reset puts the defaults back', () => {
    $response.set({ pending: true, format: 'statistics', status_code: 200, status_kind: 'success', data: [1] })
    resetResponse()
    expect($response.get()).toMatchObject({ pending: false, format: 'json', status_code: null, data: null })
  })
})
