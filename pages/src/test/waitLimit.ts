// Waits in page tests end on what they wait for; the limit only bounds a
// wait that will never end. Vitest's own default (1 s) is a speed claim that a
// busy machine breaks, so a wait that names no limit gets a generous one.
// What the tests wait for (a pipe's answer, a rendered element) arrives within
// a millisecond or two; Vitest's default of a look every 50 ms would make most
// waits cost up to 50 ms more than the event.
import { vi } from 'vitest'

const WAIT_LIMIT_MS = 15_000
const LOOK_EVERY_MS = 10
const waitFor = vi.waitFor.bind(vi)

vi.waitFor = ((callback, options) =>
  waitFor(callback, {
    timeout: WAIT_LIMIT_MS,
    interval: LOOK_EVERY_MS,
    ...(typeof options === 'number' ? { timeout: options } : options),
  })) as typeof vi.waitFor
