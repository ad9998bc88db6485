// Single sign-on as the main window drives it: the host opens
// "oauth-window" and, while it exists, is asked every 2 s to look into it;
// the window's success page hands the token over with an event, its failure
// page reports with another, and the main window signs in or gives up and
// closes the window.
import { errorText } from '@/lib/errors'
import { invokeHost } from '@/api/core'
import { getCurrentWindow, getWindowByLabel } from '@/api/window'
import { MAIN_WINDOW, OAUTH_ACCESS_TOKEN, OAUTH_FAILURE, OAUTH_WINDOW } from '@/windows/windowEvents'
import { login } from './authentication'

export const OAUTH_POLL_MS = 2_000
export const OAUTH_CLOSE_AFTER_FAILURE_MS = 1_000
export const OAUTH_START_PATH = '/oauth/google_oauth2/init'
export const OAUTH_SUCCESS_KEY = 'vormix-oauth-success'
export const OAUTH_TOKEN_KEY = 'vormix-oauth-access-token'

const logFrontend = (content: string) => invokeHost('log_frontend', { content }).catch(console.error)

// Asks the host to look into "oauth-window" every 2 s while it exists.
function pollOAuthWindow(): () => void {
  const timer = setInterval(() => {
    getWindowByLabel(OAUTH_WINDOW)
      .then((oauth) => {
        if (oauth) void invokeHost('handle_remote_oauth_callback').catch(console.error)
        else clearInterval(timer)
      })
      .catch(console.error)
  }, OAUTH_POLL_MS)
  return () => clearInterval(timer)
}

// Every use of the button gets its own poll and its own pair of one-time
// listeners; a listener that never fires stays in place.
export async function loginWithGoogle(onSignedIn: () => unknown): Promise<void> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  await invokeHost('create_oauth_window')
  const stopPoll = pollOAuthWindow()
  if (!main) return

  await main.once<unknown>(OAUTH_ACCESS_TOKEN, async (event) => {
    // Only the main window signs in with a handed-over token.
    if (getCurrentWindow().label !== MAIN_WINDOW) return
    await logFrontend('oauth-window  - success')
    stopPoll()
    const oauth = await getWindowByLabel(OAUTH_WINDOW).catch(() => null)
    try {
      const token = typeof event.payload === 'string' ? event.payload : ''
      const result = await login({ access_token: token })
      if (result.ok) await onSignedIn()
    } catch (error) {
      console.error(errorText(error))
    } finally {
      if (oauth) await oauth.close().catch(console.error)
    }
  })

  await main.once(OAUTH_FAILURE, async () => {
    if (getCurrentWindow().label !== MAIN_WINDOW) return
    await logFrontend('oauth-window  - failure')
    stopPoll()
    const oauth = await getWindowByLabel(OAUTH_WINDOW).catch(() => null)
    setTimeout(() => void oauth?.close().catch(console.error), OAUTH_CLOSE_AFTER_FAILURE_MS)
  })
}

// The token of the success page's own address: the part after its first
// "?" and up to any next "?", read as query parameters.
export function accessTokenOf(address: string): string | null {
  const query = address.split('?')[1] ?? ''
  return new URLSearchParams(query).get('access_token')
}
