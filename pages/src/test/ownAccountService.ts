// A stand-in of the calling test file's own, for files that read or clear its
// request log: started once before the file's tests, stopped after them, so
// files running side by side never see each other's requests. Call it before
// the file's own hooks that talk to it.
import { afterAll, beforeAll, inject } from 'vitest'
import { START_HOOK_TIMEOUT_MS, startAccountService, type RunningAccountService } from './accountService'

export function ownAccountService(): { readonly origin: string } {
  let running: RunningAccountService | undefined
  const own = {
    get origin() {
      if (!running) throw new Error('the file\'s account-service stand-in is not started yet (use it in hooks or tests)')
      return running.origin
    },
  }
  beforeAll(async () => {
    running = await startAccountService(inject('accountServiceBinary'))
  }, START_HOOK_TIMEOUT_MS)
  afterAll(() => running?.stop())
  return own
}
