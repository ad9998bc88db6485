// Signing in at start with the token kept from the last sign-in. While the
// account service cannot be reached, the sign-in is tried again after a
// growing pause, and meanwhile the shortcuts of the local table are bound, so
// that the palette's own key works offline. A token the service refuses is
// not tried again.
import { errorText } from '@/lib/errors'
import { registerShortcuts } from '@/shortcuts/registration'
import { userSignedIn } from '@/state/user'
import { login } from './authentication'
import { ACCESS_TOKEN_KEY } from './session'

export const FIRST_RETRY_DELAY_MS = 2_000
export const LONGEST_RETRY_DELAY_MS = 300_000

// 2 s after the first failure, doubling to at most 5 min.
export const retryDelay = (failures: number) =>
  Math.min(FIRST_RETRY_DELAY_MS * 2 ** Math.max(failures - 1, 0), LONGEST_RETRY_DELAY_MS)

export type Pause = (ms: number) => Promise<void>

const pause: Pause = (ms) => new Promise((done) => setTimeout(done, ms))

let attempt: Promise<boolean> | null = null

// True once signed in with the stored token. False when there is no stored
// token, the service refused it, or someone signed in (or the token went)
// while the service could not be reached. One attempt at a time: a second
// call joins the one under way.
export function signInWithStoredToken(wait: Pause = pause): Promise<boolean> {
  attempt ??= attempts(wait).finally(() => (attempt = null))
  return attempt
}

async function attempts(wait: Pause): Promise<boolean> {
  let failures = 0
  for (;;) {
    const token = localStorage.getItem(ACCESS_TOKEN_KEY)
    if (!token || userSignedIn.get()) return false
    try {
      return (await login({ access_token: token })).ok
    } catch (error) {
      failures += 1
      if (failures === 1) await bindStoredShortcuts()
      const delay = retryDelay(failures)
      console.error(`[sign-in] The account service cannot be reached (${errorText(error)}); trying again in ${delay / 1000} s`)
      await wait(delay)
    }
  }
}

async function bindStoredShortcuts() {
  try {
    await registerShortcuts()
  } catch (error) {
    console.error('[sign-in] The stored shortcuts could not be bound:', errorText(error))
  }
}

