// Waits in page tests end on what they wait for; the limit only bounds a
// wait that will never end. Vitest's own default (1 s) is a speed claim that a
// busy machine breaks, so a wait that names no limit gets a generous one.
import { vi } from 'vitest'

const WAIT_LIMIT_MS = 15_000
const waitFor = vi.waitFor.bind(vi)

vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? { timeout: options } : { timeout: WAIT_LIMIT_MS, ...options })) as typeof vi.waitFor
